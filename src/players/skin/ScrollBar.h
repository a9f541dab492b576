#ifndef ZEMB_PLAYERS_SKIN_SCROLLBAR_H
#define ZEMB_PLAYERS_SKIN_SCROLLBAR_H

#include <cstdint>
#include <memory>

#include "players/skin/UIObject.h"

class Area;

namespace ScrollBarType {
// NORMAL: a plain track; FILLED: the track up to the fill value comes from
// a second picture.
enum : int32_t { NORMAL = 0, FILLED = 1 };
}

namespace ScrollBarOrientation {
enum : int32_t { HORIZONTAL = 0, VERTICAL = 1 };
}

// The skin's slider: the progress bar, the volume and the quality slider.
// A value between minValue and maxValue places the cursor picture along the
// track; the travel is the bar's length less the cursor's and a margin of
// pixelStart at each end. A vertical bar works the same way from its top
// edge down.
//
// A bar whose maxValue equals its minValue keeps its cursor at the start; a
// bar without a cursor picture has a cursor of length 0 and draws none; a
// bar without a track picture draws only its cursor.
class ScrollBar : public UIObject {
public:
    ScrollBar();
    ~ScrollBar() override;

    // Reads the element up to "/scrollbar", which records the skin size.
    bool parse(SkinReader* reader);

    int32_t getAction() const { return action_; }
    int32_t getMinValue() const { return minValue_; }
    int32_t getMaxValue() const { return maxValue_; }
    int32_t getType() const { return type_; }
    int32_t getOrientation() const { return orientation_; }
    int32_t getValue() const { return value_; }
    // Stores the value as it is: one outside the range places the cursor
    // beyond the track's ends.
    void setValue(int32_t value) { value_ = value; }
    int32_t getFillValue() const { return fillValue_; }
    void setFillValue(int32_t value) { fillValue_ = value; }
    int32_t getPixelStart() const { return pixelStart_; }
    int32_t getCursorOffset() const { return cursorOffset_; }
    int32_t getSkinWidth() const { return skinWidth_; }
    int32_t getSkinHeight() const { return skinHeight_; }
    bool isHeld() const { return held_; }
    // Set from a press on the bar to its release: the cursor is then drawn
    // with the clicked cursor picture.
    void setHeld(bool held) { held_ = held; }
    Area* getScrollBarArea() const { return scrollBarArea_.get(); }
    Area* getScrollBarFilledArea() const { return scrollBarFilledArea_.get(); }
    Area* getCursorArea() const { return cursorArea_.get(); }
    Area* getClickedCursorArea() const { return clickedCursorArea_.get(); }

    // The cursor's place for a value, from the bar's start edge.
    int64_t getCursorPosition(int64_t value) const;
    // Whether a point inside the bar (at the same origin) lies on its cursor,
    // both ends included; only the coordinate along the bar is tested.
    bool isOnCursor(const Point* origin, int32_t x, int32_t y) const;
    // Sets the value from a pointer position in window coordinates.
    void setValueFromPointer(UIWindow* window, int32_t x, int32_t y);
    // Fits the bar's length to its window's size: the skin length, plus its
    // share of the growth when the window is larger.
    void resize(UIWindow* window);

    bool draw(PixelBuffer* buffer, UIWindow* window, ObjectRegistry* registry) override;
    bool drawAt(PixelBuffer* buffer, UIWindow* window, ObjectRegistry* registry, int32_t dx, int32_t dy) override;

private:
    class Track;

    bool isVertical() const { return orientation_ == ScrollBarOrientation::VERTICAL; }
    int32_t getLength() const { return isVertical() ? getDy() : getDx(); }
    int32_t getCursorLength() const;
    int64_t getTravel() const;
    int64_t getFillLength() const;

    int32_t action_;
    int32_t minValue_ = 0;
    int32_t maxValue_ = 100;
    int32_t type_ = ScrollBarType::NORMAL;
    int32_t orientation_ = ScrollBarOrientation::HORIZONTAL;
    std::unique_ptr<Area> scrollBarFilledArea_;
    std::unique_ptr<Area> cursorArea_;
    std::unique_ptr<Area> scrollBarArea_;
    std::unique_ptr<Area> clickedCursorArea_;
    int32_t value_ = 0;
    int32_t fillValue_ = 0;
    int32_t pixelStart_ = 0;
    int32_t skinWidth_ = 0;
    int32_t skinHeight_ = 0;
    int32_t cursorOffset_ = 0;
    bool held_ = false;
};

#endif
