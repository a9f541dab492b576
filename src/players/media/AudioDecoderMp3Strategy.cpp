#include "players/media/AudioDecoderMp3Strategy.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "players/media/AudioFormat.h"
#include "players/media/Chunk.h"
#include "players/media/Filter.h"
#include "players/media/ReadRequest.h"

namespace {

// More than an hour of sound at the highest rate: no frame of a seek's
// time lies that far from it, whatever a damaged table says.
constexpr int64_t kMostDroppedSamples = int64_t{1} << 28;

// Chunk times kept to place damage: the frames the decoder holds lie in
// the last few chunks read.
constexpr size_t kChunkTimesKept = 32;

}  // namespace

AudioDecoderMp3Strategy::AudioDecoderMp3Strategy() { setClassType("AudioDecoderMp3Strategy"); }

AudioDecoderMp3Strategy::~AudioDecoderMp3Strategy() { close(); }

std::shared_ptr<AudioFormat> AudioDecoderMp3Strategy::makeOutputFormat(const AudioFormat& input) {
    auto output = std::make_shared<AudioFormat>();
    output->setFormatTag(AudioFormat::pcm);
    // MP3 holds one or two channels; a format that says none or more plays
    // as stereo.
    output->setChannels(input.getChannels() == 1 ? 1 : 2);
    output->setSamplesPerSecond(input.getSamplesPerSecond() != 0 ? input.getSamplesPerSecond() : 44100);
    // The decoder writes 16-bit samples whatever the stream's format says.
    output->setBitsPerSample(16);
    output->setBlockAlign(static_cast<uint16_t>(output->getChannels() * ((output->getBitsPerSample() + 7) / 8)));
    output->setAverageBytesPerSecond(output->getBlockAlign() * output->getSamplesPerSecond());
    return output;
}

bool AudioDecoderMp3Strategy::open(AudioFormat* format) {
    if (isOpen() || format == nullptr || format->getFormatTag() != formatTag) return false;
    std::shared_ptr<AudioFormat> output = makeOutputFormat(*format);
    mpglib_.outputChannels = output->getChannels();
    mpglib_.givenRate = format->getSamplesPerSecond();
    if (!InitMP3(&mpglib_)) return false;
    inputBuffer_.reset(new (std::nothrow) unsigned char[inputBufferSize]);
    outputBuffer_.reset(new (std::nothrow) unsigned char[outputBufferSize]);
    pendingBuffer_.reset(new (std::nothrow) unsigned char[outputBufferSize]);
    if (!inputBuffer_ || !outputBuffer_ || !pendingBuffer_) {
        ExitMP3(&mpglib_);
        inputBuffer_.reset();
        outputBuffer_.reset();
        pendingBuffer_.reset();
        return false;
    }
    outputFormat_ = std::move(output);
    damage_.clear();
    status_ = MP3_NEED_MORE;
    pending_ = 0;
    inputLength_ = 0;
    forgetInput();
    return true;
}

bool AudioDecoderMp3Strategy::close() {
    if (!isOpen()) return false;
    ExitMP3(&mpglib_);
    inputBuffer_.reset();
    outputBuffer_.reset();
    pendingBuffer_.reset();
    pending_ = 0;
    // The record is kept (a renderer may still hold it) until the next open.
    return true;
}

void AudioDecoderMp3Strategy::reset() {
    if (!isOpen()) return;
    ExitMP3(&mpglib_);
    pending_ = 0;
    inputLength_ = 0;
    status_ = MP3_NEED_MORE;
    forgetInput();
    InitMP3(&mpglib_);
}

void AudioDecoderMp3Strategy::forgetInput() {
    playFrom_ = 0;
    dropBytes_ = 0;
    silenceBytes_ = 0;
    droppedFrames_ = 0;
    chunkTimes_.clear();
}

int32_t AudioDecoderMp3Strategy::takeSilence(unsigned char* buffer, int32_t length) {
    const auto taken = static_cast<int32_t>(std::min<int64_t>(silenceBytes_, length));
    std::memset(buffer, 0, static_cast<size_t>(taken));
    silenceBytes_ -= taken;
    return taken;
}

