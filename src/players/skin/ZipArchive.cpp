/*
 * Opens a skin archive and unpacks it, leaving the ZIP format to directory_ and file access to
 * file_. open must succeed before extractAll or unpackToPrivateFolder, which runs extractAll on a
 * new folder and removes that folder on failure. Error text has two homes, error_ for failures
 * found here and directory_ for the rest, and getError picks between them.
 */
#include "players/skin/ZipArchive.h"

#include "players/skin/ArchiveFile.h"
#include "players/skin/UnpackFolder.h"
#include "players/skin/ZipDirectory.h"
#include "tools/FileUtility.h"

ZipArchive::ZipArchive() : file_(std::make_unique<ArchiveFile>()), directory_(std::make_unique<ZipDirectory>()) {}

ZipArchive::~ZipArchive() = default;

int ZipArchive::open(const std::string& path) {
    error_.clear();
    if (file_->isOpen()) {
        error_ = "an archive is open already";
        return 1;
    }
    if (file_->open(path, ArchiveFile::readMode | ArchiveFile::binaryMode) != 0) {
        error_ = file_->getOpenError() == FileUtility::notRegularFile ? "the archive is not a regular file"
                                                                      : "cannot open the archive";
        return 1;
    }
    if (directory_->read(*file_) != 0) {
        // error_ stays empty here, so getError answers with the directory's message; closing lets
        // open be called again.
        file_->close();
        return 1;
    }
    return 0;
}

int ZipArchive::extractAll(const std::string& folder) {
    error_.clear();
    if (!file_->isOpen()) {
        error_ = "no archive is open";
        return 1;
    }
    skipped_.clear();
    for (int i = 0; i < directory_->getEntryCount(); ++i) {
        if (directory_->extractMember(*file_, folder, i) == 0) continue;
        // Files already written stay in the folder; unpackToPrivateFolder removes them together
        // with it.
        if (!directory_->isMemberFault()) return 1;
        // A skin may well do without one file; the skin loader tells what it misses.
        skipped_.push_back(directory_->getError());
    }
    return 0;
}

int ZipArchive::unpackToPrivateFolder(std::string& folder) {
    folder.clear();
    unpackFolderFailure_.clear();
    const std::string made = UnpackFolder::make(&unpackFolderFailure_);
    if (made.empty()) {
        error_ = "cannot make a folder to unpack into: " + unpackFolderFailure_;
        return 1;
    }
    if (extractAll(made) != 0) {
        const std::string error = getError();
        removePrivateFolder(made);
        error_ = error;
        return 1;
    }
    folder = made;
    return 0;
}

void ZipArchive::removePrivateFolder(const std::string& folder) { UnpackFolder::remove(folder); }

std::string ZipArchive::getError() const {
    // error_ wins when set, so open and extractAll clear it first: an old message would hide the
    // directory's newer one.
    return error_.empty() ? directory_->getError() : error_;
}
