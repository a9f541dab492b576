/*
 * Scales PCM by a gain that moves linearly towards the wanted volume. configure fixes the frame
 * size and the step and must come first; scale then works out each frame's gain from gain_ without
 * changing it, and advance moves gain_ by the frames really taken. Both go through gainAfter, so
 * the next block starts at the gain where the taken sound ended.
 */
#include "players/media/SoundVolume.h"

#include <algorithm>
#include <cstring>

void SoundVolume::configure(int bitsPerSample, int channels, int samplesPerSecond, int32_t percent) {
    bitsPerSample_ = bitsPerSample == 8 ? 8 : 16;
    frameBytes_ = static_cast<size_t>(bitsPerSample_ / 8) * static_cast<size_t>(std::max(channels, 1));
    const int64_t rampFrames = std::max<int64_t>(int64_t{samplesPerSecond} * rampMilliseconds / 1000, 1);
    // The step suits a full swing from 0 to 100 %, so smaller changes finish sooner. At 48000 Hz
    // the ramp has 240 frames and the step is 6553600 / 240 = 27306. The minimum of 1 keeps the
    // ramp moving at very high rates.
    step_ = std::max<int64_t>(100 * unit / rampFrames, 1);
    gain_ = gainOf(percent);
}

int64_t SoundVolume::gainOf(int32_t percent) { return int64_t{std::clamp(percent, 0, 100)} * unit; }

// Full gain alone is not enough: if the target is lower, the ramp is about to begin.
bool SoundVolume::isUnity(int32_t percent) const { return gain_ == 100 * unit && gainOf(percent) == gain_; }

int64_t SoundVolume::gainAfter(size_t frames, int64_t target) const {
    const int64_t distance = target - gain_;
    // The frame count is capped so that the product fits in 64 bits, and the move is capped at the
    // distance so that the gain stops on the target.
    const int64_t moved = std::min<int64_t>(static_cast<int64_t>(std::min<size_t>(frames, INT32_MAX)) * step_,
                                            distance < 0 ? -distance : distance);
    return distance < 0 ? gain_ - moved : gain_ + moved;
}

void SoundVolume::scale(unsigned char* data, size_t length, int32_t percent) const {
    const int64_t target = gainOf(percent);
    const size_t sampleBytes = static_cast<size_t>(bitsPerSample_ / 8);
    size_t frame = 0;
    for (size_t at = 0; at + frameBytes_ <= length; at += frameBytes_, ++frame) {
        // Frame 0 gets the present gain, so frame n here has the gain that advance(n) would leave
        // behind.
        const int64_t gain = gainAfter(frame, target);
        for (size_t s = 0; s < frameBytes_; s += sampleBytes) scaleSample(data + at + s, bitsPerSample_, gain);
    }
    // A last frame cut short (the writer never hands one over) keeps the
    // gain of the frame it belongs to.
    const size_t whole = length - length % frameBytes_;
    const int64_t gain = gainAfter(frame, target);
    for (size_t at = whole; at + sampleBytes <= length; at += sampleBytes) scaleSample(data + at, bitsPerSample_, gain);
}

void SoundVolume::advance(size_t frames, int32_t percent) { gain_ = gainAfter(frames, gainOf(percent)); }

void SoundVolume::scaleSample(unsigned char* sample, int bitsPerSample, int64_t gain) {
    if (gain == 100 * unit) return;
    if (bitsPerSample == 8) {
        // Silence is 128, so only the deviation from it is scaled: 200 at 50 % becomes 128 + 36 =
        // 164.
        const int64_t centred = int64_t{sample[0]} - 128;
        sample[0] = static_cast<unsigned char>(128 + centred * gain / (100 * unit));
        return;
    }
    int16_t value;
    std::memcpy(&value, sample, 2);
    // Multiplied before it is divided, in 64 bits: 1234 at 50 % gives 617.
    value = static_cast<int16_t>(int64_t{value} * gain / (100 * unit));
    std::memcpy(sample, &value, 2);
}

void SoundVolume::scaleSteady(unsigned char* data, size_t length, int bitsPerSample, int32_t percent) {
    const int64_t gain = gainOf(percent);
    const size_t sampleBytes = bitsPerSample == 8 ? 1 : 2;
    for (size_t at = 0; at + sampleBytes <= length; at += sampleBytes) scaleSample(data + at, bitsPerSample, gain);
}
