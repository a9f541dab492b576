#ifndef ZEMB_PLAYERS_SKIN_ZIPARCHIVE_H
#define ZEMB_PLAYERS_SKIN_ZIPARCHIVE_H

#include <memory>
#include <string>
#include <vector>

class ArchiveFile;
class ZipDirectory;

// A skin archive: a ZIP file whose members (stored or deflated) are the
// files of one skin folder, at the archive's top level. It unpacks into a
// private folder of its own under the temporary folder. A member that cannot
// be read (damaged or cut-short data, an unknown method, encryption, a second
// member of one name) is left out and the others are unpacked; the skin
// loader then finds what is missing. A member name that is not one plain
// path part, a member whose bytes fail their CRC-32, a failed write, or an
// archive beyond the caps of ZipDirectory fails the whole archive, and
// nothing is ever written outside that folder. Answers 0 for success and 1
// for failure; getError() says why.
class ZipArchive {
public:
    ZipArchive();
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Opens the archive and reads its directory; 1 when it is no readable ZIP
    // archive (the file is closed again) or when a file is open already.
    int open(const std::string& path);
    // Writes every member into the folder, which must exist. A member left
    // out leaves no file behind and is listed by getSkippedMembers(); the
    // first failure of the whole archive stops the extraction.
    int extractAll(const std::string& folder);
    // Makes a new private folder (mode 0700, see UnpackFolder) and
    // unpacks into it; on success folder names it and the caller removes it
    // with removePrivateFolder when the skin is done with. On failure the
    // folder and everything in it are removed again.
    int unpackToPrivateFolder(std::string& folder);
    // Removes a folder made by unpackToPrivateFolder with its files.
    static void removePrivateFolder(const std::string& folder);

    const ZipDirectory& getDirectory() const { return *directory_; }
    std::string getError() const;
    // Why the last unpackToPrivateFolder found no folder to unpack into
    // (the machine's fault, not the archive's); empty when it did not fail
    // so.
    const std::string& getUnpackFolderFailure() const { return unpackFolderFailure_; }
    // Why each member left out by the last extraction was left out.
    const std::vector<std::string>& getSkippedMembers() const { return skipped_; }

private:
    std::unique_ptr<ArchiveFile> file_;
    std::unique_ptr<ZipDirectory> directory_;
    std::string error_;
    std::string unpackFolderFailure_;
    std::vector<std::string> skipped_;
};

#endif
