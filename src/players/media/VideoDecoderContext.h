#ifndef ZEMB_PLAYERS_MEDIA_VIDEODECODERCONTEXT_H
#define ZEMB_PLAYERS_MEDIA_VIDEODECODERCONTEXT_H

#include <string>

#include "players/media/VideoDecoderContextInterface.h"

class VideoDecoderInterface;

// The video decoder of the player: one strategy linked as
// "videoDecoderTavlon" (not owned), active while it is open; every call is
// forwarded to it. The settings reach the strategy open or not, so a level
// chosen before a movie opens applies from its first picture.
//
// No lock: decode and skip run on the video play thread, the rest on the
// thread that drives the facade.
class VideoDecoderContext : public VideoDecoderContextInterface {
public:
    VideoDecoderContext();
    // Closes the active strategy; the strategy itself is not deleted.
    ~VideoDecoderContext() override;

    // "videoDecoderTavlon" (a VideoDecoderInterface); any other name throws
    // ZembException.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

    // False while a strategy is active or when none is linked.
    bool open(VideoFormat* format) override;
    // The linked strategy's.
    std::string getRefusal() const override;
    // False when none is active.
    bool close() override;
    // noInput when none is active.
    int32_t decode(VideoFormat* format) override;
    int32_t skip() override;
    double frameDuration() const override;
    void setPostProcessingLevel(int32_t level) override;
    void setPictureSettings(int32_t brightness, int32_t contrast, int32_t saturation) override;
    // False when none is active.
    bool setOutputFormat(int32_t colorSpace) override;
    void reset() override;
    void setMemoryBufferPool(ObjectPool* pool) override;
    void setInputFilter(Filter* filter) override;

    void setStrategy(VideoDecoderInterface* strategy) { strategy_ = strategy; }
    VideoDecoderInterface* getStrategy() const { return strategy_; }
    VideoDecoderInterface* getActive() const { return active_; }

private:
    VideoDecoderInterface* strategy_ = nullptr;
    VideoDecoderInterface* active_ = nullptr;
};

#endif
