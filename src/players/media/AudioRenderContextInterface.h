#ifndef ZEMB_PLAYERS_MEDIA_AUDIORENDERCONTEXTINTERFACE_H
#define ZEMB_PLAYERS_MEDIA_AUDIORENDERCONTEXTINTERFACE_H

#include <cstdint>

#include "framework/GraphNode.h"
#include "players/media/TimeBaseInterface.h"

class AudioDecoderContextInterface;
class AudioFormat;

// The sound renderer as the playback facade holds it; it is the playback
// clock of a movie with sound.
class AudioRenderContextInterface : public TimeBaseInterface, public GraphNode {
public:
    virtual bool open(const AudioFormat* format) = 0;
    virtual bool close() = 0;
    virtual void setVolume(int32_t percent) = 0;
    virtual void setRestartFlag(bool restart) = 0;
    virtual void setAudioSource(AudioDecoderContextInterface* source) = 0;
    // See AudioRenderInterface::dropHeldSound.
    virtual void dropHeldSound() {}
};

#endif
