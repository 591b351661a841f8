#include "controls/SplashWnd.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

#include <cstdlib>
#include <vector>

#if TAVRIN_HAVE_XCB
#include <QGuiApplication>
#include <xcb/xcb.h>
#endif

namespace tavrin::controls {

namespace {

constexpr int FadeInMs = 500;
constexpr int FadeOutMs = 200;
// The shadow: where it falls from the picture, how far it spreads and how dark it is
// at its darkest (out of 255).
constexpr int kShadowOffset = 6;
constexpr int kShadowBlur = 8;
constexpr int kShadowDarkest = 110;
// How often the see-through parts are drawn again from the owner window behind them.
constexpr int kFollowOwnerMs = 250;

// A box blur of the alpha channel, run horizontally then vertically.
QImage BlurredAlpha(const QImage& alpha, int radius)
{
    QImage result = alpha;
    const int w = alpha.width();
    const int h = alpha.height();
    std::vector<int> line;
    for (int pass = 0; pass < 2; ++pass) {
        const QImage source = result;
        const int length = pass == 0 ? w : h;
        const int lines = pass == 0 ? h : w;
        line.assign(static_cast<std::size_t>(length), 0);
        for (int l = 0; l < lines; ++l) {
            auto at = [&](int i) { return pass == 0 ? source.constScanLine(l)[i] : source.constScanLine(i)[l]; };
            int sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += (i >= 0 && i < length) ? at(i) : 0;
            for (int i = 0; i < length; ++i) {
                line[static_cast<std::size_t>(i)] = sum / (2 * radius + 1);
                const int out = i - radius;
                const int in = i + radius + 1;
                sum -= (out >= 0) ? at(out) : 0;
                sum += (in < length) ? at(in) : 0;
            }
            for (int i = 0; i < length; ++i) {
                uchar& target = pass == 0 ? result.scanLine(l)[i] : result.scanLine(i)[l];
                target = static_cast<uchar>(line[static_cast<std::size_t>(i)]);
            }
        }
    }
    return result;
}

// Whether a compositing manager draws the windows of this screen (and so honours
// see-through pixels of a window). Asked through the desktop's own selection on X11;
// elsewhere (Wayland always composes) only the offscreen and minimal platforms of tests
// and headless runs have none.
bool DesktopComposes()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return false;
    if (platform != QLatin1String("xcb"))
        return true;
#if TAVRIN_HAVE_XCB
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr)
        return false;
    xcb_connection_t* connection = x11->connection();
    const QByteArray name = QByteArrayLiteral("_NET_WM_CM_S0");
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.constData()), nullptr);
    if (atom == nullptr)
        return false;
    bool owned = false;
    if (atom->atom != XCB_ATOM_NONE) {
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        owned = owner != nullptr && owner->owner != XCB_WINDOW_NONE;
        std::free(owner);
    }
    std::free(atom);
    return owned;
#else
    return false;
#endif
}

}  // namespace

CSplashWnd::CSplashWnd()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_font(QApplication::font())
    , m_textFormat(Qt::AlignCenter | Qt::TextWordWrap)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CSplashWnd::~CSplashWnd() = default;

bool CSplashWnd::Create(QWidget* parent, const QString& text, int timeToShow, unsigned styleFlags)
{
    m_parent = parent;
    m_text = text;
    m_timeToShow = timeToShow;
    m_flags = styleFlags;
    // Owned by the parent so it stays above it, but a window of its own.
    setParent(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(0, 0);
    return true;
}

QRegion CSplashWnd::RegionFromPicture(const QImage& picture, QColor transparent)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb cut = transparent.rgb() & 0x00FFFFFFu;
    std::vector<QRect> runs;
    runs.reserve(static_cast<std::size_t>(image.height()) * 2);
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int x = 0;
        while (x < image.width()) {
            while (x < image.width() && (row[x] & 0x00FFFFFFu) == cut)
                ++x;
            const int first = x;
            while (x < image.width() && (row[x] & 0x00FFFFFFu) != cut)
                ++x;
            if (x > first)
                runs.emplace_back(first, y, x - first, 1);
        }
    }
    QRegion region;
    // One-pixel rows, left to right, top to bottom: already in the banded order.
    if (!runs.empty())
        region.setRects(runs.data(), static_cast<int>(runs.size()));
    return region;
}

