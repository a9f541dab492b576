#ifndef ZEMB_PLAYERS_MEDIA_VIDEORENDERCONTEXTINTERFACE_H
#define ZEMB_PLAYERS_MEDIA_VIDEORENDERCONTEXTINTERFACE_H

#include <cstdint>

#include "framework/GraphNode.h"

class TimeBaseInterface;
class VideoDecoderContextInterface;
class VideoFormat;

// The video renderer and its play thread as the playback facade and the
// position thread hold them.
class VideoRenderContextInterface : public GraphNode {
public:
    virtual bool open(VideoFormat* format) = 0;
    virtual bool close() = 0;
    virtual bool redraw() = 0;
    virtual bool startPlayThread() = 0;
    virtual bool stopPlayThread() = 0;
    // Stops the play thread where the sound stops (the user's pause): the
    // clock is paused at once and, where it is a sound clock that comes to
    // rest only once its device has played out what it holds, the pictures
    // due before then still come at their times, so the picture stands
    // where the sound ends and the resume goes on with the next one.
    // Elsewhere as stopPlayThread.
    virtual bool stopPlayThreadWithTheSound() { return stopPlayThread(); }
    virtual void setVisible(bool visible) = 0;
    virtual bool showCurrentFrame() = 0;
    virtual void setFullScreen(bool fullScreen) = 0;
    virtual void setDecoder(VideoDecoderContextInterface* decoder) = 0;
    virtual void setAspectRatio(int32_t x, int32_t y) = 0;
    virtual void setTimeBase(TimeBaseInterface* timeBase) = 0;
    // Whether a stop that comes while the play thread waits for a picture's
    // time shows that picture (true: it is the still of a pause, and play
    // goes on after it) or leaves it unshown (trick play, whose return to
    // play starts with that picture at its time).
    virtual void setShowHeldPictureOnStop(bool show) = 0;
    // The movie was repositioned (a seek, a switch between normal play and
    // trick play): what a pause kept for its resume (the next frame,
    // decoded, and the last one's time) is not where play goes on.
    virtual void forgetPlayPosition() {}
};

#endif
