/*
 * Gathers a colour element's components line by line in local variables and packs them into value_
 * at the closing tag; a component that is not given counts as 0, and one given twice takes its
 * later value.
 */
#include "players/skin/Color.h"

#include "players/skin/SkinReader.h"

bool Color::parse(SkinReader* reader) {
    if (reader == nullptr) return false;
    // Taken before the first readLine moves the reader on: the element may have any name, and "/"
    // plus that name ends the loop.
    const std::string element = reader->getTag();
    uint32_t r = 0;
    uint32_t g = 0;
    uint32_t b = 0;
    for (;;) {
        if (!reader->readLine()) {
            reader->addError("Unexpected end of file while parsing color object");
            return false;
        }
        const std::string tag = reader->getTag();
        // Unsigned arithmetic: a large or negative component wraps instead of
        // overflowing a signed shift.
        if (tag == "r") {
            r = static_cast<uint32_t>(reader->getIntValue());
        } else if (tag == "g") {
            g = static_cast<uint32_t>(reader->getIntValue());
        } else if (tag == "b") {
            b = static_cast<uint32_t>(reader->getIntValue());
        } else if (tag == "/" + element) {
            value_ = (r << 16) | (g << 8) | b;
            return true;
        } else if (!tag.empty()) {
            reader->addError("Unexpected tag <" + tag + "> in <" + element + ">!");
            return false;
        }
    }
}
