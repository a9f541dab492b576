// Helpers of the skin tests: the skin folder option, descriptions written
// into temporary folders, external tools (ImageMagick, zip) and the GUI
// application some tests need.
#ifndef ZEMB_TESTS_SKIN_SKINTESTSUPPORT_H
#define ZEMB_TESTS_SKIN_SKINTESTSUPPORT_H

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "TempFolder.h"
#include "players/skin/PlayerOptionsInterface.h"
#include "players/skin/SkinReader.h"

namespace skin_test {

// The skin folder as the view's options give it while a skin loads.
class SkinFolder : public PlayerOptionsInterface {
public:
    explicit SkinFolder(std::string folder) : folder_(std::move(folder)) {}
    std::string getSkinFileName() const override { return folder_; }

private:
    std::string folder_;
};

// A reader opened on a description with the given text, in its own folder.
struct DescriptionReader {
    TempFolder folder;
    SkinReader reader;

    explicit DescriptionReader(const std::string& text) {
        folder.write("skin.zeml", text);
        reader.open(folder.path());
    }
    // Reads up to the first line with a tag, where an element's parse starts.
    DescriptionReader& atFirstTag() {
        while (reader.readLine() && reader.getTag().empty()) {
        }
        return *this;
    }
};

// Standard output of a command, or nothing when it failed.
inline std::string commandOutput(const std::string& command, bool* ok = nullptr) {
    std::string out;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        if (ok != nullptr) *ok = false;
        return out;
    }
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = ::pclose(pipe);
    if (ok != nullptr) *ok = status == 0;
    return out;
}

inline bool haveCommand(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a command; true when it exited with 0.
inline bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace skin_test

#endif
