#ifndef ZEMB_PLAYERS_MEDIA_AUDIORENDERCONTEXT_H
#define ZEMB_PLAYERS_MEDIA_AUDIORENDERCONTEXT_H

#include <atomic>
#include <string>

#include "players/media/AudioRenderContextInterface.h"
#include "players/media/SoundPlayedOutInterface.h"

class AudioRenderInterface;

// Holds the sound renderers by link name (not owned): "audioRenderDirectAudio",
// tried first when one is linked (the player has no class of its own for
// it), and "audioRenderOSS". Open makes the first that opens the active
// one; everything else is forwarded to it and does nothing (or answers 0)
// while none is active.
class AudioRenderContext : public AudioRenderContextInterface, public SoundPlayedOutInterface {
public:
    AudioRenderContext();
    // Closes the active renderer; the renderers are not deleted.
    ~AudioRenderContext() override;

    // The two renderer links; any other name throws ZembException.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

    void start() override;
    void pause() override;
    // 0.0 while none is active.
    double getTime() override;
    // The active renderer's answer where it can tell; true otherwise.
    bool isSoundPlayedOut() override;
    // The active renderer's answer where it can tell; below 0 otherwise.
    double restingTime() override;
    // Nothing: the active renderer restarts its count by the restart flag.
    void reset() override {}

    // False while one is active or when none opens.
    bool open(const AudioFormat* format) override;
    // False when none is active.
    bool close() override;
    void setVolume(int32_t percent) override;
    void setRestartFlag(bool restart) override;
    void setAudioSource(AudioDecoderContextInterface* source) override;
    void dropHeldSound() override;

    AudioRenderInterface* getActive() const { return active_.load(); }
    void setOssRender(AudioRenderInterface* render) { ossRender_ = render; }
    void setDirectAudioRender(AudioRenderInterface* render) { directAudioRender_ = render; }

private:
    AudioRenderInterface* directAudioRender_ = nullptr;
    AudioRenderInterface* ossRender_ = nullptr;
    // Read by the video play thread (the clock) while the facade opens and
    // closes.
    std::atomic<AudioRenderInterface*> active_{nullptr};
};

#endif
