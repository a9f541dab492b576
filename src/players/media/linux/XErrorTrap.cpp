/*
 * Counts protocol errors per connection under one lock, as Xlib has a single error handler for the
 * whole process. Callers read the count before a request and again after a round trip; a
 * difference means that an error arrived between.
 */
#include "players/media/linux/XErrorTrap.h"

#include <map>
#include <mutex>
#include <string>

#include "framework/ProcessLog.h"

namespace {

std::mutex& countsLock() {
    static std::mutex lock;
    return lock;
}

std::map<Display*, uint64_t>& counts() {
    static std::map<Display*, uint64_t> perDisplay;
    return perDisplay;
}

int logError(Display* display, XErrorEvent* error) {
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof text - 1);
    {
        // The lock covers only the count and is let go before the log is written.
        std::lock_guard<std::mutex> guard(countsLock());
        ++counts()[display];
    }
    writeProcessLog(std::string("X error on a video connection: ") + text + " (request " +
                    std::to_string(error->request_code) + "." + std::to_string(error->minor_code) + ")");
    return 0;
}

}  // namespace

void XErrorTrap::install() {
    static std::once_flag once;
    std::call_once(once, [] { XSetErrorHandler(&logError); });
}

uint64_t XErrorTrap::errorCount(Display* display) {
    std::lock_guard<std::mutex> guard(countsLock());
    auto it = counts().find(display);
    return it == counts().end() ? 0 : it->second;
}

// A later connection may get the same `Display` address; without this it would start with the old
// count.
void XErrorTrap::forget(Display* display) {
    std::lock_guard<std::mutex> guard(countsLock());
    counts().erase(display);
}
