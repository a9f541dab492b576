/*
 * Fills the descriptive fields of a skin from successive reader lines until the closing tag,
 * reporting trouble through the reader's error list.
 */
#include "players/skin/SkinProperties.h"

#include "players/skin/SkinReader.h"

// Fields are overwritten as their lines come, so a repeated tag keeps its last value and a failed
// parse keeps what was read before the end.
bool SkinProperties::parse(SkinReader* reader) {
    if (reader == nullptr) return false;
    for (;;) {
        if (!reader->readLine()) {
            reader->addError("Unexpected end of file while parsing object properties for skin properties");
            return false;
        }
        const std::string tag = reader->getTag();
        if (tag == "skinName") {
            skinName_ = reader->getValue();
        } else if (tag == "author") {
            author_ = reader->getValue();
        } else if (tag == "authorEmail") {
            authorEmail_ = reader->getValue();
        } else if (tag == "version") {
            version_ = reader->getValue();
        } else if (tag == "comment") {
            comment_ = reader->getValue();
        } else if (tag == "screenshot") {
            screenshot_ = reader->getValue();
        } else if (tag == "/properties") {
            return true;
        } else if (!tag.empty()) {
            // Lines without a tag, such as blank or "#" lines, skip this report.
            reader->addError("Unexpected tag <" + tag + "> in skin <properties>!");
        }
    }
}
