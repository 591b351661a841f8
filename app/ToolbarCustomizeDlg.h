// The toolbar's customisation dialog (command 126, "Customize..." in the toolbar's menu):
// which of the frame's commands the toolbar shows, and in which order.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QListWidget;

namespace tavrin::app {

class ToolbarCustomizeDlg : public QDialog {
    Q_OBJECT
public:
    struct Command {
        int id;
        QString name;
        QIcon icon;
    };
    // `commands`: every command a toolbar can carry, in the order of the menus;
    // `shown`: those on the toolbar now, in its order; `defaults`: the first layout.
    ToolbarCustomizeDlg(const QList<Command>& commands, const QList<int>& shown, QList<int> defaults,
                        QWidget* parent = nullptr);

    // The commands ticked, in the list's order.
    QList<int> ShownCommands() const;
    // Moves the selected command up (-1) or down (+1).
    void MoveSelected(int step);
    void Reset();
    QListWidget* List() const { return list_; }

private:
    void Fill(const QList<int>& shown);

    QList<Command> commands_;
    QList<int> defaults_;
    QListWidget* list_ = nullptr;
};

} // namespace tavrin::app
