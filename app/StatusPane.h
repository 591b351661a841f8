// The message pane of the status bar: one line of text, cut with an ellipsis where it
// does not fit, so that a long hover text (a whole activity log, a long path) never
// makes the status bar taller or wider and the window's layout never jumps.
#pragma once

#include <QString>
#include <QWidget>

namespace tavrin::app {

class StatusPane : public QWidget {
    Q_OBJECT
public:
    explicit StatusPane(QWidget* parent = nullptr);

    // The text as given; it is shown as plain text (names from damaged packages reach it).
    void SetText(const QString& text);
    QString Text() const { return text_; }
    // What the pane draws at its present width: one line, elided.
    QString ShownText() const;
    // The text on one line: every run of line breaks and tabs becomes one blank.
    static QString OneLine(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QString line_;
};

} // namespace tavrin::app
