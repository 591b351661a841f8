#include "controls/EstProgressCtrl.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QImage>
#include <QPainter>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tavrin::controls {

namespace {

QDateTime SystemClockToTheSecond()
{
    const QDateTime now = QDateTime::currentDateTime();
    return now.addMSecs(-now.time().msec());
}

// What a screen reader learns of the bar: a progress bar with its range, its position
// and, as its value text, what the bar writes over itself.
class AccessibleEstProgress : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit AccessibleEstProgress(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::ProgressBar)
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) {
            const QString estimate = Bar()->GetEstimateText();
            if (!estimate.isEmpty())
                return estimate;
            const double fraction = FractionDone(Bar()->value(), Bar()->Upper());
            return QStringLiteral("%1%").arg(std::isnan(fraction) ? 0.0 : fraction * 100.0, 0, 'f', 2);
        }
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return Bar()->value(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return Bar()->Upper(); }
    QVariant minimumValue() const override { return Bar()->Lower(); }
    QVariant minimumStepSize() const override { return 1; }

private:
    const CEstProgressCtrl* Bar() const { return static_cast<const CEstProgressCtrl*>(widget()); }
};

QAccessibleInterface* AccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("tavrin::controls::CEstProgressCtrl") && object != nullptr && object->isWidgetType())
        return new AccessibleEstProgress(static_cast<QWidget*>(object));
    return nullptr;
}

// While the work goes on, the estimate is written again every second even when the
// position does not move, so that a completion time never stands in the past.
constexpr int kEstimateRefreshMs = 1000;

}  // namespace

CEstProgressCtrl::CEstProgressCtrl(QWidget* parent)
    : QWidget(parent)
    , m_clock(SystemClockToTheSecond)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(AccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    m_refresh = new QTimer(this);
    m_refresh->setInterval(kEstimateRefreshMs);
    connect(m_refresh, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    // Every pixel is painted from the off-screen image; nothing to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    ResetEstimate();
}

void CEstProgressCtrl::SetRange(int lower, int upper)
{
    ResetEstimate();
    m_lower = lower;
    m_upper = std::max(lower, upper);
    m_position = std::clamp(m_position, m_lower, m_upper);
    update();
}

void CEstProgressCtrl::ResetEstimate()
{
    m_estimate.Reset();
}

QString CEstProgressCtrl::GetEstimateText() const
{
    return m_estimate.Text(QLocale());
}

void CEstProgressCtrl::SetClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(SystemClockToTheSecond);
}

void CEstProgressCtrl::setValue(int position)
{
    position = std::clamp(position, m_lower, m_upper);
    if (position == m_position)
        return;
    m_position = position;
    // Refreshed while part of the work is done and part is still to do.
    if (m_position > m_lower && m_position < m_upper)
        m_refresh->start();
    else
        m_refresh->stop();
    update();
    QAccessibleValueChangeEvent changed(this, m_position);
    QAccessible::updateAccessibility(&changed);
}

QSize CEstProgressCtrl::sizeHint() const
{
    return {200, fontMetrics().height() + 6};
}

QSize CEstProgressCtrl::minimumSizeHint() const
{
    return {20, fontMetrics().height() + 2};
}

void CEstProgressCtrl::RefreshEstimate()
{
    const double fraction = FractionDone(m_position, m_upper);
    if (std::isnan(fraction))
        return;
    m_estimate.Update(fraction, m_clock());
}

void CEstProgressCtrl::paintEvent(QPaintEvent*)
{
    const QColor background = palette().color(QPalette::Button);
    const QColor bar = palette().color(QPalette::Highlight);

    // The estimate follows what is painted: the first painted step starts the clock.
    RefreshEstimate();
    const double fraction = FractionDone(m_position, m_upper);

    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (pixels.isEmpty())
        return;

    QImage surface(pixels, QImage::Format_RGB32);
    surface.setDevicePixelRatio(ratio);
    surface.fill(background);
    {
        QPainter p(&surface);
        p.fillRect(QRect(0, 0, FilledWidth(width(), fraction), height()), bar);
    }

    const QString text = GetEstimateText();
    if (!text.isEmpty()) {
        // The text's colour is the exclusive-or of what lies under it with the complement
        // of the bar colour: white over the bar, a contrasting colour over the background.
        // The text is drawn with anti-aliasing (glyphs at their true positions, so the
        // letters keep even spacing) into a coverage mask, and each pixel moves from
        // what lies under it toward that colour by its coverage, so a partly covered
        // pixel takes a shade between the two and never a stray colour of neither kind.
        QImage mask(pixels, QImage::Format_RGB32);
        mask.setDevicePixelRatio(ratio);
        mask.fill(Qt::black);
        {
            QFont smooth = font();
            smooth.setStyleStrategy(QFont::PreferAntialias);
            QPainter p(&mask);
            p.setRenderHint(QPainter::TextAntialiasing, true);
            p.setFont(smooth);
            p.setPen(Qt::white);
            p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text);
        }
        const QRgb complement = ~bar.rgb() & 0xFFFFFFu;
        for (int y = 0; y < surface.height(); ++y) {
            auto* target = reinterpret_cast<QRgb*>(surface.scanLine(y));
            const auto* coverage = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
            for (int x = 0; x < surface.width(); ++x) {
                const int c = qGreen(coverage[x]);
                if (c == 0)
                    continue;
                const QRgb under = target[x];
                const QRgb over = under ^ complement;
                auto mix = [c](int a, int b) { return a + ((b - a) * c + 127) / 255; };
                target[x] = qRgb(mix(qRed(under), qRed(over)), mix(qGreen(under), qGreen(over)),
                                 mix(qBlue(under), qBlue(over)));
            }
        }
    }

    QPainter screen(this);
    screen.drawImage(0, 0, surface);
}

} // namespace tavrin::controls
