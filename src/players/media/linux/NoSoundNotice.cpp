/*
 * Logs each reason, then prints it to standard error only if a mutex-guarded set kept for the life
 * of the process does not hold it yet.
 */
#include "players/media/linux/NoSoundNotice.h"

#include <errno.h>

#include <cstdio>
#include <mutex>
#include <set>

#include "framework/ProcessLog.h"

void NoSoundNotice::tell(const std::string& why) {
    const std::string line = "No sound: " + why;
    writeProcessLog(line);
    static std::mutex lock;
    static std::set<std::string> told;
    try {
        std::lock_guard<std::mutex> guard(lock);
        // Test and record are one step, so threads bringing the same reason print it once.
        if (!told.insert(why).second) return;
        std::fprintf(stderr, "%s: %s. The movie plays without sound.\n", program_invocation_short_name, line.c_str());
        std::fflush(stderr);
    } catch (...) {
        // Telling is a side channel: the caller goes on silently either way.
    }
}
