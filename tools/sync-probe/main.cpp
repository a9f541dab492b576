// sync-probe: what a viewer sees and hears of a playing movie, on the
// monotonic clock, for measuring picture against sound.
//
//   sync-probe record RAW TIMES
//       Copies standard input (a sound server's monitor, as parec writes it)
//       to RAW and notes in TIMES when each piece arrived: one line
//       "END_BYTE NANOSECONDS" a read. Ends at the end of the input or on
//       SIGTERM / SIGINT.
//
//   sync-probe watch EVENTS SCRIPT -- COMMAND [ARGUMENT...]
//       Runs COMMAND (a player taking commands on standard input, such as
//       zemb-play --commands), finds its top-level window "zemb-play" and
//       reads the middle of it back from the screen about every
//       millisecond. EVENTS gets one line per change of that grey level,
//       "NANOSECONDS pixel LEVEL PREVIOUS_READ_NANOSECONDS", and one per
//       command sent, "NANOSECONDS send TEXT". SCRIPT is a list of steps
//       separated by ";":
//         flashes N   wait until N more flashes (level 224 or more) appeared
//         advance N   wait until the grey level stands N steps of 8 (in
//                     luma) above where it stood
//         wait MS     let MS milliseconds pass (a user's pause)
//         send TEXT   write TEXT as a line to COMMAND
//       Each waiting step gives up after 60 s. At the end COMMAND gets
//       "quit" (noted as sent too); the exit status is 0 when the script
//       ran through and COMMAND ended with 0.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

int64_t nowNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void sleepMicroseconds(int64_t microseconds) {
    timespec pause{static_cast<time_t>(microseconds / 1000000), static_cast<long>(microseconds % 1000000) * 1000};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: sync-probe record RAW TIMES\n"
                 "       sync-probe watch EVENTS SCRIPT -- COMMAND [ARGUMENT...]\n");
    std::exit(2);
}

volatile sig_atomic_t stopRecording = 0;

void onStopSignal(int) { stopRecording = 1; }

int record(const char* rawPath, const char* timesPath) {
    FILE* raw = std::fopen(rawPath, "wb");
    FILE* times = std::fopen(timesPath, "w");
    if (raw == nullptr || times == nullptr) {
        std::fprintf(stderr, "sync-probe: cannot write %s or %s\n", rawPath, timesPath);
        return 2;
    }
    // No restart: a signal ends the read at once.
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::vector<char> buffer(65536);
    int64_t total = 0;
    while (!stopRecording) {
        const ssize_t got = ::read(0, buffer.data(), buffer.size());
        const int64_t arrived = nowNanoseconds();
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        total += got;
        std::fwrite(buffer.data(), 1, static_cast<size_t>(got), raw);
        std::fprintf(times, "%lld %lld\n", static_cast<long long>(total), static_cast<long long>(arrived));
    }
    const bool written = std::fclose(raw) == 0;
    return std::fclose(times) == 0 && written ? 0 : 1;
}

struct Step {
    std::string kind;
    std::string text;
    int64_t count = 0;
};

std::vector<Step> parseScript(const std::string& script) {
    std::vector<Step> steps;
    std::istringstream parts(script);
    std::string part;
    while (std::getline(parts, part, ';')) {
        std::istringstream words(part);
        Step step;
        words >> step.kind;
        if (step.kind.empty()) continue;
        if (step.kind == "send") {
            std::getline(words >> std::ws, step.text);
        } else if (step.kind == "flashes" || step.kind == "advance" || step.kind == "wait") {
            if (!(words >> step.count) || step.count < 0) usage();
        } else {
            usage();
        }
        steps.push_back(step);
    }
    return steps;
}

// The top-level window of that name, once it is mapped; 0 until then.
Window findWindow(Display* display, const char* name) {
    Window root = DefaultRootWindow(display);
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, root, &root, &parent, &children, &count) == 0) return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        char* title = nullptr;
        if (XFetchName(display, children[i], &title) != 0 && title != nullptr) {
            XWindowAttributes attributes{};
            if (std::strcmp(title, name) == 0 && XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable) {
                found = children[i];
            }
            XFree(title);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

class Player {
public:
    explicit Player(char** command) {
        int ends[2];
        if (pipe(ends) != 0) {
            std::perror("sync-probe: pipe");
            std::exit(2);
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(ends[0], 0);
            ::close(ends[0]);
            ::close(ends[1]);
            execvp(command[0], command);
            std::perror("sync-probe: exec");
            _exit(127);
        }
        ::close(ends[0]);
        input_ = ends[1];
        fcntl(input_, F_SETFD, FD_CLOEXEC);
    }
    bool send(const std::string& line) {
        const std::string text = line + "\n";
        return input_ >= 0 && ::write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    bool running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            status_ = status;
            return false;
        }
        return true;
    }
    // Tells it to quit and waits up to that long: its exit status, or -1.
    int finish(int seconds) {
        send("quit");
        if (input_ >= 0) ::close(input_);
        input_ = -1;
        for (int i = 0; i < seconds * 100 && running(); ++i) sleepMicroseconds(10000);
        if (running()) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            return -1;
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int status_ = 0;
};

// The grey level (green) of the few pixels in the middle of the window as
// the screen shows them.
class ScreenReader {
public:
    ScreenReader(Display* display, Window window) : display_(display) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, window, &attributes);
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), attributes.width / 2 - 2,
                              attributes.height / 2 - 2, &x_, &y_, &child);
        width_ = attributes.width;
        height_ = attributes.height;
    }
    // -1 when the screen could not be read.
    int level() {
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), x_, y_, 4, 4, AllPlanes, ZPixmap);
        if (image == nullptr) return -1;
        int sum = 0;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) sum += static_cast<int>((XGetPixel(image, x, y) >> 8) & 0xff);
        }
        XDestroyImage(image);
        return sum / 16;
    }
    std::string describe() const {
        return std::to_string(x_) + " " + std::to_string(y_) + " " + std::to_string(width_) + " " +
               std::to_string(height_);
    }

