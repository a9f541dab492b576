// Skin windows on the X server: the frame hints, the shape cut from the
// mask colour, the picture put on the screen, the native video window that
// follows the play state, and the input forwarded to the view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include <functional>
#include <optional>

#include "RecordingHandler.h"
#include "SkinTestSupport.h"
#include "TestSkin.h"
#include "players/media/ViewInfo.h"
#include "players/skin/Button.h"
#include "players/skin/Layer.h"
#include "players/skin/VideoWindow.h"

using skin_test::lines;
using skin_test::RecordingHandler;
using skin_test::TestSkin;

namespace {

constexpr uint32_t magenta = 0xFF00FF;

// A 40 x 30 window whose background is grey with magenta corners of 4 x 4,
// a pure blue block at (10, 10) and a pure red one at (20, 10), each 4 x 4.
std::string shapedWindow(const std::string& maskColour) {
    return lines({"<window>", "<name>SHAPED</name>", "<position>", "<x>30</x>", "<y>40</y>", "</position>", "<size>",
                  "<x>40</x>", "<y>30</y>", "</size>", maskColour, "<layer>", "<position>", "<x>0</x>", "<y>0</y>",
                  "</position>", "<layerArea>", "<x>0</x>", "<y>0</y>", "<dx>40</dx>", "<dy>30</dy>",
                  "<bitmap>back</bitmap>", "</layerArea>", "</layer>", "</window>"});
}

std::string maskColour(int r, int g, int b) {
    return lines({"<maskColor>", "<r>" + std::to_string(r) + "</r>", "<g>" + std::to_string(g) + "</g>",
                  "<b>" + std::to_string(b) + "</b>", "</maskColor>"});
}

void addBackground(TestSkin& skin) {
    skin.addBitmap("back", 40, 30, [](int x, int y) -> uint32_t {
        const bool corner = (x < 4 || x >= 36) && (y < 4 || y >= 26);
        if (corner) return magenta;
        if (y >= 10 && y < 14 && x >= 10 && x < 14) return 0x0000FF;
        if (y >= 10 && y < 14 && x >= 20 && x < 24) return 0xFF0000;
        return 0x808080;
    });
}

std::string frameHints(WId id) {
    if (!skin_test::haveCommand("xprop")) return "no xprop";
    std::string out = skin_test::commandOutput("xprop -id " + std::to_string(id) + " _MOTIF_WM_HINTS");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// What the X server shows of the window, read until it answers the test:
// a paint reaches the server after the toolkit flushed it, and on a server
// shared with other tests another window may lie over this one for a while.
// Waits for the picture, not for a time; gives up after a bound.
QImage screenOnceItShows(QWidget* window, const std::function<bool(const QImage&)>& shows) {
    QImage shown;
    window->raise();
    const bool answered = QTest::qWaitFor(
        [&] {
            shown = QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage();
            return shows(shown);
        },
        10000);
    static_cast<void>(answered);  // the caller says what it missed
    return shown;
}

constexpr const char* noFrame = "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0, 0x0, 0x0, 0x0";

TEST(WindowScreen, FrameHintsAreWrittenBeforeTheWindowShowsAndKept) {
    TestSkin skin;
    addBackground(skin);
    UIWindow* window = skin.addWindow(shapedWindow(""));
    ASSERT_NE(window, nullptr);
    if (!skin_test::haveCommand("xprop")) GTEST_SKIP() << "xprop is missing";
    EXPECT_EQ(frameHints(window->winId()), noFrame) << "after initialize, before show";
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(frameHints(window->winId()), noFrame) << "shown";
    // Keeping it on top changes the window's hints; the frame stays off.
    window->setAlwaysOnTop(true);
    EXPECT_TRUE(window->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(frameHints(window->winId()), noFrame) << "on top";
    window->setAlwaysOnTop(false);
    EXPECT_FALSE(window->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(frameHints(window->winId()), noFrame) << "on top no more";
    EXPECT_TRUE(window->isVisible());
}

TEST(WindowScreen, TheShapeFollowsTheMaskColourWithRedAndBlueExchanged) {
    struct Case {
        const char* what;
        std::string mask;
        std::vector<QPoint> cut, kept;
    };
    const Case cases[] = {
        {"magenta", maskColour(255, 0, 255), {{0, 0}, {39, 0}, {3, 29}, {36, 26}}, {{4, 0}, {20, 15}, {11, 11}, {21, 11}}},
        // The mask colour red cuts out the pure blue pixels, not the red ones.
        {"red", maskColour(255, 0, 0), {{10, 10}, {13, 13}}, {{0, 0}, {20, 10}, {5, 5}}},
        {"no mask colour", "", {}, {{0, 0}, {39, 29}, {10, 10}}},
    };
    for (const Case& c : cases) {
        TestSkin skin;
        addBackground(skin);
        UIWindow* window = skin.addWindow(shapedWindow(c.mask));
        ASSERT_NE(window, nullptr) << c.what;
        // Hidden, nothing is painted and the shape waits.
        window->draw(0, 0, 0, 0);
        EXPECT_TRUE(window->isMaskDirty()) << c.what;
        EXPECT_EQ(window->getShapeCount(), 0) << c.what;
        // The shape is cut as the window shows, before it is on the screen.
        window->show();
        EXPECT_EQ(window->getShapeCount(), 1) << c.what;
        EXPECT_FALSE(window->isMaskDirty()) << c.what;
        const QRegion shape = window->mask();
        for (const QPoint& p : c.cut) EXPECT_FALSE(shape.contains(p)) << c.what << " " << p.x() << "," << p.y();
        for (const QPoint& p : c.kept) EXPECT_TRUE(shape.contains(p)) << c.what << " " << p.x() << "," << p.y();
        // Paints that follow keep the shape; a new size cuts it anew.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << c.what;
        window->repaint();
        EXPECT_EQ(window->getShapeCount(), 1) << c.what;
        ASSERT_TRUE(window->setWindowSize(50, 40));
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->getShapeCount() == 2; })) << c.what;
        // Without a resize policy the skin's picture stays at the top left
        // and the new pixels are black, which no mask colour here cuts.
        EXPECT_EQ(window->mask().boundingRect(), QRect(0, 0, 50, 40)) << c.what;
        EXPECT_TRUE(window->mask().contains(QPoint(49, 39))) << c.what;
    }
}

TEST(WindowScreen, TheScreenShowsTheComposedPixels) {
    TestSkin skin;
    addBackground(skin);
    UIWindow* window = skin.addWindow(shapedWindow(maskColour(255, 0, 255)));
    ASSERT_NE(window, nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->repaint();
    // Every place inside the shape as the window composed it.
    auto mismatch = [&](const QImage& shown) -> std::optional<QPoint> {
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 40; ++x) {
                if (!window->mask().contains(QPoint(x, y))) continue;
                if ((shown.pixel(x, y) & 0xFFFFFF) != (window->getPixels()[size_t(y) * 40 + x] & 0xFFFFFF)) {
                    return QPoint(x, y);
                }
            }
        }
        return std::nullopt;
    };
    const QImage shown = screenOnceItShows(
        window, [&](const QImage& image) { return image.size() == QSize(40, 30) && !mismatch(image); });
    ASSERT_EQ(shown.size(), QSize(40, 30));
    const std::optional<QPoint> wrong = mismatch(shown);
    EXPECT_FALSE(wrong) << wrong->x() << "," << wrong->y() << " shows " << std::hex
                        << (shown.pixel(*wrong) & 0xFFFFFF) << " for "
                        << (window->getPixels()[size_t(wrong->y()) * 40 + wrong->x()] & 0xFFFFFF);
    int compared = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) compared += window->mask().contains(QPoint(x, y)) ? 1 : 0;
    }
    EXPECT_EQ(compared, 40 * 30 - 4 * 16);
}

