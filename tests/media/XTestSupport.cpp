/*
 * Gives tests real X11 windows and servers, plus an in-memory replacement for XVideo calls. A
 * virtual server publishes its number through DISPLAY, which a window opened afterwards connects
 * to by default, so the server must come first and outlive the window. Screen contents come back
 * as plain RGB bytes whatever the server's depth. The XVideo part keeps its grabs, live images and
 * put records behind one mutex, and the query methods hand out copies of that state.
 */
#include "XTestSupport.h"

#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace x_test {

// Returns only once the server reports the window mapped, so drawing sent afterwards has a visible
// target. With no display, both members keep their null defaults.
TestWindow::TestWindow(int width, int height, int x, int y) {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return;
    const int screen = DefaultScreen(display_);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display_, screen);
    attributes.override_redirect = True;  // no window manager moves it
    window_ = XCreateWindow(display_, RootWindow(display_, screen), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWBackPixel | CWOverrideRedirect, &attributes);
    // Must precede the map request: without this selection no MapNotify would arrive and the loop
    // below would block forever.
    XSelectInput(display_, window_, StructureNotifyMask);
    XMapWindow(display_, window_);
    for (XEvent event;;) {
        XNextEvent(display_, &event);
        if (event.type == MapNotify && event.xmap.window == window_) break;
    }
    XSync(display_, False);
}

TestWindow::~TestWindow() {
    if (display_ == nullptr) return;
    if (window_ != 0) XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

// The result is row by row from the top left, three bytes a pixel, or empty if there is no display
// or image. The requested area must lie inside the window, or the server answers with a BadMatch
// error.
std::vector<uint8_t> TestWindow::rgb(int width, int height) {
    std::vector<uint8_t> pixels;
    if (display_ == nullptr) return pixels;
    XSync(display_, False);
    XImage* image = XGetImage(display_, window_, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return pixels;
    // Each channel's mask scaled to 8 bits.
    auto channel = [](unsigned long pixel, unsigned long mask) {
        // A zero mask has no set bit, so the shift search below would never end.
        if (mask == 0) return uint8_t{0};
        int shift = 0;
        while (((mask >> shift) & 1) == 0) ++shift;
        const unsigned long bits = mask >> shift;
        const unsigned long value = (pixel & mask) >> shift;
        // Dividing by the channel's own maximum makes full intensity 255 at any depth. With mask
        // 0xF800 the shift is 11 and the maximum 31, so a value of 16 becomes 16 * 255 / 31 = 131.
        return static_cast<uint8_t>(value * 255 / bits);
    };
    pixels.reserve(static_cast<size_t>(width) * height * 3);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const unsigned long pixel = XGetPixel(image, column, row);
            pixels.push_back(channel(pixel, image->red_mask));
            pixels.push_back(channel(pixel, image->green_mask));
            pixels.push_back(channel(pixel, image->blue_mask));
        }
    }
    XDestroyImage(image);
    return pixels;
}

// Xvfb picks a free display number itself and writes it to the pipe. Any failure leaves display_
// empty, so running() is false and DISPLAY is untouched.
ScopedXServer::ScopedXServer(const std::string& screen, const std::vector<std::string>& extra) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                     "-nolisten", "tcp"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // These pointers refer into the strings of args, which must not change or be destroyed before
    // the exec.
    for (std::string& arg : args) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, 1);
            dup2(quiet, 2);
        }
        execvp("Xvfb", argv.data());
        // Leaves without running the exit handlers or flushing the stdio buffers copied from the
        // parent. Its end of the pipe closes too, which ends the parent's wait.
        _exit(127);
    }
    // While the parent held this end open, a server that died early would never produce end of
    // file, and the read loop would sit out its timeout.
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        return;
    }
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    // The ten seconds apply to each byte, not to the whole number. A newline, end of file, timeout
    // or error ends the loop; "99" and a newline give display ":99".
    for (char c = 0; poll(&wait, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n';) number += c;
    close(fds[0]);
    // pid_ stays set here, so the destructor still stops and reaps a child that never reported a
    // number.
    if (number.empty()) return;
    display_ = ":" + number;
    if (const char* previous = std::getenv("DISPLAY")) {
        hadPrevious_ = true;
        // Copied before setenv, which may invalidate the pointer from getenv.
        previous_ = previous;
    }
    setenv("DISPLAY", display_.c_str(), 1);
}

// An originally absent DISPLAY is removed rather than set to empty. Nested servers must end in
// reverse order for the right value to return. Waiting after the signal keeps the child from
// remaining a zombie.
ScopedXServer::~ScopedXServer() {
    if (!display_.empty()) {
        if (hadPrevious_) {
            setenv("DISPLAY", previous_.c_str(), 1);
        } else {
            unsetenv("DISPLAY");
        }
    }
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

// With descriptors 0, 1 and 2 open, the listing also shows the one opendir uses: four entries,
// result 3. Returns 0 if the directory can't be opened.
int openDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') ++count;
        }
        closedir(dir);
        --count;  // the directory's own
    }
    return count;
}

bool FakeXVideoCalls::queryAdaptors(Display*, Window, std::vector<Adaptor>& list) {
    if (!adaptorsListed) return false;
    list = adaptors;
    return true;
}

