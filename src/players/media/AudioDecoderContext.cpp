/*
 * Passes the player's sound decoding on to whichever linked strategy accepted the stream.
 * Strategies are linked first, then open picks one, and later calls reach it through active_ until
 * close clears that pointer. Filter, pool and reset calls made while none is active are dropped,
 * not remembered, so they have to follow a successful open.
 */
#include "players/media/AudioDecoderContext.h"

#include "framework/ZembException.h"
#include "players/media/AudioDecoderInterface.h"
#include "players/media/AudioFormat.h"

AudioDecoderContext::AudioDecoderContext() { setClassType("AudioDecoderContext"); }

AudioDecoderContext::~AudioDecoderContext() {
    // An active strategy is still called here, so it must outlive this context.
    if (active_ != nullptr) active_->close();
}

void AudioDecoderContext::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    const bool mp3 = linkName == "audioDecoderMp3";
    if (!mp3 && linkName != "audioDecoderACM") {
        throw ZembException(getName() + " ::addObjectPointer() :" + getClassType() + " Unhandled object: " + linkName);
    }
    auto* strategy = dynamic_cast<AudioDecoderInterface*>(object);
    // A null object passes and empties the slot; only a non-null object of the wrong type throws,
    // leaving the slot as it was. Relinking does not touch active_.
    if (object != nullptr && strategy == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                                     getName() + " ::addObjectPointer() :" + getClassType() + " " + linkName +
                                         " is not an audio decoder: " + object->getName());
    }
    (mp3 ? mp3_ : acm_) = strategy;
}

bool AudioDecoderContext::open(AudioFormat* format) {
    if (active_ != nullptr) return false;
    // The order sets the preference: with both linked, mp3_ is asked only after acm_ has refused
    // the format.
    for (AudioDecoderInterface* strategy : {acm_, mp3_}) {
        if (strategy != nullptr && strategy->open(format)) {
            active_ = strategy;
            return true;
        }
    }
    return false;
}

bool AudioDecoderContext::close() {
    if (active_ == nullptr) return false;
    AudioDecoderInterface* closing = active_;
    // Cleared before the strategy closes, so a call back into this context during that close finds
    // none active.
    active_ = nullptr;
    closing->close();
    return true;
}

int32_t AudioDecoderContext::decode(unsigned char* buffer, int32_t length) {
    return active_ != nullptr ? active_->decode(buffer, length) : 0;
}

AudioFormat* AudioDecoderContext::getOutputFormat() {
    return active_ != nullptr ? active_->getOutputFormat() : nullptr;
}

std::shared_ptr<AudioFormat> AudioDecoderContext::sharedOutputFormat() {
    return active_ != nullptr ? active_->sharedOutputFormat() : nullptr;
}

void AudioDecoderContext::reset() {
    if (active_ != nullptr) active_->reset();
}

void AudioDecoderContext::setInputFilter(Filter* filter) {
    if (active_ != nullptr) active_->setInputFilter(filter);
}

void AudioDecoderContext::setMemoryBufferPool(ObjectPool* pool) {
    if (active_ != nullptr) active_->setMemoryBufferPool(pool);
}

std::string AudioDecoderContext::describeDamage() {
    // The facade asks before it closes the decoder.
    AudioDecoderInterface* active = active_;
    return active != nullptr ? active->describeDamage() : std::string();
}
