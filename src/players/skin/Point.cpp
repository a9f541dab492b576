/*
 * Reads an x and y pair from a skin element, whatever that element is called.
 */
#include "players/skin/Point.h"

#include "players/skin/SkinReader.h"

bool Point::parse(SkinReader* reader) {
    if (reader == nullptr) return false;
    // Taken before the first readLine moves the reader on; an element named size, for example,
    // then ends only at /size.
    const std::string element = reader->getTag();
    for (;;) {
        if (!reader->readLine()) {
            reader->addError("Unexpected end of file while parsing point (x, y) object");
            return false;
        }
        const std::string tag = reader->getTag();
        if (tag == "x") {
            x_ = reader->getIntValue();
        } else if (tag == "y") {
            y_ = reader->getIntValue();
        } else if (tag == "/" + element) {
            return true;
        } else if (!tag.empty()) {
            reader->addError("Unexpected tag <" + tag + "> in <" + element + ">!");
            return false;
        }
    }
}
