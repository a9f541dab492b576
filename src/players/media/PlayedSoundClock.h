#ifndef ZEMB_PLAYERS_MEDIA_PLAYEDSOUNDCLOCK_H
#define ZEMB_PLAYERS_MEDIA_PLAYEDSOUNDCLOCK_H

#include <cstdint>
#include <mutex>

#include "players/media/MicrosecondClock.h"

// Turns the sound a device has played into the playback time, and keeps
// the time going where the device cannot: once the decoder has nothing more
// to give (sound shorter than the picture, an undecodable stretch) and the
// device has played out what it held, or when the device stops playing
// while it still holds sound, the time runs on at the wall clock's pace
// from the position played. When the device plays again, the time carries
// on from where it had run to, so it never jumps back.
//
// Only time while the writer runs counts towards that pace; a paused
// render's time stands still once its device is empty.
class PlayedSoundClock {
public:
    // A device that has not played anything for this long while holding
    // sound counts as stopped. One that has played nothing yet since the
    // restart is given longer: a sound server may take over a second to
    // start a new stream on a sink with rewinds, and a clock that ran on
    // meanwhile would keep the pictures ahead of the sound by the rest of
    // that wait, the whole run long.
    static constexpr int64_t stallMicroseconds = 1000000;
    static constexpr int64_t startStallMicroseconds = 3000000;

    explicit PlayedSoundClock(MicrosecondClock& clock = MicrosecondClock::monotonic());

    // Counts from 0 again (a new position of the movie).
    void restart();
    // Whether the writer is feeding the device.
    void setRunning(bool running);
    // Whether the last request for sound came back empty.
    void setStarved(bool starved);

    // The playback time for a device that has played `playedMs` (negative
    // while it still plays sound from before a restart) and holds sound
    // (`holding`) or not.
    double time(double playedMs, bool holding);

    // The playback time the device will have reached once it has played
    // `playedMs`; below 0 while the time runs on without the device.
    double timeAt(double playedMs);
    bool isFreeRunning();
    bool isStarved();
    // The played time last given to `time`.
    double lastPlayed();

private:
    int64_t runningMicroseconds(int64_t now) const;
    // Free run from the time `fromMs` (played time), counted from now.
    void enterFreeRun(double playedMs, int64_t now, const char* why, double fromMs);

    std::mutex lock_;
    MicrosecondClock& clock_;
    bool running_ = false;
    bool starved_ = false;
    // Milliseconds added to the played time: what free runs have gained.
    double offsetMs_ = 0.0;
    bool freeRunning_ = false;
    double freeRunBaseMs_ = 0.0;    // the time when the free run began
    double freeRunPlayedMs_ = 0.0;  // the played time then
    int64_t freeRunRunning_ = 0;    // running microseconds then
    // Running time, accumulated over the runs of the writer.
    int64_t runningBefore_ = 0;
    int64_t runStart_ = 0;
    // Stall watch: the played time last seen and when it last moved.
    double lastPlayedMs_ = 0.0;
    int64_t lastAdvance_ = 0;
    int64_t lastAdvanceRunning_ = 0;  // running microseconds then
    bool playedSinceRestart_ = false;
};

#endif
