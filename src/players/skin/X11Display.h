#ifndef ZEMB_PLAYERS_SKIN_X11DISPLAY_H
#define ZEMB_PLAYERS_SKIN_X11DISPLAY_H

#include <cstdint>

// A display connection of the skin engine's own to the default X display,
// for the few window settings the toolkit does not offer; closed again when
// the object goes. Without a display (or on another platform) every
// operation does nothing.
class X11Display {
public:
    X11Display();
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    bool isOpen() const { return display_ != nullptr; }

    // Tells the window manager to draw no frame: "_MOTIF_WM_HINTS" with
    // flags 2 (decorations valid) and decorations 0. Nothing when the atom
    // does not exist on the server (no window manager knows it then).
    void removeDecorations(uint64_t window);
    // The pixel the X server clears the window to when it is exposed.
    void setBackgroundPixel(uint64_t window, uint32_t pixel);

private:
    void* display_;
};

#endif
