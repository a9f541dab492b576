#ifndef ZEMB_PLAYERS_MEDIA_LINUX_XVIDEOCALLS_H
#define ZEMB_PLAYERS_MEDIA_LINUX_XVIDEOCALLS_H

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xvlib.h>

#include <vector>

// The XVideo calls of the YUV renderer, one virtual operation each, so the
// renderer's choices can be driven without an XVideo adaptor (a virtual
// X server has none). `library()` makes the real calls of libXv.
class XVideoCalls {
public:
    // What the renderer needs of one adaptor.
    struct Adaptor {
        unsigned long type = 0;  // XvInputMask, XvImageMask, ...
        XvPortID baseId = 0;
        unsigned long ports = 0;
    };

    virtual ~XVideoCalls() = default;

    // XvQueryExtension answered Success.
    virtual bool queryExtension(Display* display) = 0;
    // XvQueryAdaptors for the root window; false when it failed.
    virtual bool queryAdaptors(Display* display, Window root, std::vector<Adaptor>& adaptors) = 0;
    // XvGrabPort at the current time answered Success.
    virtual bool grabPort(Display* display, XvPortID port) = 0;
    virtual void ungrabPort(Display* display, XvPortID port) = 0;
    // XvCreateImage and XvShmCreateImage without data; null on failure.
    virtual XvImage* createImage(Display* display, XvPortID port, int id, int width, int height) = 0;
    virtual XvImage* shmCreateImage(Display* display, XvPortID port, int id, int width, int height,
                                    XShmSegmentInfo* info) = 0;
    // Releases an image made above (not its data).
    virtual void freeImage(XvImage* image) = 0;
    virtual void putImage(Display* display, XvPortID port, Drawable drawable, GC gc, XvImage* image, int sourceX,
                          int sourceY, unsigned sourceWidth, unsigned sourceHeight, int destX, int destY,
                          unsigned destWidth, unsigned destHeight) = 0;
    // Without a completion event.
    virtual void shmPutImage(Display* display, XvPortID port, Drawable drawable, GC gc, XvImage* image, int sourceX,
                             int sourceY, unsigned sourceWidth, unsigned sourceHeight, int destX, int destY,
                             unsigned destWidth, unsigned destHeight) = 0;
    // Waits until the server has handled every request sent so far
    // (XSync): after a shared-memory put, until it has read the image's
    // segment, which the server reads only as it gets round to the put.
    virtual void sync(Display* display) = 0;

    static XVideoCalls& library();
};

#endif
