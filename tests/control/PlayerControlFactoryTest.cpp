/*
 * Checks which class names PlayerControlFactory turns into objects, and which it answers with
 * null. The name tables below are run against two factories: the default one, which must make each
 * class, and one limited to outside documents, which must refuse them all and still make
 * UserPreferences. The factory is then plugged into graph loaders, where an unknown class is no
 * longer a null but an exception, and where links between nodes are resolved.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/GraphFactory.h"
#include "framework/MVCState.h"
#include "framework/NameValueFactory.h"
#include "framework/RestrictedGraphFactory.h"
#include "framework/StateContext.h"
#include "framework/ZembState.h"
#include "framework/ZembException.h"
#include "players/control/ControlConfiguration.h"
#include "players/control/PlayStoppedState.h"
#include "players/control/PlayerControlFactory.h"
#include "players/control/PlayerControlState.h"
#include "players/control/PreferencesControl.h"
#include "players/control/StartupControlState.h"
#include "players/control/UserPreferences.h"

namespace {

const char* const kStartupStates[] = {
    "PlayerUninitializedState",     "StartingMainWindowState", "CheckingStoredVersionState",
    "DisplayingUpgradeDialogState", "VerifyingRegistrationState", "DisplayingRegistrationDialogState",
    "PlayerInitializedState",
};

const char* const kPlaybackStates[] = {
    "MediaOpeningState",     "PlayPausedState",       "PlayPausingState",           "PlayPlayingState",
    "PlayStartPlayingState", "PlayStoppedState",      "PlayStoppingState",          "PlayStartTrickPlayingState",
    "PlayTrickPlayingState", "PlaySlideSeekingState", "BatchControlState",
};

// Takes ownership of the created object and tests both its C++ type and the class name it reports.
// A null from create() makes the cast yield null, and the && then stops before getClassType() is
// called, so an unknown name gives false instead of a crash.
template <typename T>
bool makes(PlayerControlFactory& factory, const std::string& name) {
    std::unique_ptr<GraphNodePattern> object(factory.create(name));
    return dynamic_cast<T*>(object.get()) != nullptr && object->getClassType() == name;
}

}  // namespace

TEST(PlayerControlFactory, MakesEachClassOfItsTableByItsExactName) {
    PlayerControlFactory factory;
    for (const char* name : kStartupStates) EXPECT_TRUE(makes<StartupControlState>(factory, name)) << name;
    for (const char* name : kPlaybackStates) EXPECT_TRUE(makes<PlayerControlState>(factory, name)) << name;
    EXPECT_TRUE(makes<MVCState>(factory, "InitializationControlState"));
    EXPECT_TRUE(makes<ControlConfiguration>(factory, "ControlConfiguration"));
    EXPECT_TRUE(makes<PreferencesControl>(factory, "PreferencesControl"));
    EXPECT_TRUE(makes<UserPreferences>(factory, "UserPreferences"));

    // Both objects are held at the same time, so different addresses prove two instances; had the
    // first been deleted, the second could have reused its memory.
    std::unique_ptr<GraphNodePattern> first(factory.create("PlayStoppedState"));
    std::unique_ptr<GraphNodePattern> second(factory.create("PlayStoppedState"));
    EXPECT_NE(first.get(), second.get());
}

TEST(PlayerControlFactory, OtherNamesYieldNull) {
    PlayerControlFactory factory;
    // The names cover a change of case, a trailing and a leading blank, the empty string, classes
    // that other factories make, and names such as PlayerControlState that exist as C++ types but
    // are not in this factory's table.
    for (const char* name : {"playstoppedstate", "PlayStoppedState ", " UserPreferences", "", "UIHandler",
                             "PlayerModel", "StateContext", "ControlState", "PlayerControlState", "EventWrapper"}) {
        EXPECT_EQ(factory.create(name), nullptr) << name;
    }
}

// A document from outside the program gets the preferences record and
// nothing of the program's machinery.
TEST(PlayerControlFactory, ForOutsideDocumentsMakesOnlyTheRecords) {
    PlayerControlFactory factory(PlayerControlFactory::Scope::outsideDocuments);
    EXPECT_TRUE(makes<UserPreferences>(factory, "UserPreferences"));
    for (const char* name : kStartupStates) EXPECT_EQ(factory.create(name), nullptr) << name;
    for (const char* name : kPlaybackStates) EXPECT_EQ(factory.create(name), nullptr) << name;
    for (const char* name : {"ControlConfiguration", "PreferencesControl", "InitializationControlState"}) {
        EXPECT_EQ(factory.create(name), nullptr) << name;
    }

    NameValueFactory values;
    RestrictedGraphFactory loader({&factory, &values});
    // In a machine's XML a value such as *stopped links to another node. Here the leading asterisk
    // must survive as plain text: the movie directory reads back as "*root", not as a pointer to
    // some node.
    std::unique_ptr<GraphNodePattern> preferences(loader.loadString(
        "<zb:UserPreferences name=\"p\"><zb:StringNameValue name=\"MovieDirectory\" value=\"*root\"/>"
        "</zb:UserPreferences>"));
    ASSERT_NE(dynamic_cast<UserPreferences*>(preferences.get()), nullptr);
    EXPECT_EQ(static_cast<UserPreferences*>(preferences.get())->getMovieDirectory(), "*root");
    // One refused class inside the document fails the whole load.
    EXPECT_THROW(loader.loadString("<zb:GraphNode name=\"r\"><zb:PlayStoppedState name=\"s\"/></zb:GraphNode>"),
                 ZembException);
}

// A playback machine wired from XML by the factory: the context's first
// state is the stopped state, and the states know their context.
TEST(PlayerControlFactory, BuildsAStateMachineFromXml) {
    PlayerControlFactory factory;
    GraphFactory graph;
    graph.addFactory(&factory);
    // The links run both ways: the context names the stopped state before that element appears,
    // and the state names the context. Loading must therefore resolve links independently of
    // element order. GraphNode and StateContext come from GraphFactory itself, since the control
    // factory yields null for StateContext.
    std::unique_ptr<GraphNodePattern> root(graph.loadString(
        "<zb:GraphNode name=\"control\">"
        "<zb:StateContext name=\"context\" state=\"*stopped\"/>"
        "<zb:PlayStoppedState name=\"stopped\" context=\"*context\"/>"
        "<zb:ControlConfiguration name=\"config\" httpServerPort=\"8080\" playerVersion=\"2.0\"/>"
        "</zb:GraphNode>"));
    ASSERT_NE(root, nullptr);
    auto* context = dynamic_cast<StateContext*>(root->findGraphNode("context"));
    ASSERT_NE(context, nullptr);
    // The node is cast to ZembState so that both sides are compared as pointers to the same base
    // class.
    EXPECT_EQ(context->getState(), dynamic_cast<ZembState*>(root->findGraphNode("stopped")));
    auto* config = dynamic_cast<ControlConfiguration*>(root->findGraphNode("config"));
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->getHttpServerPort(), 8080);
    EXPECT_EQ(config->getPlayerVersion(), "2.0");
}
