#ifndef ZEMB_PLAYERS_SKIN_WINDOWSNAPPING_H
#define ZEMB_PLAYERS_SKIN_WINDOWSNAPPING_H

#include <cstdint>

// A window's place and size on the screen, wide enough that any sum of skin
// values fits.
struct WindowFrame {
    int64_t x = 0;
    int64_t y = 0;
    int64_t width = 0;
    int64_t height = 0;
};

// How skin windows attract each other while one is dragged, and when a
// window counts as docked to another (it then follows the MAIN window).
//
// A moving window snaps to another's edges within snapDistance pixels (the
// distance itself included) when the two overlap, or nearly touch, across
// the direction of the snap. Of the four candidate edges along one axis,
// each tested on the position as it came in, the last that fits wins: the
// outer edges first (M's left to O's right, M's right to O's left), then the
// aligned ones (left to left, right to right).
class WindowSnapping {
public:
    static constexpr int64_t snapDistance = 10;

    // Adjusts moving.x (the proposed place) against other.
    static void snapHorizontally(WindowFrame& moving, const WindowFrame& other);
    // Adjusts moving.y against other.
    static void snapVertically(WindowFrame& moving, const WindowFrame& other);
    // True when a touches or is flush with one of b's edges and the two
    // overlap (or nearly touch) along that edge: the places snapping leaves.
    static bool isDocked(const WindowFrame& a, const WindowFrame& b);
};

#endif
