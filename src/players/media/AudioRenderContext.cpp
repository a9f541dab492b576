/*
 * Passes the player's sound output on to the linked renderer that accepted the format. Open
 * publishes that renderer in the atomic active_, and close takes it out again. Volume, restart
 * flag, audio source and start calls made while none is active are lost, so they have to follow a
 * successful open.
 */
#include "players/media/AudioRenderContext.h"

#include "framework/ZembException.h"
#include "players/media/AudioRenderInterface.h"

AudioRenderContext::AudioRenderContext() { setClassType("AudioRenderContext"); }

// Calls the renderer if one is still active, so it must outlive this context.
AudioRenderContext::~AudioRenderContext() { close(); }

void AudioRenderContext::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    AudioRenderInterface** slot = nullptr;
    if (linkName == "audioRenderDirectAudio") slot = &directAudioRender_;
    if (linkName == "audioRenderOSS") slot = &ossRender_;
    if (slot == nullptr) {
        throw ZembException(getName() + " ::addObjectPointer() :" + getClassType() + " Unhandled object: " + linkName);
    }
    auto* render = dynamic_cast<AudioRenderInterface*>(object);
    // Null is allowed and unlinks the renderer; a non-null object of another type throws before
    // the slot is written.
    if (object != nullptr && render == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                                     getName() + " ::addObjectPointer() :" + getClassType() + " " + linkName +
                                         " is not a sound renderer: " + object->getName());
    }
    *slot = render;
}

void AudioRenderContext::start() {
    // One load serves both the check and the call, so a close in between cannot turn the pointer
    // tested into null. The other forwarding methods do the same.
    if (AudioRenderInterface* render = active_.load()) render->start();
}

void AudioRenderContext::pause() {
    if (AudioRenderInterface* render = active_.load()) render->pause();
}

double AudioRenderContext::getTime() {
    AudioRenderInterface* render = active_.load();
    return render != nullptr ? render->getTime() : 0.0;
}

bool AudioRenderContext::isSoundPlayedOut() {
    // The cast gives null both when none is active and when the renderer lacks this interface;
    // either way the sound counts as played out, so nobody waits for it.
    auto* render = dynamic_cast<SoundPlayedOutInterface*>(active_.load());
    return render == nullptr || render->isSoundPlayedOut();
}

double AudioRenderContext::restingTime() {
    auto* render = dynamic_cast<SoundPlayedOutInterface*>(active_.load());
    // -1.0 stands for no resting time to tell, unlike getTime, which answers 0.0 when none is
    // active.
    return render == nullptr ? -1.0 : render->restingTime();
}

bool AudioRenderContext::open(const AudioFormat* format) {
    if (active_.load() != nullptr) return false;
    for (AudioRenderInterface* render : {directAudioRender_, ossRender_}) {
        if (render != nullptr && render->open(format)) {
            // Stored only after the renderer has opened, so other calls never reach one that
            // refused the format.
            active_.store(render);
            return true;
        }
    }
    return false;
}

bool AudioRenderContext::close() {
    // The exchange reads and clears in one step: of two overlapping closes, one gets the renderer
    // and the other answers false.
    AudioRenderInterface* render = active_.exchange(nullptr);
    if (render == nullptr) return false;
    render->close();
    return true;
}

void AudioRenderContext::setVolume(int32_t percent) {
    if (AudioRenderInterface* render = active_.load()) render->setVolume(percent);
}

void AudioRenderContext::setRestartFlag(bool restart) {
    if (AudioRenderInterface* render = active_.load()) render->setRestartFlag(restart);
}

void AudioRenderContext::dropHeldSound() {
    if (AudioRenderInterface* render = active_.load()) render->dropHeldSound();
}

void AudioRenderContext::setAudioSource(AudioDecoderContextInterface* source) {
    if (AudioRenderInterface* render = active_.load()) render->setAudioSource(source);
}
