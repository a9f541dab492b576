#ifndef ZEMB_PLAYERS_MEDIA_LINUX_XERRORTRAP_H
#define ZEMB_PLAYERS_MEDIA_LINUX_XERRORTRAP_H

#include <X11/Xlib.h>

#include <cstdint>

// Xlib's own error handler ends the process on any protocol error, such as
// a put into a window that has just been destroyed. The renderers install
// this handler instead: it logs the error and counts it for its
// connection, so a renderer can tell whether a request it synced failed.
class XErrorTrap {
public:
    // Installs the handler for the process, once.
    static void install();
    // Errors seen so far on the connection.
    static uint64_t errorCount(Display* display);
    // Forgets the connection before it is closed.
    static void forget(Display* display);
};

#endif
