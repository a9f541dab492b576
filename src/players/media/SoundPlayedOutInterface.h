#ifndef ZEMB_PLAYERS_MEDIA_SOUNDPLAYEDOUTINTERFACE_H
#define ZEMB_PLAYERS_MEDIA_SOUNDPLAYEDOUTINTERFACE_H

// A sound clock that can tell whether the movie's sound has all been heard
// (a movie's sound may go on after its last picture, and the play thread,
// whose end stops playback, holds that picture until then) and, paused,
// where the sound the device still holds ends.
class SoundPlayedOutInterface {
public:
    virtual ~SoundPlayedOutInterface() = default;

    // True once the source has no more sound to give and the device holds
    // none of it (or no longer plays what it holds), and while no sound is
    // open; false while some of the movie's sound is still to be heard.
    virtual bool isSoundPlayedOut() = 0;
    // Paused: the time the clock comes to rest at once the device has
    // played out the movie's sound it holds, so that the pictures can stop
    // where the sound stops. Below 0 while the sound is still written, and
    // where the clock does not follow the device (it runs on without it).
    virtual double restingTime() { return -1.0; }
};

#endif
