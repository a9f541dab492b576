#ifndef ZEMB_PLAYERS_MEDIA_MEDIAMODELINTERFACE_H
#define ZEMB_PLAYERS_MEDIA_MEDIAMODELINTERFACE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/GraphNode.h"
#include "framework/ZembException.h"
#include "players/media/AudioFormat.h"
#include "players/media/VideoFormat.h"

class Filter;
class ObjectPool;

// The base of every media model: the object that opens one movie through
// its filter chain, lists its streams (one VideoFormat or AudioFormat per
// stream), names the two filters the decoders read ("videoFilter",
// "audioFilter", not owned) and positions them. Each file kind has a play
// model and a trick-play model that steps over key frames; a MediaParser
// makes them from the configuration and gives them the chain's buffer pool.
//
// Format records are shared: a trick-play model lists the record of its play
// model, so the decoder and renderer opened on it keep working in trick
// play. A current stream index names an entry of its list or is -1 (none);
// an index that names no entry reads as none.
//
// No lock: the facade's thread opens, closes and positions a model; the
// decoders' threads reach it only through its filters, and the position
// thread reads timeSeconds.
class MediaModelInterface : public GraphNode {
public:
    MediaModelInterface();
    ~MediaModelInterface() override;

    // "videoFilter" and "audioFilter" (each a Filter); any other name throws
    // ConfigurationException.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

    // Opens the movie. A play model is opened with start frame 0, no other
    // model and direction 0; a trick-play model with the play model's current
    // frame, the play model and the direction (CONTROL_TO_MODEL_FASTFORWARD
    // or CONTROL_TO_MODEL_REWIND). False when the movie has no picture the
    // model can play.
    virtual bool open(const std::string& fileName, int32_t startFrame, MediaModelInterface* otherModel,
                      int32_t direction) = 0;
    virtual bool close() = 0;
    // Positions every stream so that the next deliveries start at that frame.
    virtual void seekToFrame(int32_t frame) = 0;
    // Positions at a key frame near that share of the movie (0 to 100).
    virtual void seek(double percent) = 0;
    // The video frame delivered last, the position in seconds and the length
    // in seconds; the stream argument names a stream of the list.
    virtual int32_t currentFrame(int32_t stream) = 0;
    virtual double timeSeconds(int32_t stream) = 0;
    virtual double duration(int32_t stream) = 0;
    // Called once the decoders are open, when the model has a video format;
    // answers what the model's preparation answered. Here nothing, 0.
    virtual int32_t prepare() { return 0; }
    // Whether a decoder reads the audio filter. A chain that queues sound for
    // its reader (the AVI splitter) stops queueing without one, so a movie
    // whose sound cannot be played does not pile it up. Here nothing.
    virtual void setAudioConsumer(bool present);
    // Why sound the movie holds was left out at the open (a damaged track),
    // in the user's words; empty when none was.
    virtual std::string soundLeftOut() const { return {}; }
    // Which pictures of the movie are left out for damage found at the
    // open, in the user's words; empty when none are.
    virtual std::string picturesLeftOut() const { return {}; }

    Filter* getAudioFilter() const { return audioFilter_; }
    void setAudioFilter(Filter* filter) { audioFilter_ = filter; }
    Filter* getVideoFilter() const { return videoFilter_; }
    void setVideoFilter(Filter* filter) { videoFilter_ = filter; }
    ObjectPool* getMemoryBufferPool() const { return pool_; }
    void setMemoryBufferPool(ObjectPool* pool) { pool_ = pool; }

    int32_t getAudioStream() const { return audioStream_; }
    void setAudioStream(int32_t stream) { audioStream_ = stream; }
    int32_t getVideoStream() const { return videoStream_; }
    void setVideoStream(int32_t stream) { videoStream_ = stream; }

    // The record of the current stream; null for none.
    AudioFormat* getAudioFormat() const { return sharedAudioFormat().get(); }
    VideoFormat* getVideoFormat() const { return sharedVideoFormat().get(); }
    std::shared_ptr<AudioFormat> sharedAudioFormat() const;
    std::shared_ptr<VideoFormat> sharedVideoFormat() const;
    int32_t getAudioFormatCount() const { return static_cast<int32_t>(audioFormats_.size()); }
    int32_t getVideoFormatCount() const { return static_cast<int32_t>(videoFormats_.size()); }
    // Appends a record (a unique_ptr passes its record over).
    void addAudioFormat(std::shared_ptr<AudioFormat> format);
    void addVideoFormat(std::shared_ptr<VideoFormat> format);
    // Makes the record the only one of its list and stream 0 current.
    void setAudioFormat(std::shared_ptr<AudioFormat> format);
    void setVideoFormat(std::shared_ptr<VideoFormat> format);
    void clearAudioFormats() { audioFormats_.clear(); }
    void clearVideoFormats() { videoFormats_.clear(); }

protected:
    // Throws the exception of a link name the model does not know.
    [[noreturn]] void unhandledLink(const std::string& linkName);
    // The object as a T, for a link; throws when it is another kind.
    template <typename T>
    T* linkAs(const std::string& linkName, GraphNodePattern* object);

private:
    Filter* audioFilter_ = nullptr;
    Filter* videoFilter_ = nullptr;
    ObjectPool* pool_ = nullptr;
    std::vector<std::shared_ptr<VideoFormat>> videoFormats_;
    std::vector<std::shared_ptr<AudioFormat>> audioFormats_;
    int32_t audioStream_ = -1;
    int32_t videoStream_ = -1;
};

template <typename T>
T* MediaModelInterface::linkAs(const std::string& linkName, GraphNodePattern* object) {
    auto* target = dynamic_cast<T*>(object);
    if (object != nullptr && target == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                                     getName() + " ::addObjectPointer() :" + getClassType() + " link " + linkName +
                                         " names an object of another kind: " + object->getName());
    }
    return target;
}

#endif
