#ifndef ZEMB_PLAYERS_MEDIA_LINUX_LINUXAUDIORENDEROSSSTRATEGY_H
#define ZEMB_PLAYERS_MEDIA_LINUX_LINUXAUDIORENDEROSSSTRATEGY_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "players/media/AudioRenderInterface.h"
#include "players/media/PlayedSoundClock.h"
#include "players/media/SoundFill.h"
#include "players/media/SoundLedger.h"
#include "players/media/SoundPlayedOutInterface.h"
#include "players/media/SoundVolume.h"
#include "players/media/linux/OssDevice.h"
#include "tools/Thread.h"

// The sound renderer on an OSS device. A writer thread pulls the movie's
// sound in chunks of at most 8192 bytes, keeps up to `aheadMilliseconds`
// of it decoded ahead (so that a slow file read or decode happens after the
// device was topped up, not while it runs dry), and keeps the device filled
// to about `fillMilliseconds` of sound, no more: what is written is heard
// within that time, so a volume change, applied as the sound is written,
// is heard at once, and a pause lets the device play out only that much.
// On a busy machine it keeps more, up to `mostFillMilliseconds` (see
// SoundFill), and where the system allows it (RLIMIT_RTPRIO, else
// RLIMIT_NICE) the writer runs at a raised priority. Nothing the device
// holds is ever taken back or rewritten: every byte of the movie's sound is
// heard once.
//
// A pause stops the movie's sound from being written; the device plays out
// what it holds and the clock stops with it. The resume goes on with the
// next byte. A sound server's stream (see OssDevice::needsSteadyStream)
// must not run dry, be held or be emptied while it plays, or the server
// loses sound when it starts again; such a device is fed silence while
// there is no sound to give, and its stream starts with `leadInMilliseconds`
// of silence. Paused, it is fed silence (to half the fill: silence behind
// the old position's sound would be heard before a seek's new sound) only
// until the movie's sound it held has played out; then its stream is held
// with that silence queued (so that the server stops mixing it and its
// sink can suspend) and the writer sleeps until the resume, which lets the
// same stream go on: the silence it held leads the movie's sound in.
// A device without a steady stream is simply not written while paused. A
// new position of the movie (the restart flag) counts the sound played from
// 0; what the device still holds of the old one plays out first on a sound
// server, and is dropped on other devices.
//
// A device whose hold and drop act at once and keep its stream (the
// player's own stream on a sound server, OssDevice::commandsAtOnce) drops
// at the pause what it has not begun to play (OssDevice::dropUnheard): the
// writer takes that back (it keeps the movie's sound it wrote until it can
// no longer be in the device) and writes it again at the resume, after
// `flushLeadInMilliseconds` of silence, and the stream is held once what
// its sink had mixed has played out. A cork would take the mixed sound back
// on a sink with rewinds, but the sink's monitor (recorders, loopbacks) has
// handed it on already, and loses as much of the sound mixed anew at the
// resume: up to a sink's block heard twice or skipped there. Where the
// device does not drop so (PipeWire, whose sinks take nothing back), it is
// held as the pause comes, with the movie's sound it queued, and the
// resume goes on with the next sample. A new
// position and a stop empty it in place, and it plays at the user's volume
// itself (the samples go unscaled): every command is heard at once whatever
// the fill.
//
// A stop drops what the device holds at once (dropHeldSound): a sound
// server's OSS library ends its stream there (the only way it has to drop
// its queue), and the writer writes nothing more until the next start,
// whose sound begins a new stream with `leadInMilliseconds` of silence, as
// at the open. A paused or stopped writer rests either way.
//
// Its clock is the movie's sound heard: the movie's bytes written less
// those the device has not yet played (its output delay where it tells it,
// else what its output space says it holds), as time at the format's byte
// rate (see PlayedSoundClock for where the device cannot tell).
//
// The device comes from a factory, by default OssDevice::openConfigured
// ("/dev/dsp", or ZEMB_AUDIO_DEVICE's software device).
class LinuxAudioRenderOSSStrategy : public AudioRenderInterface, public SoundPlayedOutInterface {
public:
    using DeviceFactory = std::function<std::unique_ptr<OssDevice>()>;

