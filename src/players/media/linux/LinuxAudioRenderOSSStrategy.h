#ifndef ZEMB_PLAYERS_MEDIA_LINUX_LINUXAUDIORENDEROSSSTRATEGY_H
#define ZEMB_PLAYERS_MEDIA_LINUX_LINUXAUDIORENDEROSSSTRATEGY_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "players/media/AudioRenderInterface.h"
#include "players/media/PlayedSoundClock.h"
#include "players/media/SoundTail.h"
#include "players/media/linux/OssDevice.h"
#include "tools/Thread.h"

// The sound renderer on an OSS device. A writer thread keeps the device
// filled with chunks of at most 8192 bytes pulled from the audio source,
// writing whenever the device has more than a chunk free and otherwise
// waiting 2 to 100 ms, about until it will have; a chunk the device refuses
// is tried again after 2 ms. The volume is applied in software, as the
// bytes are written. Its clock
// is the sound heard: bytes written less those not yet heard (the device's
// output delay where it tells it, else what its output space says it
// holds), as time at the format's byte rate (see PlayedSoundClock for
// where the device cannot tell).
//
// A pause empties the device at once (SNDCTL_DSP_RESET) instead of letting
// it play out what it holds, which through a sound server is half a second
// of sound after the user paused, counted by the clock as played. What it
// dropped unplayed is written again first on the resume, at the volume set
// by then, so the sound goes on where it stopped and the clock stands while
// paused. A device that
// cannot drop its sound plays it out as before.
//
// A volume change while playing does the same with what the device holds:
// it is written again at once, at the new volume, without a gap in the
// sound or a stop of the clock.
//
// The device comes from a factory, by default OssDevice::openConfigured
// ("/dev/dsp", or ZEMB_AUDIO_DEVICE's software device).
class LinuxAudioRenderOSSStrategy : public AudioRenderInterface {
public:
    using DeviceFactory = std::function<std::unique_ptr<OssDevice>()>;

    static constexpr int32_t chunkSize = 8192;
    // The writer waits between these while the device is full enough:
    // about as long as the device takes to play out half of what it holds
    // (at least room for a chunk), so each wake-up writes several chunks.
    // A pause wakes it at once.
    static constexpr int pollMilliseconds = 2;
    static constexpr int longestPollMilliseconds = 100;
    // The sound kept for writing again after a pause: more than any device
    // holds (a sound server's OSS library about half a second).
    static constexpr size_t keptSoundBytes = 1 << 20;

    LinuxAudioRenderOSSStrategy();
    // Closes as `close` does.
    ~LinuxAudioRenderOSSStrategy() override;

    // Starts the writer unless it runs; after a restart flag the device
    // drops what it still holds and the played sound counts from 0 again.
    void start() override;
    // Stops the writer and waits for it; the device drops what it has not
    // played, to be written again first on the next plain start. After the
    // last of the sound went to the device it plays that out instead.
    void pause() override;
    // Milliseconds of sound played; 0.0 while closed.
    double getTime() override;
    void reset() override {}

    // 8- or 16-bit PCM, one or two channels. False (and a log line) when no
    // device opens or it refuses any of the format's settings.
    bool open(const AudioFormat* format) override;
    bool close() override;
    // While playing, the sound handed to the device and not yet heard is
    // taken back as on a pause and written again at the new volume (by
    // the writer, woken for it): the change is heard within what a sound
    // server has mixed already, not after all the device holds.
    void setVolume(int32_t percent) override;

    void setDeviceFactory(DeviceFactory factory) { deviceFactory_ = std::move(factory); }
    // Tests: called with each wait of the writer in place of sleeping.
    // Set before `start`.
    void setSleeper(std::function<void(int)> sleeper) { sleeper_ = std::move(sleeper); }
    void setClockSource(MicrosecondClock& clock);

    // One pass of the writer: pulls a chunk, scales it and writes what the
    // device takes (what it does not take goes first next time). Answers
    // the bytes the device took.
    int32_t writeChunk();
    // The body of the writer thread (the Thread is the argument).
    static void* writerThread(void* argument);

