#ifndef ZEMB_PLAYERS_SKIN_RESIZEPOLICY_H
#define ZEMB_PLAYERS_SKIN_RESIZEPOLICY_H

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Area;
class SkinReader;

// The stretch areas of a resizable window, one list per edge, addressed by
// the resize zone codes TOP 1, LEFT 2, RIGHT 3, BOTTOM 4. A TOP or BOTTOM
// area gives by its x the column where its band splits when the window
// grows wider, and by its rectangle the piece of the layer bitmap that fills
// the gap; a LEFT or RIGHT area does the same for rows, by its y. Each list
// keeps the file's order, taken to be left to right or top to bottom.
class ResizePolicy {
public:
    ResizePolicy();
    ~ResizePolicy();
    ResizePolicy(const ResizePolicy&) = delete;
    ResizePolicy& operator=(const ResizePolicy&) = delete;

    // Reads "top", "left", "right" and "bottom" groups up to
    // "/resizePolicy"; inside a group only "area" elements count.
    bool parse(SkinReader* reader);

    // The number of areas of edge 1 to 4; 0 for any other code.
    int32_t getAreaCount(int32_t edge) const;
    // Area i of the edge; null for another edge code or an index outside the list.
    Area* getArea(int32_t edge, int32_t i) const;

private:
    bool parseGroup(SkinReader* reader, int32_t edge, const std::string& closing);

    // Indexed by edge code - 1.
    std::array<std::vector<std::unique_ptr<Area>>, 4> edges_;
};

#endif
