#ifndef ZEMB_PLAYERS_MEDIA_AUDIORENDERINTERFACE_H
#define ZEMB_PLAYERS_MEDIA_AUDIORENDERINTERFACE_H

#include <atomic>
#include <cstdint>

#include "framework/GraphNode.h"
#include "players/media/TimeBaseInterface.h"

class AudioDecoderContextInterface;
class AudioFormat;

// The base of every sound renderer: it plays the PCM it pulls from its
// audio source (the sound decoder, not owned) and, while it plays, is the
// playback clock, whose time is the sound the device has played.
//
// The restart flag (set at construction) says that the movie has been
// repositioned, so the next start counts the played sound from 0 again;
// a plain pause and start keep counting.
class AudioRenderInterface : public TimeBaseInterface, public GraphNode {
public:
    // Opens the device for the PCM format; false when it cannot play it.
    virtual bool open(const AudioFormat* format) = 0;
    // Stops playing and closes the device; true.
    virtual bool close() = 0;
    // Percent.
    virtual void setVolume(int32_t percent) = 0;
    // A stop, paused: nothing of the sound the device still holds is to be
    // heard, and it is dropped at once rather than played out. The movie
    // is repositioned before the next start. Where the device cannot drop
    // it, it plays out as after a pause.
    virtual void dropHeldSound() {}

    AudioDecoderContextInterface* getAudioSource() const { return audioSource_.load(); }
    void setAudioSource(AudioDecoderContextInterface* source) { audioSource_.store(source); }
    void setRestartFlag(bool restart) { restartFlag_.store(restart); }
    bool getRestartFlag() const { return restartFlag_.load(); }

protected:
    // Clears the flag and answers whether it was set.
    bool takeRestartFlag() { return restartFlag_.exchange(false); }

private:
    std::atomic<AudioDecoderContextInterface*> audioSource_{nullptr};
    std::atomic<bool> restartFlag_{true};
};

#endif
