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
    if (width <= 0 || height <= 0) return result;
    result.known = true;
    const int64_t fittedHeight = int64_t{windowWidth} * height / width;
    if (fittedHeight <= windowHeight) {
        result.letterbox = true;
        result.fitted = fittedHeight;
        result.bar = (windowHeight - fittedHeight) / 2;
    } else {
        result.fitted = width * windowHeight / height;
        result.bar = (windowWidth - result.fitted) / 2;
    }
    return result;
}

}  // namespace

int32_t heightForAspect(int32_t width, int32_t height, int32_t aspectX, int32_t aspectY) {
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
