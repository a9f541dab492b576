/*
 * Reads a window's pixels back from the X server, searches them by colour or place, and finds the
 * windows stacked over it. A search runs on the pixels of an earlier read and needs no display.
 * Three coordinate systems meet here: a search's test gets places counted from the corner of the
 * read area, the bounds it finds are in the window's coordinates, and the covering boxes are in
 * the root's. Failures come back as empty boxes, empty pixels or empty lists.
 */
#include "WindowReadBack.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>

namespace read_back {

namespace {

// The top-level window (a child of the root) that holds the window.
Window topLevelOf(Display* display, Window window) {
    // Climbs one parent at a time until the parent is the root. A failed query gives 0, which
    // matches no window in the caller's list.
    for (;;) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return 0;
        if (children != nullptr) XFree(children);
        if (parent == root || parent == 0) return window;
        window = parent;
    }
}

// Boxes that lie apart give a width or height of zero or less, which Box::empty() takes as empty:
// x 0 width 10 against x 15 width 5 gives 10 - 15 = -5.
Box intersect(const Box& a, const Box& b) {
    const int left = std::max(a.x, b.x);
    const int top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.width, b.x + b.width);
    const int bottom = std::min(a.y + a.height, b.y + b.height);
    return Box{left, top, right - left, bottom - top};
}

}  // namespace

// Each channel is compared by itself and the tolerance is inclusive: red 16 against 20 passes at 4
// and fails at 3.
bool near(uint32_t pixel, const Colour& colour, int tolerance) {
    const int red = static_cast<int>((pixel >> 16) & 0xff);
    const int green = static_cast<int>((pixel >> 8) & 0xff);
    const int blue = static_cast<int>(pixel & 0xff);
    return std::abs(red - colour.red) <= tolerance && std::abs(green - colour.green) <= tolerance &&
           std::abs(blue - colour.blue) <= tolerance;
}

Box viewableSize(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (window == 0 || XGetWindowAttributes(display, window, &attributes) == 0) return Box{};
    if (attributes.map_state != IsViewable) return Box{};
    return Box{0, 0, attributes.width, attributes.height};
}

Pixels read(Display* display, Window window, const Box& area) {
    Pixels pixels;
    // XGetImage answers a rectangle reaching outside the window, or an unviewable window, with an
    // X error, so the area is cut first.
    const Box cut = intersect(area, viewableSize(display, window));
    if (cut.empty()) return pixels;
    XImage* image = XGetImage(display, window, cut.x, cut.y, static_cast<unsigned>(cut.width),
                              static_cast<unsigned>(cut.height), AllPlanes, ZPixmap);
    if (image == nullptr) return pixels;
    // Set only once the image is there: after a failure the area stays empty and a search visits
    // no pixel.
    pixels.area = cut;
    pixels.rgb.reserve(static_cast<size_t>(cut.width) * cut.height);
    for (int row = 0; row < cut.height; ++row) {
        for (int column = 0; column < cut.width; ++column) {
            // Pushed row by row, the order Pixels::at() counts on; the mask drops whatever lies
            // above the 24 colour bits.
            pixels.rgb.push_back(static_cast<uint32_t>(XGetPixel(image, column, row) & 0xffffff));
        }
    }
    XDestroyImage(image);
    return pixels;
}

Pixels read(Display* display, Window window) { return read(display, window, viewableSize(display, window)); }

Found findWhere(const Pixels& pixels, const std::function<bool(int x, int y)>& picks) {
    Found found;
    // The edges start inside out, so the first pick sets all four.
    int left = pixels.area.width;
    int top = pixels.area.height;
    int right = -1;
    int bottom = -1;
    for (int y = 0; y < pixels.area.height; ++y) {
        for (int x = 0; x < pixels.area.width; ++x) {
            if (!picks(x, y)) continue;
            ++found.count;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // Without a pick the edges are still inside out, so the bounds stay the empty default. Picks
    // at x 3 to 5 in an area starting at 10 give x 13, width 3.
    if (found.count > 0) {
        found.bounds = Box{pixels.area.x + left, pixels.area.y + top, right - left + 1, bottom - top + 1};
    }
    return found;
}

Found find(const Pixels& pixels, const Colour& colour, int tolerance) {
    return findWhere(pixels, [&](int x, int y) { return near(pixels.at(x, y), colour, tolerance); });
}

Found findOutside(const Pixels& pixels, const Box& keep, const Colour& background, int tolerance) {
    return findWhere(pixels, [&](int x, int y) {
        // The box to keep is in window coordinates, so the area's corner is added before asking
        // it.
        return !keep.contains(pixels.area.x + x, pixels.area.y + y) && !near(pixels.at(x, y), background, tolerance);
    });
}

Box onScreen(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (window == 0 || XGetWindowAttributes(display, window, &attributes) == 0) return Box{};
    int x = 0;
    int y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, so the window's own corner is
    // translated to the root instead.
    XTranslateCoordinates(display, window, attributes.root, 0, 0, &x, &y, &child);
    return Box{x, y, attributes.width, attributes.height};
}

std::vector<std::pair<Window, Box>> coveringWindows(Display* display, Window window) {
    std::vector<std::pair<Window, Box>> found;
    const Box where = onScreen(display, window);
    const Window own = topLevelOf(display, window);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return found;
    // Children come bottom first: only those above the own window cover it.
    bool above = false;
    for (unsigned int i = 0; i < count; ++i) {
        if (children[i] == own) {
            above = true;
            continue;
        }
        // The root's list also holds unmapped windows, which hide nothing.
        if (!above || viewableSize(display, children[i]).empty()) continue;
        const Box box = onScreen(display, children[i]);
        if (!intersect(box, where).empty()) found.emplace_back(children[i], box);
    }
    if (children != nullptr) XFree(children);
    return found;
}

std::string describeCoveringWindows(Display* display, Window window) {
    std::string text;
    for (const auto& [id, box] : coveringWindows(display, window)) {
        text += (text.empty() ? "" : "; ") + std::to_string(id) + " " + describe(box);
    }
    return text.empty() ? "none" : text;
}

bool covered(const std::vector<std::pair<Window, Box>>& covering, const Box& window, int x, int y) {
    for (const auto& entry : covering) {
        // The point is in the window's coordinates and the entries in the root's, so the box
        // passed must come from onScreen(): point 5,5 of a window at 100,50 is tested as 105,55.
        if (entry.second.contains(window.x + x, window.y + y)) return true;
    }
    return false;
}

std::string describe(const Box& box) {
    return std::to_string(box.x) + "," + std::to_string(box.y) + " " + std::to_string(box.width) + "x" +
           std::to_string(box.height);
}

}  // namespace read_back
