// The splash window: its shape, its placement and how it goes away.
#include "controls/SplashWnd.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include <functional>
#include <vector>

using namespace tavrin::controls;

namespace {

// The cut colour: each test passes it as 255, 0, 255 to SetBitmap and as this QColor to
// RegionFromPicture.
const QColor kMagenta(255, 0, 255);

// A small picture in the shape the start-up one has: magenta corners to cut away.
QImage PictureWithMagentaCorners(QSize size, int corner)
{
    // RGB32 has no alpha channel, so the corners differ from the body only by their colour.
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(30, 60, 120));
    QPainter p(&picture);
    // Squares of side corner go at each corner. For 48x30 with corner 5 they cover x 0..4 and
    // 43..47 and y 0..4 and 25..29, so (4,25) and (47,29) are cut below while (5,0) is kept.
    for (QPoint at : {QPoint(0, 0), QPoint(size.width() - corner, 0), QPoint(0, size.height() - corner),
                      QPoint(size.width() - corner, size.height() - corner)})
        p.fillRect(QRect(at, QSize(corner, corner)), kMagenta);
    return picture;
}

void DeliverDeferredDeletes()
{
    // Runs the deletions that deleteLater posted, without an event loop, so a QPointer to a splash
    // that scheduled its own deletion reads null straight after.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(SplashWnd, RegionKeepsExactlyThePixelsNotOfTheCutColour)
{
    // Row 0: M M x x M x   Row 1: x x x x x x   Row 2: near-magenta is kept.
    QImage picture(6, 3, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int x : {0, 1, 4})
        picture.setPixelColor(x, 0, kMagenta);
    // Each of these two pixels is off from magenta by one in a single channel: keeping them shows
    // the match is exact, not a nearness test.
    picture.setPixelColor(2, 2, QColor(255, 0, 254));
    picture.setPixelColor(3, 2, QColor(254, 0, 255));

    const QRegion region = CSplashWnd::RegionFromPicture(picture, kMagenta);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 6; ++x) {
            // The cut set mirrors the three pixels painted magenta above, all in row 0.
            const bool cut = y == 0 && (x == 0 || x == 1 || x == 4);
            EXPECT_EQ(region.contains(QPoint(x, y)), !cut) << x << "," << y;
        }
    }
}

TEST(SplashWnd, PictureCornersAreCutOutOfTheWindow)
{
    // Each splash here ends with Hide, which the deferred-delete checks below show also schedules
    // its deletion.
    auto* splash = new CSplashWnd;
    ASSERT_TRUE(splash->Create(nullptr, QString(), 0, CSplashWnd::CentreOnScreen));
    ASSERT_TRUE(splash->SetBitmap(PictureWithMagentaCorners({48, 30}, 5), 255, 0, 255));
    // The window's shape, as SetBitmap made it from the cut colour.
    const QRegion shape = splash->mask();
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));
    EXPECT_FALSE(shape.contains(QPoint(47, 29)));
    EXPECT_FALSE(shape.contains(QPoint(4, 25)));
    EXPECT_TRUE(shape.contains(QPoint(5, 0)));
    EXPECT_TRUE(shape.contains(QPoint(24, 15)));

    // -1 for a colour component means no cut-out at all.
    ASSERT_TRUE(splash->SetBitmap(PictureWithMagentaCorners({48, 30}, 5), -1, 0, 255));
    EXPECT_TRUE(splash->mask().isEmpty());
    splash->Hide();
}

TEST(SplashWnd, CentredOnTheScreenAtThePictureSize)
{
    auto* splash = new CSplashWnd;
    splash->Create(nullptr, QString(), 0, CSplashWnd::CentreOnScreen);
    ASSERT_TRUE(splash->SetBitmap(PictureWithMagentaCorners({480, 300}, 8), 255, 0, 255));
    splash->Show();
    // The available area leaves out panels. A one-pixel slack allows for QRect's centre rounding
    // down on even widths.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(splash->size(), QSize(480, 300));
    EXPECT_LE(std::abs(splash->geometry().center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(splash->geometry().center().y() - area.center().y()), 1);
    splash->Hide();
}

TEST(SplashWnd, WithoutAPictureNothingShows)
{
    // QPointer turns null once the widget is deleted, which is how this test sees the deferred
    // delete.
    QPointer<CSplashWnd> splash = new CSplashWnd;
    splash->Create(nullptr, QString(), 0, CSplashWnd::HideOnInput);
    EXPECT_FALSE(splash->SetBitmap(QImage(), 255, 0, 255));
    splash->Show();
    EXPECT_FALSE(splash->isVisible());
    splash->Hide();
    DeliverDeferredDeletes();
    EXPECT_TRUE(splash.isNull());
}

// Each input is tried on a splash with and without the flag that lets input end it.
TEST(SplashWnd, KeyOrButtonHidesAndDeletesItOnlyWithTheFlag)
{
    // Each lambda delivers its event synchronously, so the splash has handled it before the
    // deferred deletions run.
    struct Input { const char* name; std::function<void(QWidget*)> send; };
    const std::vector<Input> inputs = {
        {"key", [](QWidget* w) { QKeyEvent e(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "); QApplication::sendEvent(w, &e); }},
        {"left", [](QWidget* w) { QMouseEvent e(QEvent::MouseButtonPress, QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier); QApplication::sendEvent(w, &e); }},
        {"right", [](QWidget* w) { QMouseEvent e(QEvent::MouseButtonPress, QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)), Qt::RightButton, Qt::RightButton, Qt::NoModifier); QApplication::sendEvent(w, &e); }},
        {"middle", [](QWidget* w) { QMouseEvent e(QEvent::MouseButtonPress, QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)), Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier); QApplication::sendEvent(w, &e); }},
    };
    for (const Input& input : inputs) {
        for (bool hideOnInput : {true, false}) {
            QPointer<CSplashWnd> splash = new CSplashWnd;
            splash->Create(nullptr, QString(), 0, CSplashWnd::CentreOnScreen | (hideOnInput ? CSplashWnd::HideOnInput : 0u));
            ASSERT_TRUE(splash->SetBitmap(PictureWithMagentaCorners({40, 20}, 2), 255, 0, 255));
            splash->Show();
            ASSERT_TRUE(splash->isVisible());
            input.send(splash);
            DeliverDeferredDeletes();
            // With the flag the input must have deleted the splash; without it the splash must
            // survive.
            EXPECT_EQ(splash.isNull(), hideOnInput) << input.name << (hideOnInput ? " with" : " without") << " the flag";
            // Only a surviving splash is ended here, so no case leaves a window behind.
            if (splash) {
                EXPECT_TRUE(splash->isVisible()) << input.name;
                splash->Hide();
                DeliverDeferredDeletes();
                EXPECT_TRUE(splash.isNull());
            }
        }
    }
}