QImage CSplashWnd::PictureWithShadow(const QImage& picture, QColor transparent)
{
    const QImage source = picture.convertToFormat(QImage::Format_RGB32);
    const int w = source.width();
    const int h = source.height();
    const QRgb cut = transparent.rgb() & 0x00FFFFFFu;
    // The kept shape, one byte a pixel.
    QImage keep(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        uchar* out = keep.scanLine(y);
        for (int x = 0; x < w; ++x)
            out[x] = (row[x] & 0x00FFFFFFu) == cut ? 0 : 255;
    }
    // Anti-aliased edges: a kept pixel next to cut ones is as opaque as the share of
    // kept pixels around it; a cut pixel stays fully see-through, so the cut colour
    // never shows.
    QImage coverage = BlurredAlpha(keep, 1);
    for (int y = 0; y < h; ++y) {
        uchar* out = coverage.scanLine(y);
        const uchar* kept = keep.constScanLine(y);
        for (int x = 0; x < w; ++x)
            out[x] = kept[x] == 0 ? 0 : std::max<uchar>(out[x], 1);
    }

    const int margin = kShadowMargin;
    QImage shadowShape(w + margin, h + margin, QImage::Format_Grayscale8);
    shadowShape.fill(0);
    for (int y = 0; y < h; ++y) {
        const uchar* kept = keep.constScanLine(y);
        uchar* out = shadowShape.scanLine(y + kShadowOffset);
        for (int x = 0; x < w; ++x)
            out[x + kShadowOffset] = kept[x];
    }
    const QImage shadow = BlurredAlpha(shadowShape, kShadowBlur / 2);

    QImage result(w + margin, h + margin, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    for (int y = 0; y < result.height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        const uchar* dark = shadow.constScanLine(y);
        for (int x = 0; x < result.width(); ++x) {
            // Shadow first, then the picture over it by its coverage (premultiplied).
            const int shadowAlpha = dark[x] * kShadowDarkest / 255;
            int a = shadowAlpha;
            int r = 0;
            int g = 0;
            int b = 0;
            if (x < w && y < h) {
                const int c = coverage.constScanLine(y)[x];
                const QRgb pixel = reinterpret_cast<const QRgb*>(source.constScanLine(y))[x];
                r = qRed(pixel) * c / 255;
                g = qGreen(pixel) * c / 255;
                b = qBlue(pixel) * c / 255;
                a = c + shadowAlpha * (255 - c) / 255;
            }
            out[x] = qRgba(r, g, b, a);
        }
    }
    return result;
}

bool CSplashWnd::SetBitmap(const QImage& picture, int red, int green, int blue)
{
    m_picture = QImage();
    if (picture.isNull())
        return false;
    m_picture = picture;
    const QSize size = picture.size();
    m_textRect = QRect(QPoint(0, 0), size);

    if (m_flags & CentreOnScreen) {
        QScreen* screen = m_parent ? m_parent->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            const QRect area = screen->availableGeometry();
            m_position = QPoint(area.x() + (area.width() - size.width()) / 2,
                                area.y() + (area.height() - size.height()) / 2);
        }
    } else if ((m_flags & CentreOnParent) && m_parent) {
        const QRect area = m_parent->frameGeometry();
        m_position = QPoint(area.x() + (area.width() - size.width()) / 2,
                            area.y() + (area.height() - size.height()) / 2);
    }

    m_shadowed = QImage();
    const bool cutOut = red != -1 && green != -1 && blue != -1;
    if (cutOut && (m_flags & DropShadow)) {
        // Drawn here rather than left to the desktop, which has no shadow (nor soft
        // edges) to give without a compositing manager: the window is a rectangle with
        // room for the shadow, and what lies behind it is the desktop itself when it
        // composes, otherwise a copy of the screen taken when the splash is shown.
        m_shadowed = PictureWithShadow(picture, QColor(red, green, blue));
        m_composited = DesktopComposes();
        setAttribute(Qt::WA_TranslucentBackground, m_composited);
        setAttribute(Qt::WA_OpaquePaintEvent, !m_composited);
        clearMask();
    } else if (cutOut) {
        setMask(RegionFromPicture(picture, QColor(red, green, blue)));
    } else {
        clearMask();
    }
    return true;
}

