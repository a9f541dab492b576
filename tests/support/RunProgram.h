// Runs a helper program of the tests (ffmpeg, ffprobe, python3, the
// developer programs under tools/) without a shell. The one place the tests
// fork and exec.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace test_support {

// Runs the program (looked up in PATH) with its arguments and waits for it;
// answers its exit status (-1 when it could not run or did not exit). Its
// standard output is appended to `output` when given.
int runProgram(const std::vector<std::string>& args, std::string* output);

// What a program's standard input does while it runs.
enum class Input {
    closed,     // the text, then the end of the input
    heldOpen,   // the text, then nothing more until the program has ended
    endlessly,  // the text, then blank lines as fast as the program reads them
};

// The same with `text` on the program's standard input, fed as `input`
// says; its standard output and error both go to `output`.
int runProgramWithInput(const std::vector<std::string>& args, const std::string& text, Input input,
                        std::string* output);

// The "name: value" lines of a program's report (zemb-play's among them),
// by name; the "log: ..." lines it passes on from the player are left out.
std::map<std::string, std::string> reportFields(const std::string& output);

}  // namespace test_support