    static constexpr int32_t chunkSize = 8192;
    // What the writer keeps in the device: short enough that a change is
    // heard at once (within 150 ms), long enough that the writer never lets
    // it run dry where other work starts (it came back 15-31 ms late there,
    // before the machine's load showed).
    static constexpr int fillMilliseconds = 100;
    // On a busy machine (see SoundFill): a volume change is still heard
    // within 400 ms there.
    static constexpr int busyFillMilliseconds = 250;
    // Under the heaviest load, and the most ever (twice the writer's worst
    // lateness): what the player kept before its fill followed the load,
    // and what that load needs not to break; a change is heard within
    // about 600 ms there.
    static constexpr int heavyFillMilliseconds = 500;
    static constexpr int mostFillMilliseconds = 500;
    // The movie's sound kept decoded beyond what the device holds.
    static constexpr int aheadMilliseconds = 250;
    // How often the writer looks at the processor's pressure while it plays.
    static constexpr int pressureLookMilliseconds = 250;
    // At a run's start, and in its first second, the least time a look at
    // it may cover.
    static constexpr int firstLookMilliseconds = 100;
    static constexpr int youngRunMilliseconds = 1000;
    // The realtime priority the writer asks for where RLIMIT_RTPRIO allows
    // it (or what it allows, if less), and the niceness otherwise.
    static constexpr int realtimePriority = 10;
    static constexpr int mostNiceness = -10;
    // The writer tops the device up once a quarter of the fill, and at
    // least this much, has played.
    static constexpr int topUpMilliseconds = 5;
    // The fragments asked of the device: the longest power of two bytes
    // within this long. PipeWire runs its graph at the pace of the shortest
    // fragments a stream asks for: at 12 ms, on a busy machine, it lost
    // whole cycles of sound several times as often as at 23 ms.
    static constexpr int fragmentMilliseconds = 12;
    static constexpr int pipeWireFragmentMilliseconds = 30;
    // What a sound server's OSS library takes at once: its socket holds
    // about two fragments.
    static constexpr int socketFragments = 2;
    // The silence a sound server's stream starts with: the server loses up
    // to about a tenth of a second of a new stream's first sound.
    static constexpr int leadInMilliseconds = 150;
    // The silence a stream emptied in place (see OssDevice::commandsAtOnce)
    // goes on with at a new position: a sink with rewinds lost the first
    // milliseconds written after the drop.
    static constexpr int flushLeadInMilliseconds = 30;
    // Paused, a sound server's stream is held once the movie's sound it
    // holds has played out and this much silence more.
    static constexpr int holdMarginMilliseconds = 150;
    static constexpr int pollMilliseconds = 2;
    // How often a pause waiting for its hold looks at a delay that stands.
    static constexpr int stillLookMilliseconds = 10;
    static constexpr int longestPollMilliseconds = 100;
    // The wait of a writer with nothing to do until it is woken: paused
    // with its device played out or its stream held.
    static constexpr int restMilliseconds = 3600 * 1000;

    LinuxAudioRenderOSSStrategy();
    // Closes as `close` does.
    ~LinuxAudioRenderOSSStrategy() override;

    // The movie's sound goes to the device (the writer starts with the
    // first start); after a restart flag the played sound counts from 0.
    void start() override;
    // No more of the movie's sound is written; the device plays out what
    // it holds. Returns once no write of the movie's sound is under way.
    void pause() override;
    // Milliseconds of the movie's sound played; 0.0 while closed.
    double getTime() override;
    // The source gave no more sound at the writer's last request and the
    // device holds none of the movie's, or its clock goes on without it (a
    // device that stopped playing, a writer that ended); true while closed.
    bool isSoundPlayedOut() override;
    // Paused: the movie's sound written, as the clock will read once the
    // device has played it; below 0 while playing or closed.
    double restingTime() override;
    void reset() override {}

    // 8- or 16-bit PCM, one or two channels. False (and a log line) when no
    // device opens or it refuses any of the format's settings.
    bool open(const AudioFormat* format) override;
    // Stops the writer, drops what the device holds and closes it.
    bool close() override;
    // Heard within what the device holds (about `fillMilliseconds`), or at
    // once on a device that plays at a volume of its own.
    void setVolume(int32_t percent) override;
    // Paused first, as `pause`; the sound the device holds (and the
    // movie's decoded ahead) is dropped, and the clock counts from 0.
    void dropHeldSound() override;

    void setDeviceFactory(DeviceFactory factory) { deviceFactory_ = std::move(factory); }
    // Tests: called with each wait of the writer in place of sleeping.
    // Set before `start`.
    void setSleeper(std::function<void(int)> sleeper) { sleeper_ = std::move(sleeper); }
    void setClockSource(MicrosecondClock& clock);
    // Tests: the fill stays at its base whatever the machine's load and the
    // writer's lateness (see SoundFill). Set before `start`.
    void setAdaptiveFill(bool adaptive) { adaptiveFill_ = adaptive; }

    // Tests: one pass of the writer as while the movie plays, on the
    // caller's thread (the writer thread not started): writes what fits
    // into the device up to the fill. Answers the bytes the device took,
    // or one of the failures below.
    int32_t writeChunk();
    static constexpr int32_t noSpace = -1;       // the device no longer tells its space
    static constexpr int32_t refusedWrite = -2;  // the device refused a write
    // The body of the writer thread (the Thread is the argument).
    static void* writerThread(void* argument);

