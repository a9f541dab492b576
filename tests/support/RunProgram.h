// Runs a helper program of the tests (ffmpeg, ffprobe, python3, the
// developer programs under tools/) without a shell. The one place the tests
// fork and exec.
#pragma once

#include <sys/types.h>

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

// A program that runs beside the test, which talks to it as it goes: lines
// written to its standard input, its standard output and error read as they
// come. Its input stays open until the object goes (or `closeInput`); a
// program still running then is killed.
class RunningProgram {
public:
    explicit RunningProgram(const std::vector<std::string>& args);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool started() const { return pid_ > 0; }
    // Writes the line and a newline; false where the program no longer reads.
    bool send(const std::string& line);
    // Waits at most `seconds` for a line that begins with `prefix` after the
    // one the last wait found; false where none came before the output ended
    // or the time ran out.
    bool awaitLine(const std::string& prefix, double seconds);
    // Waits at most `seconds` for the program to end on its own: its exit
    // status, or -1 where it did not end (or did not exit).
    int awaitEnd(double seconds);
    void closeInput();
    // All it has written so far.
    const std::string& output() const { return output_; }

private:
    // Reads what has come within `milliseconds`; false at the end of the output.
    bool readSome(int milliseconds);

    pid_t pid_ = -1;
    int input_ = -1;
    int output_fd_ = -1;
    std::string output_;
    size_t searchedTo_ = 0;  // where the next awaitLine looks from
    int status_ = -1;
    bool reaped_ = false;
};

// The "name: value" lines of a program's report (zemb-play's among them),
// by name; the "log: ..." lines it passes on from the player are left out.
std::map<std::string, std::string> reportFields(const std::string& output);

}  // namespace test_support
