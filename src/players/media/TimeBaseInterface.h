#ifndef ZEMB_PLAYERS_MEDIA_TIMEBASEINTERFACE_H
#define ZEMB_PLAYERS_MEDIA_TIMEBASEINTERFACE_H

// The playback clock the video play thread times every picture against:
// the system clock without sound and in trick play, the amount of sound
// played otherwise. Milliseconds; 0 at the first start after a reset.
class TimeBaseInterface {
public:
    virtual ~TimeBaseInterface() = default;

    // Starts the clock, or resumes it after `pause`.
    virtual void start() = 0;
    // Records the moment playback stopped.
    virtual void pause() = 0;
    virtual double getTime() = 0;
    // The next `start` begins again at 0.
    virtual void reset() = 0;
};

#endif