std::string playbackWindow() {
    return lines({"<window>", "<name>MAIN</name>", "<size>", "<x>60</x>", "<y>50</y>", "</size>", "<playbackArea>",
                  "<playArea>", "<x>4</x>", "<y>6</y>", "<dx>8</dx>", "<dy>10</dy>", "</playArea>",
                  "</playbackArea>", "</window>"});
}

TEST(WindowScreen, TheVideoWindowCoversTheVideoAreaWhilePausedOrPlaying) {
    TestSkin skin;
    UIWindow* window = skin.addWindow(playbackWindow());
    ASSERT_NE(window, nullptr);
    RecordingHandler handler;
    ViewInfo info;
    info.setColorKey(-1);
    window->setHandler(&handler);
    window->setViewInfo(&info);
    VideoWindow* video = window->getVideoWindow();
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(video->testAttribute(Qt::WA_NativeWindow));
    EXPECT_EQ(video->paintEngine(), nullptr);
    EXPECT_NE(window->getVideoWindowId(), 0u);
    EXPECT_EQ(window->getVideoWindowId(), static_cast<uint64_t>(video->winId()));
    EXPECT_NE(window->getVideoWindowId(), static_cast<uint64_t>(window->winId()));
    EXPECT_EQ(window->getVideoWindowRect(), QRect(4, 6, 48, 34));
    EXPECT_EQ(video->geometry(), QRect(4, 6, 48, 34));

    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_FALSE(video->isVisible()) << "stopped: the window's own back colour and logo show";
    handler.playState = 2;
    window->update();
    EXPECT_TRUE(QTest::qWaitFor([&] { return video->isVisible(); })) << "a paint while playing shows it";
    EXPECT_EQ(handler.viewInfoRequests, 0);
    handler.playState = 1;
    window->repaint();
    EXPECT_EQ(handler.viewInfoRequests, 1) << "a paint while paused asks for the picture again";
    EXPECT_TRUE(video->isVisible());
    ASSERT_TRUE(window->setWindowSize(100, 80));
    EXPECT_EQ(video->geometry(), QRect(4, 6, 88, 64)) << "it follows the window's size";
    handler.playState = 0;
    window->update();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !video->isVisible(); }));

    // Without a playback area there is no video window.
    UIWindow* plain = skin.addWindow(shapedWindow(""));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getVideoWindowId(), 0u);
    EXPECT_TRUE(plain->getVideoWindowRect().isEmpty());
}

