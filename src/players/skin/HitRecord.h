#ifndef ZEMB_PLAYERS_SKIN_HITRECORD_H
#define ZEMB_PLAYERS_SKIN_HITRECORD_H

#include <cstdint>

class Button;
class ScrollBar;

// What lies under the pointer in a skin window.
namespace HitCode {
enum : int32_t {
    HIT_NOTHING = -1,  // no widget and no hotspot: a press there drags the window
    HIT_WIDGET = 0,    // a button, or a scroll bar away from its cursor
    HIT_CURSOR = 1,    // a scroll bar on its cursor
    HIT_HOTSPOT = 19,  // the logo's hotspot
};
}

// The answer of the skin's hit test, also kept by the skin as the record of
// the last press (which button it took, which scroll bar it holds, and
// where the pointer was relative to the window frame when a drag began) and
// of the button under the pointer.
struct HitRecord {
    int32_t code = HitCode::HIT_NOTHING;
    int32_t x = 0;
    int32_t y = 0;
    Button* button = nullptr;        // not owned
    ScrollBar* scrollBar = nullptr;  // not owned
};

#endif
