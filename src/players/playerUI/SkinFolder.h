#ifndef ZEMB_PLAYERS_PLAYERUI_SKINFOLDER_H
#define ZEMB_PLAYERS_PLAYERUI_SKINFOLDER_H

#include <memory>
#include <string>

// The folder a skin loads from. A skin is a folder (whatever its name, even
// one ending in ".vsk") or a ZIP archive whose name ends in ".vsk", ".VSK",
// ".zip" or ".ZIP". An archive is unpacked into a private folder of its own
// under the temporary folder, which goes again with this object, so each
// skin's unpacked files live exactly as long as the skin uses them.
class SkinFolder {
public:
    // The folder skins are looked for in: ZEMB_SKIN_DIR followed by "/"
    // when the variable is set (even empty), else "./Skins/". Read anew on
    // every call.
    static std::string skinBase();
    // Whether the name has one of the four archive endings, case as listed.
    static bool hasArchiveName(const std::string& path);

    // The folder for a skin path (skinBase() + name): the path itself when
    // it is a folder, the unpacked copy of an archive; null when it is
    // neither or the archive does not unpack. When no folder could be made
    // to unpack into, `unpackFailure` (when given) says why.
    static std::unique_ptr<SkinFolder> prepare(const std::string& path, std::string* unpackFailure = nullptr);

    ~SkinFolder();
    SkinFolder(const SkinFolder&) = delete;
    SkinFolder& operator=(const SkinFolder&) = delete;

    const std::string& getFolder() const { return folder_; }
    // True when the folder is a private unpacked copy that goes with this.
    bool isUnpacked() const { return unpacked_; }

private:
    SkinFolder(std::string folder, bool unpacked) : folder_(std::move(folder)), unpacked_(unpacked) {}

    std::string folder_;
    bool unpacked_;
};

#endif
