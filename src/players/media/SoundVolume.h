#ifndef ZEMB_PLAYERS_MEDIA_SOUNDVOLUME_H
#define ZEMB_PLAYERS_MEDIA_SOUNDVOLUME_H

#include <cstddef>
#include <cstdint>

// The user's volume applied to PCM as it goes to the sound device. Each
// sample is multiplied by the percentage before it is divided, so it keeps
// its resolution at every volume. A new volume is reached over a few
// milliseconds of sound, frame by frame, instead of in one step, which
// would click.
//
// The ramp advances only by the sample frames the device took: the writer
// scales what it offers (`scale`) and then tells what was taken (`advance`).
class SoundVolume {
public:
    static constexpr int rampMilliseconds = 5;

    // 8-bit unsigned or 16-bit signed little-endian PCM; the volume starts at
    // `percent` without a ramp.
    void configure(int bitsPerSample, int channels, int samplesPerSecond, int32_t percent);

    // Scales `length` bytes in place, which begin on a sample frame, as the
    // ramp stands now and heads for `percent`.
    void scale(unsigned char* data, size_t length, int32_t percent) const;
    // Moves the ramp on by `frames` sample frames towards `percent`.
    void advance(size_t frames, int32_t percent);
    // Stands at `percent` at once (nothing heard before to step from).
    void settle(int32_t percent) { gain_ = gainOf(percent); }
    // Whether bytes at `percent` leave the sound as it is (full volume, no ramp).
    bool isUnity(int32_t percent) const;

    // Scales samples by a steady volume (0 to 100 %): a 16-bit sample s
    // becomes s x percent / 100, an 8-bit one is scaled about its silence, 128.
    static void scaleSteady(unsigned char* data, size_t length, int bitsPerSample, int32_t percent);

private:
    // Gains in 1/65536 of a percent, so a ramp moves in small steps.
    static constexpr int64_t unit = 65536;
    static int64_t gainOf(int32_t percent);
    int64_t gainAfter(size_t frames, int64_t target) const;
    static void scaleSample(unsigned char* sample, int bitsPerSample, int64_t gain);

    int bitsPerSample_ = 16;
    size_t frameBytes_ = 4;
    int64_t step_ = unit;  // the change of gain per sample frame while ramping
    int64_t gain_ = 100 * unit;
};

#endif
