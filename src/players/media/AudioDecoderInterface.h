#ifndef ZEMB_PLAYERS_MEDIA_AUDIODECODERINTERFACE_H
#define ZEMB_PLAYERS_MEDIA_AUDIODECODERINTERFACE_H

#include <cstdint>
#include <memory>
#include <string>

#include "players/media/DecoderInterface.h"

class AudioFormat;

// A sound decoder: it turns the compressed sound its input filter delivers
// into PCM on request.
class AudioDecoderInterface : public DecoderInterface {
public:
    // False for a stream it does not decode.
    virtual bool open(AudioFormat* format) = 0;
    virtual bool close() = 0;
    // Writes up to `length` bytes of PCM and answers how many; fewer only at
    // the end of the stream or when the input cannot be decoded.
    virtual int32_t decode(unsigned char* buffer, int32_t length) = 0;
    // The PCM it delivers; null when not open. The shared form lets a
    // renderer keep the record it was opened with beyond a close.
    virtual AudioFormat* getOutputFormat() = 0;
    virtual std::shared_ptr<AudioFormat> sharedOutputFormat() = 0;
    // The damage met in the sound since the open, in the user's words
    // (SoundDamage::describe); empty when none was, or the decoder cannot
    // tell. Called on any thread.
    virtual std::string describeDamage() { return {}; }
};

#endif
