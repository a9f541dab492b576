#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "PlayerHarness.h"
#include "players/playerUI/UIHandler.h"

using namespace std::chrono_literals;

namespace {

const char* const kNotAMovie =
    "The file you are attempting to open does not appear to be a Zemb video file.\nThe file may be another media "
    "type, or may be corrupted in some way.\nPlease verify the file before trying to open it again.";

}  // namespace

// A file that is no movie, a file that does not exist and a file that cannot
// be read: each is refused with its message, and the player goes on to play
// the next movie.
TEST(PlayerOpen, RefusedFilesAreToldAndThePlayerGoesOn) {
    const std::string movie = aviWithSound();
    ASSERT_FALSE(movie.empty());
    PlayerHarness player;
    const std::string notAMovie = player.home.write("notes.avi", std::string(4096, 'x'));
    const std::string missing = player.home.file("gone.avi");
    // Whoever runs the tests, the file cannot be read: without permissions
    // for others, a folder for the administrator (who may read anything).
    std::string unreadable = player.home.file("locked.avi");
    if (::geteuid() == 0) {
        std::filesystem::create_directory(unreadable);
    } else {
        TempFolder::read(player.home.write("locked.avi", TempFolder::read(movie)));
        ::chmod(unreadable.c_str(), 0);
    }

    struct Case {
        std::string path;
        std::size_t messages = 0;
        std::string state;
    };
    std::vector<Case> cases = {{notAMovie, 0, ""}, {missing, 0, ""}, {unreadable, 0, ""}};
    bool playedAfter = false;
    EXPECT_EQ(player.run([&] {
        ASSERT_TRUE(player.waitFor([&] { return player.view()->isReady(); }));
        std::size_t seen = 0;
        for (Case& refused : cases) {
            player.gui([&] { player.view()->openFile(refused.path); });
            player.waitFor([&] { return player.messageTexts().size() > seen; });
            refused.messages = player.messageTexts().size() - seen;
            seen = player.messageTexts().size();
            player.waitFor([&] { return player.playbackState() == "PlayStoppedState"; });
            refused.state = player.playbackState();
        }
        player.gui([&] { player.view()->openFile(movie); });
        playedAfter = player.waitFor([&] { return player.playbackState() == "PlayPlayingState"; });
        player.gui([&] { player.view()->stop(); });
        player.waitFor([&] { return player.playbackState() == "PlayStoppedState"; });
    }),
              0);

    const std::vector<std::string> texts = player.messageTexts();
    ASSERT_EQ(texts.size(), 3u);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].messages, 1u) << cases[i].path;
        EXPECT_EQ(texts[i], kNotAMovie) << cases[i].path;
        EXPECT_EQ(cases[i].state, "PlayStoppedState") << cases[i].path;
    }
    EXPECT_TRUE(playedAfter);
}
