/*
 * Keeps a graphics context for the window drawn into and the area of the last picture there. A
 * renderer aims first, places the picture, then puts it. A change of window goes through
 * `release`, so nothing of the old window carries over. Whether a window exists is judged by a
 * query's result together with the `XErrorTrap` count, so that handler has to be installed
 * beforehand.
 */
#include "players/media/linux/VideoWindowTarget.h"

#include <string>

#include "framework/ProcessLog.h"
#include "players/media/linux/XErrorTrap.h"

bool VideoWindowTarget::aimAt(Display* display, Window window, int depth) {
    if (display == nullptr || window == 0) return false;
    if (window == window_ && gc_ != nullptr) return true;
    // One refused id is kept, so repeated aims at it cost no round trip and no further log line.
    if (window == refused_) return false;
    if (!usable(display, window, depth)) {
        refused_ = window;
        return false;
    }
    // Comes before the new values are set, since it resets `window_`, `refused_` and
    // `lastPicture_` too.
    release(display);
    gc_ = XCreateGC(display, window, 0, nullptr);
    window_ = window;
    refused_ = 0;
    return gc_ != nullptr;
}

bool VideoWindowTarget::usable(Display* display, Window window, int depth) {
    XWindowAttributes attributes{};
    const uint64_t errorsBefore = XErrorTrap::errorCount(display);
    const bool known = XGetWindowAttributes(display, window, &attributes) != 0;
    if (!known || XErrorTrap::errorCount(display) != errorsBefore) {
        writeProcessLog("Video render: no window " + std::to_string(window) + " to draw into");
        return false;
    }
    if (depth != 0 && attributes.depth != depth) {
        writeProcessLog("Video render: window " + std::to_string(window) + " has depth " +
                        std::to_string(attributes.depth) + ", the picture " + std::to_string(depth));
        return false;
    }
    return true;
}

void VideoWindowTarget::placePicture(Display* display, const PictureRect& area) {
    if (display == nullptr || window_ == 0) return;
    // After a 640x480 picture at 0,0, a 640x360 one there leaves a strip 120 high from y 360 to
    // clear.
    for (const PictureRect& part : uncoveredRects(lastPicture_, area)) {
        XClearArea(display, window_, part.x, part.y, static_cast<unsigned>(part.width),
                   static_cast<unsigned>(part.height), False);
    }
    lastPicture_ = area;
}

bool VideoWindowTarget::isAboutToShow(Display* display, Window window) {
    if (display == nullptr || window == 0) return false;
    const uint64_t errorsBefore = XErrorTrap::errorCount(display);
    const auto mapState = [display, errorsBefore](Window which) {
        XWindowAttributes attributes{};
        const bool known = XGetWindowAttributes(display, which, &attributes) != 0;
        return known && XErrorTrap::errorCount(display) == errorsBefore ? attributes.map_state : -1;
    };
    if (mapState(window) != IsUnmapped) return false;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    const bool queried = XQueryTree(display, window, &root, &parent, &children, &count) != 0;
    if (children != nullptr) XFree(children);
    // The window may vanish between the queries, so the error count is compared again with the one
    // taken at the start.
    if (!queried || XErrorTrap::errorCount(display) != errorsBefore || parent == 0 || parent == root) return false;
    return mapState(parent) == IsViewable;
}

void VideoWindowTarget::release(Display* display) {
    if (gc_ != nullptr && display != nullptr) XFreeGC(display, gc_);
    gc_ = nullptr;
    window_ = 0;
    refused_ = 0;
    lastPicture_ = PictureRect();
}
