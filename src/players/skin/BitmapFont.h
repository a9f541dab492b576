#ifndef ZEMB_PLAYERS_SKIN_BITMAPFONT_H
#define ZEMB_PLAYERS_SKIN_BITMAPFONT_H

#include <cstdint>
#include <string>
#include <vector>

class Area;
class SkinReader;

// A font whose glyphs are cut from one horizontal strip of a skin bitmap:
// glyph i (the i-th character of characterOrder) starts at the top of the
// bitmap and is char height pixels high. A fixed-width font has cells of
// char width; a proportional one lists the x positions of the glyph edges,
// n + 1 offsets for n glyphs.
class BitmapFont {
public:
    // The glyph order of every bitmap font (93 characters).
    static const std::string characterOrder;
    // The glyph drawn three times when a text is cut short.
    static constexpr int ellipsisIndex = 67;

    BitmapFont() = default;
    virtual ~BitmapFont();

    // Reads a "bitmapfont" element up to "/bitmapfont".
    bool parse(SkinReader* reader);

    std::string getName() const { return name_; }
    std::string getBitmapName() const { return bitmapName_; }
    int32_t getCharWidth() const { return charWidth_; }
    int32_t getCharHeight() const { return charHeight_; }
    bool isFixedWidth() const { return fixedWidth_; }
    int32_t getOffsetCount() const { return static_cast<int32_t>(offsets_.size()); }
    // Offset i, or -1 when there is none.
    int32_t getOffset(int32_t i) const;

    // The index of the character in characterOrder, or -1 when it has no glyph.
    static int getCharacterIndex(char c);
    // The glyph's rectangle in the font's bitmap; false when the font has no
    // such glyph (a proportional font without its right edge, or a cell
    // beyond the 32-bit range).
    bool getGlyphArea(int index, Area& area) const;

private:
    void appendOffsets(const std::string& value);

    std::string name_;
    std::string bitmapName_;
    int32_t charWidth_ = 0;
    int32_t charHeight_ = 0;
    bool fixedWidth_ = true;
    std::vector<int32_t> offsets_;
};

#endif
