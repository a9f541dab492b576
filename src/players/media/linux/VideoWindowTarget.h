#ifndef ZEMB_PLAYERS_MEDIA_LINUX_VIDEOWINDOWTARGET_H
#define ZEMB_PLAYERS_MEDIA_LINUX_VIDEOWINDOWTARGET_H

#include <X11/Xlib.h>

#include "players/media/PictureGeometry.h"

// The window a renderer puts its pictures into, with a graphics context
// made for it. The view moves the picture to another window when the
// display mode changes (normal, compact, full screen) and says so through
// the window id of the video format; the renderer aims at that window
// before each put. Aiming at the window already aimed at costs nothing; a
// new one is asked for once whether it exists and of which depth it is,
// and a window that does not exist is not asked for again until another
// one comes.
//
// Nobody but the renderer paints inside the window while it stays on the
// screen, so a picture put at another place or size would leave the last
// one standing beside it: before each put the target clears what the last
// picture covered and the next one will not.
class VideoWindowTarget {
public:
    // True when `window` exists on `display` (and, when `depth` is not 0,
    // has that depth): the puts go there with `gc()`. False, with a log
    // line the first time, when it does not: nothing is to be put then.
    bool aimAt(Display* display, Window window, int depth = 0);
    // The next picture goes to `area` of the window aimed at: what the last
    // picture put into this window covered outside `area` is cleared to the
    // window's background.
    void placePicture(Display* display, const PictureRect& area);
    // Frees the graphics context; call it while the connection lives.
    void release(Display* display);
    // True when `window` exists and is itself unmapped (the view hides it
    // while no movie plays) inside a window that is on the screen: the
    // view maps it as play begins, and nothing put into it before is seen.
    // A window mapped inside one that is not (the player minimised) shows
    // its pictures as soon as that one is mapped; an unmapped one inside a
    // window that is not on the screen (the normal window in compact mode,
    // a hidden player), or a top-level one, is not shown soon: neither is
    // about to show.
    static bool isAboutToShow(Display* display, Window window);

    Window window() const { return window_; }
    GC gc() const { return gc_; }

private:
    bool usable(Display* display, Window window, int depth);

    Window window_ = 0;
    GC gc_ = nullptr;
    Window refused_ = 0;
    PictureRect lastPicture_;  // in window_; none after a change of window
};

#endif
