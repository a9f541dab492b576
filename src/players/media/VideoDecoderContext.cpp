/*
 * Two pointers carry the state: strategy_ is the decoder linked, active_ the same decoder once its
 * open() succeeded. Decoding calls go to active_ and fall back to a neutral answer while it is
 * null, whereas the refusal text and the picture settings go to strategy_, which needs no open
 * stream. close() only clears active_, so the linked decoder can be opened again.
 */
#include "players/media/VideoDecoderContext.h"

#include "framework/ZembException.h"
#include "players/media/VideoDecoderInterface.h"

VideoDecoderContext::VideoDecoderContext() { setClassType("VideoDecoderContext"); }

VideoDecoderContext::~VideoDecoderContext() {
    if (active_ != nullptr) active_->close();
}

void VideoDecoderContext::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkName != "videoDecoderTavlon") {
        throw ZembException(getName() + " ::addObjectPointer() :" + getClassType() + " Unhandled object: " + linkName);
    }
    auto* strategy = dynamic_cast<VideoDecoderInterface*>(object);
    if (object != nullptr && strategy == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                                     getName() + " ::addObjectPointer() :" + getClassType() +
                                         " videoDecoderTavlon is not a video decoder: " + object->getName());
    }
    // Only the link changes: a decoder already open stays active until close().
    strategy_ = strategy;
}

bool VideoDecoderContext::open(VideoFormat* format) {
    if (active_ != nullptr || strategy_ == nullptr) return false;
    if (!strategy_->open(format)) return false;
    // Set only after the strategy accepted the format, so a refused open leaves nothing active and
    // a later open() may try again.
    active_ = strategy_;
    return true;
}

std::string VideoDecoderContext::getRefusal() const {
    // Asks strategy_, because active_ is still null after a refused open.
    return strategy_ != nullptr ? strategy_->getRefusal() : std::string();
}

bool VideoDecoderContext::close() {
    if (active_ == nullptr) return false;
    VideoDecoderInterface* closing = active_;
    // Cleared before the call, so the context no longer counts as open even if the strategy's
    // close() throws.
    active_ = nullptr;
    closing->close();
    return true;
}

int32_t VideoDecoderContext::decode(VideoFormat* format) {
    return active_ != nullptr ? active_->decode(format) : VideoDecoderInterface::noInput;
}

int32_t VideoDecoderContext::skip() { return active_ != nullptr ? active_->skip() : VideoDecoderInterface::noInput; }

double VideoDecoderContext::frameDuration() const { return active_ != nullptr ? active_->frameDuration() : 0.0; }

void VideoDecoderContext::setPostProcessingLevel(int32_t level) {
    if (strategy_ != nullptr) strategy_->setPostProcessingLevel(level);
}

void VideoDecoderContext::setPictureSettings(int32_t brightness, int32_t contrast, int32_t saturation) {
    if (strategy_ != nullptr) strategy_->setPictureSettings(brightness, contrast, saturation);
}

bool VideoDecoderContext::setOutputFormat(int32_t colorSpace) {
    return active_ != nullptr && active_->setOutputFormat(colorSpace);
}

void VideoDecoderContext::reset() {
    if (active_ != nullptr) active_->reset();
}

void VideoDecoderContext::setMemoryBufferPool(ObjectPool* pool) {
    // Without an active decoder the pool is dropped, not remembered, so it has to be set after
    // open(); the same holds for the input filter below.
    if (active_ != nullptr) active_->setMemoryBufferPool(pool);
}

void VideoDecoderContext::setInputFilter(Filter* filter) {
    if (active_ != nullptr) active_->setInputFilter(filter);
}
