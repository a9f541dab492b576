#ifndef ZEMB_PLAYERS_SKIN_POINTEREVENT_H
#define ZEMB_PLAYERS_SKIN_POINTEREVENT_H

#include <cstdint>

class UIWindow;

namespace PointerKind {
enum : int32_t { POINTER_PRESS = 0, POINTER_RELEASE = 1, POINTER_MOVE = 2 };
}

// A pointer press, release or move on a skin window, as the view hands it to
// the skin: the view passes left-button presses and releases and every move.
struct PointerEvent {
    UIWindow* window = nullptr;  // the window that received it; not owned
    int32_t kind = PointerKind::POINTER_MOVE;
    int16_t x = 0;  // in the window's coordinates
    int16_t y = 0;
    int32_t button = 0;  // 0 left, 1 right; the skin does not read it
};

#endif
