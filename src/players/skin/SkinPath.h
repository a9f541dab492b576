#ifndef ZEMB_PLAYERS_SKIN_SKINPATH_H
#define ZEMB_PLAYERS_SKIN_SKINPATH_H

#include <string>

// File names in a skin description are relative to the skin's folder. A
// skin comes from users and downloads, so a name that would reach outside
// that folder is refused rather than followed.
class SkinPath {
public:
    // True when the name is relative, not empty and has no ".." part (and no
    // zero byte); sub-folders such as "images/main.bmp" are allowed.
    static bool staysInFolder(const std::string& name);
    // folder + "/" + name when the name stays in the folder, else empty.
    static std::string join(const std::string& folder, const std::string& name);
};

#endif
