/*
 * Checks how PlayerViewFactory turns a class name into an object, and how a bare UIHandler treats
 * its links, exit callbacks and start request. The factory test holds each created object in a
 * unique_ptr and uses dynamic_cast to see its real class. The UIHandler tests pass links by name
 * through addObjectPointer, then read the outcome from an exception, a getter, the order of
 * callbacks or a listening control. Each test calls qtTestApplication before it builds a view.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ViewTestSupport.h"
#include "framework/ZembException.h"
#include "players/control/BatchRunner.h"
#include "players/playerUI/PlayerOptions.h"
#include "players/playerUI/PlayerViewFactory.h"
#include "players/playerUI/UIHandler.h"

namespace {

TEST(PlayerViewFactoryTest, MakesItsThreeClassesByExactName) {
    qtTestApplication();
    PlayerViewFactory factory;
    struct Case {
        std::string name;
        bool known;
    };
    // The near misses differ by case or by one trailing blank, so a lookup that folds case or
    // trims would fail here.
    for (const Case& c : {Case{"UIHandler", true}, Case{"PlayerOptions", true}, Case{"BatchRunner", true},
                          Case{"uihandler", false}, Case{"PlayerOptions ", false}, Case{"BATCHRUNNER", false},
                          Case{"", false}, Case{"PopupMenu", false}}) {
        std::unique_ptr<GraphNodePattern> made(factory.create(c.name));
        EXPECT_EQ(made != nullptr, c.known) << c.name;
    }
    std::unique_ptr<GraphNodePattern> view(factory.create("UIHandler"));
    EXPECT_NE(dynamic_cast<UIHandler*>(view.get()), nullptr);
    std::unique_ptr<GraphNodePattern> runner(factory.create("BatchRunner"));
    EXPECT_NE(dynamic_cast<BatchRunner*>(runner.get()), nullptr);
    std::unique_ptr<GraphNodePattern> made(factory.create("PlayerOptions"));
    auto* options = dynamic_cast<PlayerOptions*>(made.get());
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->getSkinFileName(), "");
    EXPECT_EQ(options->getIntegerOption(), 10);
    options->setSkinFileName("Default.vsk");
    std::string copy = options->getSkinFileName();
    // Changing the returned text must leave the stored name as it was.
    copy += "x";
    EXPECT_EQ(options->getSkinFileName(), "Default.vsk");
}

TEST(UIHandlerLinkTest, RefusesLinksItDoesNotKnowAndObjectsOfTheWrongClass) {
    qtTestApplication();
    UIHandler view;
    try {
        view.addObjectPointer("listener", nullptr);
        FAIL() << "an unknown link was taken";
    } catch (const ZembException& e) {
        const std::string tail = " UIHandler::addVarientObjectPointer Unhandled object: listener";
        // The length is checked first because a shorter message would make the subtraction below
        // wrap around. Comparing the end alone leaves the start of the message free.
        ASSERT_GE(e.getMessage().size(), tail.size());
        EXPECT_EQ(e.getMessage().substr(e.getMessage().size() - tail.size()), tail);
    }
    PlayerOptions options;
    EXPECT_THROW(view.addObjectPointer("playEventSupport", &options), ZembException);
    EXPECT_NO_THROW(view.addObjectPointer("options", &options));
    EXPECT_EQ(view.getOptions(), &options);
}

TEST(UIHandlerLinkTest, ExitWithoutPlayEventSupportCallsTheCallbacksInOrder) {
    qtTestApplication();
    UIHandler view;
    // A null pointer is accepted under a known link name, whereas "listener" above is refused for
    // its name.
    view.addObjectPointer("playEventSupport", nullptr);
    std::string order;
    view.addExitCallback([&] { order += "a"; });
    view.addExitCallback([&] { order += "b"; });
    view.exit();
    EXPECT_EQ(order, "ab");
}

TEST(UIHandlerLinkTest, StartsNothingWithoutASkin) {
    qtTestApplication();
    SharedRecordingEnvironment environment;
    UIHandler view;
    EventSupport ui;
    FakeControl control("ui");
    ui.addListener(&control);
    view.addObjectPointer("uiSynchronousEventSupport", &ui);
    view.propertyChange(Event(CONTROL_TO_VIEW_START_MAIN_WINDOW, preferencesXml()));
    EXPECT_EQ(view.startMainWindow(), 0);
    // The control listens on the linked event source, so an empty take shows that neither start
    // attempt sent it anything.
    EXPECT_TRUE(control.take().empty());
}

}  // namespace
