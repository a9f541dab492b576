/*
 * Works out where skins are kept and turns a skin path into a folder to read from. A folder is
 * used in place; an archive is unpacked, and the object then owns the copy and removes it in its
 * destructor. Failures are written to the process log and come back as null.
 */
#include "players/playerUI/SkinFolder.h"

#include <sys/stat.h>

#include <cstdlib>

#include "framework/ProcessLog.h"
#include "players/skin/ZipArchive.h"

std::string SkinFolder::skinBase() {
    const char* folder = std::getenv("ZEMB_SKIN_DIR");
    if (folder != nullptr) return std::string(folder) + "/";
    return "./Skins/";
}

bool SkinFolder::hasArchiveName(const std::string& path) {
    if (path.size() < 4) return false;
    const std::string end = path.substr(path.size() - 4);
    return end == ".vsk" || end == ".VSK" || end == ".zip" || end == ".ZIP";
}

namespace {

bool isFolder(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::unique_ptr<SkinFolder> SkinFolder::prepare(const std::string& path, std::string* unpackFailure) {
    // Tested before the name, so a folder is not opened as an archive. The constructor is private,
    // which rules out make_unique.
    if (isFolder(path)) return std::unique_ptr<SkinFolder>(new SkinFolder(path, false));
    if (!hasArchiveName(path)) {
        // A skin the user once chose may be gone: that is no skin error.
        writeProcessLog("SkinFolder::prepare no skin folder " + path);
        return nullptr;
    }
    ZipArchive archive;
    if (archive.open(path) != 0) {
        writeProcessLog("SkinFolder::prepare the skin archive " + path + " does not open: " + archive.getError());
        return nullptr;
    }
    std::string folder;
    if (archive.unpackToPrivateFolder(folder) != 0) {
        writeProcessLog("SkinFolder::prepare the skin archive " + path + " does not unpack: " + archive.getError());
        // The other failures leave the caller's string untouched.
        if (unpackFailure != nullptr) *unpackFailure = archive.getUnpackFolderFailure();
        return nullptr;
    }
    // Skipped members are only logged; the skin is still used.
    for (const std::string& skipped : archive.getSkippedMembers()) {
        writeProcessLog("SkinFolder::prepare the skin archive " + path + " is unpacked without a member: " + skipped);
    }
    return std::unique_ptr<SkinFolder>(new SkinFolder(folder, true));
}

SkinFolder::~SkinFolder() {
    if (unpacked_) ZipArchive::removePrivateFolder(folder_);
}
