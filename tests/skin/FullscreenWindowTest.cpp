// The full-screen window: its place and size on the screen, the idle steps
// that blank the pointer and hide the controls, menus that stop the count,
// and the black bars and picture area it paints.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>

#include "RecordingHandler.h"
#include "TestSkin.h"
#include "players/media/ViewInfo.h"
#include "players/skin/FullscreenWindow.h"
#include "players/skin/VideoWindow.h"

using skin_test::lines;
using skin_test::RecordingHandler;
using skin_test::TestSkin;

namespace {

QSize screenSize() {
    return QGuiApplication::primaryScreen()->geometry().size();
}

struct Shown {
    TestSkin skin;
    UIWindow* controls = nullptr;
    FullscreenWindow window;

    Shown() {
        controls = skin.addWindow(lines({"<window>", "<name>FULLSCREEN</name>", "<size>", "<x>40</x>", "<y>20</y>",
                                         "</size>", "</window>"}));
        window.setIdleInterval(0);
        window.setControlWindow(controls);
        window.show();
        controls->show();
    }
};

TEST(FullscreenWindow, CoversTheScreenFromItsCorner) {
    qtTestApplication();
    FullscreenWindow window;
    EXPECT_EQ(window.objectName(), "Zemb Fullscreen UIWindow");
    EXPECT_EQ(window.windowTitle(), "Zemb Fullscreen Window");
    EXPECT_EQ(window.size(), screenSize());
    EXPECT_EQ(window.mask(), QRegion(QRect(QPoint(0, 0), screenSize())));
    EXPECT_TRUE(window.hasMouseTracking());
    EXPECT_EQ(window.getVideoWindowRect(), QRect(QPoint(0, 0), screenSize()));
    ASSERT_NE(window.getVideoWindow(), nullptr);
    EXPECT_NE(window.getVideoWindowId(), 0u);
    window.showFullScreen();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Without a window manager the window stands where it put itself.
    EXPECT_EQ(window.mapToGlobal(QPoint(0, 0)), QPoint(0, 0));
    EXPECT_EQ(window.size(), screenSize());
}

TEST(FullscreenWindow, TheSixthIdleStepBlanksThePointerAndHidesTheControls) {
    Shown s;
    for (int step = 1; step <= 5; ++step) {
        s.window.idleStep();
        EXPECT_EQ(s.window.getIdleTicks(), step);
        EXPECT_NE(s.window.cursor().shape(), Qt::BlankCursor) << step;
        EXPECT_TRUE(s.controls->isVisible()) << step;
    }
    s.window.idleStep();
    EXPECT_EQ(s.window.getIdleTicks(), 6);
    EXPECT_EQ(s.window.cursor().shape(), Qt::BlankCursor);
    EXPECT_FALSE(s.controls->isVisible());
    // The count stays at its limit.
    s.window.idleStep();
    EXPECT_EQ(s.window.getIdleTicks(), 6);

    // A pointer move brings the pointer back; the controls are the view's
    // to show again.
    s.window.resetIdle();
    EXPECT_EQ(s.window.getIdleTicks(), 0);
    EXPECT_EQ(s.window.cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(s.controls->isVisible());
    s.controls->show();
    for (int step = 0; step < 6; ++step) s.window.idleStep();
    EXPECT_FALSE(s.controls->isVisible());
}

TEST(FullscreenWindow, NoStepCountsWhileAMenuIsOpenOrTheWindowIsHidden) {
    Shown s;
    s.window.idleStep();
    s.window.idleStep();
    s.window.setMenuOpen(true);
    EXPECT_TRUE(s.window.isMenuOpen());
    for (int step = 0; step < 20; ++step) s.window.idleStep();
    EXPECT_EQ(s.window.getIdleTicks(), 2);
    EXPECT_TRUE(s.controls->isVisible());
    // Closing the menu makes the window active again; the count goes on
    // where it stood.
    s.window.setMenuOpen(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.window.isActiveWindow(); }, 30000));
    s.window.idleStep();
    EXPECT_EQ(s.window.getIdleTicks(), 3);
    s.window.hide();
    for (int step = 0; step < 10; ++step) s.window.idleStep();
    EXPECT_EQ(s.window.getIdleTicks(), 3);
    EXPECT_TRUE(s.controls->isVisible());

