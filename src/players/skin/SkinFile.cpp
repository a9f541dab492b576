/*
 * Hands out text piece by piece from an open file or from a list in memory. open picks the source
 * through fromMemory_, which readLine and atEnd follow; close drops that choice but keeps the
 * list, so lines set beforehand survive the close inside open.
 */
#include "players/skin/SkinFile.h"

#include "tools/FileUtility.h"

const std::string SkinFile::reservedSkinName = "[vorta]";

SkinFile::~SkinFile() {
    close();
}

bool SkinFile::open(const std::string& folder) {
    close();
    nextIndex_ = 0;
    if (folder == reservedSkinName) {
        fromMemory_ = true;
        return true;
    }
    fromMemory_ = false;
    openError_.clear();
    const std::string path = folder + FileUtility::getFileSeparator() + "skin.zeml";
    file_ = FileUtility::openRegularFile(path, &openError_);
    if (file_ == nullptr) {
        std::fputs("Error opening skinfile\n", stdout);
        std::fflush(stdout);
        return false;
    }
    return true;
}

std::string SkinFile::readLine() {
    currentLine_.clear();
    if (fromMemory_) {
        if (nextIndex_ < lines_.size()) currentLine_ = lines_[nextIndex_++];
        return currentLine_;
    }
    if (file_ == nullptr) return currentLine_;
    // Character by character rather than fgets, so that a zero byte inside a
    // line does not cut the rest of it away.
    while (currentLine_.size() < maxLineLength) {
        // The int keeps EOF distinct from a 0xFF byte.
        const int c = std::getc(file_);
        if (c == EOF) break;
        currentLine_.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    return currentLine_;
}

bool SkinFile::atEnd() const {
    if (fromMemory_) return nextIndex_ >= lines_.size();
    if (file_ == nullptr) return true;
    // Turns true only after a read has hit the end, so a file ending in a line break gives one
    // more, empty read first.
    return std::feof(file_) != 0 || std::ferror(file_) != 0;
}

void SkinFile::close() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    fromMemory_ = false;
    nextIndex_ = 0;
}
