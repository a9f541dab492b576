#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ViewTestSupport.h"
#include "support/RunProgram.h"
#include <QAction>
#include <QMenu>

#include "players/playerUI/PopupMenu.h"
#include "players/skin/FullscreenWindow.h"
#include "players/skin/HitRecord.h"
#include "players/skin/SkinActionCode.h"
#include "players/skin/ResizeTracker.h"

namespace {

// A window's place and size as the X server has them.
QRect serverGeometry(const QWidget& window) {
    std::string text;
    if (test_support::runProgram({"xwininfo", "-id", std::to_string(window.winId())}, &text) != 0) return {};
    auto number = [&](const std::string& key) {
        const size_t at = text.find(key);
        return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size());
    };
    return QRect(number("Absolute upper-left X:"), number("Absolute upper-left Y:"), number("Width:"),
                 number("Height:"));
}

class DisplayModesTest : public ViewTest {
protected:
    void SetUp() override { start(); }

    // The aspect item the menu ticks.
    int32_t tickedAspect() const {
        for (int32_t id = PopupMenu::FIRST_ASPECT_ITEM; id <= PopupMenu::LAST_ASPECT_ITEM; ++id) {
            QAction* item = PopupMenu::findItem(view->getPopupMenu()->getNormalMenu(), id);
            if (item != nullptr && item->isChecked()) return id;
        }
        return 0;
    }
    int32_t menuMode() const { return view->getPopupMenu()->getPlaybackMode(); }

    // A movie of that size is open, shown in a video area of that size.
    void openMovie(int32_t videoWidth, int32_t videoHeight, int32_t areaWidth, int32_t areaHeight) {
        ViewInfo& info = view->getViewInfo();
        info.setVideoWidth(videoWidth);
        info.setVideoHeight(videoHeight);
        mainWindow()->setVideoSize(areaWidth, areaHeight);
        playControl.take();
    }

    ViewInfo lastSent() {
        const std::vector<std::string> sent = playControl.payloads(VIEW_TO_CONTROL_VIEW_INFO);
        ViewInfo info;
        if (!sent.empty()) info.fromText(sent.back());
        return info;
    }

    static std::pair<int32_t, int32_t> videoSize(UIWindow* window) {
        const std::unique_ptr<Point> size = window->getVideoSize();
        return {size->getX(), size->getY()};
    }
};

