#ifndef ZEMB_PLAYERS_SKIN_PICTURE_H
#define ZEMB_PLAYERS_SKIN_PICTURE_H

#include <cstdint>
#include <memory>

#include "players/skin/UIObject.h"

class Area;

namespace PictureDisplayMode {
enum : int32_t { NORMAL = 0, FADE = 1 };
}

// A widget that shows one area of a bitmap at its own place. Action scripts
// show and hide it ("display()", "hide()"); a hidden picture is not drawn.
// A picture is shown unless its element says "enabled" with a value other
// than "TRUE". FADE is read and kept; it draws as NORMAL.
class Picture : public UIObject {
public:
    Picture();
    ~Picture() override;

    // Reads the element up to "/picture". The area takes the picture's size
    // as it stands when the area is read.
    bool parse(SkinReader* reader);

    int32_t getDisplayMode() const { return displayMode_; }
    Area* getArea() const { return area_.get(); }
    bool isEnabled() const { return enabled_; }
    bool display();
    bool hide();

    // Draws the area at the picture's place (moved by the window's offset
    // for it); a hidden picture or one without area draws nothing.
    bool draw(PixelBuffer* buffer, UIWindow* window, ObjectRegistry* registry) override;

private:
    int32_t displayMode_ = PictureDisplayMode::NORMAL;
    std::unique_ptr<Area> area_;
    bool enabled_ = true;
};

#endif
