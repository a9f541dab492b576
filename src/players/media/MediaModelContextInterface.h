#ifndef ZEMB_PLAYERS_MEDIA_MEDIAMODELCONTEXTINTERFACE_H
#define ZEMB_PLAYERS_MEDIA_MEDIAMODELCONTEXTINTERFACE_H

#include <cstdint>

#include "framework/GraphNode.h"

class MediaModelInterface;
class MediaOpenRequest;
class ObjectPool;

// What the playback facade asks of the media models: open a movie of a file
// kind, switch between normal play and trick play, seek, and name the model
// whose filters the decoders read.
class MediaModelContextInterface : public GraphNode {
public:
    virtual bool open(const MediaOpenRequest& request, ObjectPool* pool) = 0;
    virtual bool close() = 0;
    // Back to normal play from trick play.
    virtual bool play() = 0;
    // Into trick play, in the direction CONTROL_TO_MODEL_FASTFORWARD or
    // CONTROL_TO_MODEL_REWIND.
    virtual bool trickPlay(int32_t direction) = 0;
    // 0 nothing open, 1 normal play, 2 trick play.
    virtual int32_t getMode() = 0;
    virtual MediaModelInterface* getCurrentModel() = 0;
    // Percent of the movie, 0 to 100.
    virtual bool seek(double percent) = 0;
};

#endif
