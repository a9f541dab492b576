/*
 * Maps characters to rectangles in a strip of glyphs. A character's place in a fixed order string
 * is its glyph index, and the index becomes a rectangle either by multiplying with the cell width
 * or by looking up two neighbouring edges in the offset list. Which way is used depends on the
 * description read beforehand.
 */
#include "players/skin/BitmapFont.h"

#include <climits>

#include "players/skin/Area.h"
#include "players/skin/SkinReader.h"

// The position in this string is the glyph index, so a change here shifts the glyphs of the fonts
// and must keep ellipsisIndex on the dot: 10 digits, the colon, 52 letters and "()_ " come before
// it, which makes 67.
const std::string BitmapFont::characterOrder =
    "0123456789:AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz()_ .\\/-,<>?!#$%^&*=+{}[]|;'\"~";

BitmapFont::~BitmapFont() = default;

bool BitmapFont::parse(SkinReader* reader) {
    if (reader == nullptr) return false;
    for (;;) {
        if (!reader->readLine()) {
            reader->addError("Unexpected end of file while parsing bitmap font object");
            return false;
        }
        const std::string tag = reader->getTag();
        if (tag == "name") {
            name_ = reader->getValue();
        } else if (tag == "bitmap") {
            bitmapName_ = reader->getValue();
        } else if (tag == "charwidth") {
            charWidth_ = reader->getIntValue();
            // Of "charwidth" and "offsets", the line read last decides the kind of font.
            fixedWidth_ = true;
        } else if (tag == "charheight") {
            charHeight_ = reader->getIntValue();
        } else if (tag == "offsets") {
            appendOffsets(reader->getValue());
            fixedWidth_ = false;
        } else if (tag == "/bitmapfont") {
            return true;
        } else if (!tag.empty()) {
            reader->addError("Unexpected tag <" + tag + "> in <bitmapfont>!");
            return false;
        }
    }
}

// Adds to the offsets already there, so a list may be spread over several lines. "0,8,15" adds
// three entries; the text after the last comma counts as an entry even when it is empty.
void BitmapFont::appendOffsets(const std::string& value) {
    size_t start = 0;
    for (;;) {
        const size_t comma = value.find(',', start);
        if (comma == std::string::npos) {
            offsets_.push_back(SkinReader::parseInt(value.substr(start)));
            return;
        }
        offsets_.push_back(SkinReader::parseInt(value.substr(start, comma - start)));
        start = comma + 1;
    }
}

int32_t BitmapFont::getOffset(int32_t i) const {
    if (i < 0 || static_cast<size_t>(i) >= offsets_.size()) return -1;
    return offsets_[static_cast<size_t>(i)];
}

int BitmapFont::getCharacterIndex(char c) {
    const size_t at = characterOrder.find(c);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

bool BitmapFont::getGlyphArea(int index, Area& area) const {
    if (index < 0) return false;
    int64_t x = 0;
    int64_t width = 0;
    if (fixedWidth_) {
        x = int64_t{index} * charWidth_;
        width = charWidth_;
    } else {
        // Testing the right edge is enough, since the left one comes before it in the list. With
        // offsets 0, 8, 15, glyph 1 has x = 8 and width 7, while glyph 2 has no right edge and is
        // refused.
        if (getOffset(index + 1) == -1) return false;
        x = getOffset(index);
        width = int64_t{getOffset(index + 1)} - x;
    }
    if (x < INT_MIN || x > INT_MAX || width < INT_MIN || width > INT_MAX) return false;
    area.setX(static_cast<int32_t>(x));
    area.setY(0);
    area.setDx(static_cast<int32_t>(width));
    area.setDy(charHeight_);
    area.setBitmapName(bitmapName_);
    return true;
}
