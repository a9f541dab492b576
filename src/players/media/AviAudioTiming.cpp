#include "players/media/AviAudioTiming.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "framework/ProcessLog.h"
#include "players/media/AudioFormat.h"
#include "players/media/HeaderChunk.h"
#include "players/media/IndexAVI.h"
#include "players/media/Mp3ChunkFrames.h"
#include "players/media/RiffBytes.h"
#include "players/media/XingHeader.h"

namespace {

constexpr int kAverageBytesAt = 8;
constexpr int kBlockAlignAt = 12;
// A chunk's time by its frames that differs from the header's by more than
// rounding: the header names another frame length.
constexpr double kFramesAgree = 0.01;
// A chunk's time by its bytes that lies within this factor of the header's
// agrees with it: frames of a variable rate make chunks of one time differ
// in their bytes, not by a factor of hundreds.
constexpr double kBytesAgree = 1.5;
// A header's byte rate that is the frames' own but for its rounding to a
// whole byte.
constexpr double kByteRatesAgree = 1.0;

const unsigned char* bytesOf(const std::string& text) { return reinterpret_cast<const unsigned char*>(text.data()); }

std::string milliseconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.3g ms", seconds * 1000.0);
    return text;
}

}  // namespace

AviAudioTiming::Basis AviAudioTiming::apply(HeaderChunk& header, IndexAVI& index, const unsigned char* firstAudioPayload,
                                            int32_t size) {
    return apply(header, index, [firstAudioPayload, size](int32_t entry, std::string* bytes) {
        if (entry != 0 || firstAudioPayload == nullptr) return false;
        bytes->assign(reinterpret_cast<const char*>(firstAudioPayload), static_cast<size_t>(size > 0 ? size : 0));
        return true;
    });
}

AviAudioTiming::Basis AviAudioTiming::apply(HeaderChunk& header, IndexAVI& index, const ChunkReader& readChunk) {
    if (header.getAudioStreamCount() == 0) return Basis::unchanged;
    // A format copy holds at least the 18 bytes of a wave format record.
    unsigned char* format = header.getAudioFormat(0);
    if (format == nullptr) return Basis::unchanged;
    if (riff::read16(format) != AudioFormat::mpegLayer3) {
        // PCM and the like: a byte stream of blocks at the format's byte
        // rate, which is exact where the stream header's rate counts blocks.
        const uint32_t average = riff::read32(format + kAverageBytesAt);
        if (average == 0) return Basis::unchanged;
        index.setAudioBytesPerSecond(average);
        return Basis::byteRate;
    }
    std::vector<std::string> chunks(1);
    if (!readChunk(0, &chunks[0])) return Basis::unchanged;
    const std::string& first = chunks[0];
    const auto firstSize = static_cast<int32_t>(first.size());
    if (XingHeader::detect(bytesOf(first), firstSize)) {
        auto xing = std::make_unique<XingHeader>();
        xing->parse(bytesOf(first), firstSize);
        const int32_t sampleRate = header.getAudioSampleRate(0) > 0 ? static_cast<int32_t>(header.getAudioSampleRate(0))
                                                                    : xing->sampleRate;
        const double frameSeconds = sampleRate > 0 ? static_cast<double>(xing->getSamplesPerFrame()) / sampleRate : 0.0;
        index.setXingHeader(std::move(xing));
        ignoreBlockAlignment(format);
        index.setAudioBytesPerSecond(byteRate(format, index, frameSeconds));
        return Basis::xingFrames;
    }
    for (int32_t entry = 1; entry < index.getAudioCount() && Mp3ChunkFrames::wantsMore(chunks); ++entry) {
        std::string bytes;
        if (!readChunk(entry, &bytes)) break;
        chunks.push_back(std::move(bytes));
    }
    const Mp3ChunkFrames frames(chunks);
    const uint32_t scale = header.getAudioScale(0);
    const uint32_t rate = header.getAudioStreamRate(0);
    double bytesPerSecond = header.getAudioRate(0);
    if (header.getAudioSampleSize(0) == 0 && scale > 0 && rate > 0) {
        const double seconds = chunkSeconds(static_cast<double>(scale) / rate, frames);
        if (seconds > 0.0) {
            index.setAudioChunkDuration(seconds);
            ignoreBlockAlignment(format);
            index.setAudioBytesPerSecond(byteRate(format, index, seconds));
            return Basis::chunkDuration;
        }
        ignoreBlockAlignment(format);
        // Frames of a variable rate: the format's average, where it gives
        // one, holds for the whole stream better than its first frames.
        const uint32_t average = riff::read32(format + kAverageBytesAt);
        bytesPerSecond = frames.constantBitrate() || average == 0 ? frames.bytesPerSecond() : average;
    }
    if (header.getAudioSampleSize(0) != 0 && frames.constantBitrate() &&
        std::fabs(frames.bytesPerSecond() - bytesPerSecond) > kByteRatesAgree) {
        // Frames of a constant rate hold their bytes' time exactly; the
        // header's rate is the writer's word (VLC's muxer writes 15,911 over
        // frames of 16,000 bytes a second, and the sound of a seek into a
        // two-minute movie came 0.6 s off). Played from the start nothing
        // depends on it.
        writeProcessLog("AviAudioTiming: the sound stream header gives " + std::to_string(std::lround(bytesPerSecond)) +
                        " bytes a second, its frames of a constant rate " +
                        std::to_string(std::lround(frames.bytesPerSecond())) + "; the sound is timed by its frames");
        bytesPerSecond = frames.bytesPerSecond();
    }
    if (frames.soundStart() > 0) {
        writeProcessLog("AviAudioTiming: the sound starts with an ID3v2 tag of " +
                        std::to_string(frames.soundStart()) + " bytes, which holds no sound; its time starts after it");
        index.setAudioSoundStart(frames.soundStart());
    }
    index.setAudioBytesPerSecond(bytesPerSecond);
    return Basis::byteRate;
}

