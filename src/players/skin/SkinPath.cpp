/*
 * Turns a name from a skin description into a path, with an empty string as the sign of refusal.
 */
#include "players/skin/SkinPath.h"

#include "tools/FileUtility.h"

bool SkinPath::staysInFolder(const std::string& name) {
    if (name.empty() || name[0] == '/' || name.find('\0') != std::string::npos) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        // Whole parts are compared, so "a..b" passes while "a/../b" is refused.
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

std::string SkinPath::join(const std::string& folder, const std::string& name) {
    if (!staysInFolder(name)) return std::string();
    return folder + FileUtility::getFileSeparator() + name;
}
