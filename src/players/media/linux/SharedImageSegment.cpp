#include "players/media/linux/SharedImageSegment.h"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include "players/media/linux/XErrorTrap.h"

SharedImageSegment::~SharedImageSegment() { release(); }

bool SharedImageSegment::attach(Display* display, size_t size) {
    detach(display);
    if (size == 0) return false;
    info_.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (info_.shmid < 0) return false;
    void* address = shmat(info_.shmid, nullptr, 0);
    // Marked at once, the segment goes with the last detach, even when the
    // player dies before the server has attached it. Linux still lets the
    // server attach a segment so marked.
    shmctl(info_.shmid, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1)) return false;
    // A new segment comes zeroed from the kernel. Its pages are taken in one
    // call rather than one fault each as the first picture is written: on a
    // virtual machine a fault costs tens of microseconds, and a 1280x720
    // picture spans 900 pages. Where the call is not known, the faults come
    // as before.
#if defined(MADV_POPULATE_WRITE)
    madvise(address, size, MADV_POPULATE_WRITE);
#endif
    info_.shmaddr = static_cast<char*>(address);
    info_.readOnly = False;
    const uint64_t errorsBefore = XErrorTrap::errorCount(display);
    const bool sent = XShmAttach(display, &info_) != 0;
    XSync(display, False);
    if (!sent || XErrorTrap::errorCount(display) != errorsBefore) {
        shmdt(info_.shmaddr);
        info_ = XShmSegmentInfo{};
        return false;
    }
    attached_ = true;
    return true;
}

void SharedImageSegment::detach(Display* display) {
    if (!attached_) return;
    XShmDetach(display, &info_);
    XSync(display, False);
    release();
}

void SharedImageSegment::release() {
    if (!attached_) return;
    shmdt(info_.shmaddr);
    info_ = XShmSegmentInfo{};
    attached_ = false;
}
