// The terminal of the player program over an ordinary open and play of an
// MP4 and an AVI movie holds what it says to the user and nothing of the
// readers' and the decoder's notes, which came there at every open (the MP4
// reader's "unhandled atom type : ftyp using UnknownAtom for now." and
// "SampleSizeAtom::parseHeader() at row: 49 of: 50", the decoder core's "pp
// 40" and "dct: 0.000000 ms (0 calls)"); its log file, switched on, holds
// them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "PlayerHarness.h"
#include "RunProgram.h"
#include "TempFolder.h"

namespace {

TEST(PlayerTerminal, AnOrdinaryOpenLeavesTheReadersNotesToTheLog) {
    const struct {
        std::string movie;
        std::vector<std::string> logged;
    } cases[] = {
        {mp4Clip("mp4-numbered-2s.mp4"),
         {"unhandled atom type : ftyp", "SampleSizeAtom::parseHeader() at row: 49 of: 50", "core notes: pp ",
          "core notes: dct: "}},
        {aviWithSound(), {"core notes: pp ", "core notes: dct: "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.movie);
        ASSERT_FALSE(c.movie.empty());
        // test-player --plain opens the movie once its window is up, turns
        // its log file on in its working folder, and ends at the movie's end.
        TempFolder home;
        std::string output;
        const int status = test_support::runProgramWithInput(
            {"env", "-C", home.path(), "HOME=" + home.path(), "ZEMB_AUDIO_DEVICE=null:",
             "ZEMB_SKIN_DIR=" + std::string(ZEMB_BINARY_DIR) + "/Skins", ZEMB_TEST_PLAYER, "--plain",
             ZEMB_PLAYER_TEST_CONFIGURATION, c.movie},
            "", test_support::Input::closed, &output);
        SCOPED_TRACE(output);
        EXPECT_EQ(status, 0);
        EXPECT_NE(output.find("stopped at the end"), std::string::npos);
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) {
            for (const char* note : {"Atom", "::", "pp ", "dct:", "at row"}) {
                EXPECT_EQ(line.find(note), std::string::npos) << "a note on the terminal: " << line;
            }
        }
        const std::string log = TempFolder::read(home.file("application.log"));
        for (const std::string& note : c.logged) EXPECT_NE(log.find(note), std::string::npos) << note;
    }
}

}  // namespace