    // Scales PCM in place by the volume in percent (0 to 100).
    static void scaleVolume(unsigned char* data, int32_t length, int bitsPerSample, int32_t volume);

    bool isOpen();
    // Whether part of the last chunk still waits for the device (the
    // writer's own state: read it on the writer thread or while it stands).
    bool hasPendingChunk() const { return pendingLength_ > 0 || replayOffset_ < replay_.size(); }
    int64_t getBytesWritten() const { return bytesWritten_.load(); }
    int32_t getBlockSize() const { return blockSize_; }
    double getMillisecondFactor() const { return millisecondFactor_; }
    PlayedSoundClock& playedClock() { return *playedClock_; }

private:
    bool configure(OssDevice& device, const AudioFormat& format);
    void runWriter(Thread& thread);
    // Ends the writer's run: the sound clock goes on without it.
    void endWriter(const std::string& why);
    // Empties the device and counts from 0 again.
    void dropHeldSound();
    // A pause: the device drops what it has not played, which is kept to
    // be written again first, and the count goes back by as much.
    void takeBackUnplayedSound();
    // Writes `length` bytes of the sound from `from` at the volume set now
    // (the sound begins on a sample; `soundLength` is all there is of it).
    ssize_t writeAtVolume(const unsigned char* sound, size_t soundLength, size_t from, int32_t length);
    // Writes what the device takes of the scaled bytes, counting them and
    // keeping the same part of the sound as it came.
    ssize_t writeToDevice(const unsigned char* scaled, const unsigned char* sound, int32_t length);
    // The bytes a pause takes back: `dropped`, moved to a sample frame of
    // the sound written (within what is kept).
    int64_t alignedToFrames(int64_t dropped) const;
    // The bytes written and not yet heard; false when the device tells
    // neither its output delay nor its output space. Under the device's lock.
    bool heldBytes(int64_t& held);
    // Of the bytes not yet heard (`held`, told anew when it waits), those a
    // sound server has mixed and plays out after a drop; 0 on a device that
    // is no sound server. Under the device's lock, as those below.
    int64_t mixedByServer(int64_t& held);
    // The output delay less the output space's queue, and what the server
    // asks for at once (the fragment size); false on a device that tells
    // either not.
    bool serverAhead(int64_t& mixed, int64_t* request = nullptr);
    // Waits (a few milliseconds at most) until the server asks for more.
    void awaitServerRequest();
    // Bytes of sound in the time a sound server may take to act.
    int64_t serverMargin() const;
    // Learns how far ahead the server mixes (a block) while playing.
    void learnServerBlock();
    static int64_t queuedBytes(const OssDevice::Space& space);
    // Milliseconds to wait with `freeBytes` free on the device.
    int pollInterval(const OssDevice::Space& space) const;

    DeviceFactory deviceFactory_;
    // Guards the device and the format fields: the writer, the play
    // thread's clock reads and the facade's open and close all reach them.
    std::mutex deviceLock_;
    std::unique_ptr<OssDevice> device_;
    bool open_ = false;
    int bitsPerSample_ = 16;
    int channels_ = 2;
    int samplesPerSecond_ = 0;
    int32_t blockSize_ = 0;
    double millisecondFactor_ = 0.0;

    // The last chunk as the source gave it, and the part being written, at
    // the volume.
    std::vector<unsigned char> chunkBuffer_;
    std::vector<unsigned char> scaled_;
    // What the device has not yet taken of the last chunk.
    int32_t pendingOffset_ = 0;
    int32_t pendingLength_ = 0;
    // The sound written last, and what a pause took back of it to go first.
    SoundTail lastWritten_{keptSoundBytes};
    std::vector<unsigned char> replay_;
    size_t replayOffset_ = 0;
    bool dropRefusalTold_ = false;
    // The most a sound server was seen to have mixed ahead: about a block.
    int64_t serverBlock_ = 0;

    Thread thread_;
    std::function<void(int)> sleeper_;
    std::atomic<int32_t> volume_{100};
    // Set by a volume change, taken by the writer.
    std::atomic<bool> volumeChanged_{false};
    std::atomic<int64_t> bytesWritten_{0};
    std::unique_ptr<PlayedSoundClock> playedClock_;
};

#endif
