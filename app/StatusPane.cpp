#include "app/StatusPane.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace tavrin::app {
namespace {

// Room left and right of the text, as a label in the status bar has.
constexpr int kMargin = 2;

} // namespace

StatusPane::StatusPane(QWidget* parent)
    : QWidget(parent)
{
    // The status bar gives the pane the room it has; the text never asks for more.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QString StatusPane::OneLine(const QString& text)
{
    QString line;
    line.reserve(text.size());
    bool inBreak = false;
    for (const QChar c : text) {
        const bool isBreak = c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') ||
                             c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
        if (isBreak) {
            if (!inBreak)
                line += QLatin1Char(' ');
            inBreak = true;
            continue;
        }
        inBreak = false;
        line += c;
    }
    return line.trimmed();
}

void StatusPane::SetText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    line_ = OneLine(text);
    setAccessibleName(line_);
    update();
}

QString StatusPane::ShownText() const
{
    return fontMetrics().elidedText(line_, Qt::ElideRight, std::max(0, width() - 2 * kMargin));
}

QSize StatusPane::sizeHint() const
{
    return {200, fontMetrics().height() + 2};
}

QSize StatusPane::minimumSizeHint() const
{
    return {0, fontMetrics().height() + 2};
}

void StatusPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect().adjusted(kMargin, 0, -kMargin, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     ShownText());
}

} // namespace tavrin::app