    // Scales PCM in place by a steady volume in percent (0 to 100).
    static void scaleVolume(unsigned char* data, int32_t length, int bitsPerSample, int32_t volume);

    bool isOpen();
    // The movie's bytes written since the last restart.
    int64_t getBytesWritten();
    int32_t getBlockSize() const { return blockSize_; }
    double getMillisecondFactor() const { return millisecondFactor_; }
    // The bytes the writer keeps in the device now.
    int64_t getFillBytes() const { return fillTarget_.load(); }
    // The room the writer waits for before it tops the device up, for the
    // fill it keeps now while playing.
    int64_t getTopUpBytes() const;
    // Whether the writer holds its sound server's stream (paused, played out).
    bool isStreamHeld() const { return streamHeld_.load(); }
    // Whether its device is a sound server's stream (fed and held so).
    bool keepsStreamFed();
    PlayedSoundClock& playedClock() { return *playedClock_; }

private:
    bool configure(OssDevice& device, const AudioFormat& format);
    void askForShortFragments(OssDevice& device, const AudioFormat& format);
    void runWriter(Thread& thread);
    // Raises the writer's scheduling priority as far as the system's
    // limits for this process allow; never beyond them, whatever the rights.
    void raiseWriterPriority();
    // The fill at a run's start (see SoundFill::startRun). Under writeLock_.
    void startRunFill();
    // The processor's pressure (percent) since the last look, which this
    // one then is; below 0 where unknown. Under writeLock_.
    double pressureSinceLook(int64_t stallMicroseconds, int64_t nowMicroseconds);
    // Paused: whether the writer has nothing more to do until the resume,
    // holding a sound server's stream once it has played out the movie's
    // sound. Under writeLock_.
    bool restWhilePaused();
    // Lets a held stream go on. Under writeLock_.
    void releaseStream();
    // Drops what a device whose hold acts at once (see
    // OssDevice::commandsAtOnce) has not begun to play as the pause comes,
    // or holds it then. Under writeLock_.
    void holdAtOnce();
    // The last `bytes` written, dropped unheard by the device, are written
    // again: the movie's among them from what the writer kept, after
    // silence. Under writeLock_, the device's lock and the ledger's.
    void takeBack(int64_t bytes);
    // Paused after such a drop: holds the stream once what it had begun to
    // play has played out, and `holdMarginMilliseconds` more. Answers how
    // long the writer waits (restMilliseconds once held). Under writeLock_.
    int holdOncePlayedOut();
    // The movie's sound written that the writer keeps for a take-back.
    size_t keptWrittenBytes() const;
    // The volume the writer scales the samples by: full where the device
    // plays at the user's volume itself.
    int32_t scaledVolume() const;
    // Decodes the movie's sound ahead, up to `aheadMilliseconds`: false
    // when the source has none to give. Under writeLock_.
    bool decodeAhead(int64_t wanted);
    size_t aheadBytes() const { return ahead_.size() - aheadOffset_; }
    void dropAhead();
    // Ends the writer's run: the sound clock goes on without it.
    void endWriter(const std::string& why);
    // One pass of the writer, the movie's sound flowing or not: the bytes
    // the device took, or a failure as writeChunk's; `wait` is how long to
    // sleep before the next (0: at once, the device has room left). Under
    // writeLock_, as all below that touch the writer's state.
    int32_t pass(bool playing, int& wait, int64_t lateMicroseconds = 0);
    // The bytes the writer may write now (paused, silence up to half the
    // fill); -1 when the device no longer tells its space. `wait` is how
    // long to sleep when it may not; `least` the room it waits for.
    int64_t roomToWrite(bool playing, int& wait, int64_t& least);
    // Whether the writer keeps `fill` in whole fragments of the device's
    // (a sound server's stream, see roomToWrite), and what it keeps while
    // the movie plays for a fill of `fill`.
    bool inWholeFragments(int64_t fill, int64_t fragment) const;
    int64_t keptFill(int64_t fill, int64_t fragment) const;
    // The milliseconds until the device has `least` of room, from `room`.
    int waitForRoom(int64_t room, int64_t least) const;
    // The room the writer waits for before it tops the device up to `fill`.
    int64_t topUpBytes(int64_t fill, int64_t fragment) const;
    // Writes into `room` bytes; `idle` when there was nothing to write.
    ssize_t writeInto(int64_t room, bool playing, bool& idle);
    // Writes up to `room` bytes of the movie's sound: -1 on a failure.
    ssize_t writeMovie(int64_t room);
    // Writes up to `room` bytes of silence: -1 on a failure.
    ssize_t writeSilence(int64_t room);
    // The rest of a sample frame the device took only part of, which
    // every write finishes first: -1 on a failure, else whether it is done.
    int finishFrame();
    // Writes, counting what the device took into the ledger; keeps the
    // rest of a frame cut apart for `finishFrame` and answers the bytes of
    // `data` used up. Under writeLock_.
    ssize_t writeCounted(const unsigned char* data, size_t length, bool movie);
    // Writes what the device takes and counts it. Under writeLock_.
    ssize_t writeToDevice(const unsigned char* data, size_t length, bool movie);
    // The bytes written and not yet heard; false when the device tells
    // neither its output delay nor its output space. Under the device's lock.
    bool heldBytes(int64_t& held);
    // The movie's bytes written and, of them, those not yet heard, read so
    // that no write falls between the two. False as heldBytes.
    bool movieHeld(int64_t& written, int64_t& held);
    // Whether the movie's sound written is heard by the server's own last
    // word, where the device has one (its output delay is reckoned between
    // the server's words, and the stream goes with what it holds when the
    // movie closes). Under the device's lock.
    bool heardByTheServersWord();
    int64_t byteRate() const;
    int64_t frameBytes() const { return static_cast<int64_t>(bitsPerSample_ / 8) * channels_; }
    int64_t bytesFor(int milliseconds) const;
    int64_t millisecondsOf(int64_t bytes) const;
    // Logs a change of the fill where SoundFill finds it worth a line.
    void tellFill(const std::string& why);

