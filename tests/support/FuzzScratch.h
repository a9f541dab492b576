// The folder a fuzz target writes its files into, one per process. libFuzzer
// ends the processes of a -fork (or -jobs) run with _Exit when they are
// interrupted, time out or crash, so a process cannot be trusted to remove
// its own folder. The first process of a run makes a root folder under the
// temporary folder and names it in the environment; every process of the
// run, that one included, makes its folder inside it, and the process that
// made the root removes it with everything in it when it ends (libFuzzer's
// parent ends with exit, after its jobs).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace test_support {

class FuzzScratch {
public:
    static constexpr const char* rootVariable = "ZEMB_FUZZ_SCRATCH";

    FuzzScratch() {
        const char* inherited = ::getenv(rootVariable);
        std::error_code error;
        if (inherited != nullptr && std::filesystem::is_directory(inherited, error)) {
            root_ = inherited;
        } else {
            root_ = made(std::filesystem::temp_directory_path(error).string() + "/zemb-fuzz-XXXXXX");
            ownsRoot_ = !root_.empty() && ::setenv(rootVariable, root_.c_str(), 1) == 0;
        }
        if (!root_.empty()) path_ = made(root_ + "/process-XXXXXX");
    }
    ~FuzzScratch() {
        std::error_code ignored;
        if (ownsRoot_) {
            std::filesystem::remove_all(root_, ignored);
            ::unsetenv(rootVariable);
        } else if (!path_.empty()) {
            std::filesystem::remove_all(path_, ignored);
        }
    }
    FuzzScratch(const FuzzScratch&) = delete;
    FuzzScratch& operator=(const FuzzScratch&) = delete;

    // Empty when no folder could be made.
    const std::string& path() const { return path_; }

    // The one of this process, made the first time it is asked for. A
    // driver asks before libFuzzer starts its jobs, so that they find the
    // root in the environment.
    static const FuzzScratch& get() {
        static const FuzzScratch scratch;
        return scratch;
    }

private:
    static std::string made(std::string pattern) { return ::mkdtemp(pattern.data()) != nullptr ? pattern : ""; }

    std::string root_;
    std::string path_;
    bool ownsRoot_ = false;
};

}  // namespace test_support
