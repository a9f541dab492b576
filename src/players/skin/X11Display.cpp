/*
 * Sends window settings over an Xlib connection that lives as long as the object. No event loop
 * serves this connection, so each operation flushes its own requests; otherwise they could wait in
 * Xlib's buffer.
 */
#include "players/skin/X11Display.h"

#include <QGuiApplication>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

Display* asDisplay(void* display) {
    return static_cast<Display*>(display);
}

}  // namespace

X11Display::X11Display()
    : display_(QGuiApplication::platformName() == QLatin1String("xcb") ? XOpenDisplay(nullptr) : nullptr) {}

X11Display::~X11Display() {
    if (display_ != nullptr) XCloseDisplay(asDisplay(display_));
}

void X11Display::removeDecorations(uint64_t window) {
    if (display_ == nullptr || window == 0) return;
    Display* display = asDisplay(display_);
    const Atom hints = XInternAtom(display, "_MOTIF_WM_HINTS", True);
    if (hints == None) return;
    // flags, functions, decorations, input mode, status: only the
    // decorations are valid, and they are none.
    long items[5] = {2, 0, 0, 0, 0};
    // Format 32 makes Xlib read an array of C longs, so items is long even where that is 64 bits
    // wide.
    XChangeProperty(display, static_cast<Window>(window), hints, hints, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(items), 5);
    XFlush(display);
}

void X11Display::setBackgroundPixel(uint64_t window, uint32_t pixel) {
    if (display_ == nullptr || window == 0) return;
    Display* display = asDisplay(display_);
    XSetWindowBackground(display, static_cast<Window>(window), pixel);
    // A new background changes nothing on the screen until the window is cleared.
    XClearWindow(display, static_cast<Window>(window));
    XFlush(display);
}