TEST_F(DisplayModesTest, SizesAndAspectsGiveTheDisplayRectangle) {
    struct Case {
        const char* name;
        int32_t videoWidth, videoHeight, areaWidth, areaHeight, aspectX, aspectY;
        std::function<void(UIHandler&)> command;
        int32_t width, height;
        int32_t sentAspectX, sentAspectY;
    };
    const std::vector<Case> cases = {
        {"16:9 in 400x300", 640, 480, 400, 300, 0, 0, &UIHandler::setWideAspect, 400, 225, 16, 9},
        {"4:3 in 400x300", 640, 480, 400, 300, 0, 0, &UIHandler::setTvAspect, 400, 300, 4, 3},
        {"own aspect in 400x300", 640, 360, 400, 300, 16, 9, &UIHandler::setOriginalAspect, 400, 225, 0, 0},
        {"free keeps the height", 640, 480, 400, 300, 16, 9, &UIHandler::setFreeAspect, 400, 300, -1, -1},
        {"half of an odd size", 641, 481, 400, 300, 0, 0, &UIHandler::setHalfSize, 320, 240, 0, 0},
        {"normal size", 641, 481, 400, 300, 0, 0, &UIHandler::setNormalSize, 641, 481, 0, 0},
        {"double at 4:3", 401, 301, 400, 300, 4, 3, &UIHandler::setDoubleSize, 802, 601, 4, 3},
        {"double at 16:9", 320, 240, 400, 300, 16, 9, &UIHandler::setDoubleSize, 640, 360, 16, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openMovie(c.videoWidth, c.videoHeight, c.areaWidth, c.areaHeight);
        view->getViewInfo().setAspectX(c.aspectX);
        view->getViewInfo().setAspectY(c.aspectY);
        c.command(*view);
        const ViewInfo sent = lastSent();
        EXPECT_EQ(sent.getDisplayWidth(), c.width);
        EXPECT_EQ(sent.getDisplayHeight(), c.height);
        EXPECT_EQ(sent.getAspectX(), c.sentAspectX);
        EXPECT_EQ(sent.getAspectY(), c.sentAspectY);
        EXPECT_EQ(videoSize(mainWindow()), std::make_pair(c.width, c.height));
        // The display rectangle is in the video window's own coordinates:
        // the picture stands centred where the window holds a larger area.
        const QRect video = mainWindow()->getVideoWindowRect();
        EXPECT_GE(sent.getDisplayX(), 0);
        EXPECT_GE(sent.getDisplayY(), 0);
        EXPECT_LE(sent.getDisplayX() + c.width, std::max(video.width(), c.width));
        EXPECT_LE(sent.getDisplayY() + c.height, std::max(video.height(), c.height));
        EXPECT_EQ(sent.getWindowId(), static_cast<int32_t>(mainWindow()->getVideoWindowId()));
    }
    EXPECT_EQ(tickedAspect(), 17);
    EXPECT_EQ(view->getSkin()->getResizeTracker()->getAspectNumerator(), -1);
}

// A size the screen cannot hold shrinks, keeping the picture's shape,
// until the whole window stands in the work area; a window pushed towards
// the screen's corner comes back onto it. What goes to the control side is
// the size the video area really has.
TEST_F(DisplayModesTest, AWindowStaysWithinTheScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* name;
        int32_t videoWidth, videoHeight;
        std::function<void(UIHandler&)> command;
    };
    const std::vector<Case> cases = {
        {"double of a large movie", area.width() * 3 / 4, area.height() * 3 / 4, &UIHandler::setDoubleSize},
        {"normal of a movie wider than the screen", area.width() * 2, area.height() / 4, &UIHandler::setNormalSize},
        {"normal of a movie taller than the screen", area.width() / 4, area.height() * 2, &UIHandler::setNormalSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openMovie(c.videoWidth, c.videoHeight, 400, 300);
        mainWindow()->setPosition(area.right() - 100, area.bottom() - 100);
        c.command(*view);
        const ViewInfo sent = lastSent();
        EXPECT_EQ(videoSize(mainWindow()), std::make_pair(sent.getDisplayWidth(), sent.getDisplayHeight()));
        const double shape = static_cast<double>(c.videoWidth) / c.videoHeight;
        EXPECT_NEAR(static_cast<double>(sent.getDisplayWidth()) / sent.getDisplayHeight(), shape, shape * 0.01);
        QRect onScreen;
        ASSERT_TRUE(waitUntil([&] {
            onScreen = serverGeometry(*mainWindow());
            return area.contains(onScreen);
        })) << onScreen.x() << "," << onScreen.y() << " " << onScreen.width() << "x" << onScreen.height();
        // The window fills the screen along the side that limits it.
        EXPECT_TRUE(onScreen.width() >= area.width() - 1 || onScreen.height() >= area.height() - 1)
            << onScreen.width() << "x" << onScreen.height();
    }
}

// The volume set on any window's bar shows on every bar: the full-screen
// controls show what the main window set, and the other way round.
TEST_F(DisplayModesTest, EveryVolumeBarShowsTheOneVolume) {
    UIWindow* controls = view->getFullscreenControlWindow();
    ASSERT_NE(controls, nullptr);
    ScrollBar* mainBar = findBar(mainWindow(), SkinActionCode::VOLUME);
    ScrollBar* controlBar = findBar(controls, SkinActionCode::VOLUME);
    ASSERT_NE(mainBar, nullptr);
    ASSERT_NE(controlBar, nullptr);
    // The first and the last point of a bar, as the skin finds it.
    auto ends = [&](UIWindow* window, ScrollBar* bar) {
        std::vector<QPoint> points;
        for (int x = 0; x < window->width(); ++x) {
            for (int y = 0; y < window->height(); ++y) {
                const std::optional<HitRecord> hit = view->getSkin()->hitTest(window, int16_t(x), int16_t(y));
                if (hit && hit->scrollBar == bar) points.emplace_back(x, y);
            }
        }
        return points.empty() ? std::vector<QPoint>{} : std::vector<QPoint>{points.front(), points.back()};
    };
    std::vector<int32_t> volumes;
    for (auto [window, bar] : {std::pair{mainWindow(), mainBar}, std::pair{controls, controlBar}}) {
        for (const QPoint& at : ends(window, bar)) {
            view->mousePressEvent(window, at.x(), at.y(), 0);
            view->mouseReleaseEvent(window, at.x(), at.y(), 0);
            const int32_t volume = lastSent().getVolume();
            volumes.push_back(volume);
            EXPECT_EQ(mainBar->getValue(), volume);
            EXPECT_EQ(controlBar->getValue(), volume);
        }
    }
    ASSERT_EQ(volumes.size(), 4u);
    EXPECT_NE(volumes[0], volumes[1]) << "the two ends of a bar set two volumes";
}

TEST_F(DisplayModesTest, NothingChangesBeforeAMovieIsOpen) {
    playControl.take();
    const auto before = videoSize(mainWindow());
    for (auto command : {&UIHandler::setHalfSize, &UIHandler::setDoubleSize, &UIHandler::setWideAspect,
                         &UIHandler::setTvAspect}) {
        (view.get()->*command)();
    }
    EXPECT_EQ(videoSize(mainWindow()), before);
    EXPECT_TRUE(playControl.payloads(VIEW_TO_CONTROL_VIEW_INFO).empty());
}

TEST_F(DisplayModesTest, CompactAndFullScreenKeepTheMoviesAspect) {
    openMovie(640, 480, 400, 300);
    view->setWideAspect();
    ASSERT_EQ(videoSize(mainWindow()), std::make_pair(400, 225));
    UIWindow* compact = view->getCompactWindow();
    ASSERT_NE(compact, nullptr);

    view->showCompact();
    EXPECT_EQ(view->getDisplayMode(), 1);
    EXPECT_EQ(menuMode(), 1);
    EXPECT_TRUE(waitUntil([&] { return compact->isVisible() && !mainWindow()->isVisible(); }));
    EXPECT_EQ(videoSize(compact), std::make_pair(400, 225));
    EXPECT_EQ(lastSent().getWindowId(), static_cast<int32_t>(compact->getVideoWindowId()));

    view->showFullScreen();
    FullscreenWindow* full = view->getFullscreenWindow();
    ASSERT_NE(full, nullptr);
    EXPECT_TRUE(waitUntil([&] { return full->isVisible() && !compact->isVisible(); }));
    EXPECT_TRUE(lastSent().isFullScreen());
    EXPECT_EQ(menuMode(), 2);
    EXPECT_EQ(lastSent().getWindowId(), static_cast<int32_t>(full->getVideoWindowId()));
    EXPECT_EQ(lastSent().getAspectX(), 16);
    EXPECT_EQ(lastSent().getAspectY(), 9);
    const QSize screen = QGuiApplication::primaryScreen()->size();
    EXPECT_TRUE(waitUntil([&] { return full->size() == screen; }));

    // Full screen entered from compact goes back to compact, the area as it was.
    view->leaveFullScreen();
    EXPECT_EQ(view->getDisplayMode(), 1);
    EXPECT_TRUE(waitUntil([&] { return compact->isVisible() && !full->isVisible(); }));
    EXPECT_FALSE(lastSent().isFullScreen());
    EXPECT_EQ(videoSize(compact), std::make_pair(400, 225));

    view->showNormal();
    EXPECT_EQ(view->getDisplayMode(), 0);
    EXPECT_TRUE(waitUntil([&] { return mainWindow()->isVisible() && !compact->isVisible(); }));
    EXPECT_EQ(videoSize(mainWindow()), std::make_pair(400, 225));

    // From normal, full screen returns to normal.
    view->showFullScreen();
    view->leaveFullScreen();
    EXPECT_EQ(view->getDisplayMode(), 0);
    EXPECT_EQ(videoSize(mainWindow()), std::make_pair(400, 225));
    EXPECT_EQ(lastSent().getWindowId(), static_cast<int32_t>(mainWindow()->getVideoWindowId()));
    EXPECT_EQ(menuMode(), 0);
}

TEST_F(DisplayModesTest, SwitchingToTheModeInUseSendsNothing) {
    openMovie(640, 480, 400, 300);
    view->showNormal();
    EXPECT_TRUE(playControl.payloads(VIEW_TO_CONTROL_VIEW_INFO).empty());
    view->showCompact();
    playControl.take();
    view->showCompact();
    EXPECT_TRUE(playControl.payloads(VIEW_TO_CONTROL_VIEW_INFO).empty());
    view->showFullScreen();
    playControl.take();
    view->showFullScreen();
    // Sizes are not offered in full screen.
    view->setDoubleSize();
    EXPECT_TRUE(playControl.payloads(VIEW_TO_CONTROL_VIEW_INFO).empty());
    view->leaveFullScreen();
}

// The full-screen window is made once and outlives the skin it was made
// with: after a skin change in normal mode its idle step hides the new
// skin's controls (under ASan the old ones were freed memory).
TEST_F(DisplayModesTest, FullScreenAfterASkinChangeHidesTheNewSkinsControls) {
    view->showFullScreen();
    FullscreenWindow* full = view->getFullscreenWindow();
    ASSERT_NE(full, nullptr);
    full->setIdleInterval(0);
    view->showNormal();
    ASSERT_TRUE(view->applySkin("Default.vsk"));
    view->showFullScreen();
    UIWindow* controls = view->getFullscreenControlWindow();
    ASSERT_NE(controls, nullptr);
    EXPECT_EQ(full->getControlWindow(), controls);
    EXPECT_TRUE(waitUntil([&] { return full->isVisible(); }));
    // The pointer came back and the controls show, as a press shows them.
    full->resetIdle();
    controls->show();
    ASSERT_TRUE(waitUntil([&] { return controls->isVisible(); }));
    for (int32_t step = 0; step < FullscreenWindow::idleLimit; ++step) full->idleStep();
    EXPECT_FALSE(controls->isVisible());
    EXPECT_EQ(full->cursor().shape(), Qt::BlankCursor);
    view->leaveFullScreen();
}

// A drag on the Default skin's grip grows the window; the picture then fills
// the video window the renderer draws into, from its corner, as after every
// other change of size.
TEST_F(DisplayModesTest, ADragResizePlacesThePictureInTheVideoWindow) {
    // The window at its skin size, 480 x 380, whose grip (RESIZE) stands at
    // 458, 324.
    openMovie(320, 240, 464, 240);
    const auto before = videoSize(mainWindow());
    view->mousePressEvent(mainWindow(), 462, 328, 0);
    view->mouseMoveEvent(mainWindow(), 502, 358);
    view->mouseReleaseEvent(mainWindow(), 502, 358, 0);
    const auto after = videoSize(mainWindow());
    ASSERT_NE(after, before) << "the drag resized nothing";
    const ViewInfo sent = lastSent();
    const QRect video = mainWindow()->getVideoWindowRect();
    EXPECT_EQ(QRect(sent.getDisplayX(), sent.getDisplayY(), sent.getDisplayWidth(), sent.getDisplayHeight()),
              QRect(QPoint(0, 0), video.size()));
    EXPECT_EQ(sent.getWindowId(), static_cast<int32_t>(mainWindow()->getVideoWindowId()));
}

}  // namespace
