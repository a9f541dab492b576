#ifndef ZEMB_PLAYERS_MEDIA_PICTUREGEOMETRY_H
#define ZEMB_PLAYERS_MEDIA_PICTUREGEOMETRY_H

#include <cstdint>
#include <vector>

// Fitting a picture of a chosen aspect into a window. The aspect is the
// user's choice: 0:0 the movie's own, -1:-1 free (the height stays), or a
// ratio such as 4:3. All divisions truncate toward zero.

// A rectangle in window pixels; {0, 0, -1, -1} means there is none.
struct PictureRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = -1;
    int32_t height = -1;

    bool operator==(const PictureRect& other) const {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
    bool operator!=(const PictureRect& other) const { return !(*this == other); }
};

// The picture's height at the aspect: h for the free aspect (-1:-1) and for
// an aspect x of 0, else w * aspectY / aspectX.
int32_t heightForAspect(int32_t width, int32_t height, int32_t aspectX, int32_t aspectY);
// The picture's width at the aspect: w for the free aspect and for an aspect
// y of 0, else h * aspectX / aspectY.
int32_t widthForAspect(int32_t width, int32_t height, int32_t aspectX, int32_t aspectY);

// The picture fitted into the window and centred: full width with bars above
// and below when it is wide enough, else full height with bars left and
// right. {0, 0, -1, -1} while no picture size is known (a width or a height
// at the aspect that is not positive).
PictureRect centeredPictureRect(int32_t pictureWidth, int32_t pictureHeight, int32_t windowWidth,
                                int32_t windowHeight, int32_t aspectX, int32_t aspectY);
// The bar above (letterbox) or left of (pillarbox) the fitted picture; the
// whole window while no picture size is known.
PictureRect leadingBorderRect(int32_t pictureWidth, int32_t pictureHeight, int32_t windowWidth,
                              int32_t windowHeight, int32_t aspectX, int32_t aspectY);
// The bar below or right of the fitted picture, as wide as the leading one;
// {0, 0, -1, -1} while no picture size is known.
PictureRect trailingBorderRect(int32_t pictureWidth, int32_t pictureHeight, int32_t windowWidth,
                               int32_t windowHeight, int32_t aspectX, int32_t aspectY);

// Where a picture shown at its own size goes for the display rectangle the
// view chose (a renderer that cannot scale): at the rectangle's corner on a
// side where the rectangle is at least as large, centred on it on a side
// where the picture is larger (half size, an aspect that narrows it), so a
// rectangle centred in its video area keeps the whole picture in view when
// the area holds it; never before the window's corner, so a picture larger
// than its area shows from its own corner.
PictureRect unscaledPictureRect(int32_t pictureWidth, int32_t pictureHeight, const PictureRect& display);

// What `before` covers and `after` does not, as at most four rectangles:
// the band above `after`, the one below it, and the pieces left and right
// of it between the two. Nothing for an empty `before`; all of `before`
// for an empty `after` or one that lies elsewhere.
std::vector<PictureRect> uncoveredRects(const PictureRect& before, const PictureRect& after);

#endif
