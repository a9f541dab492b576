/*
 * Reads a window's playback area with its nested elements and tests points against the hotspot
 * over the logo. PlaybackArea::parse dispatches on the tag of each line; a nested element is built
 * by readChild, whose child parser takes over the reader before the outer loop goes on. Both
 * parsers here stop at their own closing tag, skip empty tags and report an unexpected tag as an
 * error.
 */
#include "players/skin/PlaybackArea.h"

#include "players/skin/Area.h"
#include "players/skin/Color.h"
#include "players/skin/Point.h"
#include "players/skin/SkinReader.h"

bool Hotspot::parse(SkinReader* reader) {
    if (reader == nullptr) return false;
    for (;;) {
        if (!reader->readLine()) {
            // The text names the element the hotspot stands in.
            reader->addError("Unexpected end of file while parsing playbackArea object");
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
        } else if (tag == "url") {
            url_ = reader->getValue();
        } else if (tag == "/hotspot") {
            return true;
        } else if (!tag.empty()) {
            reader->addError("Unexpected tag <" + tag + "> in <hotspot>!");
            return false;
        }
    }
}

bool Hotspot::contains(const Point& logoOrigin, int32_t x, int32_t y) const {
    const int64_t left = int64_t{logoOrigin.getX()} + x_;
    const int64_t top = int64_t{logoOrigin.getY()} + y_;
    // With the logo at x 100, x_ 10 and dx_ 20, columns 110 to 130 count, which is 21 of them; a
    // negative dx_ or dy_ matches nothing. The sums are 64-bit, so they cannot overflow.
    return left <= x && x <= left + dx_ && top <= y && y <= top + dy_;
}

PlaybackArea::PlaybackArea() = default;

PlaybackArea::~PlaybackArea() = default;

namespace {

// Reads a child element into its slot, replacing what was there; false,
// with the slot unchanged, when the child fails.
template <class T>
bool readChild(SkinReader* reader, std::unique_ptr<T>& slot) {
    auto child = std::make_unique<T>();
    if (!child->parse(reader)) return false;
    slot = std::move(child);
    return true;
}

}  // namespace

bool PlaybackArea::parse(SkinReader* reader) {
    if (reader == nullptr) return false;
    for (;;) {
        if (!reader->readLine()) {
            reader->addError("Unexpected end of file while parsing playbackArea object");
            return false;
        }
        const std::string tag = reader->getTag();
        if (tag == "playArea") {
            if (!readChild(reader, playArea_)) return false;
        } else if (tag == "backColor") {
            if (!readChild(reader, backColor_)) return false;
        } else if (tag == "hotspot") {
            if (!readChild(reader, hotspot_)) return false;
        } else if (tag == "logo") {
            logo_ = reader->getValue();
        } else if (tag == "/playbackArea") {
            return true;
        } else if (!tag.empty() && tag != "/playArea" && tag != "/backColor" && tag != "/hotspot") {
            // The children's closing tags are let through by the test above, so it does not matter
            // here whether a child has consumed its own; Hotspot::parse does.
            reader->addError("Unexpected tag <" + tag + "> in <playbackArea>!");
            return false;
        }
    }
}
