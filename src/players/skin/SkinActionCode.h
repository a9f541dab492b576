#ifndef ZEMB_PLAYERS_SKIN_SKINACTIONCODE_H
#define ZEMB_PLAYERS_SKIN_SKINACTIONCODE_H

#include <cstdint>

// The action codes a skin reports to the view: 0 to 13 from buttons, 14 and
// 15 from dragging windows, 16 to 18 from scroll bars. No element yields 7.
// NO_ACTION is what a button without any state reports: nothing to do.
namespace SkinActionCode {
enum : int32_t {
    NO_ACTION = -1,
    CLOSE = 0,
    MINIMIZE = 1,
    MENU = 2,
    REWIND = 3,
    STOP = 4,
    PLAY = 5,
    PAUSE = 6,
    FASTFORWARD = 8,
    LOAD = 9,
    FULLSCREEN = 10,
    COMPACT = 11,
    RESIZE = 12,
    TRIGGER = 13,
    WINDOW_MOVED = 14,
    WINDOW_RESIZED = 15,
    VOLUME = 16,
    PROGRESS = 17,
    QUALITY = 18,
};
}

#endif
