#ifndef ZEMB_PLAYERS_MEDIA_LINUX_PACEDOSSDEVICE_H
#define ZEMB_PLAYERS_MEDIA_LINUX_PACEDOSSDEVICE_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "players/media/MicrosecondClock.h"
#include "players/media/linux/OssDevice.h"

// A sound device in software for tests and machines without one: a buffer
// of 32 fragments of 4096 bytes (room for the most the sound writer keeps,
// 500 ms of 16-bit stereo at 48 kHz and more) that drains at the byte rate of the format
// it was given (8000 Hz unsigned 8-bit mono until then, as OSS starts) and
// answers the space and block-size requests as a device does. What it
// plays goes into nothing or, appended, into a file. It takes unsigned
// 8-bit and signed 16-bit little-endian sound, one or two channels, at
// 1 Hz to 384 kHz; other requests answer what it has, as a device does.
// The file receives the bytes as they are written; those still held when
// the device drops them are cut off its end again.
//
// Safe to use from several threads.
class PacedOssDevice : public OssDevice {
public:
    static constexpr int fragmentSize = 4096;
    static constexpr int fragmentsTotal = 32;
    static constexpr int capacity = fragmentSize * fragmentsTotal;

    explicit PacedOssDevice(MicrosecondClock& clock = MicrosecondClock::monotonic());
    // Null (and a log line) when the file cannot be opened for appending.
    static std::unique_ptr<PacedOssDevice> toFile(const std::string& path,
                                                  MicrosecondClock& clock = MicrosecondClock::monotonic());
    ~PacedOssDevice() override;
    // Appends what it plays to the file from now on; false (and a log
    // line) when the file cannot be opened for appending.
    bool appendTo(const std::string& path);

    bool setFormat(int& format) override;
    bool setStereo(int& stereo) override;
    bool setSpeed(int& rate) override;
    // Keeps its own fragments, as a card that cannot change them does.
    bool setFragments(int count, int sizeSelector) override;
    bool getOutputSpace(Space& space) override;
    bool getBlockSize(int& size) override;
    // Refused, as a sound card is timed: by its output space.
    bool getOutputDelay(int& bytes) override;
    ssize_t write(const unsigned char* data, size_t length) override;
    // What it held is never played: it leaves the file as well.
    bool dropHeld() override;
    // Held, it plays nothing and keeps what it holds.
    bool hold(bool held) override;
    bool isHeld();
    std::string describe() const override;

    // Bytes per second of the format set.
    int64_t byteRate();
    // Bytes the device holds, not yet played.
    int64_t held();
    // Bytes played since it was opened.
    int64_t played();

private:
    // Plays the whole sample frames the time since the last look allows.
    void drain();
    int64_t sampleFrameBytes() const;
    void appendToFile(const unsigned char* data, size_t length);

    std::mutex lock_;
    MicrosecondClock& clock_;
    int descriptor_ = -1;
    std::string path_;
    bool fileFailed_ = false;
    int format_;
    int channels_ = 1;
    int rate_ = 8000;
    int64_t held_ = 0;
    int64_t played_ = 0;
    bool stopped_ = false;  // held
    int64_t lastDrain_;
    // Frame-microseconds not yet worth a whole sample frame, so the pace has
    // no drift.
    int64_t remainder_ = 0;
};

#endif
