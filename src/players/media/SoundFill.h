#ifndef ZEMB_PLAYERS_MEDIA_SOUNDFILL_H
#define ZEMB_PLAYERS_MEDIA_SOUNDFILL_H

#include <cstdint>

// How much sound the writer keeps in its device. Little, so that what is
// written is heard soon (a volume change, the end of the sound at a pause),
// and more on a busy machine, where the writer (and a sound server's
// threads, which a busy machine delays alike) may come back late: a device
// that runs dry stutters, and through a sound server a stream that runs dry
// loses sound when it starts again.
//
// The writer tells how much later than it meant it came back to the
// device; the fill is twice the most it was late within the last five to
// ten seconds, at least the base and at most `mostBytes`. A hiccup shorter
// than half the base changes nothing: the device still holds enough.
class SoundFill {
public:
    static constexpr int64_t windowMicroseconds = 5000000;

    void configure(int64_t baseBytes, int64_t mostBytes, int64_t bytesPerSecond, int64_t frameBytes,
                   int64_t nowMicroseconds);
    int64_t target() const { return target_; }
    int64_t base() const { return base_; }

    // The writer came back `lateMicroseconds` after it meant to. True when
    // the target changed.
    bool noteLateness(int64_t lateMicroseconds, int64_t nowMicroseconds);

private:
    int64_t targetFor(int64_t lateMicroseconds) const;

    int64_t base_ = 0;
    int64_t most_ = 0;
    int64_t bytesPerSecond_ = 0;
    int64_t frameBytes_ = 1;
    int64_t target_ = 0;
    // The most it was late in this window and the one before.
    int64_t lateNow_ = 0;
    int64_t lateBefore_ = 0;
    int64_t windowStart_ = 0;
};

#endif
