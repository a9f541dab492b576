#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "PlayerHarness.h"
#include "players/playerUI/UIHandler.h"
#include "players/skin/UIWindow.h"

using namespace std::chrono_literals;

namespace {

struct StartSeen {
    bool ready = false;
    std::string skinName;
    bool videoWindowShown = false;
};

// Starts the player, waits until it takes the user's input, notes what the
// view shows and leaves by the exit command.
int startAndLeave(PlayerHarness& player, StartSeen& seen) {
    return player.run([&] {
        seen.ready = player.waitFor([&] { return player.view()->isReady(); });
        player.gui([&] {
            seen.skinName = player.view()->getSkinName();
            UIWindow* window = player.view()->getVideoWindow();
            seen.videoWindowShown = window != nullptr && window->isVisible();
        });
        // The version check of this start has been answered.
        player.server.waitForRequests(1, 10s);
    });
}

bool offered(const PlayerHarness& player, const std::string& dialog) {
    const std::vector<std::string> names = player.dialogNames();
    return std::find(names.begin(), names.end(), dialog) != names.end();
}

}  // namespace

// First start: splash, sign-up offer (declined), main window with the
// Default skin, the start counted in the settings file, the version asked
// for; the second start reads the count back and offers nothing; a newer
// version reported at one start is offered at the next. Every run ends by
// the exit command with 0 and leaves no thread behind.
TEST(PlayerStart, StartsCountsOffersAndEndsClean) {
    PlayerHarness player;
    ASSERT_FALSE(player.hasSettingsFile());

    StartSeen first;
    const auto started = PlayerHarness::Clock::now();
    EXPECT_EQ(startAndLeave(player, first), 0);
    EXPECT_GE(player.mainWindowShown() - started, 1000ms) << "the splash screen shows for a second";
    EXPECT_TRUE(first.ready);
    EXPECT_EQ(first.skinName, "Default.vsk");
    EXPECT_TRUE(first.videoWindowShown);
    EXPECT_TRUE(offered(player, "registrationbox"));
    EXPECT_FALSE(offered(player, "version"));
    ASSERT_TRUE(player.hasSettingsFile());
    EXPECT_EQ(player.storedInt("NumberTimesStarted"), 1);
    ASSERT_GE(player.server.requests().size(), 1u);
    EXPECT_EQ(player.server.requests()[0].target.rfind("/player/version.xml", 0), 0u)
        << player.server.requests()[0].target;
    const std::vector<std::string> threads = playerThreadsLeft();
    std::string names;
    for (const std::string& name : threads) names += " " + name;
    EXPECT_EQ(threads.size(), player.threadsBeforeRun()) << "left after the run:" << names;

    // The second start: the count read back and raised; no offer. The
    // server now reports a newer version, which this start only stores.
    player.server.setDefaultReply(versionReply("99.0.0", "http://127.0.0.1/download"));
    StartSeen second;
    EXPECT_EQ(startAndLeave(player, second), 0);
    EXPECT_TRUE(second.ready);
    EXPECT_EQ(player.dialogNames().size(), 1u) << "nothing offered at the second start";
    EXPECT_EQ(player.storedInt("NumberTimesStarted"), 2);
    EXPECT_EQ(player.storedText("LatestVersion"), "99.0.0");

    // The third start offers the upgrade (declined; the player goes on).
    StartSeen third;
    EXPECT_EQ(startAndLeave(player, third), 0);
    EXPECT_TRUE(third.ready);
    EXPECT_TRUE(offered(player, "version"));
    EXPECT_EQ(player.storedInt("NumberTimesStarted"), 3);
}
