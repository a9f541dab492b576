// What zemb-play prints over an ordinary open and play of an MP4 and an AVI
// movie: its report and the player's log passed on ("log: ..."), nothing
// else. The MP4 reader's notes ("Mpeg4AtomFactory::getAtom() : unhandled
// atom type : ftyp using UnknownAtom for now.", the size table's
// "SampleSizeAtom::parseHeader() at row: 49 of: 50") and the decoder
// core's ("pp 40", "dct: 0.000000 ms (0 calls)") came on standard output
// at every open; they are the log's now, which holds them all. Damaged sound
// whose bytes read as layer II frames (a joint-stereo header the decoder
// library finds wanting) had the library's own complaint printed there too.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "TempFolder.h"
#include "ZembPlayHarness.h"

namespace {

using namespace zemb_play;

uint32_t le32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

// The sound chunks 20 to 24 of the movie list overwritten with frames of MPEG-1
// layer II, 32 kbit/s at 48 kHz, joint stereo with the widest bound: a bound
// past the few subbands such a low rate codes, which the library complains
// about as it decodes the frame.
std::string withLayerTwoLookAlikes(std::string avi) {
    const unsigned char header[4] = {0xFF, 0xFD, 0x14, 0x70};
    const size_t frameBytes = 96;
    uint32_t noise = 12345;
    int sound = 0;
    for (size_t at = avi.find("movi") + 4; at + 8 <= avi.size();) {
        const uint32_t size = le32(avi, at + 4);
        if (avi.compare(at, 4, "idx1") == 0 || at + 8 + size > avi.size()) break;
        if (avi.compare(at + 2, 2, "wb") == 0 && ++sound >= 20 && sound < 25) {
            for (size_t i = 0; i < size; ++i) {
                noise = noise * 1103515245u + 12345u;
                avi[at + 8 + i] = static_cast<char>(noise >> 16);
                if (i % frameBytes < 4) avi[at + 8 + i] = static_cast<char>(header[i % frameBytes]);
            }
        }
        at += 8 + size + (size & 1);
    }
    return avi;
}

TEST(ZembPlayTerminalTest, AnOrdinaryOpenPrintsTheReportAndTheLogAlone) {
    const struct {
        Clip clip;
        std::vector<std::string> logged;
        std::function<std::string(std::string)> damage;
    } cases[] = {
        {{"mp4-numbered-2s.mp4", Maker::mp4, true},
         {"unhandled atom type : ftyp", "SampleSizeAtom::parseHeader() at row: 49 of: 50", "core notes: pp ",
          "core notes: dct: "},
         nullptr},
        {{"mp3-44k-stereo.avi", Maker::avi, true}, {"core notes: pp ", "core notes: dct: "}, nullptr},
        {{"mp3-44k-stereo.avi", Maker::avi, true}, {"core notes: pp "}, withLayerTwoLookAlikes},
    };
    TempFolder folder;
    setenv("ZEMB_AUDIO_DEVICE", "null:", 1);
    // The report's lines: "opened: 96x64, 2 s, with sound", "frames shown: 50", ...
    const std::regex reportLine("[a-z][a-z ]*: .*");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip.name);
        std::string movie = clipPath(c.clip);
        ASSERT_FALSE(movie.empty());
        if (c.damage) movie = folder.write("damaged.avi", c.damage(TempFolder::read(movie)));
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
