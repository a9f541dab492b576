/*
 * Follows a pointer drag and turns it into a change of window size. begin stores the press and the
 * size the ratio applies to, track records the pointer and, with a ratio set, replaces its y, and
 * getSizeChange takes the difference. end leaves the points alone, so the change can still be read
 * after it.
 */
#include "players/skin/ResizeTracker.h"

#include <memory>

#include "players/skin/Coordinate.h"
#include "players/skin/UIWindow.h"

void ResizeTracker::setAspectRatio(int32_t numerator, int32_t denominator) {
    aspectNumerator_ = numerator;
    aspectDenominator_ = denominator;
}

bool ResizeTracker::keepsRatio() const {
    return aspectNumerator_ > 0 && aspectDenominator_ > 0 && base_.getX() > 0 && base_.getY() > 0;
}

void ResizeTracker::begin(UIWindow* window, const Point* press) {
    start_ = press != nullptr ? *press : Point(0, 0);
    last_ = start_;
    offsetX_ = 1;
    offsetY_ = 1;
    active_ = true;
    base_ = Point(0, 0);
    if (window == nullptr) return;
    if (const std::unique_ptr<Point> video = window->getVideoSize()) {
        base_ = *video;
    } else if (window->getSize() != nullptr) {
        base_ = *window->getSize();
    }
}

void ResizeTracker::track(UIWindow*, int32_t x, int32_t y) {
    if (!active_) return;
    last_ = Point(x, y);
    if (!keepsRatio()) return;
    // For 16:9, a base of 640 x 360 and a press at (600, 300), a pointer at x 760 gives width 800,
    // height 450 and y 390, so the change is (160, 90).
    const int64_t width = int64_t{base_.getX()} + (int64_t{x} - start_.getX());
    const int64_t height = width * aspectDenominator_ / aspectNumerator_;
    last_.setY(clampCoordinate(int64_t{start_.getY()} + height - base_.getY()));
}

Point ResizeTracker::getSizeChange() const {
    if (last_.getX() == -1 || last_.getY() == -1) return Point(0, 0);
    return Point(clampCoordinate(int64_t{last_.getX()} - start_.getX() - offsetX_ + 1),
                 clampCoordinate(int64_t{last_.getY()} - start_.getY() - offsetY_ + 1));
}
