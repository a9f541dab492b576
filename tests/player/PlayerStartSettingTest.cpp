// What a user's setting around the start may hold against the player: the
// launcher given the program to start, a TMPDIR the player cannot use, a
// machine where no folder can be made for the unpacked skin. The player
// starts as its own program and says what it would show the user.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "PlayerProcess.h"
#include "support/RunProgram.h"

namespace {

// Ends a player that started, as a user would, and checks it ended well.
void endPlayer(PlayerProcess& process) {
    process.send(SIGTERM);
    const int status = process.waitForEnd();
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << howItEnded(status);
}

std::string parentOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

}  // namespace

// The launcher's usage names a program to start; the player it starts
// finds the skins of its build as it does when the launcher starts it
// unnamed, wherever it is started from.
TEST(PlayerLauncher, StartsTheProgramItIsGivenWithTheSkinsOfItsBuild) {
    PlayerProcessSetting setting;
    PlayerProcess::Start start;
    start.temporaryFolder = setting.temporary.path();
    start.environment["ZEMB_SKIN_DIR"] = std::nullopt;
    start.through = {std::string(ZEMB_SOURCE_DIR) + "/scripts/launch-player.sh"};
    PlayerProcess process(setting.configuration, start);
    const std::string skin = process.waitUntilReady();
    ASSERT_FALSE(skin.empty()) << "the player did not start: " << process.said();
    EXPECT_EQ(parentOf(skin), setting.temporary.path());
    endPlayer(process);
}

// TMPDIR naming what cannot hold the unpacked skin is passed over for /tmp,
// and the terminal says so.
TEST(PlayerStart, ATemporaryFolderItCannotUseIsPassedOverForTmp) {
    PlayerProcessSetting setting;
    const std::string file = setting.temporary.write("file", "not a folder");
    struct Case {
        std::string folder;
        std::string why;
    };
    const Case cases[] = {
        {setting.temporary.file("missing"), "does not exist"},
        {file, "is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        PlayerProcess process(setting.configuration, c.folder);
        const std::string skin = process.waitUntilReady();
        ASSERT_FALSE(skin.empty()) << "the player did not start: " << process.said();
        EXPECT_EQ(parentOf(skin), "/tmp");
        EXPECT_NE(process.errorOutput().find("TMPDIR names " + c.folder + ", which " + c.why +
                                             ": skins unpack under /tmp."),
                  std::string::npos)
            << process.errorOutput();
        endPlayer(process);
        EXPECT_FALSE(std::filesystem::exists(skin)) << "the unpacked skin stayed";
    }
}

// Where not even /tmp takes a folder (here read-only, in a mount namespace
// of the player's own), the box tells that, not to reinstall the player.
TEST(PlayerStart, WithNoFolderForItsSkinTheBoxSaysWhy) {
    std::string output;
    if (test_support::runProgram({"unshare", "-rm", "true"}, &output) != 0) {
        GTEST_SKIP() << "no mount namespace of the test's own can be made here";
    }
    PlayerProcessSetting setting;
    PlayerProcess::Start start;
    // /tmp read-only; HOME (the working folder, with the configuration and
    // the sound file), which lies under it, writable as before.
    start.through = {"unshare", "-rm", "sh", "-c",
                     "mount --bind /tmp /tmp && mount -o remount,bind,ro /tmp && "
                     "mount --bind \"$HOME\" \"$HOME\" && mount -o remount,bind,rw \"$HOME\" && exec \"$@\"",
                     "sh"};
    PlayerProcess process(setting.configuration, start);
    EXPECT_TRUE(process.waitUntilReady().empty());
    EXPECT_EQ(process.said(),
              "box Zemb Player: Error.: The Zemb Player cannot unpack its interface skin: no folder can be made in "
              "/tmp (Read-only file system). | Set TMPDIR to a folder you can write in, or make room in the "
              "temporary folder.");
    const int status = process.waitForEnd();
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << howItEnded(status);
}
