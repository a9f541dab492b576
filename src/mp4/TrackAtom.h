#ifndef ZEMB_MP4_TRACKATOM_H
#define ZEMB_MP4_TRACKATOM_H

#include <cstdint>
#include <memory>
#include <string>

#include "mp4/Mpeg4Atom.h"

class DecoderConfigDescriptor;
class MemoryBuffer;
class SampleTable;

// "trak": one track. Once its subtree has been read, `populateAttributes`
// gathers in one pass what playback needs: identity and handler type,
// picture size, time scale, duration and frame rate, the sample table, the
// codec (objectTypeIndication, audio format tag, average byte rate) and the
// decoder's configuration bytes. A required box that is missing ends the
// pass with "AtomNotFound".
class TrackAtom : public QTAtom {
public:
    TrackAtom();
    ~TrackAtom() override;

    void populateAttributes() override;

    // "vide", "soun", ...
    std::string getHandlerType() const { return handlerType_; }
    std::string getLanguage() const { return language_; }
    // In media time-scale units: "mdhd" "duration", unsigned (a header
    // of 0x80000000 is a long track, not a negative one), 64 bits wide in
    // a version-1 header.
    uint64_t getDuration() const { return duration_; }
    uint32_t getTrackId() const { return trackId_; }
    float getWidth() const { return width_; }
    float getHeight() const { return height_; }
    // Owned by the track's "stbl" atom.
    SampleTable* getSampleTable() const { return sampleTable_; }
    uint32_t getTimeScale() const { return timeScale_; }
    // A time scale the rest of the file witnesses in place of a damaged
    // one (TrackTimes); the frame rate follows.
    void setTimeScale(uint32_t timeScale);
    // The decoder specific information followed by 8 zero bytes (its
    // allocated size covers both); an empty buffer when the track has none.
    // Owned by the track: it lives as long as the tree.
    MemoryBuffer* getDecoderSpecificInfo() const { return decoderSpecificInfo_.get(); }
    void setDecoderSpecificInfo(std::unique_ptr<MemoryBuffer> info);
    // Samples per second over the header's duration; 0 when duration /
    // time scale is not positive.
    double getFrameRate() const { return frameRate_; }
    // Bytes per second (the descriptor's bits per second / 8).
    uint32_t getAvgBitrate() const { return avgBitrate_; }
    uint32_t getAudioFormatTag() const { return audioFormatTag_; }
    void setAudioFormatTag(uint32_t tag) { audioFormatTag_ = tag; }
    uint32_t getObjectTypeIndication() const { return objectTypeIndication_; }
    // A kind the track's pictures tell, where its description names another
    // by damage.
    void setObjectTypeIndication(uint32_t kind) { objectTypeIndication_ = kind; }
    // An "mp4v" entry whose decoder configuration could not be read: its
    // pictures are taken for MPEG-4 video, and must carry their headers.
    bool lostDecoderConfiguration() const { return configurationLost_; }
    // The four-character code of the first sample entry ("mp4v", "avc1",
    // "mp4a", "ac-3", ...): what the track holds where no objectTypeIndication
    // says it. Empty when "stsd" holds no entry.
    const std::string& getSampleEntryType() const { return sampleEntryType_; }
    // Where the track begins in the movie, from the start of its edit list:
    // the time before it, in movie time-scale units ("mvhd"), and the time
    // of its own media it starts from, in media units. 0 and 0 without one.
    uint64_t getEditDelay() const { return editDelay_; }
    int64_t getEditMediaStart() const { return editMediaStart_; }
    // A track whose boxes could not be read whole is kept in the tree
    // without a sample table, so that the file's other tracks still play;
    // `why` says what was damaged. Its id and handler type are read from
    // the boxes that were read, where they were.
    // `pastTheEnd`: the damage is that its samples lie past the end of the
    // file (the file is incomplete), not its boxes.
    void markDamaged(const std::string& why, bool pastTheEnd = false);
    bool isDamaged() const { return !damage_.empty(); }
    bool liesPastTheEnd() const { return pastTheEnd_; }
    const std::string& getDamage() const { return damage_; }

private:
    // Each step answers the type of a required box it did not find, or "".
    std::string readTrackHeader();
    std::string readMediaHeader(Mpeg4Box& media);
    std::string readSampleTable(Mpeg4Box& media, Mpeg4Box** sampleDescription);
    void readSampleEntry(Mpeg4Box& sampleDescription);
    // Reading damage, the time scale and length of a track without a media
    // header, from its sample entry, track and movie headers and table.
    void timeWithoutMediaHeader(const Mpeg4Box& sampleDescription);
    void readAudioConfig(const DecoderConfigDescriptor& config);
    void readHandlerType(const Mpeg4Box& media);
    // Reading damage, a track without a handler box takes the kind of
    // media its boxes describe; false where they do not say.
    bool describeWithoutHandler(const Mpeg4Box& media);
    void computeFrameRate();
    void copyDecoderSpecificInfo();
    void readEditList();

    std::string handlerType_;
    std::string language_;
    uint64_t duration_ = 0;
    uint32_t trackId_ = 0;
    float width_ = 0.0f;
    float height_ = 0.0f;
    SampleTable* sampleTable_ = nullptr;
    uint32_t timeScale_ = 0;
    std::unique_ptr<MemoryBuffer> decoderSpecificInfo_;
    double frameRate_ = 0.0;
    uint32_t avgBitrate_ = 0;
    uint32_t audioFormatTag_ = 0;
    uint32_t objectTypeIndication_ = 0;
    bool configurationLost_ = false;
    std::string sampleEntryType_;
    uint64_t editDelay_ = 0;
    int64_t editMediaStart_ = 0;
    std::string damage_;
    bool pastTheEnd_ = false;
};

#endif
