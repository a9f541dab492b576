// Sliding layers and the callback list of a window's draw queue: the
// positions each step reaches, when a layer leaves the queue, and steps
// that remove callbacks while the list is walked.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "TestSkin.h"
#include "players/skin/Callback.h"
#include "players/skin/DrawQueue.h"
#include "players/skin/Layer.h"
#include "players/skin/Point.h"

using skin_test::lines;
using skin_test::TestSkin;

namespace {

struct Slide {
    int32_t direction;
    int32_t from;
    int32_t target;
    std::vector<int32_t> positions;  // after each step that moves
};

UIWindow* windowWithLayer(TestSkin& skin, int32_t x, int32_t y) {
    return skin.addWindow(lines({"<window>", "<size>", "<x>50</x>", "<y>50</y>", "</size>", "<layer>",
                                 "<name>drawer</name>", "<position>", "<x>" + std::to_string(x) + "</x>",
                                 "<y>" + std::to_string(y) + "</y>", "</position>", "</layer>", "</window>"}));
}

TEST(LayerSlide, ThreePixelsAStepUntilTheTargetThenOutOfTheQueue) {
    const Slide slides[] = {
        {SlideDirection::SLIDE_VERTICAL, 0, 10, {3, 6, 9, 10}},
        {SlideDirection::SLIDE_VERTICAL, 20, 10, {17, 14, 11, 10}},
        {SlideDirection::SLIDE_HORIZONTAL, 5, -4, {2, -1, -4}},
        {SlideDirection::SLIDE_HORIZONTAL, 7, 13, {10, 13}},
        {SlideDirection::SLIDE_VERTICAL, 8, 8, {}},
        {SlideDirection::SLIDE_VERTICAL, INT32_MIN + 1, INT32_MIN, {INT32_MIN}},
    };
    for (const Slide& s : slides) {
        TestSkin skin;
        const bool vertical = s.direction == SlideDirection::SLIDE_VERTICAL;
        UIWindow* window = windowWithLayer(skin, vertical ? 0 : s.from, vertical ? s.from : 0);
        ASSERT_NE(window, nullptr);
        Layer* layer = window->findLayer("drawer");
        DrawQueue* queue = window->getDrawQueue();
        EXPECT_TRUE(layer->slide(window, s.direction, s.target));
        EXPECT_EQ(queue->count(), 1);
        for (int32_t expected : s.positions) {
            // Every step asks for a repaint.
            EXPECT_TRUE(queue->stepCallbacks());
            EXPECT_EQ(vertical ? layer->getPosition()->getY() : layer->getPosition()->getX(), expected);
            EXPECT_EQ(queue->count(), 1) << "left the queue before the step after its arrival";
        }
        // The step after the arrival takes the layer out of the queue.
        EXPECT_TRUE(queue->stepCallbacks());
        EXPECT_EQ(queue->count(), 0) << s.from << " to " << s.target;
        EXPECT_FALSE(queue->stepCallbacks());
        EXPECT_EQ(vertical ? layer->getPosition()->getX() : layer->getPosition()->getY(), 0);
    }
}

TEST(LayerSlide, ASecondSlideWhileSlidingMovesTwiceATick) {
    TestSkin skin;
    UIWindow* window = windowWithLayer(skin, 0, 0);
    Layer* layer = window->findLayer("drawer");
    DrawQueue* queue = window->getDrawQueue();
    layer->slide(window, SlideDirection::SLIDE_VERTICAL, 30);
    queue->stepCallbacks();
    layer->slide(window, SlideDirection::SLIDE_VERTICAL, 20);
    EXPECT_EQ(queue->count(), 2);
    const int32_t expected[] = {9, 15, 20};
    for (int32_t y : expected) {
        queue->stepCallbacks();
        EXPECT_EQ(layer->getPosition()->getY(), y);
    }
    // The first entry finds the layer there and takes both entries out.
    queue->stepCallbacks();
    EXPECT_EQ(queue->count(), 0);

    // An unknown direction has nothing to move: out at the first step.
    layer->slide(window, 5, 40);
    EXPECT_FALSE(queue->stepCallbacks());
    EXPECT_EQ(queue->count(), 0);
    EXPECT_EQ(layer->getPosition()->getY(), 20);

    // A layer without position leaves at once as well.
    Layer bare;
    bare.slide(window, SlideDirection::SLIDE_VERTICAL, 10);
    EXPECT_FALSE(queue->stepCallbacks());
    EXPECT_EQ(queue->count(), 0);
}

// A callback that counts its steps and can take itself out.
class Counter : public Callback {
public:
    Counter(DrawQueue& queue, bool leaves, bool repaint) : queue_(queue), leaves_(leaves), repaint_(repaint) {}
    bool step() override {
        ++steps;
        if (leaves_) queue_.remove(this);
        return repaint_;
    }
    int steps = 0;

private:
    DrawQueue& queue_;
    bool leaves_;
    bool repaint_;
};

TEST(DrawQueueList, StepsRemovalsAndDuplicates) {
    DrawQueue queue(nullptr);
    EXPECT_FALSE(queue.stepCallbacks());
    Counter a(queue, true, false);
    Counter b(queue, false, false);
    queue.add(&a);
    queue.add(&b);
    queue.add(nullptr);
    EXPECT_EQ(queue.count(), 2);
    // A removes itself: B moves into its place and waits for the next walk.
    EXPECT_FALSE(queue.stepCallbacks());
    EXPECT_EQ(a.steps, 1);
    EXPECT_EQ(b.steps, 0);
    for (int tick = 1; tick <= 3; ++tick) {
        queue.stepCallbacks();
        EXPECT_EQ(b.steps, tick);
    }
    Counter painter(queue, false, true);
    queue.add(&painter);
    EXPECT_TRUE(queue.stepCallbacks());

    Counter thrice(queue, false, false);
    for (int i = 0; i < 3; ++i) queue.add(&thrice);
    queue.stepCallbacks();
    EXPECT_EQ(thrice.steps, 3);
    queue.remove(&thrice);
    queue.remove(&a);
    EXPECT_EQ(queue.count(), 2);
}

TEST(DrawQueueList, AddingOnOneThreadWhileAnotherWalks) {
    DrawQueue queue(nullptr);
    std::vector<std::unique_ptr<Counter>> counters;
    for (int i = 0; i < 64; ++i) counters.push_back(std::make_unique<Counter>(queue, i % 2 == 0, false));
    std::atomic<bool> done{false};
    std::thread walker([&] {
        while (!done.load()) queue.stepCallbacks();
    });
    for (int round = 0; round < 200; ++round) {
        for (const auto& c : counters) queue.add(c.get());
        for (size_t i = 1; i < counters.size(); i += 4) queue.remove(counters[i].get());
    }
    done.store(true);
    walker.join();
    // Only the callbacks that never leave by themselves or by the adder stay.
    for (size_t i = 1; i < counters.size(); i += 4) queue.remove(counters[i].get());
    // A walk may pass over a leaving callback (the entry that moves into a
    // removed one's place waits for the next walk), but never over the
    // first entry: one walk per leaving callback empties them all.
    for (int walk = 0; walk < 32; ++walk) queue.stepCallbacks();
    EXPECT_EQ(queue.count(), 200 * 16);
}

}  // namespace
