/*
 * Loads a small XML graph through PlayerBuilder and checks the resulting nodes by name and class.
 * Nodes of the control, model and framework layers stand side by side in one document, so the
 * build succeeds only if the builder's factories between them know each class. The two global
 * table pointers are read while the builder lives and again after its scope ends. A second case
 * names a class that no factory makes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/EnumMessages.h"
#include "framework/EventSupport.h"
#include "framework/HttpCommuncationModel.h"
#include "framework/NameValue.h"
#include "framework/ZembException.h"
#include "players/control/EventWrapper.h"
#include "players/control/PlayStoppedState.h"
#include "players/control/PlayerBuilder.h"
#include "players/control/PlayerEventId.h"
#include "players/control/PlayerModel.h"

namespace {

const char* const kGraph =
    "<zb:GraphNode name=\"root\">"
    "<zb:EventSupport name=\"initializationEventSupport\"/>"
    "<zb:PlayStoppedState name=\"stopped\"/>"
    "<zb:PlayerModel name=\"playerModel\"/>"
    "<zb:HttpCommuncationModel name=\"versionHttp\"/>"
    "<zb:BoolNameValue name=\"Registered\" value=\"false\"/>"
    "</zb:GraphNode>";

}  // namespace

// The builder's factories make every layer's classes, and while it lives its
// message table names the events; once it is gone no source reads the table.
TEST(PlayerBuilder, BuildsEveryLayerAndOwnsTheMessageTable) {
    {
        // The inner block ends the builder's life before the last two checks, which need its
        // destructor to have run.
        PlayerBuilder builder(kGraph);
        builder.build();
        GraphNodePattern* root = builder.getRoot();
        ASSERT_NE(root, nullptr);
        EXPECT_NE(dynamic_cast<PlayStoppedState*>(root->getGraphNode("stopped")), nullptr);
        EXPECT_NE(dynamic_cast<PlayerModel*>(root->getGraphNode("playerModel")), nullptr);
        EXPECT_NE(dynamic_cast<HttpCommuncationModel*>(root->getGraphNode("versionHttp")), nullptr);
        EXPECT_NE(dynamic_cast<BoolNameValue*>(root->getGraphNode("Registered")), nullptr);

        EXPECT_EQ(enumMessages.load(), &builder.getMessages());
        EXPECT_EQ(EventWrapper::enumMessages.load(), &builder.getMessages());
        EXPECT_EQ(enumMessages.load()->getName(VIEW_TO_CONTROL_PLAY), "VIEW_TO_CONTROL_PLAY");
        auto* events = dynamic_cast<EventSupport*>(root->getGraphNode("initializationEventSupport"));
        ASSERT_NE(events, nullptr);
        // The graph gives this source no listener, so the event reaches nobody; firing it must
        // still not throw.
        EXPECT_NO_THROW(events->fireEvent(Event(VIEW_TO_CONTROL_INITIALIZATION, "")));
        EXPECT_EQ(builder.getView(), nullptr);
        // Null although the graph holds an EventSupport named initializationEventSupport: the
        // builder does not take just any event source it finds.
        EXPECT_EQ(builder.getEventSupport(), nullptr);
    }
    EXPECT_EQ(enumMessages.load(), nullptr);
    EXPECT_EQ(EventWrapper::enumMessages.load(), nullptr);
}

TEST(PlayerBuilder, AClassNoFactoryKnowsFailsTheBuild) {
    PlayerBuilder builder("<zb:GraphNode name=\"root\"><zb:UIHandler name=\"viewListener\"/></zb:GraphNode>");
    try {
        builder.build();
        FAIL() << "built a class no factory knows";
    } catch (const ZembException& e) {
        EXPECT_NE(e.getMessage().find("UIHandler"), std::string::npos) << e.getMessage();
    }
    // A failed build leaves no partial graph behind, even though the outer GraphNode is a known
    // class.
    EXPECT_EQ(builder.getRoot(), nullptr);
}