    DeviceFactory deviceFactory_;
    // Guards the device and the format fields: shared by the writer and the
    // play thread's clock reads, which ask the device at once (a sound
    // server's library may take a while to tell its delay, and the writer
    // must not wait for that), taken alone by the facade's open and close.
    std::shared_mutex deviceLock_;
    // Guards the ledger: each write and its count in the ledger happen
    // under it, so a clock reading sees both or neither.
    std::mutex ledgerLock_;
    // Held by the writer while it writes; a pause takes it to know that no
    // write of the movie's sound is under way.
    std::mutex writeLock_;
    std::unique_ptr<OssDevice> device_;
    bool open_ = false;
    bool steadyStream_ = false;
    bool atOnce_ = false;  // the device holds and drops at once, keeping its stream
    std::atomic<bool> deviceVolume_{false};  // the device plays at the user's volume itself
    int bitsPerSample_ = 16;
    int channels_ = 2;
    int samplesPerSecond_ = 0;
    int32_t blockSize_ = 0;
    double millisecondFactor_ = 0.0;
    SoundLedger ledger_;

    // The writer's own state.
    std::vector<unsigned char> chunkBuffer_;  // the last chunk as the source gave it
    std::vector<unsigned char> scaled_;       // the part being written, at the volume
    std::vector<unsigned char> silence_;
    // The movie's sound decoded and not yet written: from aheadOffset_ on;
    // before it, the last written (keptWrittenBytes at most).
    std::vector<unsigned char> ahead_;
    size_t aheadOffset_ = 0;
    // Paused, the device dropped what it had not begun to play: the stream
    // is held once the rest has played out (at `playedOutAt_`, -1 before).
    bool holdPending_ = false;
    int64_t playedOutAt_ = -1;
    // The device's delay while the hold waits, and since when it has not
    // changed (a stream run dry tells a last few milliseconds that never pass).
    int64_t unchangedHeld_ = -1;
    int64_t unchangedSince_ = 0;
    std::atomic<bool> streamHeld_{false};
    // The device's sound was dropped: through a sound server its stream has
    // ended, and nothing is written until the next start.
    bool streamEnded_ = false;
    bool holdRefused_ = false;  // the device cannot hold its stream
    int64_t pressureLookedAt_ = 0;
    int64_t stallAtLook_ = -1;  // the processor's stall time then
    int64_t runStartedAt_ = 0;
    std::vector<unsigned char> frameRest_;  // the rest of a frame cut apart
    size_t frameRestOffset_ = 0;
    bool frameRestIsMovie_ = false;
    int64_t frameFill_ = 0;  // bytes of the device's current sample frame written
    int64_t leadInLeft_ = 0;
    SoundVolume volumeRamp_;
    SoundFill fill_;
    std::atomic<int64_t> fillTarget_{0};
    int64_t fillTold_ = -1;  // the fill (ms) the log last told
    MicrosecondClock* clock_ = &MicrosecondClock::monotonic();

    Thread thread_;
    std::function<void(int)> sleeper_;
    bool adaptiveFill_ = true;
    std::atomic<bool> playing_{false};
    // Set when the writer ended for a failure: the next start begins anew.
    std::atomic<bool> writerEnded_{false};
    std::atomic<int32_t> volume_{100};
    std::unique_ptr<PlayedSoundClock> playedClock_;
};

#endif
