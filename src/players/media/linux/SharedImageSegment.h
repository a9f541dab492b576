#ifndef ZEMB_PLAYERS_MEDIA_LINUX_SHAREDIMAGESEGMENT_H
#define ZEMB_PLAYERS_MEDIA_LINUX_SHAREDIMAGESEGMENT_H

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstddef>

// One System V shared-memory segment attached to the X server (MIT-SHM),
// holding the pixels of one image. The segment is private to the user and
// marked for removal as soon as this process has attached it, before the
// server is asked to, so it goes away with the last detach even if the
// player dies on the way.
class SharedImageSegment {
public:
    SharedImageSegment() = default;
    SharedImageSegment(const SharedImageSegment&) = delete;
    SharedImageSegment& operator=(const SharedImageSegment&) = delete;
    // Detaches without the server: call `detach` while the connection lives.
    ~SharedImageSegment();

    // Makes a zeroed segment of `size` bytes and has the server attach it;
    // false (nothing left behind) when either fails.
    bool attach(Display* display, size_t size);
    // Detaches it from the server and from this process.
    void detach(Display* display);

    bool isAttached() const { return attached_; }
    XShmSegmentInfo* info() { return &info_; }
    unsigned char* data() const { return reinterpret_cast<unsigned char*>(info_.shmaddr); }

private:
    void release();

    XShmSegmentInfo info_{};
    bool attached_ = false;
};

#endif
