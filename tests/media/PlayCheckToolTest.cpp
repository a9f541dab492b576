// tools/play-check on a movie whose play thread ends on a failure: the tool
// ends too, with the failure's message and exit status 1, instead of
// waiting for an end of the movie that never comes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "AviTestMedia.h"
#include "RiffWriter.h"
#include "TempFolder.h"

namespace {

uint32_t le32At(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

// The movie without its index, and with the header of picture chunk
// `picture` made unreadable: the pictures before it play, then reading the
// movie data fails.
std::string withUnreadableChunk(std::string avi, int picture) {
    const size_t index = avi.rfind("idx1");
    if (index == std::string::npos) return "";
    avi.resize(index);
    avi.replace(4, 4, riff_test::le32(static_cast<uint32_t>(avi.size() - 8)));
    const size_t movi = avi.find("movi");
    if (movi == std::string::npos) return "";
    int seen = 0;
    for (size_t at = movi + 4; at + 8 <= avi.size();) {
        const uint32_t size = le32At(avi, at + 4);
        if (avi.compare(at + 2, 2, "dc") == 0 && seen++ == picture) {
            avi.replace(at, 4, "\xff\xfe\xfd\xfc");
            return avi;
        }
        at += 8 + size + (size & 1);
    }
    return "";
}

TEST(PlayCheckTool, EndsWithTheFailureThatEndsThePlayThread) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "play-check needs an X server";
    const std::string movie = avi_test::moviePath("fourcc-ZB50.avi");
    ASSERT_FALSE(movie.empty());
    const std::string damaged = withUnreadableChunk(avi_test::readFile(movie), 6);
    ASSERT_FALSE(damaged.empty());
    TempFolder folder;
    const std::string path = folder.write("unreadable-chunk.avi", damaged);
    // The guard only keeps a tool that never ends from holding the test.
    std::string output;
    const int status = avi_test::runProgram(
        {"timeout", "300", std::string(ZEMB_BINARY_DIR) + "/tools/play-check/play-check", path, "--no-sound"},
        &output);
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find("end       failed after"), std::string::npos) << output;
    EXPECT_NE(output.find("Unrecognized header found in AVI file"), std::string::npos) << output;
}

}  // namespace
