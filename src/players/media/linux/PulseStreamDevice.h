#ifndef ZEMB_PLAYERS_MEDIA_LINUX_PULSESTREAMDEVICE_H
#define ZEMB_PLAYERS_MEDIA_LINUX_PULSESTREAMDEVICE_H

#include <cstdint>
#include <memory>
#include <string>

#include "players/media/linux/OssDevice.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

// The player's own playback stream on a server that speaks PulseAudio's
// protocol (PulseAudio, or PipeWire's PulseAudio service), behind the OSS
// seam the sound writer talks through. One stream serves from the first
// write to the device's end: a pause corks it with the movie's sound still
// queued, a new position or a stop flushes it, and the stream, its sink's
// latency and its place in the server's graph stay. The server's OSS
// library (the other way to the same server) has no flush that keeps its
// stream and no timing once held, so there every command waited for the
// sound the writer keeps ahead, half a second on a busy machine.
//
// The answers are the OSS device's: the output space is what the device
// may still take of the room asked (`fragments` of the size asked; its own
// fragments are the server's request size, see requestMilliseconds),
// less what has been written and not heard
// (the stream's latency, interpolated between the server's timing
// reports); the output delay is that latency in bytes. The volume is the
// stream's own on the server, heard at once; the samples go as they are.
//
// Every wait on the server is bounded: a server that goes away or stops
// answering makes the requests answer false (writes -1) within
// `answerLimitMilliseconds`, never a hang. Safe to use from several
// threads: each call takes the client library's lock.
class PulseStreamDevice : public OssDevice {
public:
    // What the device waits at most for the server at the open (a server
    // started on demand by its socket comes up within it) and at a command.
    static constexpr int connectLimitMilliseconds = 3000;
    static constexpr int answerLimitMilliseconds = 500;
    // The server asks for more sound (a message that wakes the library's
    // thread) each time a request's worth of the stream has played: about
    // this long, a power of two times the fragments the writer asked for,
    // and never less than one of them. Those are the device's fragments, so
    // the writer tops the stream up once a request; the sink's latency
    // stays one fragment of the size asked (a command is heard within it).
    static constexpr int requestMilliseconds = 50;
    // The timing the stream's latency is interpolated from is asked of the
    // server as its requests come, in the library's thread (no other
    // wake-up), while someone reads the clock; the reader asks itself where
    // the last one is this old (the stream not played: starting, run dry).
    // A corked stream, or one no longer asked about, costs no wake-up.
    static constexpr int staleTimingMilliseconds = 100;

    // Connects to `server` (a PulseAudio server string; empty: where the
    // client library looks by default). Null, with a process log line of
    // why, when no server answers within the bound.
    static std::unique_ptr<PulseStreamDevice> open(const std::string& server);
    ~PulseStreamDevice() override;
    PulseStreamDevice(const PulseStreamDevice&) = delete;
    PulseStreamDevice& operator=(const PulseStreamDevice&) = delete;

    bool setFormat(int& format) override;
    bool setStereo(int& stereo) override;
    bool setSpeed(int& rate) override;
    bool setFragments(int count, int sizeSelector) override;
    bool getOutputSpace(Space& space) override;
    bool getBlockSize(int& size) override;
    bool getOutputDelay(int& bytes) override;
    bool getReportedDelay(int& bytes) override;
    ssize_t write(const unsigned char* data, size_t length) override;
    bool dropHeld() override;
    // The server's queue is flushed, what its sink has mixed plays out, and
    // the bytes dropped are told by the server's own indexes (where its
    // queue was written to before the flush, and read to after it). Not on
    // PipeWire, whose cork takes nothing back.
    bool dropUnheard(int64_t& dropped) override;
    bool hold(bool held) override;
    bool setVolume(int percent) override;
    bool needsSteadyStream() const override { return true; }
    bool commandsAtOnce() const override { return true; }
    bool feedsPipeWire() const override { return pipeWire_; }
    std::string describe() const override;

private:
    PulseStreamDevice() = default;
    bool connect(const std::string& server);
    // The stream, made at the first request that needs it (the format is
    // set by then); false when it cannot be made or has failed. Under the
    // library's lock, as all below.
    bool ensureStream();
    bool streamUsable() const;
    // Waits for `done` (answered by the library's callbacks) at most
    // `milliseconds`.
    template <class Done>
    bool waitFor(Done done, int milliseconds);
    // Waits for an operation to finish: false when it failed or ran out of time.
    bool finish(struct pa_operation* operation, int milliseconds);
    // The bytes written and not yet heard.
    int64_t unheardBytes();
    // What a stream that ran dry has not been heard of, by the server's
    // last report; no bound (the largest value) while it plays or is fed.
    int64_t unheardOfDryStream(int64_t frame);
    // The same by the server's last timing report alone.
    int64_t reportedUnheardBytes();
    void askForTiming(bool force);
    // The server asked for more sound: a timing report rides along.
    static void requested(pa_stream* stream, size_t bytes, void* device);
    // The server's request size for the fragments asked (see requestMilliseconds).
    int requestBytes() const;
    int64_t byteRate() const;
    int64_t frameBytes() const;
    // A time in the stream's bytes, whole frames.
    int64_t bytesOf(uint64_t microseconds) const;
    // The stream's timing as the server reports it now (waited for): null
    // when it does not answer, or its indexes are not known.
    const struct pa_timing_info* reportedTiming();

    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    bool streamFailed_ = false;
    bool pipeWire_ = false;
    std::string serverName_;
    int format_ = 0;  // an AFMT_ code; unsigned 8-bit mono at 8000 Hz until set, as OSS starts
    int channels_ = 1;
    int rate_ = 8000;
    // The fragments the writer asked for; the device's own (the server's
    // request size) once the stream is made.
    int askedFragment_ = 4096;
    int fragmentSize_ = 4096;
    int fragmentsTotal_ = 32;
    int volume_ = 100;
    bool corked_ = false;
    int64_t heldUnheard_ = 0;  // corked: the bytes not heard as the cork went out
    // Bytes written since the stream began or was last flushed, for the
    // time before the server's first timing report after it.
    int64_t writtenSinceFlush_ = 0;
    bool timingAsked_ = false;
    uint64_t timingAskedAt_ = 0;
    bool timingWanted_ = false;  // the clock was read since the last report was asked
};

#endif