private:
    Display* display_;
    int x_ = 0;
    int y_ = 0;
    int width_ = 0;
    int height_ = 0;
};

constexpr int flashLevel = 224;
// A step of 8 in luma, as the screen shows it (255 / 219 of it).
constexpr double greyStep = 8.0 * 255.0 / 219.0;
constexpr int64_t stepLimit = 60LL * 1000000000;

int watch(const char* eventsPath, const std::string& script, char** command) {
    const std::vector<Step> steps = parseScript(script);
    FILE* events = std::fopen(eventsPath, "w");
    if (events == nullptr) {
        std::fprintf(stderr, "sync-probe: cannot write %s\n", eventsPath);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "sync-probe: no X display\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    Player player(command);

    Window window = 0;
    for (int64_t start = nowNanoseconds(); window == 0; sleepMicroseconds(20000)) {
        if (!player.running() || nowNanoseconds() - start > stepLimit) {
            std::fprintf(stderr, "sync-probe: the player's window did not appear\n");
            player.finish(5);
            return 1;
        }
        window = findWindow(display, "zemb-play");
    }
    // The window opens at the size of the movies measured (320x240), so
    // its middle stays where it is.
    ScreenReader* reader = nullptr;
    int level = 0;
    int64_t lastRead = nowNanoseconds();
    size_t next = 0;
    int64_t stepStart = lastRead;
    int64_t flashes = 0;
    int64_t flashesAtStep = 0;
    int greyAtStep = -1;
    int grey = -1;
    bool failed = false;
    while (next < steps.size() && !failed) {
        if (!player.running()) {
            std::fprintf(stderr, "sync-probe: the player ended during step %zu (%s)\n", next + 1,
                         steps[next].kind.c_str());
            failed = true;
            break;
        }
        if (reader == nullptr) {
            reader = new ScreenReader(display, window);
            std::fprintf(events, "%lld window %s\n", static_cast<long long>(nowNanoseconds()),
                         reader->describe().c_str());
        }
        const int64_t before = nowNanoseconds();
        const int now = reader->level();
        const int64_t after = nowNanoseconds();
        const int64_t read = before + (after - before) / 2;
        if (now >= 0 && std::abs(now - level) >= 3) {
            std::fprintf(events, "%lld pixel %d %lld\n", static_cast<long long>(read), now,
                         static_cast<long long>(lastRead));
            if (now >= flashLevel && level < flashLevel) ++flashes;
            level = now;
            if (now < flashLevel) grey = static_cast<int>(std::lround(now / greyStep));
        }
        lastRead = read;

        const Step& step = steps[next];
        bool done = false;
        if (step.kind == "send") {
            std::fprintf(events, "%lld send %s\n", static_cast<long long>(nowNanoseconds()), step.text.c_str());
            std::fflush(events);
            done = true;
            if (!player.send(step.text)) failed = true;
        } else if (step.kind == "flashes") {
            done = flashes - flashesAtStep >= step.count;
        } else if (step.kind == "advance") {
            if (greyAtStep < 0) greyAtStep = grey;
            done = greyAtStep >= 0 && grey - greyAtStep >= step.count;
        } else if (step.kind == "wait") {
            done = after - stepStart >= step.count * 1000000;
        }
        if (!done && after - stepStart > stepLimit) {
            std::fprintf(stderr, "sync-probe: step %zu (%s %lld) did not come about within 60 s\n", next + 1,
                         step.kind.c_str(), static_cast<long long>(step.count));
            failed = true;
        }
        if (done) {
            ++next;
            stepStart = after;
            flashesAtStep = flashes;
            greyAtStep = -1;
        }
        sleepMicroseconds(1000);
    }
    delete reader;
    std::fprintf(events, "%lld send quit\n", static_cast<long long>(nowNanoseconds()));
    const int status = player.finish(30);
    std::fprintf(events, "%lld end %d\n", static_cast<long long>(nowNanoseconds()), status);
    std::fclose(events);
    XCloseDisplay(display);
    if (status != 0) std::fprintf(stderr, "sync-probe: the player ended with status %d\n", status);
    return failed || status != 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "record") == 0) return record(argv[2], argv[3]);
    if (argc >= 6 && std::strcmp(argv[1], "watch") == 0 && std::strcmp(argv[4], "--") == 0) {
        return watch(argv[2], argv[3], argv + 5);
    }
    usage();
}
