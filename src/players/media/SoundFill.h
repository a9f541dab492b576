#ifndef ZEMB_PLAYERS_MEDIA_SOUNDFILL_H
#define ZEMB_PLAYERS_MEDIA_SOUNDFILL_H

#include <cstdint>

// How much sound the writer keeps in its device. Little, so that what is
// written is heard soon (a volume change, the end of the sound at a pause);
// more while the writer is found late, so that the device does not run dry
// on a busy machine (through a sound server, a stream that runs dry loses
// sound when it starts again).
//
// The writer is late when it comes back to a device it had filled and
// finds less than `lowBytes` left in it: the target then grows by a step,
// up to `mostBytes`. After ten seconds without being late it eases back by
// a step at a time, ten seconds apart, down to `baseBytes`.
class SoundFill {
public:
    static constexpr int64_t easeMicroseconds = 10000000;

    void configure(int64_t baseBytes, int64_t mostBytes, int64_t stepBytes, int64_t lowBytes, int64_t nowMicroseconds);
    int64_t target() const { return target_; }
    int64_t base() const { return base_; }

    // A pass of the writer found `queued` bytes in the device; `filled`
    // says the pass before had filled it to the target. True when the
    // target changed.
    bool notePass(int64_t queued, bool filled, int64_t nowMicroseconds);

private:
    int64_t base_ = 0;
    int64_t most_ = 0;
    int64_t step_ = 0;
    int64_t low_ = 0;
    int64_t target_ = 0;
    int64_t lastChange_ = 0;
};

#endif
