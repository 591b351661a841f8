/*
 * Lets the user choose which commands the toolbar carries and in what order, as a checkable list
 * whose row order is the toolbar's order. The constructor builds the list, the move and reset
 * buttons and OK/Cancel, then calls Fill with the current layout; Reset calls Fill again with the
 * default layout. Moves and ticks change only the list, and the dialog applies nothing itself: the
 * caller reads the result through ShownCommands.
 */
#include "app/ToolbarCustomizeDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace tavrin::app {
namespace {

// Each row carries its command's id under this role, so ShownCommands reads ids back from the rows
// whatever order they have been moved into.
constexpr int kIdRole = Qt::UserRole;

} // namespace

ToolbarCustomizeDlg::ToolbarCustomizeDlg(const QList<Command>& commands, const QList<int>& shown,
                                         QList<int> defaults, QWidget* parent)
    : QDialog(parent)
    , commands_(commands)
    , defaults_(std::move(defaults))
{
    setWindowTitle(QStringLiteral("Customize"));
    auto* label = new QLabel(QStringLiteral("&Buttons of the toolbar \"Standard\":"), this);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("ToolbarCommands"));
    list_->setAccessibleName(QStringLiteral("Buttons of the toolbar"));
    list_->setIconSize(QSize(24, 24));
    label->setBuddy(list_);

    auto* up = new QPushButton(QStringLiteral("Move &up"), this);
    auto* down = new QPushButton(QStringLiteral("Move &down"), this);
    auto* reset = new QPushButton(QStringLiteral("&Reset"), this);
    connect(up, &QPushButton::clicked, this, [this] { MoveSelected(-1); });
    connect(down, &QPushButton::clicked, this, [this] { MoveSelected(1); });
    connect(reset, &QPushButton::clicked, this, &ToolbarCustomizeDlg::Reset);
    auto* side = new QVBoxLayout;
    side->addWidget(up);
    side->addWidget(down);
    side->addStretch();
    side->addWidget(reset);

    auto* middle = new QHBoxLayout;
    middle->addWidget(list_, 1);
    middle->addLayout(side);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(middle, 1);
    layout->addWidget(buttons);
    Fill(shown);
}

void ToolbarCustomizeDlg::Fill(const QList<int>& shown)
{
    list_->clear();
    // The toolbar's buttons first in their order, then the commands it does not show.
    QList<Command> ordered;
    // An id in `shown` with no command in `commands_` is dropped here, and a repeated id adds the
    // command twice.
    for (int id : shown)
        for (const Command& command : commands_)
            if (command.id == id)
                ordered << command;
    for (const Command& command : commands_)
        if (!shown.contains(command.id))
            ordered << command;
    for (const Command& command : ordered) {
        auto* item = new QListWidgetItem(command.icon, command.name, list_);
        item->setData(kIdRole, command.id);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(shown.contains(command.id) ? Qt::Checked : Qt::Unchecked);
    }
    // Selecting the first row gives the move buttons something to act on; with no rows there is no
    // current row, and MoveSelected then returns at once.
    list_->setCurrentRow(0);
}

QList<int> ToolbarCustomizeDlg::ShownCommands() const
{
    QList<int> ids;
    for (int row = 0; row < list_->count(); ++row) {
        const QListWidgetItem* item = list_->item(row);
        if (item->checkState() == Qt::Checked)
            ids << item->data(kIdRole).toInt();
    }
    return ids;
}

void ToolbarCustomizeDlg::MoveSelected(int step)
{
    const int row = list_->currentRow();
    const int target = row + step;
    if (row < 0 || target < 0 || target >= list_->count())
        return;
    // Taking the item out and inserting it again keeps its check state and id. With rows A, B, C,
    // A current and step +1: taking A leaves B, C, and inserting at row 1 gives B, A, C.
    QListWidgetItem* item = list_->takeItem(row);
    list_->insertItem(target, item);
    list_->setCurrentRow(target);
}

void ToolbarCustomizeDlg::Reset()
{
    // Every tick and move made so far gives way to the default layout; the dialog stays open.
    Fill(defaults_);
}

} // namespace tavrin::app