int32_t AudioDecoderMp3Strategy::takePending(unsigned char* buffer, int32_t length) {
    const int32_t taken = std::min(pending_, length);
    std::memcpy(buffer, pendingBuffer_.get(), static_cast<size_t>(taken));
    pending_ -= taken;
    if (pending_ > 0) std::memmove(pendingBuffer_.get(), pendingBuffer_.get() + taken, static_cast<size_t>(pending_));
    return taken;
}

int32_t AudioDecoderMp3Strategy::takeDecoded(unsigned char* buffer, int32_t room, int32_t produced) {
    const int32_t from = unplayedBytes(produced);
    const unsigned char* played = outputBuffer_.get() + from;
    const int32_t taken = std::min(room, produced - from);
    std::memcpy(buffer, played, static_cast<size_t>(taken));
    pending_ = produced - from - taken;
    if (pending_ > 0) std::memcpy(pendingBuffer_.get(), played + taken, static_cast<size_t>(pending_));
    return taken;
}

int32_t AudioDecoderMp3Strategy::unplayedBytes(int32_t produced) {
    if (produced <= 0) return 0;
    const int64_t start = mpglib_.frameOffset;
    const int64_t bytes = mpglib_.frameBytes;
    int64_t unplayed = 0;
    if (start < playFrom_) {
        if (start + bytes <= playFrom_) {
            // The frame lies in the lead-in (so does one whose length the
            // library does not tell).
            ++droppedFrames_;
            return produced;
        }
        // Sound timed by bytes resumes inside this frame: the part of its
        // samples that its bytes before the point stand for sounds before
        // the picture (rounded to the nearest sample).
        const int64_t align = std::max<int64_t>(outputFormat_->getBlockAlign(), 1);
        const int64_t samples = produced / align;
        unplayed = std::min<int64_t>(((playFrom_ - start) * samples * 2 + bytes) / (2 * bytes) * align, produced);
    }
    const int64_t dropped = std::min<int64_t>(dropBytes_, produced - unplayed);
    dropBytes_ -= dropped;
    return static_cast<int32_t>(unplayed + dropped);
}

int64_t AudioDecoderMp3Strategy::replacedSilenceBytes() {
    // Frames lost in damage that stood in their place: the frame decoded
    // keeps its time behind their silence. Only the part of the stretch
    // from the resume point on sounds (its bytes before it lie in the
    // lead-in), and the samples a seek drops from there are that silence's
    // first: else the sound after it would come late by as much.
    const int64_t end = mpglib_.frameOffset;
    const int64_t from = std::max<int64_t>(mpglib_.silenceFrom, playFrom_);
    if (end <= from) return 0;
    const int64_t samples = std::min<int64_t>(mpglib_.silenceSamples, kMostDroppedSamples);
    const int64_t span = end - mpglib_.silenceFrom;
    // In floating point: a hostile stretch's bytes times its samples may
    // pass the integers' range.
    const int64_t played =
        span > 0 ? std::llround(static_cast<double>(samples) * static_cast<double>(end - from) / static_cast<double>(span))
                 : samples;
    const int64_t bytes = played * outputFormat_->getBlockAlign();
    const int64_t absorbed = std::min(dropBytes_, bytes);
    dropBytes_ -= absorbed;
    return bytes - absorbed;
}

void AudioDecoderMp3Strategy::noteDamage(int64_t silenceBytes) {
    const int64_t end = mpglib_.frameOffset;
    if (end < playFrom_) return;
    const double frameTime = timeAt(end);
    if (silenceBytes > 0) {
        const double rate = std::max<double>(outputFormat_->getSamplesPerSecond(), 1.0);
        const double align = std::max<double>(outputFormat_->getBlockAlign(), 1.0);
        damage_.addSilence(frameTime - static_cast<double>(silenceBytes) / align / rate * 1000.0, frameTime);
    }
    // Damaged bytes before the resume point were not to be played anyway.
    if (mpglib_.damagedBytes > 0 && mpglib_.damagedFrom >= playFrom_) damage_.addLeftOut(timeAt(mpglib_.damagedFrom));
}

