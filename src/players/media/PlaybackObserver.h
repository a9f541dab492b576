#ifndef ZEMB_PLAYERS_MEDIA_PLAYBACKOBSERVER_H
#define ZEMB_PLAYERS_MEDIA_PLAYBACKOBSERVER_H

// Hears what the video play thread does with each picture of the stream, on
// that thread, and of the picture shown while it stands, on the thread that
// asked for it: developer tools count pictures and measure how close to the
// clock they came. It must return quickly and must not call back into the
// playback.
class PlaybackObserver {
public:
    virtual ~PlaybackObserver() = default;

    // A frame's turn came: its time and the clock's, in milliseconds, read
    // once it was put on screen. `newPicture` is false for a frame that
    // carries no picture (an empty chunk), which leaves the last one standing.
    virtual void frameShown(double frameTime, double clockTime, bool newPicture) = 0;
    // A frame was dropped to catch up with the clock.
    virtual void frameSkipped() = 0;
    // A frame was put on screen while the play thread stood (the picture at
    // the position a move went to, on the thread that moved): it is one of
    // the stream's frames, and play goes on after it, but no clock ran.
    virtual void frameShownStill(bool newPicture) = 0;
};

#endif
