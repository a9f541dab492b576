/*
 * A file already there with some bytes in it is returned as it is, so the bash script runs only
 * for an absent or empty one, and a later call reuses the earlier result.
 */
#include "FixtureMedia.h"

#include <sys/stat.h>

#include "RunProgram.h"

namespace test_support {

std::string fixtureMedia(const std::string& script, const std::string& folder, const std::string& name) {
    const std::string media = std::string(ZEMB_BINARY_DIR) + "/test-media/" + folder;
    const std::string path = media + "/" + name;
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && status.st_size > 0) return path;
    const std::string command = std::string(ZEMB_SOURCE_DIR) + "/tests/fixtures/" + script;
    if (runProgram({"bash", command, media, name}, nullptr) != 0) return std::string();
    return path;
}

}  // namespace test_support
