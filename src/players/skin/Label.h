#ifndef ZEMB_PLAYERS_SKIN_LABEL_H
#define ZEMB_PLAYERS_SKIN_LABEL_H

#include <memory>
#include <string>

#include "players/skin/UIObject.h"

class Color;

// A line of text drawn glyph by glyph in a bitmap font of the skin and cut
// to the label's width with three dots. The view binds the labels named
// "FILENAME", "TIME" and "TOTALTIME" and sets their captions.
class Label : public UIObject {
public:
    // The width limit of a label whose dx is 0.
    static constexpr int32_t unlimitedWidth = 32768;

    Label();
    ~Label() override;

    // Reads the element up to "/label". A "TIME" or "TOTALTIME" label starts
    // at "00:00:00", whatever caption the skin gave it.
    bool parse(SkinReader* reader);

    std::string getCaption() const { return caption_; }
    void setCaption(const std::string& caption) { caption_ = caption; }
    std::string getFont() const { return font_; }
    Color* getColor() const { return color_.get(); }
    bool isVisible() const { return visible_; }
    void setVisible(bool visible) { visible_ = visible; }
    bool getDontShowWhenNoVideoLoaded() const { return dontShowWhenNoVideoLoaded_; }

    // The glyph index of a character in the fonts' fixed order, or -1.
    static int getCharacterIndex(char c);

    bool draw(PixelBuffer* buffer, UIWindow* window, ObjectRegistry* registry) override;
    // Draws the caption shifted by (dx, dy), whether or not the label is
    // visible (its layer asks). A font the registry lacks draws nothing.
    bool drawAt(PixelBuffer* buffer, UIWindow* window, ObjectRegistry* registry, int32_t dx, int32_t dy) override;

private:
    std::string caption_;
    std::unique_ptr<Color> color_;
    std::string font_;
    bool visible_ = true;
    bool dontShowWhenNoVideoLoaded_ = false;
};

// A label with a link text; no element of the skin description makes one.
class Link : public Label {
public:
    std::string getText() const { return text_; }
    void setText(const std::string& text) { text_ = text; }

private:
    std::string text_;
};

#endif
