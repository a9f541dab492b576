// tools/play-check on a movie whose play thread ends on a failure: the tool
// ends too, with the failure's message and exit status 1, instead of
// waiting for an end of the movie that never comes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "AviIndexDamage.h"
#include "AviTestMedia.h"
#include "TempFolder.h"

namespace {

TEST(PlayCheckTool, EndsWithTheFailureThatEndsThePlayThread) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "play-check needs an X server";
    const std::string movie = avi_test::moviePath("fourcc-ZB50.avi");
    ASSERT_FALSE(movie.empty());
    const std::string damaged = avi_damage::withChunkThatFails(avi_test::readFile(movie), 6);
    ASSERT_FALSE(damaged.empty());
    TempFolder folder;
    const std::string path = folder.write("failing.avi", damaged);
    // The guard only keeps a tool that never ends from holding the test.
    std::string output;
    const int status = avi_test::runProgram(
        {"timeout", "300", std::string(ZEMB_BINARY_DIR) + "/tools/play-check/play-check", path, "--no-sound"},
        &output);
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find("end       failed after"), std::string::npos) << output;
    EXPECT_NE(output.find("The AVI file's header runs past 8 MB"), std::string::npos) << output;
}

}  // namespace
