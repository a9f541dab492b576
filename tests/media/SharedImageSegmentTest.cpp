// The shared-memory segment of the X image renderer: it must never outlive
// the player. A player killed while the server attaches the segment (or at
// any later moment) leaves nothing behind only if the segment is already
// marked for removal then; the server is held with a grab of another
// connection, so the attach waits half way while the test looks.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "players/media/linux/SharedImageSegment.h"

namespace {

// The ids of the segments this process made, as the kernel lists them.
std::set<int> segmentsOfThisProcess() {
    std::set<int> ids;
    std::ifstream list("/proc/sysvipc/shm");
    std::string line;
    std::getline(list, line);  // the column names
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        long key = 0;
        int id = 0;
        std::string perms;
        unsigned long size = 0;
        long creator = 0;
        if (fields >> key >> id >> perms >> size >> creator && creator == ::getpid()) ids.insert(id);
    }
    return ids;
}

bool markedForRemoval(int id) {
    shmid_ds status{};
    return ::shmctl(id, IPC_STAT, &status) == 0 && (status.shm_perm.mode & SHM_DEST) != 0;
}

struct Connection {
    Connection() : display(XOpenDisplay(nullptr)) {}
    ~Connection() {
        if (display != nullptr) XCloseDisplay(display);
    }
    Display* display;
};

}  // namespace

TEST(SharedImageSegment, IsMarkedForRemovalBeforeTheServerAttachesIt) {
    Connection player;
    Connection holder;
    if (player.display == nullptr || holder.display == nullptr) GTEST_SKIP() << "no X display";
    if (!XShmQueryExtension(player.display)) GTEST_SKIP() << "the X server has no MIT-SHM";
    const std::set<int> before = segmentsOfThisProcess();

    XGrabServer(holder.display);
    XSync(holder.display, False);
    SharedImageSegment segment;
    std::future<bool> attached = std::async(std::launch::async, [&] { return segment.attach(player.display, 64 * 1024); });

    // The attach stands in its round trip to the held server; the segment
    // it made must already be marked.
    int made = -1;
    bool marked = false;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!marked && std::chrono::steady_clock::now() < limit) {
        for (int id : segmentsOfThisProcess()) {
            if (before.count(id) == 0) made = id;
        }
        marked = made >= 0 && markedForRemoval(made);
        if (!marked) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(made, 0) << "no segment was made";
    EXPECT_TRUE(marked) << "the segment is not marked for removal while the server attaches it";
    EXPECT_EQ(attached.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    XUngrabServer(holder.display);
    XSync(holder.display, False);
    // Marked before the server saw it, the segment still attaches, and the
    // picture memory is there.
    ASSERT_TRUE(attached.get());
    ASSERT_TRUE(segment.isAttached());
    segment.data()[0] = 0x5a;
    segment.data()[64 * 1024 - 1] = 0xa5;

    // Detached from both sides, the segment is gone.
    segment.detach(player.display);
    EXPECT_EQ(segmentsOfThisProcess(), before);
}
