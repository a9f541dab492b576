#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "ViewTestSupport.h"
#include "framework/EnumMessages.h"
#include "players/control/PlayerEnumMessages.h"
#include "players/skin/SkinActionCode.h"
#include "tools/CallThread.h"

namespace {

// The playback position thread reports while the user switches modes: the
// view takes every report on the GUI thread, ends on the last one, and
// nothing a paint reads is touched from the reporting thread (run it under
// the thread sanitizer).
TEST_F(ViewTest, PositionReportsFromAnotherThreadWhileTheModesChange) {
    start();
    view->propertyChange(Event(CONTROL_TO_VIEW_TOTAL_TIME, "20000"));
    view->propertyChange(Event(CONTROL_TO_VIEW_STATE_CHANGE, "playing"));
    ViewInfo& info = view->getViewInfo();
    info.setVideoWidth(320);
    info.setVideoHeight(240);
    constexpr int reports = 10000;
    std::atomic<bool> done{false};
    std::thread position([&] {
        for (int second = 1; second <= reports; ++second) {
            view->propertyChange(Event(CONTROL_TO_VIEW_CURRENT_TIME, std::to_string(second)));
        }
        done = true;
    });
    void (UIHandler::*const steps[])() = {&UIHandler::showCompact, &UIHandler::showFullScreen,
                                          &UIHandler::leaveFullScreen, &UIHandler::showNormal,
                                          &UIHandler::setDoubleSize, &UIHandler::showFullScreen,
                                          &UIHandler::showNormal, &UIHandler::setHalfSize};
    int switches = 0;
    while (!done || switches < 8) {
        (view.get()->*steps[switches % 8])();
        ++switches;
        QCoreApplication::processEvents();
    }
    position.join();
    const std::string last = "02:46:40";  // 10000 s
    ASSERT_TRUE(waitUntil([&] {
        bool all = true;
        forEachSkinWindow(view->getSkin(), [&](UIWindow* window) {
            if (Label* time = findLabel(window, "TIME")) all = all && time->getCaption() == last;
        });
        return all;
    }));
    EXPECT_EQ(view->getCurrentTime(), 10000.0);
    EXPECT_EQ(findBar(mainWindow(), SkinActionCode::PROGRESS)->getValue(), 10000 * 100 / 20000);
}

// A control side that answers at once, inside the delivery of the view's
// own event, comes back into the view without waiting on it.
TEST_F(ViewTest, AControlSideThatAnswersAtOnceDoesNotWaitOnTheView) {
    start();
    playControl.answer = [this](const Event& event) {
        if (event.getId() == VIEW_TO_CONTROL_EXIT) view->propertyChange(Event(CONTROL_TO_VIEW_EXIT, ""));
    };
    view->exit();
    ASSERT_TRUE(waitUntil([&] { return exits == 1; }));

    // The view information goes back and forth once: the answer resizes the
    // video area, which the view reports again.
    int answers = 0;
    playControl.take();
    playControl.answer = [&](const Event& event) {
        if (event.getId() != VIEW_TO_CONTROL_VIEW_INFO || answers++ > 0) return;
        ViewInfo info;
        info.fromText(event.getPayload());
        info.setDisplayWidth(500);
        info.setDisplayHeight(281);
        view->propertyChange(Event(CONTROL_TO_VIEW_VIEW_INFO, info.toText()));
    };
    view->sendViewInfo();
    const std::unique_ptr<Point> size = mainWindow()->getVideoSize();
    EXPECT_EQ(size->getX(), 500);
    EXPECT_EQ(size->getY(), 281);
    EXPECT_EQ(playControl.payloads(VIEW_TO_CONTROL_VIEW_INFO).size(), 2u);
}

// The control side as configured: an event source that delivers on a call
// thread of its own for the view.
TEST_F(ViewTest, EventsFromAnAsynchronousSourceReachTheWidgets) {
    start();
    // Asynchronous sources name their events in their log lines.
    PlayerEnumMessages names;
    EnumMessages* previous = enumMessages.exchange(&names);
    EventSupport control;
    control.setSynchronousEvents(false);
    control.addListener(view.get(), new CallThread());
    control.fireEvent(Event(CONTROL_TO_VIEW_MEDIANAME, "/movies/async.avi"));
    control.fireEvent(Event(CONTROL_TO_VIEW_STATE_CHANGE, "playing"));
    ASSERT_TRUE(waitUntil([&] { return view->getPlayState() == 2; }));
    EXPECT_EQ(findLabel(mainWindow(), "FILENAME")->getCaption(), "async.avi");
    control.removeListener(view.get());
    enumMessages.store(previous);
}

}  // namespace
