#ifndef ZEMB_PLAYERS_MEDIA_AUDIODECODERCONTEXT_H
#define ZEMB_PLAYERS_MEDIA_AUDIODECODERCONTEXT_H

#include <string>

#include "players/media/AudioDecoderContextInterface.h"

class AudioDecoderInterface;

// The sound decoder of the player. It holds its strategies by link name
// (not owned): "audioDecoderACM", tried first when one is linked (the player
// has no class of its own for it), and "audioDecoderMp3". Open makes the
// first strategy that accepts the stream the active one; everything else is
// forwarded to it.
//
// No lock: decode runs on the sound renderer's writer thread, the rest on
// the thread that drives the facade.
class AudioDecoderContext : public AudioDecoderContextInterface {
public:
    AudioDecoderContext();
    // Closes the active strategy; the strategies are not deleted.
    ~AudioDecoderContext() override;

    // "audioDecoderMp3" and "audioDecoderACM" (each an
    // AudioDecoderInterface); any other name throws ZembException.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

    // False while a strategy is active, or when no linked strategy accepts
    // the stream.
    bool open(AudioFormat* format) override;
    // False when none is active.
    bool close() override;
    // 0 when none is active.
    int32_t decode(unsigned char* buffer, int32_t length) override;
    // Null when none is active.
    AudioFormat* getOutputFormat() override;
    std::shared_ptr<AudioFormat> sharedOutputFormat() override;
    void reset() override;
    void setInputFilter(Filter* filter) override;
    void setMemoryBufferPool(ObjectPool* pool) override;
    std::string describeDamage() override;

    void setMp3Strategy(AudioDecoderInterface* strategy) { mp3_ = strategy; }
    AudioDecoderInterface* getMp3Strategy() const { return mp3_; }
    void setAcmStrategy(AudioDecoderInterface* strategy) { acm_ = strategy; }
    AudioDecoderInterface* getAcmStrategy() const { return acm_; }
    AudioDecoderInterface* getActive() const { return active_; }

private:
    AudioDecoderInterface* mp3_ = nullptr;
    AudioDecoderInterface* acm_ = nullptr;
    AudioDecoderInterface* active_ = nullptr;
};

#endif
