/*
 * Holds what skin widgets have in common: a hit test against their rectangle, drawing that does
 * nothing until a subclass overrides it, and reading of the "properties" element. The rectangle
 * read here is the widget's place at the skin size; SkinValidator may overwrite the resize numbers
 * afterwards.
 */
#include "players/skin/UIObject.h"

#include "players/skin/Point.h"
#include "players/skin/SkinReader.h"

bool UIObject::isInside(const Point* origin, int32_t px, int32_t py) const {
    if (origin == nullptr) return false;
    // Skin values reach the ends of the 32-bit range: sum them wider.
    const int64_t left = int64_t{origin->getX()} + x_;
    const int64_t top = int64_t{origin->getY()} + y_;
    // With origin 100, x 5 and dx 10, columns 105 to 115 are inside, eleven in all; a negative dx
    // or dy matches nothing.
    return left <= px && px <= left + dx_ && top <= py && py <= top + dy_;
}

bool UIObject::draw(PixelBuffer*, UIWindow*, ObjectRegistry*) {
    return false;
}

bool UIObject::drawAt(PixelBuffer*, UIWindow*, ObjectRegistry*, int32_t, int32_t) {
    return false;
}

namespace {

// The zone of a "resizeZone" value; any other value keeps the current one.
int32_t zoneOf(const std::string& value, int32_t current) {
    // Matched exactly, so "top" changes nothing.
    if (value == "TOP") return ResizeZone::TOP;
    if (value == "BOTTOM") return ResizeZone::BOTTOM;
    if (value == "LEFT") return ResizeZone::LEFT;
    if (value == "RIGHT") return ResizeZone::RIGHT;
    if (value == "CENTER") return ResizeZone::CENTER;
    return current;
}

}  // namespace

// Fields are set as lines arrive and stay set when reading fails. Unlike in SkinProperties::parse,
// an unknown tag ends the reading with false.
bool UIObject::parseProperties(SkinReader* reader) {
    if (reader == nullptr) return false;
    for (;;) {
        if (!reader->readLine()) {
            // The name is empty here unless its line came earlier.
            reader->addError("Unexpected end of file while parsing object properties for object \"" + name_ + "\"");
            return false;
        }
        const std::string tag = reader->getTag();
        if (tag == "x") {
            x_ = reader->getIntValue();
        } else if (tag == "y") {
            y_ = reader->getIntValue();
        } else if (tag == "dx") {
            dx_ = reader->getIntValue();
        } else if (tag == "dy") {
            dy_ = reader->getIntValue();
        } else if (tag == "name") {
            name_ = reader->getValue();
        } else if (tag == "cursor") {
            cursor_ = reader->getValue();
        } else if (tag == "resizeZone") {
            resizeZone_ = zoneOf(reader->getValue(), resizeZone_);
        } else if (tag == "resizeAreaNumber") {
            resizeAreaNumber_ = reader->getIntValue();
        } else if (tag == "/properties") {
            return true;
        } else if (!tag.empty()) {
            reader->addError("Unexpected tag <" + tag + "> in <properties>!");
            return false;
        }
    }
}
