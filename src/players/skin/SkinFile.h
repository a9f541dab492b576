#ifndef ZEMB_PLAYERS_SKIN_SKINFILE_H
#define ZEMB_PLAYERS_SKIN_SKINFILE_H

#include <cstdio>
#include <string>
#include <vector>

// The line source of the skin reader: the description "skin.zeml" of a skin
// folder, or, under the reserved name "[vorta]", a list of lines held in
// memory (the form an older skin's description takes).
class SkinFile {
public:
    // The folder name that selects the lines held in memory.
    static const std::string reservedSkinName;
    // A read hands out at most this many characters; longer lines arrive in pieces.
    static constexpr size_t maxLineLength = 1023;

    SkinFile() = default;
    ~SkinFile();
    SkinFile(const SkinFile&) = delete;
    SkinFile& operator=(const SkinFile&) = delete;

    // Opens folder + "/" + "skin.zeml", or the memory lines for the reserved
    // name. Prints "Error opening skinfile\n" and answers false when the file
    // cannot be opened; a description that is no regular file (a FIFO, a
    // device) is refused without waiting on it or reading from it.
    bool open(const std::string& folder);
    // Why the last open of a file failed (FileUtility::openRegularFile's
    // words); empty after a successful open.
    const std::string& getOpenError() const { return openError_; }
    // The next line, its line break kept when it fits. A read that finds no
    // character answers an empty text and leaves atEnd() true.
    std::string readLine();
    // True once a file read met the end or failed, or once every memory line
    // has been handed out.
    bool atEnd() const;
    void close();

    // The lines handed out under the reserved name.
    void setMemoryLines(std::vector<std::string> lines) { lines_ = std::move(lines); }

private:
    std::FILE* file_ = nullptr;
    bool fromMemory_ = false;
    std::string currentLine_;
    size_t nextIndex_ = 0;
    std::vector<std::string> lines_;
    std::string openError_;
};

#endif
