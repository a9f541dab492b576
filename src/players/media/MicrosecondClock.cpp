/*
 * Supplies one shared steady clock in whole microseconds; its epoch is unspecified, so only
 * differences between two readings mean anything.
 */
#include "players/media/MicrosecondClock.h"

#include <chrono>

namespace {

class SteadyClock : public MicrosecondClock {
public:
    int64_t nowMicroseconds() override {
        using namespace std::chrono;
        return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    }
};

}  // namespace

MicrosecondClock& MicrosecondClock::monotonic() {
    static SteadyClock clock;
    return clock;
}
