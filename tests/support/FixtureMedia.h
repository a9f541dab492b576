// Test media made by the fixture scripts, in the build's test-media folder.
#pragma once

#include <string>

namespace test_support {

// The path of test-media/FOLDER/NAME in the build, made first by
// tests/fixtures/SCRIPT when it is missing or empty; empty when the script
// could not make it (ffmpeg missing, say).
std::string fixtureMedia(const std::string& script, const std::string& folder, const std::string& name);

}  // namespace test_support