double AviAudioTiming::chunkSeconds(double stated, const Mp3ChunkFrames& frames) {
    if (!frames.found() || frames.first().sampleRate == 0) return stated;
    const int32_t perChunk = frames.framesPerChunk();
    if (perChunk > 0) {
        const double byFrames = static_cast<double>(perChunk) * frames.first().samplesPerFrame / frames.first().sampleRate;
        if (std::fabs(byFrames - stated) <= kFramesAgree * stated) return stated;
        writeProcessLog("AviAudioTiming: the sound stream header gives each chunk " + milliseconds(stated) +
                        ", its " + std::to_string(perChunk) + " frames of " +
                        std::to_string(frames.first().samplesPerFrame) + " samples hold " + milliseconds(byFrames) +
                        "; the chunks are timed by their frames");
        return byFrames;
    }
    const double bytesPerSecond = frames.bytesPerSecond();
    if (!(bytesPerSecond > 0.0) || frames.typicalChunkBytes() <= 0) return stated;
    const double byBytes = static_cast<double>(frames.typicalChunkBytes()) / bytesPerSecond;
    if (stated <= byBytes * kBytesAgree && stated * kBytesAgree >= byBytes) return stated;
    writeProcessLog("AviAudioTiming: the sound stream header gives each chunk " + milliseconds(stated) + ", its " +
                    std::to_string(frames.typicalChunkBytes()) + " bytes cut the frames and hold " +
                    milliseconds(byBytes) + " at their " + std::to_string(std::lround(bytesPerSecond)) +
                    " bytes a second; the sound is timed by its bytes");
    return 0.0;
}

void AviAudioTiming::ignoreBlockAlignment(unsigned char* format) { riff::write16(format + kBlockAlignAt, 0); }

double AviAudioTiming::byteRate(const unsigned char* format, const IndexAVI& index, double chunkSeconds) {
    const uint32_t average = riff::read32(format + kAverageBytesAt);
    if (average > 0) return average;
    const double seconds = index.getAudioCount() * chunkSeconds;
    return seconds > 0.0 ? static_cast<double>(index.getAudioTotalBytes()) / seconds : 0.0;
}
