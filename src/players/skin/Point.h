#ifndef ZEMB_PLAYERS_SKIN_POINT_H
#define ZEMB_PLAYERS_SKIN_POINT_H

#include <cstdint>

class SkinReader;

// A pair of integers: a position, a size or an offset. Read from a skin
// element with "x" and "y" lines under whatever tag the parent gives it.
class Point {
public:
    Point() = default;
    Point(int32_t x, int32_t y) : x_(x), y_(y) {}

    int32_t getX() const { return x_; }
    int32_t getY() const { return y_; }
    void setX(int32_t x) { x_ = x; }
    void setY(int32_t y) { y_ = y; }

    // Reads "x" and "y" up to the closing tag of the element it stands on.
    bool parse(SkinReader* reader);

private:
    int32_t x_ = 0;
    int32_t y_ = 0;
};

#endif