void CSplashWnd::Show()
{
    // Without a picture there is nothing to show; the window keeps zero size.
    if (m_picture.isNull())
        return;
    const QSize size = m_shadowed.isNull() ? m_picture.size() : m_shadowed.size();
    if (!m_shadowed.isNull() && !m_composited) {
        QScreen* screen = QGuiApplication::screenAt(m_position + QPoint(1, 1));
        if (screen == nullptr)
            screen = QGuiApplication::primaryScreen();
        if (screen != nullptr) {
            const QPoint local = m_position - screen->geometry().topLeft();
            m_behind = screen->grabWindow(0, local.x(), local.y(), size.width(), size.height());
        }
    }
    setGeometry(QRect(m_position, size));
    if (m_flags & FadeIn) {
        setWindowOpacity(0.0);
        show();
        m_fade = new QPropertyAnimation(this, "windowOpacity", this);
        m_fade->setDuration(FadeInMs);
        m_fade->setStartValue(0.0);
        m_fade->setEndValue(1.0);
        m_fade->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        show();
    }
    if (!m_shadowed.isNull() && !m_composited && m_parent) {
        // What the owner shows behind the see-through parts changes while it starts.
        auto* follow = new QTimer(this);
        connect(follow, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        follow->start(kFollowOwnerMs);
    }
    if (m_timeToShow != 0) {
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        connect(m_timer, &QTimer::timeout, this, &CSplashWnd::Hide);
        m_timer->start(m_timeToShow);
    }
}

void CSplashWnd::Hide()
{
    // The timer may run out while a key press already started the way out.
    if (m_hiding)
        return;
    m_hiding = true;
    if (m_timer)
        m_timer->stop();
    if (m_fade)
        m_fade->stop();
    if ((m_flags & FadeOut) && isVisible()) {
        auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
        fade->setDuration(FadeOutMs);
        fade->setStartValue(windowOpacity());
        fade->setEndValue(0.0);
        connect(fade, &QPropertyAnimation::finished, this, &CSplashWnd::Finish);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        Finish();
    }
}

void CSplashWnd::Finish()
{
    hide();
    deleteLater();
}

bool CSplashWnd::event(QEvent* event)
{
    if (m_flags & HideOnInput) {
        switch (event->type()) {
        case QEvent::KeyPress:
            Hide();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::NonClientAreaMouseButtonPress: {
            const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
            if (button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton) {
                Hide();
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QWidget::event(event);
}

void CSplashWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!m_shadowed.isNull()) {
        if (m_composited) {
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(rect(), Qt::transparent);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        } else {
            if (!m_behind.isNull())
                p.drawPixmap(0, 0, m_behind);
            else
                p.fillRect(rect(), palette().color(QPalette::Window));
            // The owner window, shown after the copy of the screen was taken, is drawn
            // as it looks now wherever the splash lies over it.
            if (m_parent && m_parent->isVisible()) {
                const QRect mine(pos(), size());
                const QRect owner(m_parent->mapToGlobal(QPoint(0, 0)), m_parent->size());
                const QRect overlap = mine & owner;
                if (!overlap.isEmpty())
                    p.drawPixmap(overlap.topLeft() - mine.topLeft(),
                                 m_parent->grab(QRect(m_parent->mapFromGlobal(overlap.topLeft()), overlap.size())));
            }
        }
        p.drawImage(0, 0, m_shadowed);
    } else {
        p.drawImage(0, 0, m_picture);
    }
    if (m_text.isEmpty())
        return;
    p.setFont(m_font);
    p.setPen(m_textColour);
    p.drawText(m_textRect, m_textFormat, m_text);
}

} // namespace tavrin::controls