// ---- input

void send(QWidget* window, QEvent& event) {
    QCoreApplication::sendEvent(window, &event);
}

bool mouse(QWidget* window, QEvent::Type type, Qt::MouseButton button, QPoint at = QPoint(7, 9)) {
    QMouseEvent event(type, at, window->mapToGlobal(at), button, button, Qt::NoModifier);
    event.setAccepted(false);
    send(window, event);
    return event.isAccepted();
}

TEST(WindowScreen, PointerAndKeysGoToTheHandlerWhileTheWindowForwards) {
    TestSkin skin;
    UIWindow* window = skin.addWindow(playbackWindow());
    ASSERT_NE(window, nullptr);
    RecordingHandler handler;
    window->setHandler(&handler);

    EXPECT_TRUE(mouse(window, QEvent::MouseButtonPress, Qt::LeftButton));
    EXPECT_TRUE(mouse(window, QEvent::MouseButtonPress, Qt::RightButton));
    EXPECT_TRUE(mouse(window, QEvent::MouseButtonPress, Qt::MiddleButton)) << "taken, but nothing forwarded";
    EXPECT_TRUE(mouse(window, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(3, 4)));
    EXPECT_TRUE(mouse(window, QEvent::MouseButtonRelease, Qt::RightButton));
    EXPECT_TRUE(mouse(window, QEvent::MouseButtonDblClick, Qt::LeftButton)) << "taken, nothing forwarded";
    EXPECT_TRUE(mouse(window, QEvent::MouseMove, Qt::NoButton, QPoint(11, 12)));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    send(window, key);
    EXPECT_TRUE(key.isAccepted());
    handler.usesKeys = false;
    QKeyEvent unused(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    send(window, unused);
    EXPECT_FALSE(unused.isAccepted()) << "a key the view does not use goes on";
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"press 7 9 0", "press 7 9 1", "release 3 4 0",
                                                       "release 7 9 1", "move 11 12", "key 32", "key 65"}));

    // Not forwarding: the events are ignored (the toolkit may pass them on).
    handler.calls.clear();
    window->setEnabled(false);
    EXPECT_FALSE(window->isForwardingEvents());
    EXPECT_TRUE(window->QWidget::isEnabled()) << "the widget itself stays enabled";
    EXPECT_FALSE(mouse(window, QEvent::MouseButtonPress, Qt::LeftButton));
    EXPECT_FALSE(mouse(window, QEvent::MouseButtonRelease, Qt::LeftButton));
    EXPECT_FALSE(mouse(window, QEvent::MouseButtonDblClick, Qt::LeftButton));
    EXPECT_FALSE(mouse(window, QEvent::MouseMove, Qt::NoButton));
    QKeyEvent ignored(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    send(window, ignored);
    EXPECT_FALSE(ignored.isAccepted());
    // A close request reaches the view all the same, and the window stays.
    QCloseEvent close;
    send(window, close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"exit"}));

    // Without a handler the events are taken and nothing happens.
    window->setEnabled(true);
    window->setHandler(nullptr);
    EXPECT_TRUE(mouse(window, QEvent::MouseButtonPress, Qt::LeftButton));
    QCloseEvent alone;
    send(window, alone);
    EXPECT_FALSE(alone.isAccepted());
}

