#ifndef ZEMB_TESTS_PLAYER_WINDOWREADBACK_H
#define ZEMB_TESTS_PLAYER_WINDOWREADBACK_H

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// What the X server shows of a window, read back over a connection of the
// test's own: what the user sees there, whoever drew it.
namespace read_back {

struct Box {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool empty() const { return width <= 0 || height <= 0; }
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

struct Colour {
    int red = 0;
    int green = 0;
    int blue = 0;
};

// The pixels of a rectangle of a window, rows top first, 0xRRGGBB.
struct Pixels {
    Box area;  // in the window's coordinates
    std::vector<uint32_t> rgb;

    uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * area.width + x]; }
};

bool near(uint32_t pixel, const Colour& colour, int tolerance);

// The window's size, or an empty box when it does not exist or is not
// viewable (unmapped, or inside an unmapped window).
Box viewableSize(Display* display, Window window);
// The rectangle of the window (its own coordinates), cut to the window;
// empty pixels when it is not viewable.
Pixels read(Display* display, Window window, const Box& area);
// The whole window.
Pixels read(Display* display, Window window);

// How many pixels of the read area are within the tolerance of the
// colour, and the smallest box around them (in the window's coordinates).
struct Found {
    int64_t count = 0;
    Box bounds;
};
// The pixels the test picks, by their place in the read area.
Found findWhere(const Pixels& pixels, const std::function<bool(int x, int y)>& picks);
Found find(const Pixels& pixels, const Colour& colour, int tolerance);
// Pixels outside `keep` that are not within the tolerance of `background`.
Found findOutside(const Pixels& pixels, const Box& keep, const Colour& background, int tolerance);

// Where the window stands on the screen (the root's coordinates).
Box onScreen(Display* display, Window window);
// The viewable top-level windows stacked above the one that holds the
// window and overlapping it on the screen, each with where it stands
// (the root's coordinates).
std::vector<std::pair<Window, Box>> coveringWindows(Display* display, Window window);
// The same as text, "id x,y wxh" each, for a failure's message.
std::string describeCoveringWindows(Display* display, Window window);
// The parts of the window the X server shows: where other windows cover
// it, it holds their pixels.
bool covered(const std::vector<std::pair<Window, Box>>& covering, const Box& window, int x, int y);
std::string describe(const Box& box);

}  // namespace read_back

#endif
