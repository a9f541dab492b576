// Runs a helper program of the tests (ffmpeg, ffprobe, python3) without a shell.
#pragma once

#include <string>
#include <vector>

namespace test_support {

// Runs the program (looked up in PATH) with its arguments and waits for it;
// answers its exit status (-1 when it could not run or did not exit). Its
// standard output is appended to `output` when given.
int runProgram(const std::vector<std::string>& args, std::string* output);

}  // namespace test_support