TEST(WindowScreen, PointerInputOverTheVideoWindowReachesTheSkinWindow) {
    TestSkin skin;
    UIWindow* window = skin.addWindow(playbackWindow());
    ASSERT_NE(window, nullptr);
    RecordingHandler handler;
    handler.playState = 2;
    window->setHandler(&handler);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->updateVideoWindow();
    ASSERT_TRUE(window->getVideoWindow()->isVisible());
    QTest::mousePress(window->getVideoWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseRelease(window->getVideoWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_GE(handler.calls.size(), 2u);
    EXPECT_EQ(handler.calls[0], "press 9 11 0") << "in the skin window's coordinates";
    EXPECT_EQ(handler.calls[1], "release 9 11 0");
    // A move without a button too: the full-screen window's whole area is
    // video, and its pointer comes back only on a move the view hears of.
    handler.calls.clear();
    QMouseEvent move(QEvent::MouseMove, QPointF(6, 7), window->getVideoWindow()->mapToGlobal(QPointF(6, 7)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window->getVideoWindow(), &move);
    ASSERT_EQ(handler.calls.size(), 1u);
    EXPECT_EQ(handler.calls[0], "move 10 13");
}

TEST(WindowScreen, PointerPlacesFollowWhereTheWindowNowStands) {
    // While a drag moves the window, events made before the server moved it
    // carry places relative to the old spot; the screen place is what counts.
    TestSkin skin;
    UIWindow* window = skin.addWindow(playbackWindow());
    ASSERT_NE(window, nullptr);
    RecordingHandler handler;
    window->setHandler(&handler);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(window->setPosition(150, 120));
    const QPoint screen = window->mapToGlobal(QPoint(7, 9));
    QMouseEvent move(QEvent::MouseMove, QPointF(57, 29), QPointF(screen), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    ASSERT_EQ(handler.calls.size(), 1u);
    EXPECT_EQ(handler.calls[0], "move 7 9");
}

struct Drop {
    const char* what;
    QList<QUrl> urls;
    QString text;
    bool enterAccepted;
    std::vector<std::string> calls;
};

TEST(WindowScreen, DroppedFilesOpenByTheirLocalNames) {
    const QString russian = QString::fromUtf8("/tmp/Фильм – ü.avi");
    const Drop drops[] = {
        {"a name outside Latin-1", {QUrl::fromLocalFile(russian)}, {}, true, {"open /tmp/Фильм – ü.avi"}},
        {"the first local file", {QUrl("http://example.org/a.avi"), QUrl::fromLocalFile("/tmp/b c.avi"),
                                  QUrl::fromLocalFile("/tmp/d.avi")}, {}, true, {"open /tmp/b c.avi"}},
        {"no local file", {QUrl("https://example.org/a.avi")}, {}, true, {}},
        {"text, not a file list", {}, "hello", false, {}},
    };
    for (const Drop& d : drops) {
        TestSkin skin;
        UIWindow* window = skin.addWindow(playbackWindow());
        ASSERT_NE(window, nullptr);
        RecordingHandler handler;
        window->setHandler(&handler);
        EXPECT_TRUE(window->acceptDrops());
        QMimeData data;
        if (!d.urls.isEmpty()) data.setUrls(d.urls);
        if (!d.text.isEmpty()) data.setText(d.text);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        enter.setAccepted(false);
        send(window, enter);
        EXPECT_EQ(enter.isAccepted(), d.enterAccepted) << d.what;
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        send(window, drop);
        EXPECT_EQ(handler.calls, d.calls) << d.what;

        // A window that does not forward takes no drop.
        handler.calls.clear();
        window->setEnabled(false);
        QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        send(window, refused);
        EXPECT_FALSE(refused.isAccepted()) << d.what;
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        send(window, dropped);
        EXPECT_TRUE(handler.calls.empty()) << d.what;
    }
}

// A widget that changes its look while the window shows is put on the
// screen at its place (its own plus its layer's position) by its repaint.
TEST(WindowScreen, RepaintingOneWidgetPaintsItsPlace) {
    constexpr uint32_t before = 0x30A0F0;
    constexpr uint32_t after = 0xF0A030;
    TestSkin skin;
    skin.addBitmap("back", 40, 30, [](int, int) { return 0x202020u; });
    skin.addBitmap("look", 20, 10, [](int x, int) { return x < 10 ? before : after; });
    auto state = [](int x) {
        return lines({"<state>", "<normalArea>", "<x>" + std::to_string(x) + "</x>", "<y>0</y>", "<dx>10</dx>",
                      "<dy>10</dy>", "<bitmap>look</bitmap>", "</normalArea>", "</state>"});
    };
    UIWindow* window = skin.addWindow(
        lines({"<window>", "<size>", "<x>40</x>", "<y>30</y>", "</size>", "<layer>", "<position>", "<x>2</x>",
               "<y>3</y>", "</position>", "<layerArea>", "<x>0</x>", "<y>0</y>", "<dx>38</dx>", "<dy>27</dy>",
               "<bitmap>back</bitmap>", "</layerArea>", "<button>", "<properties>", "<name>B</name>", "<x>5</x>",
               "<y>6</y>", "<dx>10</dx>", "<dy>10</dy>", "</properties>"}) +
        state(0) + state(10) + lines({"</button>", "</layer>", "</window>"}));
    ASSERT_NE(window, nullptr);
    Button* button = window->getLayer(0)->getButton(0);
    window->repaintObject(button);  // hidden: nothing
    window->repaintObject(nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The button covers 7..16 x 9..18 of the window.
    auto at = [](const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; };
    QImage shown = screenOnceItShows(window, [&](const QImage& image) {
        return image.size() == QSize(40, 30) && at(image, 7, 9) == before && at(image, 16, 18) == before;
    });
    ASSERT_EQ(shown.size(), QSize(40, 30));
    EXPECT_EQ(at(shown, 7, 9), before);
    EXPECT_EQ(at(shown, 1, 1), 0u) << "outside the layer";
    EXPECT_EQ(at(shown, 3, 4), 0x202020u);

    button->setState(1);
    window->repaintObject(button);
    shown = screenOnceItShows(window, [&](const QImage& image) {
        return at(image, 7, 9) == after && at(image, 16, 18) == after;
    });
    EXPECT_EQ(at(shown, 7, 9), after);
    EXPECT_EQ(at(shown, 16, 18), after) << "the whole place, not one shifted from it";
    EXPECT_EQ(at(shown, 6, 8), 0x202020u);
    EXPECT_EQ(at(shown, 17, 19), 0x202020u);
}

}  // namespace
