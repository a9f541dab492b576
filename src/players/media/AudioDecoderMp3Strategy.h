#ifndef ZEMB_PLAYERS_MEDIA_AUDIODECODERMP3STRATEGY_H
#define ZEMB_PLAYERS_MEDIA_AUDIODECODERMP3STRATEGY_H

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "players/media/AudioDecoderInterface.h"
#include "players/media/MpgLib.h"
#include "players/media/SoundDamage.h"

// Decodes MPEG audio layer III (format tag 0x55) into 16-bit PCM. It pulls
// the compressed bytes from the audio sync layer in pieces of 4096 (one
// flagged chunk per read), decodes a frame at a time, and hands out exactly
// the bytes asked for: what a frame yields beyond a request waits for the
// next one.
//
// After a seek the sync layer may deliver a lead-in first: bytes of the
// frames before the point where playing resumes (Chunk::getLeadIn). They
// are decoded, so the frames after them find the bit reservoir and the
// decoder's filter state as they would in play from the start, and every
// frame that lies in the lead-in is dropped. The sound resumes with the
// frame (or chunk) that holds the picture's time, which may begin before
// it; the first chunk after a seek says how many decoded samples from the
// resume point lie before that time (Chunk::getDropSamples), and they are
// dropped too. Where the resume point lies inside a frame (sound timed by
// bytes) that frame is played from the sample its bytes before the point
// stand for. So the first sample given out is the one at the picture's
// time, which both clocks start from. Where the sound begins after that
// time, the chunk says how many samples of silence come first
// (Chunk::getSilenceSamples), and they are given out before it; so they are
// where the file lost sound, after everything decoded from the bytes before
// the loss.
//
// The output format is fixed at open, before any frame is seen: the
// channel count and rate of the stream's format (2 channels and 44,100 Hz
// where it says 0), 16 bits. The decoder is held to that channel count, so a
// stream whose format does not say (MP4 sound tracks say 0 channels) or says
// wrongly still plays at its own speed.
//
// Damage the frame gate met in the played sound (stretches replaced by
// frames of another layer, played as silence, and damaged bytes left out)
// is kept in a record from open to open, at the movie's times: those of the
// sync layer's chunks, placed to the byte between them.
//
// No lock: decode runs on the sound renderer's writer thread, the rest on
// the thread that drives the facade, never at the same time; the damage
// record has a lock of its own and may be read at any time.
class AudioDecoderMp3Strategy : public AudioDecoderInterface {
public:
    static constexpr uint16_t formatTag = 0x55;
    static constexpr int32_t inputBufferSize = 4096;
    static constexpr int32_t outputBufferSize = 65536;

    AudioDecoderMp3Strategy();
    ~AudioDecoderMp3Strategy() override;

    // False for a missing format, a format tag other than 0x55, a strategy
    // that is open already, or a decoder that cannot be made.
    bool open(AudioFormat* format) override;
    // False when not open.
    bool close() override;
    // 0 when not open; fewer bytes than asked at the end of the stream or
    // when the decoder cannot be made again after the library refused a
    // frame. A frame refused plays as silence, told as damage, and decoding
    // goes on with the frame after it.
    int32_t decode(unsigned char* buffer, int32_t length) override;
    // Drops what is decoded, held back or fed, so decoding starts afresh
    // with the input that follows (after a seek).
    void reset() override;
    std::string describeDamage() override { return damage_.describe(); }
    AudioFormat* getOutputFormat() override { return isOpen() ? outputFormat_.get() : nullptr; }
    std::shared_ptr<AudioFormat> sharedOutputFormat() override { return isOpen() ? outputFormat_ : nullptr; }

    bool isOpen() const { return inputBuffer_ != nullptr; }
    // The last answer of decodeMP3 (MP3_NEED_MORE after open and reset).
    int32_t getStatus() const { return status_; }
    int32_t getPending() const { return pending_; }
    // Frames decoded and dropped since open or the last reset, because they
    // lay in a lead-in.
    int32_t getDroppedFrames() const { return droppedFrames_; }

    // The next piece of input (one chunk of at most `size` bytes) from the
    // input filter into `buffer`; 0 at the end of the stream, without an
    // input filter, or for a chunk that is empty or not flagged.
    int32_t readInput(unsigned char* buffer, int32_t size);

private:
    static std::shared_ptr<AudioFormat> makeOutputFormat(const AudioFormat& input);
    void forgetInput();
    // Copies up to `length` bytes of the silence still due to `buffer`;
    // answers how many.
    int32_t takeSilence(unsigned char* buffer, int32_t length);
    // Copies up to `length` held-back bytes to `buffer`; answers how many.
    int32_t takePending(unsigned char* buffer, int32_t length);
    // Copies what fits of the played part of `produced` decoded bytes to
    // `buffer`, keeps the rest of it back; answers how many were copied.
    int32_t takeDecoded(unsigned char* buffer, int32_t room, int32_t produced);
    // How many of the first of `produced` bytes the frame just decoded gave
    // are not played: all of a frame in the lead-in, else the part before
    // the resume point and what is still to be dropped.
    int32_t unplayedBytes(int32_t produced);
    // The bytes of silence that play before the frame just decoded for the
    // frames of the stream that damage replaced before it.
    int64_t replacedSilenceBytes();
    // Notes in the damage record what was dropped before the frame just
    // decoded, which `silenceBytes` of silence replace.
    void noteDamage(int64_t silenceBytes);
    // The movie's time (ms) of the byte at that input offset (counted as
    // MpgLibState::fed counts), from the chunks' times around it.
    double timeAt(int64_t offset) const;

    MpgLibState mpglib_;
    std::shared_ptr<AudioFormat> outputFormat_;
    int32_t status_ = MP3_NEED_MORE;
    int32_t pending_ = 0;
    int32_t inputLength_ = 0;
    // The input offset (counted as MpgLibState::fed counts) from which
    // frames are played: the end of the lead-in.
    int64_t playFrom_ = 0;
    // Decoded bytes from the resume point on still to be dropped.
    int64_t dropBytes_ = 0;
    // Bytes of silence still to be given out before the decoded sound.
    int64_t silenceBytes_ = 0;
    int32_t droppedFrames_ = 0;
    // The input offset and time (ms) of the chunks read last since the
    // open or the last reset, oldest first.
    std::deque<std::pair<int64_t, double>> chunkTimes_;
    SoundDamage damage_;
    std::unique_ptr<unsigned char[]> inputBuffer_;
    std::unique_ptr<unsigned char[]> outputBuffer_;
    std::unique_ptr<unsigned char[]> pendingBuffer_;
};

#endif
