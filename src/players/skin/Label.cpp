/*
 * Reads a label element and draws its caption with glyphs from a bitmap font. drawAt looks the
 * font up by name at each call, then walks the caption with a pen that moves on by the width of
 * each glyph drawn, until the text or the width limit ends. Horizontal sums stay in 64 bits and
 * are clamped when a glyph is drawn.
 */
#include "players/skin/Label.h"

#include "players/skin/Area.h"
#include "players/skin/BitmapFont.h"
#include "players/skin/Color.h"
#include "players/skin/Coordinate.h"
#include "players/skin/ObjectRegistry.h"
#include "players/skin/Point.h"
#include "players/skin/SkinReader.h"
#include "players/skin/UIWindow.h"

Label::Label() = default;

Label::~Label() = default;

bool Label::parse(SkinReader* reader) {
    if (reader == nullptr) return false;
    for (;;) {
        if (!reader->readLine()) {
            reader->addError("Unexpected end of file while parsing label object");
            return false;
        }
        if (reader->getTag() == "properties" && !parseProperties(reader)) return false;
        // Asked anew, because parseProperties works on the same reader and may leave it at another
        // tag.
        const std::string tag = reader->getTag();
        if (tag == "color") {
            auto color = std::make_unique<Color>();
            // A colour that fails to read only leaves the label without one.
            color_ = color->parse(reader) ? std::move(color) : nullptr;
        } else if (tag == "caption") {
            caption_ = reader->getValue();
        } else if (tag == "dontShowWhenNoVideoLoaded") {
            dontShowWhenNoVideoLoaded_ = reader->getBoolValue();
            // The flag also sets the starting visibility: such a label stays hidden until
            // setVisible shows it.
            visible_ = !dontShowWhenNoVideoLoaded_;
        } else if (tag == "font") {
            font_ = reader->getValue();
        } else if (tag == "/label") {
            if (getName() == "TIME" || getName() == "TOTALTIME") caption_ = "00:00:00";
            return true;
        } else if (!tag.empty() && tag != "properties" && tag != "/properties" && tag != "/color") {
            reader->addError("Unexpected tag <" + tag + "> in <label>!");
            return false;
        }
    }
}

int Label::getCharacterIndex(char c) {
    return BitmapFont::getCharacterIndex(c);
}

bool Label::draw(PixelBuffer* buffer, UIWindow* window, ObjectRegistry* registry) {
    return drawAt(buffer, window, registry, 0, 0);
}

bool Label::drawAt(PixelBuffer* buffer, UIWindow* window, ObjectRegistry* registry, int32_t dx, int32_t dy) {
    const BitmapFont* font = registry != nullptr ? registry->findBitmapFont(font_) : nullptr;
    if (font == nullptr) return true;
    const Point offset = window != nullptr ? window->getObjectOffset(this) : Point();
    const int64_t x0 = int64_t{getX()} + offset.getX();
    const int32_t y0 = clampCoordinate(int64_t{getY()} + offset.getY() + dy);
    const int64_t limit = getDx() != 0 ? getDx() : unlimitedWidth;
    int64_t pen = x0;
    Area glyph;
    for (const char c : caption_) {
        // A character the font has no glyph for is left out and takes no width.
        if (!font->getGlyphArea(getCharacterIndex(c), glyph)) continue;
        // The width counts from x0, without dx, so a shifted label is cut at the same character.
        // With a label width of 100 and glyphs 10 wide, nine are drawn (80 + 10 = 90 is below
        // 100); a tenth would reach 100 and gives way to dots starting at 90.
        if (pen - x0 + glyph.getDx() >= limit) {
            // Three dots, not held to the limit. A font without a full stop
            // ends the text without them.
            Area dot;
            if (!font->getGlyphArea(BitmapFont::ellipsisIndex, dot)) break;
            for (int i = 0; i < 3; ++i) {
                dot.draw(buffer, clampCoordinate(pen + dx), y0, registry);
                pen += dot.getDx();
            }
            break;
        }
        glyph.draw(buffer, clampCoordinate(pen + dx), y0, registry);
        pen += glyph.getDx();
    }
    return true;
}
