/*
 * Passes each operation straight to libXv or Xlib through one shared object that holds no state of
 * its own. Status codes become plain true or false, with `Success` as the only good answer. Images
 * are made without pixel memory, so the caller supplies their data before a put and releases it
 * separately.
 */
#include "players/media/linux/XVideoCalls.h"

namespace {

class LibraryCalls : public XVideoCalls {
public:
    bool queryExtension(Display* display) override {
        unsigned version = 0, release = 0, requestBase = 0, eventBase = 0, errorBase = 0;
        return XvQueryExtension(display, &version, &release, &requestBase, &eventBase, &errorBase) == Success;
    }

    bool queryAdaptors(Display* display, Window root, std::vector<Adaptor>& adaptors) override {
        unsigned count = 0;
        XvAdaptorInfo* info = nullptr;
        if (XvQueryAdaptors(display, root, &count, &info) != Success) return false;
        // Cleared only after the query succeeds: on failure the caller's list stays as it was.
        adaptors.clear();
        for (unsigned i = 0; i < count; ++i) {
            adaptors.push_back({static_cast<unsigned long>(info[i].type), info[i].base_id, info[i].num_ports});
        }
        // The entries were copied by value above, so the library's array can go; an adaptor's
        // ports are numbered from `base_id` on.
        if (info != nullptr) XvFreeAdaptorInfo(info);
        return true;
    }

    bool grabPort(Display* display, XvPortID port) override {
        return XvGrabPort(display, port, CurrentTime) == Success;
    }

    void ungrabPort(Display* display, XvPortID port) override { XvUngrabPort(display, port, CurrentTime); }

    XvImage* createImage(Display* display, XvPortID port, int id, int width, int height) override {
        return XvCreateImage(display, port, id, nullptr, width, height);
    }

    XvImage* shmCreateImage(Display* display, XvPortID port, int id, int width, int height,
                            XShmSegmentInfo* info) override {
        // The image keeps the pointer to `info`, which therefore has to outlive it.
        return XvShmCreateImage(display, port, id, nullptr, width, height, info);
    }

    void freeImage(XvImage* image) override { XFree(image); }

    void putImage(Display* display, XvPortID port, Drawable drawable, GC gc, XvImage* image, int sourceX, int sourceY,
                  unsigned sourceWidth, unsigned sourceHeight, int destX, int destY, unsigned destWidth,
                  unsigned destHeight) override {
        XvPutImage(display, port, drawable, gc, image, sourceX, sourceY, sourceWidth, sourceHeight, destX, destY,
                   destWidth, destHeight);
    }

    void shmPutImage(Display* display, XvPortID port, Drawable drawable, GC gc, XvImage* image, int sourceX,
                     int sourceY, unsigned sourceWidth, unsigned sourceHeight, int destX, int destY,
                     unsigned destWidth, unsigned destHeight) override {
        // The last argument asks for no completion event, so `sync` is the way to learn that the
        // segment has been read.
        XvShmPutImage(display, port, drawable, gc, image, sourceX, sourceY, sourceWidth, sourceHeight, destX, destY,
                      destWidth, destHeight, False);
    }

    // False keeps events already queued; True would throw them away.
    void sync(Display* display) override { XSync(display, False); }
};

}  // namespace

XVideoCalls& XVideoCalls::library() {
    static LibraryCalls calls;
    return calls;
}
