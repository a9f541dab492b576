#include "players/skin/WindowSnapping.h"

namespace {

int64_t distance(int64_t a, int64_t b) {
    return a > b ? a - b : b - a;
}

// Whether a span that starts at start with length size lies across the
// other span, one pixel of play on each side.
bool across(int64_t start, int64_t size, int64_t otherStart, int64_t otherSize) {
    return otherStart - size - 1 <= start && start <= otherStart + otherSize + 1;
}

// One axis of a snap: place and size of the moving window, the other's.
int64_t snapped(int64_t place, int64_t size, int64_t otherPlace, int64_t otherSize) {
    const int64_t in = place;
    int64_t out = place;
    if (distance(otherPlace + otherSize, in) <= WindowSnapping::snapDistance) out = otherPlace + otherSize;
    if (distance(in + size, otherPlace) <= WindowSnapping::snapDistance) out = otherPlace - size;
    if (distance(otherPlace, in) <= WindowSnapping::snapDistance) out = otherPlace;
    if (distance(in + size, otherPlace + otherSize) <= WindowSnapping::snapDistance) out = otherPlace + otherSize - size;
    return out;
}

bool flush(int64_t place, int64_t size, int64_t otherPlace, int64_t otherSize) {
    return otherPlace + otherSize == place || place + size == otherPlace || otherPlace == place ||
           place + size == otherPlace + otherSize;
}

}  // namespace

void WindowSnapping::snapHorizontally(WindowFrame& moving, const WindowFrame& other) {
    if (!across(moving.y, moving.height, other.y, other.height)) return;
    moving.x = snapped(moving.x, moving.width, other.x, other.width);
}

void WindowSnapping::snapVertically(WindowFrame& moving, const WindowFrame& other) {
    if (!across(moving.x, moving.width, other.x, other.width)) return;
    moving.y = snapped(moving.y, moving.height, other.y, other.height);
}

bool WindowSnapping::isDocked(const WindowFrame& a, const WindowFrame& b) {
    if (flush(a.x, a.width, b.x, b.width) && across(a.y, a.height, b.y, b.height)) return true;
    return flush(a.y, a.height, b.y, b.height) && across(a.x, a.width, b.x, b.width);
}
