/*
 * Keeps what the media models have in common: the links to the video and audio filter, and a list
 * of formats per kind with the index of the current stream. Formats are added one by one or set as
 * the sole one, and the shared getters return the entry the index points to.
 */
#include "players/media/MediaModelInterface.h"

#include "framework/ZembException.h"
#include "players/media/Filter.h"

namespace {

// Null for an index outside the list, also for an empty one. The negative test comes first, as the
// cast would turn -1 into a huge number.
template <typename T>
std::shared_ptr<T> currentOf(const std::vector<std::shared_ptr<T>>& list, int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return nullptr;
    return list[static_cast<size_t>(index)];
}

}  // namespace

MediaModelInterface::MediaModelInterface() { setClassType("MediaModelInterface"); }

MediaModelInterface::~MediaModelInterface() = default;

void MediaModelInterface::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkName == "videoFilter") {
        videoFilter_ = linkAs<Filter>(linkName, object);
    } else if (linkName == "audioFilter") {
        audioFilter_ = linkAs<Filter>(linkName, object);
    } else {
        unhandledLink(linkName);
    }
}

// Always throws, so an unknown link name never passes silently.
void MediaModelInterface::unhandledLink(const std::string& linkName) {
    throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                                 getName() + " ::addObjectPointer() :" + getClassType() + " Unhandled object: " +
                                     linkName);
}

void MediaModelInterface::setAudioConsumer(bool) {}

std::shared_ptr<AudioFormat> MediaModelInterface::sharedAudioFormat() const {
    return currentOf(audioFormats_, audioStream_);
}

std::shared_ptr<VideoFormat> MediaModelInterface::sharedVideoFormat() const {
    return currentOf(videoFormats_, videoStream_);
}

// Appends only; the current stream index stays as it is.
void MediaModelInterface::addAudioFormat(std::shared_ptr<AudioFormat> format) {
    audioFormats_.push_back(std::move(format));
}

void MediaModelInterface::addVideoFormat(std::shared_ptr<VideoFormat> format) {
    videoFormats_.push_back(std::move(format));
}

// Replaces the whole list, so the index must return to 0: an index of 2 would find nothing in a
// list of one.
void MediaModelInterface::setAudioFormat(std::shared_ptr<AudioFormat> format) {
    audioFormats_.clear();
    audioFormats_.push_back(std::move(format));
    audioStream_ = 0;
}

void MediaModelInterface::setVideoFormat(std::shared_ptr<VideoFormat> format) {
    videoFormats_.clear();
    videoFormats_.push_back(std::move(format));
    videoStream_ = 0;
}
