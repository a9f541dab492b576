#ifndef ZEMB_PLAYERS_SKIN_SKINPROPERTIES_H
#define ZEMB_PLAYERS_SKIN_SKINPROPERTIES_H

#include <string>

class SkinReader;

// The descriptive texts of a skin from its "properties" element, and the
// folder they were read from (set by the caller). The skin browser lists
// skins by them; a loaded skin keeps its own.
class SkinProperties {
public:
    SkinProperties() = default;

    // Reads the lines up to "/properties". An unknown tag is reported and
    // reading goes on; only the end of the text fails.
    bool parse(SkinReader* reader);

    std::string getSkinName() const { return skinName_; }
    std::string getAuthor() const { return author_; }
    std::string getAuthorEmail() const { return authorEmail_; }
    std::string getVersion() const { return version_; }
    std::string getComment() const { return comment_; }
    std::string getScreenshot() const { return screenshot_; }
    std::string getPath() const { return path_; }
    void setPath(const std::string& path) { path_ = path; }

private:
    std::string skinName_;
    std::string author_;
    std::string authorEmail_;
    std::string version_;
    std::string comment_;
    std::string screenshot_;
    std::string path_;
};

#endif
