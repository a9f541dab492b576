// What zemb-play prints over an ordinary open and play of an MP4 and an AVI
// movie: its report and the player's log passed on ("log: ..."), nothing
// else. The MP4 reader's notes ("Mpeg4AtomFactory::getAtom() : unhandled
// atom type : ftyp using UnknownAtom for now.", the size table's
// "SampleSizeAtom::parseHeader() at row: 49 of: 50") and the decoder
// core's ("pp 40", "dct: 0.000000 ms (0 calls)") came on standard output
// at every open; they are the log's now, which holds them all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "ZembPlayHarness.h"

namespace {

using namespace zemb_play;

TEST(ZembPlayTerminalTest, AnOrdinaryOpenPrintsTheReportAndTheLogAlone) {
    const struct {
        Clip clip;
        std::vector<std::string> logged;
    } cases[] = {
        {{"mp4-numbered-2s.mp4", Maker::mp4, true},
         {"unhandled atom type : ftyp", "SampleSizeAtom::parseHeader() at row: 49 of: 50", "core notes: pp ",
          "core notes: dct: "}},
        {{"mp3-44k-stereo.avi", Maker::avi, true}, {"core notes: pp ", "core notes: dct: "}},
    };
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    // The report's lines: "opened: 96x64, 2 s, with sound", "frames shown: 50", ...
    const std::regex reportLine("[a-z][a-z ]*: .*");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip.name);
        const std::string movie = clipPath(c.clip);
        ASSERT_FALSE(movie.empty());
        std::string output;
        ASSERT_EQ(test_support::runProgramWithInput({toolPath(), "--no-video", movie}, "", test_support::Input::closed,
                                                    &output),
                  0);
        SCOPED_TRACE(output);
        EXPECT_EQ(report(output)["first failure"], "none");
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("log: ", 0) == 0) continue;
            EXPECT_TRUE(std::regex_match(line, reportLine)) << "not the report's: " << line;
            for (const char* note : {"Atom", "::", "pp ", "dct:"}) {
                EXPECT_EQ(line.find(note), std::string::npos) << "a note outside the log: " << line;
            }
        }
        for (const std::string& note : c.logged) EXPECT_GE(logLinesWith(output, note), 1) << note;
    }
}

}  // namespace