TEST(SplashWnd, TextIsDrawnCentredInBlackOverThePicture)
{
    auto* splash = new CSplashWnd;
    // Flags 0: neither centring nor ending on input.
    splash->Create(nullptr, QStringLiteral("Loading"), 0, 0);
    QImage white(200, 100, QImage::Format_RGB32);
    white.fill(Qt::white);
    // With -1 components nothing is cut, and the white picture makes the text the only dark
    // pixels.
    ASSERT_TRUE(splash->SetBitmap(white, -1, -1, -1));
    splash->resize(200, 100);
    const QImage shot = splash->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Each dark pixel is joined into ink, which ends as the bounding box of the drawn text.
    QRect ink;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixelColor(x, y).lightness() < 128)  // glyph edges are smoothed
                ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty());
    // The box's centre must lie within 3 pixels across and 4 down of the picture's centre
    // (100,50).
    EXPECT_LE(std::abs(ink.center().x() - 100), 3);
    EXPECT_LE(std::abs(ink.center().y() - 50), 4);
    splash->Hide();
}

}  // namespace

namespace {

TEST(SplashWnd, WithADropShadowTheCornersAreSoftAndTheShadowIsDrawn)
{
    // Rounded corners cut in magenta, as the start-up picture has them.
    QImage picture(80, 50, QImage::Format_RGB32);
    // Magenta first, then a body drawn without antialiasing. Every source pixel is then exactly
    // magenta or exactly the body colour, a sharp mask to compare the result against.
    picture.fill(kMagenta);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 60, 120));
        p.drawRoundedRect(QRect(0, 0, 80, 50), 12, 12);
    }
    // The result grows by kShadowMargin in each dimension, room for the shadow below and to the
    // right.
    const QImage drawn = CSplashWnd::PictureWithShadow(picture, kMagenta);
    ASSERT_EQ(drawn.size(), QSize(80 + CSplashWnd::kShadowMargin, 50 + CSplashWnd::kShadowMargin));
    // Counts partly transparent pixels in the top-left 12x12, the extent of the corner radius.
    // More than 3 shows the rounded edge is smoothed rather than cut hard.
    int softCorner = 0;
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            const QRgb pixel = drawn.pixel(x, y);
            if (qAlpha(pixel) > 0 && qAlpha(pixel) < 255)
                ++softCorner;
            // The cut colour never shows, not even in part.
            if (picture.pixelColor(x, y) == kMagenta)
                EXPECT_EQ(qAlpha(pixel), 0) << x << "," << y;
        }
    }
    EXPECT_GT(softCorner, 3);
    EXPECT_EQ(qAlpha(drawn.pixel(40, 25)), 255);
    // Below and right of the picture a shadow, darkest near it and gone at the far edge.
    const int under = qAlpha(drawn.pixel(40, 50 + 2));
    const int beside = qAlpha(drawn.pixel(80 + 2, 25));
    EXPECT_GT(under, 0);
    EXPECT_GT(beside, 0);
    // The shadow fades: two pixels below the picture it is denser than on the margin's last row.
    EXPECT_GT(under, qAlpha(drawn.pixel(40, 50 + CSplashWnd::kShadowMargin - 1)));
    // The top-right corner lies beside the picture and above the shadow, so it must be fully
    // transparent.
    EXPECT_EQ(qAlpha(drawn.pixel(drawn.width() - 1, 0)), 0);

    // Shown without a compositing manager (as here): a rectangle with room for the
    // shadow, painted over what the screen showed, with no jagged window shape.
    auto* splash = new CSplashWnd;
    splash->Create(nullptr, QString(), 0, CSplashWnd::CentreOnScreen | CSplashWnd::DropShadow);
    ASSERT_TRUE(splash->SetBitmap(picture, 255, 0, 255));
    splash->Show();
    // Without compositing the window is a plain rectangle: no mask, and the margin is included in
    // its size.
    EXPECT_FALSE(splash->ComposedByDesktop());
    EXPECT_TRUE(splash->mask().isEmpty());
    EXPECT_EQ(splash->size(), drawn.size());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Centring goes by the picture, not the enlarged window: its left edge plus half the 80-pixel
    // width must meet the screen's centre.
    EXPECT_LE(std::abs(splash->Position().x() + 40 - area.center().x()), 1);
    const QImage shown = splash->grab().toImage();
    EXPECT_EQ(shown.pixelColor(40, 25), QColor(30, 60, 120));
    // (2,0) is a cut corner pixel, and what is painted there must not be the cut colour.
    EXPECT_NE(shown.pixelColor(2, 0), kMagenta);
    splash->Hide();
}

} // namespace
