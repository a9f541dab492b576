#ifndef ZEMB_PLAYERS_SKIN_RESIZETRACKER_H
#define ZEMB_PLAYERS_SKIN_RESIZETRACKER_H

#include <cstdint>

#include "players/skin/Point.h"

class UIWindow;

// The skin's record of a window resize by dragging a RESIZE button: where
// the drag began, where the pointer is now, and the aspect ratio to keep.
// Points are in the window's coordinates; the window keeps its size until
// the drag ends, so they stay comparable.
//
// With a ratio set, the height follows the width: the video area (the whole
// window when it has no playback area) keeps numerator:denominator.
class ResizeTracker {
public:
    ResizeTracker() = default;

    // numerator:denominator to keep while resizing; -1:-1 (or any ratio
    // that is not positive) resizes freely.
    void setAspectRatio(int32_t numerator, int32_t denominator);
    // A drag begins at the press point: start and last point are both the
    // press, so the change is (0, 0) until the pointer moves.
    void begin(UIWindow* window, const Point* press);
    // The pointer moved to (x, y) during the drag.
    void track(UIWindow* window, int32_t x, int32_t y);
    void end() { active_ = false; }

    // How much the window should grow: (0, 0) while no point is recorded,
    // otherwise last - start - offset + 1 in each direction. begin sets the
    // offset to 1, so the change is the distance the pointer travelled.
    Point getSizeChange() const;

    bool isActive() const { return active_; }
    const Point& getStart() const { return start_; }
    const Point& getLast() const { return last_; }
    int32_t getAspectNumerator() const { return aspectNumerator_; }
    int32_t getAspectDenominator() const { return aspectDenominator_; }

private:
    bool keepsRatio() const;

    Point start_{0, 0};
    Point last_{-1, -1};
    bool active_ = false;
    int32_t offsetX_ = 0;
    int32_t offsetY_ = 0;
    int32_t aspectNumerator_ = 0;
    int32_t aspectDenominator_ = 0;
    // The size the ratio applies to, taken when the drag began.
    Point base_{0, 0};
};

#endif