// A port already held is refused just like one in busyPorts, even to the same caller, until
// ungrabPort releases it.
bool FakeXVideoCalls::grabPort(Display*, XvPortID port) {
    std::lock_guard<std::mutex> guard(lock_);
    if (busyPorts.count(port) != 0 || grabbed_.count(port) != 0) return false;
    grabbed_.insert(port);
    return true;
}

void FakeXVideoCalls::ungrabPort(Display*, XvPortID port) {
    std::lock_guard<std::mutex> guard(lock_);
    grabbed_.erase(port);
}

// The id is recorded before the format check, so createdIds() also shows refused requests. The
// image may be smaller than asked, so callers must use its own width and height. Its data pointer
// starts null; the caller attaches a buffer of data_size bytes.
XvImage* FakeXVideoCalls::make(int id, int width, int height, XShmSegmentInfo* info) {
    std::lock_guard<std::mutex> guard(lock_);
    created_.push_back(id);
    if (imageIds.count(id) == 0) return nullptr;
    width = std::min(width, maxWidth);
    height = std::min(height, maxHeight);
    auto pad4 = [](int value) { return (value + 3) & ~3; };
    auto* image = static_cast<XvImage*>(std::calloc(1, sizeof(XvImage)));
    image->id = id;
    image->width = width;
    image->height = height;
    image->pitches = static_cast<int*>(std::calloc(3, sizeof(int)));
    image->offsets = static_cast<int*>(std::calloc(3, sizeof(int)));
    // For 6x4, luma rows take 8 bytes and chroma rows pad4(3) = 4. The second plane starts at 32,
    // the third at 40, and the total is 48.
    if (id == 0x32315659) {  // YV12
        image->num_planes = 3;
        image->pitches[0] = pad4(width);
        image->pitches[1] = image->pitches[2] = pad4(width / 2);
        image->offsets[1] = image->pitches[0] * height;
        image->offsets[2] = image->offsets[1] + image->pitches[1] * (height / 2);
        image->data_size = image->offsets[2] + image->pitches[2] * (height / 2);
    } else {
        image->num_planes = 1;
        image->pitches[0] = pad4(width * 2);
        image->data_size = image->pitches[0] * height;
    }
    image->obdata = reinterpret_cast<XPointer>(info);
    live_.insert(image);
    return image;
}

XvImage* FakeXVideoCalls::createImage(Display*, XvPortID, int id, int width, int height) {
    return make(id, width, height, nullptr);
}

XvImage* FakeXVideoCalls::shmCreateImage(Display*, XvPortID, int id, int width, int height, XShmSegmentInfo* info) {
    return make(id, width, height, info);
}

void FakeXVideoCalls::freeImage(XvImage* image) {
    std::lock_guard<std::mutex> guard(lock_);
    // Erasing first makes a null, unknown or already freed image a no-op. The pixel buffer is not
    // released here; it stays with whoever attached it.
    if (live_.erase(image) == 0) return;
    std::free(image->pitches);
    std::free(image->offsets);
    std::free(image);
}

// Reads the first byte immediately, so the caller may reuse the buffer once this returns. The
// image must already have data attached.
void FakeXVideoCalls::putImage(Display*, XvPortID port, Drawable drawable, GC, XvImage* image, int, int,
                               unsigned sourceWidth, unsigned sourceHeight, int destX, int destY, unsigned destWidth,
                               unsigned destHeight) {
    std::lock_guard<std::mutex> guard(lock_);
    puts_.push_back({port, drawable, false, image->data, static_cast<int>(sourceWidth),
                     static_cast<int>(sourceHeight), destX, destY, destWidth, destHeight,
                     static_cast<unsigned char>(image->data[0]), true});
}

// Stores only the pointer, leaving the byte unread. The buffer must stay valid until the next
// sync() or puts(), and a write before then changes what is seen: 10 overwritten by 20 is recorded
// as 20.
void FakeXVideoCalls::shmPutImage(Display*, XvPortID port, Drawable drawable, GC, XvImage* image, int, int,
                                  unsigned sourceWidth, unsigned sourceHeight, int destX, int destY,
                                  unsigned destWidth, unsigned destHeight) {
    std::lock_guard<std::mutex> guard(lock_);
    puts_.push_back({port, drawable, true, image->data, static_cast<int>(sourceWidth),
                     static_cast<int>(sourceHeight), destX, destY, destWidth, destHeight, 0, false});
}

void FakeXVideoCalls::sync(Display*) {
    std::lock_guard<std::mutex> guard(lock_);
    readPending();
}

// The mutex is not recursive, so callers lock it and this method must not. Entries already read
// are skipped, which keeps their byte fixed when the buffer is reused for a later picture.
void FakeXVideoCalls::readPending() {
    for (Put& put : puts_) {
        if (put.read) continue;
        put.seen = static_cast<unsigned char>(put.data[0]);
        put.read = true;
    }
}

// Looking counts as a read: pending shared puts are settled here, so later buffer changes no
// longer show in them.
std::vector<FakeXVideoCalls::Put> FakeXVideoCalls::puts() {
    std::lock_guard<std::mutex> guard(lock_);
    readPending();
    return puts_;
}

std::set<XvPortID> FakeXVideoCalls::grabbed() {
    std::lock_guard<std::mutex> guard(lock_);
    return grabbed_;
}

int FakeXVideoCalls::liveImages() {
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<int>(live_.size());
}

std::vector<int> FakeXVideoCalls::createdIds() {
    std::lock_guard<std::mutex> guard(lock_);
    return created_;
}

}  // namespace x_test