double AudioDecoderMp3Strategy::timeAt(int64_t offset) const {
    if (chunkTimes_.empty()) return 0.0;
    // The last chunk that starts at or before the offset (the first one
    // where none does), and a neighbour to scale its bytes by.
    size_t at = 0;
    while (at + 1 < chunkTimes_.size() && chunkTimes_[at + 1].first <= offset) ++at;
    const size_t other = at + 1 < chunkTimes_.size() ? at + 1 : (at > 0 ? at - 1 : at);
    const auto& [start, time] = chunkTimes_[at];
    const int64_t bytes = chunkTimes_[other].first - start;
    if (other == at || bytes == 0) return time;
    const double perByte = (chunkTimes_[other].second - time) / static_cast<double>(bytes);
    return time + perByte * static_cast<double>(offset - start);
}

int32_t AudioDecoderMp3Strategy::decode(unsigned char* buffer, int32_t length) {
    if (!isOpen() || buffer == nullptr || length <= 0) return 0;
    // Silence is announced with an input read once everything decoded before
    // it was given out (after a reset, or where sound was lost): it comes
    // before anything still held.
    int32_t gathered = takeSilence(buffer, length);
    gathered += takePending(buffer + gathered, length - gathered);
    while (gathered < length) {
        int produced = 0;
        if (status_ == MP3_NEED_MORE) {
            inputLength_ = readInput(inputBuffer_.get(), inputBufferSize);
            if (inputLength_ == 0) return gathered;
            // What this input gives waits behind the silence it announced.
            gathered += takeSilence(buffer + gathered, length - gathered);
            status_ = decodeMP3(&mpglib_, inputBuffer_.get(), inputLength_, outputBuffer_.get(), outputBufferSize,
                                &produced);
        } else {
            // The decoder still holds input: the next frame comes from it.
            status_ = decodeMP3(&mpglib_, nullptr, 0, outputBuffer_.get(), outputBufferSize, &produced);
        }
        if (status_ == MP3_ERR) {
            // The decoder goes on with the input after the frames it lost
            // (each refusal spends at least one), told as silence with the
            // frame after them; one that cannot be made again gives no more.
            if (mpglib_.handle == nullptr) return gathered;
            continue;
        }
        if (mpglib_.silenceSamples > 0 || mpglib_.damagedBytes > 0) {
            const int64_t silence = mpglib_.silenceSamples > 0 ? replacedSilenceBytes() : 0;
            noteDamage(silence);
            silenceBytes_ += silence;
            gathered += takeSilence(buffer + gathered, length - gathered);
        }
        gathered += takeDecoded(buffer + gathered, length - gathered, produced);
    }
    return gathered;
}

int32_t AudioDecoderMp3Strategy::readInput(unsigned char* buffer, int32_t size) {
    Filter* input = getInputFilter();
    if (input == nullptr) return 0;
    ReadRequest request(CHUNK, size);
    input->read(request);
    Chunk* chunk = request.getChunk();
    if (request.getReturnedSize() == 0) {
        releaseChunk(chunk, getMemoryBufferPool());
        return 0;
    }
    int32_t copied = 0;
    if (chunk != nullptr && chunk->getFlag() != 0 && chunk->getSize() > 0) {
        // The sync layer's chunks hold exactly the bytes asked for; a larger
        // one is cut to the buffer, a chunk that lies outside its own
        // buffer gives nothing.
        const unsigned char* payload = chunk->getPayload();
        if (payload != nullptr) {
            copied = std::min(chunk->getSize(), size);
            std::memcpy(buffer, payload, static_cast<size_t>(copied));
            if (chunkTimes_.size() == kChunkTimesKept) chunkTimes_.pop_front();
            chunkTimes_.emplace_back(mpglib_.fed, chunk->getTime());
            // These bytes are fed right after the ones the decoder has had.
            if (chunk->getLeadIn() > 0) playFrom_ = mpglib_.fed + std::min(chunk->getLeadIn(), copied);
            if (chunk->getDropSamples() > 0) {
                const int64_t samples = std::min<int64_t>(chunk->getDropSamples(), kMostDroppedSamples);
                dropBytes_ += samples * outputFormat_->getBlockAlign();
            }
            if (chunk->getSilenceSamples() > 0) {
                const int64_t samples = std::min<int64_t>(chunk->getSilenceSamples(), kMostDroppedSamples);
                silenceBytes_ += samples * outputFormat_->getBlockAlign();
            }
        }
    }
    releaseChunk(chunk, getMemoryBufferPool());
    return copied;
}