    // Without controls window the pointer still goes blank.
    s.window.setControlWindow(nullptr);
    s.window.show();
    for (int step = 0; step < 3; ++step) s.window.idleStep();
    EXPECT_EQ(s.window.cursor().shape(), Qt::BlankCursor);
}

TEST(FullscreenWindow, TheTimerMakesTheIdleSteps) {
    Shown s;
    s.window.setIdleInterval(5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.window.getIdleTicks() == FullscreenWindow::idleLimit; }));
    EXPECT_FALSE(s.controls->isVisible());
}

// What the window paints, without its video window.
QImage painted(FullscreenWindow& window) {
    QImage image(window.size(), QImage::Format_RGB32);
    image.fill(0x123456);
    window.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image;
}

TEST(FullscreenWindow, BlackBarsAroundThePictureInItsColourKeyOrLeftToTheRenderer) {
    qtTestApplication();
    FullscreenWindow window;
    window.setIdleInterval(0);
    RecordingHandler handler;
    ViewInfo info;
    info.setVideoWidth(640);
    info.setVideoHeight(480);
    info.setAspectX(0);
    info.setAspectY(0);
    info.setColorKey(0xFF0000);
    window.setViewInfo(&info);
    const QSize screen = screenSize();
    ASSERT_EQ(screen, QSize(1280, 1024)) << "the test server's screen";

    // No handler: stopped, all black.
    QImage image = painted(window);
    EXPECT_EQ(image.pixel(640, 512) & 0xFFFFFF, 0u);
    // Playing under a key: the picture area in the key's colour, red from
    // the lowest byte, so this key paints blue; the bars stay black.
    window.setHandler(&handler);
    handler.playState = 2;
    image = painted(window);
    EXPECT_EQ(image.pixel(640, 512) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(image.pixel(640, 32) & 0xFFFFFF, 0x0000FFu) << "the picture starts below the top bar";
    EXPECT_EQ(image.pixel(640, 31) & 0xFFFFFF, 0u) << "top bar";
    EXPECT_EQ(image.pixel(640, 991) & 0xFFFFFF, 0x0000FFu) << "the picture's last row";
    EXPECT_EQ(image.pixel(640, 992) & 0xFFFFFF, 0u) << "bottom bar";
    // Without a key the renderer paints the picture: it is left alone, but
    // for the bottom bar, which reaches one row into it.
    info.setColorKey(-1);
    image = painted(window);
    EXPECT_EQ(image.pixel(640, 512) & 0xFFFFFF, 0x123456u);
    EXPECT_EQ(image.pixel(640, 990) & 0xFFFFFF, 0x123456u);
    EXPECT_EQ(image.pixel(640, 991) & 0xFFFFFF, 0u);
    EXPECT_EQ(image.pixel(640, 10) & 0xFFFFFF, 0u);
    // Stopped: black picture area.
    handler.playState = 0;
    image = painted(window);
    EXPECT_EQ(image.pixel(640, 512) & 0xFFFFFF, 0u);
    // A narrow aspect pillarboxes: bars left and right.
    info.setAspectX(1);
    info.setAspectY(2);
    info.setColorKey(0x00FF00);
    handler.playState = 1;
    image = painted(window);
    EXPECT_EQ(image.pixel(5, 512) & 0xFFFFFF, 0u) << "left bar";
    EXPECT_EQ(image.pixel(640, 512) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(image.pixel(1275, 512) & 0xFFFFFF, 0u) << "right bar";
    // No picture size yet: the whole window is black.
    info.setVideoWidth(0);
    image = painted(window);
    EXPECT_EQ(image.pixel(640, 512) & 0xFFFFFF, 0u);
}

TEST(FullscreenWindow, TheVideoWindowShowsWhilePausedOrPlaying) {
    qtTestApplication();
    FullscreenWindow window;
    window.setIdleInterval(0);
    RecordingHandler handler;
    ViewInfo info;
    window.setViewInfo(&info);
    window.setHandler(&handler);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(window.getVideoWindow()->isVisible());
    handler.playState = 2;
    window.update();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.getVideoWindow()->isVisible(); }));
    EXPECT_EQ(window.getVideoWindow()->geometry(), window.rect());
}

}  // namespace
