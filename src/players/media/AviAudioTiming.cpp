#include "players/media/AviAudioTiming.h"

#include <memory>

#include "players/media/AudioFormat.h"
#include "players/media/HeaderChunk.h"
#include "players/media/IndexAVI.h"
#include "players/media/RiffBytes.h"
#include "players/media/XingHeader.h"

namespace {

constexpr int kAverageBytesAt = 8;
constexpr int kBlockAlignAt = 12;

}  // namespace

AviAudioTiming::Basis AviAudioTiming::apply(HeaderChunk& header, IndexAVI& index, const unsigned char* firstAudioPayload,
                                            int32_t size) {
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
    if (firstAudioPayload == nullptr) return Basis::unchanged;
    if (XingHeader::detect(firstAudioPayload, size)) {
        auto xing = std::make_unique<XingHeader>();
        xing->parse(firstAudioPayload, size);
        const int32_t sampleRate = header.getAudioSampleRate(0) > 0 ? static_cast<int32_t>(header.getAudioSampleRate(0))
                                                                    : xing->sampleRate;
        const double frameSeconds = sampleRate > 0 ? static_cast<double>(xing->getSamplesPerFrame()) / sampleRate : 0.0;
        index.setXingHeader(std::move(xing));
        ignoreBlockAlignment(format);
        index.setAudioBytesPerSecond(byteRate(format, index, frameSeconds));
        return Basis::xingFrames;
    }
    const uint32_t scale = header.getAudioScale(0);
    const uint32_t rate = header.getAudioStreamRate(0);
    if (header.getAudioSampleSize(0) == 0 && scale > 0 && rate > 0) {
        const double chunkSeconds = static_cast<double>(scale) / rate;
        index.setAudioChunkDuration(chunkSeconds);
        ignoreBlockAlignment(format);
        index.setAudioBytesPerSecond(byteRate(format, index, chunkSeconds));
        return Basis::chunkDuration;
    }
    index.setAudioBytesPerSecond(header.getAudioRate(0));
    return Basis::byteRate;
}

void AviAudioTiming::ignoreBlockAlignment(unsigned char* format) { riff::write16(format + kBlockAlignAt, 0); }

double AviAudioTiming::byteRate(const unsigned char* format, const IndexAVI& index, double chunkSeconds) {
    const uint32_t average = riff::read32(format + kAverageBytesAt);
    if (average > 0) return average;
    const double seconds = index.getAudioCount() * chunkSeconds;
    return seconds > 0.0 ? static_cast<double>(index.getAudioTotalBytes()) / seconds : 0.0;
}
