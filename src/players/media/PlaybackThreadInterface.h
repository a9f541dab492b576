#ifndef ZEMB_PLAYERS_MEDIA_PLAYBACKTHREADINTERFACE_H
#define ZEMB_PLAYERS_MEDIA_PLAYBACKTHREADINTERFACE_H

#include "framework/GraphNode.h"

class MediaModelContextInterface;
class TimeBaseInterface;
class VideoRenderContextInterface;

// The position thread as the playback facade drives it: it starts the clock
// and the video play thread, and reports the playing position to the view.
class PlaybackThreadInterface : public GraphNode {
public:
    // The model whose position is reported, the render context whose play
    // thread runs and the clock it times its pictures against (none owned).
    virtual void setup(MediaModelContextInterface* mediaModel, VideoRenderContextInterface* videoRender,
                       TimeBaseInterface* timeBase) = 0;
    virtual void start() = 0;
    virtual void pause() = 0;
    // The user's pause: as pause, but the pictures go on until the sound
    // the device still holds has been heard (see
    // VideoRenderContextInterface::stopPlayThreadWithTheSound).
    virtual void pauseWithTheSound() { pause(); }
    virtual void reportPosition() = 0;
};

#endif
