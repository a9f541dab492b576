/*
 * Works out where a picture, its bars and the strips it leaves bare lie in a window, keeping no
 * state between calls. The picture and its two bars come from one shared step that applies the
 * aspect, picks letterbox or pillarbox and sizes a bar, so calls with the same arguments agree
 * with each other. Products are formed in 64 bits and clamped to 32 on return. The other two
 * functions work on rectangles the caller already has.
 */
#include "players/media/PictureGeometry.h"

#include <algorithm>
#include <limits>

namespace {

// Products of picture and window sizes can pass 32 bits; the results are
// brought back into range.
int32_t narrow(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

bool isFree(int32_t aspectX, int32_t aspectY) {
    return aspectX == -1 && aspectY == -1;
}

// How the picture lies in the window: letterboxed (bars above and below)
// or pillarboxed (bars left and right), and the size of one bar.
struct Fit {
    bool known = false;
    bool letterbox = false;
    int64_t fitted = 0;  // the picture's height (letterbox) or width (pillarbox) in the window
    int64_t bar = 0;
};

Fit fit(int32_t pictureWidth, int32_t pictureHeight, int32_t windowWidth, int32_t windowHeight, int32_t aspectX,
        int32_t aspectY) {
    Fit result;
    const int64_t width = pictureWidth;
    const int64_t height = heightForAspect(pictureWidth, pictureHeight, aspectX, aspectY);
    // Both values are divisors below, so this also keeps a zero from reaching a division.
    if (width <= 0 || height <= 0) return result;
    result.known = true;
    // The height the picture takes at full window width decides the case: 640x480 in a 1280x1024
    // window gives 960, which fits, with bars of 32.
    const int64_t fittedHeight = int64_t{windowWidth} * height / width;
    if (fittedHeight <= windowHeight) {
        result.letterbox = true;
        result.fitted = fittedHeight;
        result.bar = (windowHeight - fittedHeight) / 2;
    } else {
        // In a 1280x720 window the same picture would need 960 rows, so the height is filled
        // instead: 640 * 720 / 480 = 960 wide, bars of 160.
        result.fitted = width * windowHeight / height;
        result.bar = (windowWidth - result.fitted) / 2;
    }
    return result;
}

}  // namespace

int32_t heightForAspect(int32_t width, int32_t height, int32_t aspectX, int32_t aspectY) {
    // The movie's own aspect, 0:0, leaves here through the zero test, which also guards the
    // division.
    if (isFree(aspectX, aspectY) || aspectX == 0) return height;
    return narrow(int64_t{width} * aspectY / aspectX);
}

int32_t widthForAspect(int32_t width, int32_t height, int32_t aspectX, int32_t aspectY) {
    if (isFree(aspectX, aspectY) || aspectY == 0) return width;
    return narrow(int64_t{height} * aspectX / aspectY);
}

PictureRect centeredPictureRect(int32_t pictureWidth, int32_t pictureHeight, int32_t windowWidth,
                                int32_t windowHeight, int32_t aspectX, int32_t aspectY) {
    const Fit f = fit(pictureWidth, pictureHeight, windowWidth, windowHeight, aspectX, aspectY);
    if (!f.known) return PictureRect();
    if (f.letterbox) return {0, narrow(f.bar), windowWidth, narrow(f.fitted)};
    return {narrow(f.bar), 0, narrow(f.fitted), windowHeight};
}

PictureRect leadingBorderRect(int32_t pictureWidth, int32_t pictureHeight, int32_t windowWidth,
                              int32_t windowHeight, int32_t aspectX, int32_t aspectY) {
    const Fit f = fit(pictureWidth, pictureHeight, windowWidth, windowHeight, aspectX, aspectY);
    // With the trailing bar empty in this case, the two bars together still cover the window once.
    if (!f.known) return {0, 0, windowWidth, windowHeight};
    if (f.letterbox) return {0, 0, windowWidth, narrow(f.bar)};
    return {0, 0, narrow(f.bar), windowHeight};
}

PictureRect trailingBorderRect(int32_t pictureWidth, int32_t pictureHeight, int32_t windowWidth,
                               int32_t windowHeight, int32_t aspectX, int32_t aspectY) {
    const Fit f = fit(pictureWidth, pictureHeight, windowWidth, windowHeight, aspectX, aspectY);
    if (!f.known) return PictureRect();
    if (f.letterbox) return {0, narrow(windowHeight - f.bar), windowWidth, narrow(f.bar)};
    return {narrow(windowWidth - f.bar), 0, narrow(f.bar), windowHeight};
}

PictureRect unscaledPictureRect(int32_t pictureWidth, int32_t pictureHeight, const PictureRect& display) {
    // Handles one axis. A size of 300 in a room of 200 at 100 starts at 100 - 50 = 50; in a room
    // of 100 at 20 it would start at -80, so it gets 0.
    auto place = [](int32_t at, int32_t room, int32_t size) -> int32_t {
        if (size <= room) return at;
        const int64_t centred = int64_t{at} + (int64_t{room} - size) / 2;
        return centred > 0 ? narrow(centred) : 0;
    };
    return {place(display.x, display.width, pictureWidth), place(display.y, display.height, pictureHeight),
            pictureWidth, pictureHeight};
}

std::vector<PictureRect> uncoveredRects(const PictureRect& before, const PictureRect& after) {
    std::vector<PictureRect> parts;
    if (before.width <= 0 || before.height <= 0) return parts;
    const int64_t left = before.x;
    const int64_t top = before.y;
    const int64_t right = left + before.width;
    const int64_t bottom = top + before.height;
    // The part of `before` that `after` covers.
    const int64_t coverLeft = std::clamp<int64_t>(after.x, left, right);
    const int64_t coverTop = std::clamp<int64_t>(after.y, top, bottom);
    // An empty `after` collapses the cover to nothing here, and one lying wholly to a side has
    // both edges clamped to the same value; the test below catches both.
    const int64_t coverRight = after.width > 0 ? std::clamp<int64_t>(int64_t{after.x} + after.width, left, right) : left;
    const int64_t coverBottom =
        after.height > 0 ? std::clamp<int64_t>(int64_t{after.y} + after.height, top, bottom) : top;
    if (coverLeft >= coverRight || coverTop >= coverBottom) {
        parts.push_back(before);
        return parts;
    }
    auto add = [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
        if (x1 > x0 && y1 > y0) parts.push_back({narrow(x0), narrow(y0), narrow(x1 - x0), narrow(y1 - y0)});
    };
    // The bands take the full width and the side pieces only the covered rows, so no parts
    // overlap. For 100x100 at 0,0 and an `after` of 50x40 at 20,30: 30 rows above, 30 below, then
    // 20 columns left and 30 right, each 40 high.
    add(left, top, right, coverTop);
    add(left, coverBottom, right, bottom);
    add(left, coverTop, coverLeft, coverBottom);
    add(coverRight, coverTop, right, coverBottom);
    return parts;
}
