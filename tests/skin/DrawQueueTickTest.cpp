// The draw queue's clock: what a tick steps, when it repaints, and that the
// steps run on the window's thread while the timer ticks on its own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <filesystem>
#include <iterator>
#include <thread>

#include "TestSkin.h"
#include "players/skin/DrawQueue.h"
#include "players/skin/Layer.h"
#include "players/skin/Point.h"

using skin_test::lines;
using skin_test::TestSkin;

namespace {

UIWindow* windowWithLayer(TestSkin& skin) {
    return skin.addWindow(lines({"<window>", "<size>", "<x>50</x>", "<y>50</y>", "</size>", "<layer>",
                                 "<name>drawer</name>", "<position>", "<x>0</x>", "<y>0</y>", "</position>",
                                 "</layer>", "</window>"}));
}

// One tick of the clock and the window thread's turn after it.
void tickAndRun(DrawQueue& queue) {
    queue.tick();
    QCoreApplication::processEvents();
}

TEST(DrawQueueTick, AnEmptyQueueNeverRepaints) {
    TestSkin skin;
    DrawQueue* queue = windowWithLayer(skin)->getDrawQueue();
    EXPECT_EQ(queue->getInterval(), 50);
    for (int i = 0; i < 5; ++i) tickAndRun(*queue);
    EXPECT_EQ(queue->getRepaintCount(), 0);
}

TEST(DrawQueueTick, ASlideRepaintsOncePerTickUntilItLeaves) {
    TestSkin skin;
    UIWindow* window = windowWithLayer(skin);
    Layer* layer = window->findLayer("drawer");
    DrawQueue* queue = window->getDrawQueue();
    layer->slide(window, SlideDirection::SLIDE_VERTICAL, 10);
    const int32_t positions[] = {3, 6, 9, 10, 10};
    for (int tick = 0; tick < 5; ++tick) {
        window->setMaskDirty(false);
        tickAndRun(*queue);
        // A sliding layer may change the outline, which is cut anew.
        EXPECT_TRUE(window->isMaskDirty()) << "tick " << tick + 1;
        EXPECT_EQ(layer->getPosition()->getY(), positions[tick]);
        EXPECT_EQ(queue->getRepaintCount(), tick + 1);
        // In the queue up to the fifth step, which finds the layer there.
        EXPECT_EQ(queue->count(), tick < 4 ? 1 : 0) << "tick " << tick + 1;
    }
    tickAndRun(*queue);
    EXPECT_EQ(queue->getRepaintCount(), 5);
}

TEST(DrawQueueTick, TicksTheWindowThreadHasNotTakenYetMakeOneStep) {
    TestSkin skin;
    UIWindow* window = windowWithLayer(skin);
    Layer* layer = window->findLayer("drawer");
    DrawQueue* queue = window->getDrawQueue();
    layer->slide(window, SlideDirection::SLIDE_HORIZONTAL, 30);
    // The tick hands the step over; nothing moves on the ticking thread.
    queue->tick();
    queue->tick();
    EXPECT_EQ(layer->getPosition()->getX(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(layer->getPosition()->getX(), 3);
    EXPECT_EQ(queue->getRepaintCount(), 1);
}

TEST(DrawQueueTick, TheTimerSlidesALayerToItsPlace) {
    TestSkin skin;
    UIWindow* window = windowWithLayer(skin);
    Layer* layer = window->findLayer("drawer");
    DrawQueue* queue = window->getDrawQueue();
    ASSERT_EQ(queue->start(), 0);
    EXPECT_TRUE(queue->isRunning());
    layer->slide(window, SlideDirection::SLIDE_VERTICAL, 12);
    // Five ticks of 50 ms; the deadline only keeps a broken clock from
    // hanging the test.
    QElapsedTimer waited;
    waited.start();
    while (queue->count() != 0 && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    queue->stop();
    EXPECT_FALSE(queue->isRunning());
    EXPECT_EQ(layer->getPosition()->getY(), 12);
    EXPECT_EQ(queue->count(), 0);
    EXPECT_EQ(queue->getRepaintCount(), 5);
}

TEST(DrawQueueTick, RepaintRequestsComeFromAnyThread) {
    TestSkin skin;
    DrawQueue* queue = windowWithLayer(skin)->getDrawQueue();
    std::thread other([queue] { queue->repaintWindow(); });
    other.join();
    queue->repaintWindow();
    QCoreApplication::processEvents();
    EXPECT_EQ(queue->getRepaintCount(), 2);

    DrawQueue windowless(nullptr);
    windowless.repaintWindow();
    EXPECT_EQ(windowless.getRepaintCount(), 0);
}

size_t threadsOfTheProcess() {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                             std::filesystem::directory_iterator()));
}

TEST(DrawQueueTick, AWindowGoesWithItsRunningQueue) {
    // Destroying a window stops its clock first (its thread is gone when
    // the window is); a step already handed over goes with the window and
    // never runs on what is left of it.
    for (int i = 0; i < 3; ++i) {
        size_t before = 0;
        {
            TestSkin skin;
            UIWindow* window = windowWithLayer(skin);
            Layer* layer = window->findLayer("drawer");
            before = threadsOfTheProcess();
            ASSERT_EQ(window->getDrawQueue()->start(), 0);
            EXPECT_EQ(threadsOfTheProcess(), before + 1) << "the clock's thread";
            layer->slide(window, SlideDirection::SLIDE_VERTICAL, 100);
            window->getDrawQueue()->tick();
            EXPECT_EQ(layer->getPosition()->getY(), 0) << "the step waits for the window's thread";
        }
        EXPECT_EQ(threadsOfTheProcess(), before);
        QCoreApplication::processEvents();
    }
}

}  // namespace
