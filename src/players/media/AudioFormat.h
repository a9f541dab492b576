#ifndef ZEMB_PLAYERS_MEDIA_AUDIOFORMAT_H
#define ZEMB_PLAYERS_MEDIA_AUDIOFORMAT_H

#include <cstdint>
#include <string>
#include <vector>

// One audio stream: the fields of the wave format block of a RIFF file, in
// its order and widths, then the X window of the video area. The record
// keeps its own copy of the extra format bytes, so the extra size always
// counts the bytes it holds.
class AudioFormat {
public:
    static constexpr uint16_t mpegLayer3 = 0x55;
    static constexpr uint16_t pcm = 1;
    // What the MP4 models give MPEG-4 audio (AAC).
    static constexpr uint16_t mpeg4Audio = 0x1500;
    // No sound device plays more samples a second.
    static constexpr uint32_t highestSampleRate = 384000;
    // Whether some sound device plays samples at the format's rate.
    bool hasPlayableRate() const { return samplesPerSecond_ != 0 && samplesPerSecond_ <= highestSampleRate; }

    uint16_t getFormatTag() const { return formatTag_; }
    void setFormatTag(uint16_t value) { formatTag_ = value; }
    uint16_t getChannels() const { return channels_; }
    void setChannels(uint16_t value) { channels_ = value; }
    uint32_t getSamplesPerSecond() const { return samplesPerSecond_; }
    void setSamplesPerSecond(uint32_t value) { samplesPerSecond_ = value; }
    uint32_t getAverageBytesPerSecond() const { return averageBytesPerSecond_; }
    void setAverageBytesPerSecond(uint32_t value) { averageBytesPerSecond_ = value; }
    uint16_t getBlockAlign() const { return blockAlign_; }
    void setBlockAlign(uint16_t value) { blockAlign_ = value; }
    uint16_t getBitsPerSample() const { return bitsPerSample_; }
    void setBitsPerSample(uint16_t value) { bitsPerSample_ = value; }
    uint16_t getExtraSize() const { return static_cast<uint16_t>(extraBytes_.size()); }
    // Keeps that many extra bytes: the first ones held, then zero bytes.
    void setExtraSize(uint16_t size) { extraBytes_.resize(size); }
    // The extra bytes, or null when there are none.
    const unsigned char* getExtraBytes() const { return extraBytes_.empty() ? nullptr : extraBytes_.data(); }
    // Copies `size` bytes (none when bytes is null) and sets the extra size.
    void setExtraBytes(const unsigned char* bytes, uint16_t size);
    // The MP4 sample entry the sound comes from ("ac-3", "Opus"; "mp4a."
    // and the objectTypeIndication in hexadecimal for "mp4a"), which tells
    // its kind where the tag cannot; empty for AVI sound.
    const std::string& getSampleEntry() const { return sampleEntry_; }
    void setSampleEntry(const std::string& entry) { sampleEntry_ = entry; }
    uint32_t getWindow() const { return window_; }
    void setWindow(uint32_t value) { window_ = value; }

private:
    uint16_t formatTag_ = 0;
    uint16_t channels_ = 0;
    uint32_t samplesPerSecond_ = 0;
    uint32_t averageBytesPerSecond_ = 0;
    uint16_t blockAlign_ = 0;
    uint16_t bitsPerSample_ = 0;
    std::vector<unsigned char> extraBytes_;
    std::string sampleEntry_;
    uint32_t window_ = 0;
};

#endif
