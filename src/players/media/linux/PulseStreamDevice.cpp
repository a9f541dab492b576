#include "players/media/linux/PulseStreamDevice.h"

#include <linux/soundcard.h>
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/volume.h>

#include <algorithm>
#include <limits>

#include "framework/ProcessLog.h"

namespace {

// The library's lock for the length of a call.
class LibraryLock {
public:
    explicit LibraryLock(pa_threaded_mainloop* mainloop) : mainloop_(mainloop) { pa_threaded_mainloop_lock(mainloop_); }
    ~LibraryLock() { pa_threaded_mainloop_unlock(mainloop_); }
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;

private:
    pa_threaded_mainloop* mainloop_;
};

struct Deadline {
    pa_threaded_mainloop* mainloop;
    bool passed = false;
};

void deadlinePassed(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
    auto* deadline = static_cast<Deadline*>(userdata);
    deadline->passed = true;
    pa_threaded_mainloop_signal(deadline->mainloop, 0);
}

// An operation's answer, for a caller that waits for it.
struct Answer {
    pa_threaded_mainloop* mainloop;
    int success = 0;
};

void streamAnswered(pa_stream*, int success, void* userdata) {
    auto* answer = static_cast<Answer*>(userdata);
    answer->success = success;
    pa_threaded_mainloop_signal(answer->mainloop, 0);
}

void contextChanged(pa_context*, void* mainloop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(mainloop), 0);
}

void streamChanged(pa_stream*, void* mainloop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(mainloop), 0);
}

struct ServerName {
    pa_threaded_mainloop* mainloop;
    std::string name;
    bool answered = false;
};

void serverInfo(pa_context*, const pa_server_info* info, void* userdata) {
    auto* server = static_cast<ServerName*>(userdata);
    if (info != nullptr && info->server_name != nullptr) server->name = info->server_name;
    server->answered = true;
    pa_threaded_mainloop_signal(server->mainloop, 0);
}

bool contextEnded(pa_context* context) { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)); }

}  // namespace

#if defined(__SANITIZE_THREAD__)
// The client library is not built for the thread sanitizer, which cannot
// see every way the library hands its own objects to its thread: where no
// server answers, the thread's first lock of a mutex the library had just
// made is taken for a race on the mutex itself, inside the library. Only
// reports within the library's mutex calls are left out; our own accesses
// under its lock are still watched.
extern "C" const char* __tsan_default_suppressions() { return "race:pa_mutex_lock\n"; }
#endif

template <class Done>
bool PulseStreamDevice::waitFor(Done done, int milliseconds) {
    if (done()) return true;
    Deadline deadline{mainloop_, false};
    pa_time_event* event = pa_context_rttime_new(context_, pa_rtclock_now() + uint64_t(milliseconds) * 1000,
                                                 &deadlinePassed, &deadline);
    if (event == nullptr) return false;
    while (!done() && !deadline.passed) pa_threaded_mainloop_wait(mainloop_);
    pa_threaded_mainloop_get_api(mainloop_)->time_free(event);
    return done();
}

bool PulseStreamDevice::finish(pa_operation* operation, int milliseconds) {
    if (operation == nullptr) return false;
    const bool done = waitFor(
        [&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING || contextEnded(context_); },
        milliseconds);
    const bool finished = done && pa_operation_get_state(operation) == PA_OPERATION_DONE;
    // Out of time: its answer must not reach the caller's record once gone.
    if (!finished) pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return finished;
}

std::unique_ptr<PulseStreamDevice> PulseStreamDevice::open(const std::string& server) {
    std::unique_ptr<PulseStreamDevice> device(new PulseStreamDevice());
    if (!device->connect(server)) return nullptr;
    return device;
}

bool PulseStreamDevice::connect(const std::string& server) {
    mainloop_ = pa_threaded_mainloop_new();
    if (mainloop_ == nullptr) return false;
    pa_threaded_mainloop_set_name(mainloop_, "sound-server");
    context_ = pa_context_new(pa_threaded_mainloop_get_api(mainloop_), "Zemb Player");
    if (context_ == nullptr) return false;
    pa_context_set_state_callback(context_, &contextChanged, mainloop_);
    if (pa_threaded_mainloop_start(mainloop_) < 0) return false;
    LibraryLock lock(mainloop_);
    // No server started by the library itself: the desktop's is the one to
    // reach, and where there is none the OSS device is the way on.
    if (pa_context_connect(context_, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        writeProcessLog(std::string("No sound server connection: ") + pa_strerror(pa_context_errno(context_)));
        return false;
    }
    const bool ready = waitFor(
        [&] {
            const pa_context_state_t state = pa_context_get_state(context_);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        },
        connectLimitMilliseconds);
    if (!ready || pa_context_get_state(context_) != PA_CONTEXT_READY) {
        writeProcessLog(std::string("No sound server connection: ") +
                        (ready ? pa_strerror(pa_context_errno(context_)) : "no answer within the time allowed"));
        return false;
    }
    // PipeWire's service names itself "PulseAudio (on PipeWire x.y.z)",
    // however it was started.
    ServerName name{mainloop_, std::string(), false};
    pa_operation* asked = pa_context_get_server_info(context_, &serverInfo, &name);
    if (finish(asked, answerLimitMilliseconds) && name.answered) serverName_ = name.name;
    pipeWire_ = serverName_.find("PipeWire") != std::string::npos;
    return true;
}

PulseStreamDevice::~PulseStreamDevice() {
    if (mainloop_ == nullptr) return;
    {
        LibraryLock lock(mainloop_);
        if (stream_ != nullptr) {
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_set_write_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
        }
        if (context_ != nullptr) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
    }
    pa_threaded_mainloop_stop(mainloop_);
    pa_threaded_mainloop_free(mainloop_);
}

std::string PulseStreamDevice::describe() const {
    // PipeWire named as the OSS device names it, for the log's readers.
    if (pipeWire_) return "the sound server's stream (PipeWire)";
    return "the sound server's stream" + (serverName_.empty() ? std::string() : " (" + serverName_ + ")");
}

bool PulseStreamDevice::setFormat(int& format) {
    // What the device has otherwise, as a card answers.
    if (format != AFMT_U8 && format != AFMT_S16_LE) format = AFMT_S16_LE;
    LibraryLock lock(mainloop_);
    format_ = format;
    return true;
}

bool PulseStreamDevice::setStereo(int& stereo) {
    stereo = stereo != 0 ? 1 : 0;
    LibraryLock lock(mainloop_);
    channels_ = stereo + 1;
    return true;
}

bool PulseStreamDevice::setSpeed(int& rate) {
    rate = std::clamp(rate, 1, static_cast<int>(PA_RATE_MAX));
    LibraryLock lock(mainloop_);
    rate_ = rate;
    return true;
}

bool PulseStreamDevice::setFragments(int count, int sizeSelector) {
    LibraryLock lock(mainloop_);
    askedFragment_ = 1 << std::clamp(sizeSelector, 8, 16);
    fragmentSize_ = askedFragment_;
    fragmentsTotal_ = std::clamp(count, 2, 256);
    return true;
}

int PulseStreamDevice::requestBytes() const {
    int64_t request = askedFragment_;
    while (request * 2 * 1000 <= int64_t{requestMilliseconds} * byteRate()) request *= 2;
    return static_cast<int>(request);
}

int64_t PulseStreamDevice::frameBytes() const { return int64_t{channels_} * (format_ == AFMT_U8 ? 1 : 2); }

int64_t PulseStreamDevice::bytesOf(uint64_t microseconds) const {
    return static_cast<int64_t>(microseconds) * byteRate() / 1000000 / frameBytes() * frameBytes();
}

int64_t PulseStreamDevice::byteRate() const {
    return int64_t{rate_} * frameBytes();
}

bool PulseStreamDevice::streamUsable() const {
    return stream_ != nullptr && pa_stream_get_state(stream_) == PA_STREAM_READY && !contextEnded(context_);
}

bool PulseStreamDevice::ensureStream() {
    if (stream_ != nullptr || streamFailed_) return streamUsable();
    pa_sample_spec sampleFormat{};
    sampleFormat.format = format_ == AFMT_U8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    sampleFormat.channels = static_cast<uint8_t>(channels_);
    sampleFormat.rate = static_cast<uint32_t>(rate_);
    streamFailed_ = true;  // until it is made
    if (!pa_sample_spec_valid(&sampleFormat) || contextEnded(context_)) return false;
    stream_ = pa_stream_new(context_, "Movie sound", &sampleFormat, nullptr);
    if (stream_ == nullptr) return false;
    pa_stream_set_state_callback(stream_, &streamChanged, mainloop_);
    pa_stream_set_write_callback(stream_, &PulseStreamDevice::requested, this);
    // The server asks for sound once a request's worth has played, and the
    // writer tops up as much each time (its fragments), so the library's
    // thread wakes for the server a few times a request, not every cycle
    // of the sink. The server's own part is kept short all the same: with
    // PA_STREAM_ADJUST_LATENCY the sink's latency is half of what the
    // target length leaves beyond two requests, here one fragment of the
    // size asked, so a cork, a flush or a volume change is heard within it
    // on any sink; the writer keeps its fill queued beyond that in the
    // stream. The room the writer asked for is kept, in whole requests.
    // Playback starts as soon as a fragment is there and, run dry, waits
    // for one again: a stream that ran on through an empty queue would
    // drop the sound written late.
    const int64_t room = int64_t{fragmentsTotal_} * fragmentSize_;
    fragmentSize_ = requestBytes();
    fragmentsTotal_ = static_cast<int>((room + fragmentSize_ - 1) / fragmentSize_);
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.tlength = static_cast<uint32_t>(2 * fragmentSize_ + 2 * askedFragment_);
    attributes.prebuf = static_cast<uint32_t>(askedFragment_);
    attributes.minreq = static_cast<uint32_t>(fragmentSize_);
    attributes.fragsize = static_cast<uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_ADJUST_LATENCY);
    pa_cvolume volume;
    pa_cvolume_set(&volume, sampleFormat.channels, pa_sw_volume_from_linear(volume_ / 100.0));
    if (pa_stream_connect_playback(stream_, nullptr, &attributes, flags, &volume, nullptr) < 0) {
        writeProcessLog(std::string("The sound server refused a stream: ") + pa_strerror(pa_context_errno(context_)));
        return false;
    }
    const bool settled = waitFor(
        [&] {
            const pa_stream_state_t state = pa_stream_get_state(stream_);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state) || contextEnded(context_);
        },
        connectLimitMilliseconds);
    if (!settled || !streamUsable()) {
        writeProcessLog("The sound server's stream did not start: " +
                        std::string(settled ? pa_strerror(pa_context_errno(context_)) : "no answer within the time allowed"));
        return false;
    }
    streamFailed_ = false;
    writtenSinceFlush_ = 0;
    if (const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream_)) {
        writeProcessLog("The sound server's stream: target length " + std::to_string(granted->tlength) +
                        " bytes, requests of " + std::to_string(granted->minreq) + ", starts at " +
                        std::to_string(granted->prebuf));
    }
    return true;
}

void PulseStreamDevice::requested(pa_stream*, size_t, void* device) {
    // In the library's thread, which the server's message woke anyway: a
    // report asked here wakes it once more, for the answer, and the clock's
    // reader not at all.
    auto* self = static_cast<PulseStreamDevice*>(device);
    if (!self->timingWanted_) return;
    self->timingWanted_ = false;
    self->askForTiming(false);
}

void PulseStreamDevice::askForTiming(bool force) {
    if (!streamUsable() || (timingAsked_ && !force)) return;
    const uint64_t now = pa_rtclock_now();
    if (!force && corked_) return;
    pa_operation* asked = pa_stream_update_timing_info(
        stream_,
        [](pa_stream*, int, void* userdata) { static_cast<PulseStreamDevice*>(userdata)->timingAsked_ = false; },
        this);
    if (asked == nullptr) return;
    timingAsked_ = true;
    timingAskedAt_ = now;
    pa_operation_unref(asked);
}

int64_t PulseStreamDevice::unheardBytes() {
    if (corked_) return heldUnheard_;
    timingWanted_ = true;
    if (pa_rtclock_now() - timingAskedAt_ >= uint64_t{staleTimingMilliseconds} * 1000) askForTiming(false);
    pa_usec_t latency = 0;
    int negative = 0;
    // Until the server's first report after the stream began or was
    // flushed, all written since counts as not heard.
    if (pa_stream_get_latency(stream_, &latency, &negative) != 0) return writtenSinceFlush_;
    if (negative != 0) return 0;
    const int64_t frame = frameBytes();
    const int64_t reckoned = bytesOf(latency);
    return std::min(reckoned, unheardOfDryStream(frame));
}

int64_t PulseStreamDevice::unheardOfDryStream(int64_t frame) {
    // A stream run dry (played out after a pause's drop) is no longer
    // played, and the library's reckoning can stand at the sink's latency
    // for as long as it stays so (9 ms, where the server's report said
    // nothing was queued and the sink had been handed silence since): the
    // writer then never saw its sound played out and never corked it, and
    // the resume went on in the dry stream, where the first picture came
    // 25-29 ms before its sound. The server's word instead: nothing queued,
    // and what the sink mixed before the underrun is heard once it has been
    // handed as much silence as its latency.
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    if (timing == nullptr || timing->playing != 0 || timing->write_index_corrupt != 0 ||
        timing->read_index_corrupt != 0 || timing->write_index > timing->read_index || timing->since_underrun < 0) {
        return std::numeric_limits<int64_t>::max();
    }
    const int64_t inSink = bytesOf(timing->sink_usec);
    return std::max<int64_t>(inSink - timing->since_underrun, 0) / frame * frame;
}

int64_t PulseStreamDevice::reportedUnheardBytes() {
    if (corked_) return heldUnheard_;
    askForTiming(false);
    // The write index counts what was written since the report too; the
    // read index and the sink's latency are as the server last told them,
    // so the sum is at least what the server still holds.
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    if (timing == nullptr || timing->write_index_corrupt != 0 || timing->read_index_corrupt != 0) {
        return writtenSinceFlush_;
    }
    const int64_t queued = std::max<int64_t>(timing->write_index - timing->read_index, 0);
    const int64_t inSink = bytesOf(timing->sink_usec);
    return queued + inSink;
}

bool PulseStreamDevice::getOutputSpace(Space& space) {
    LibraryLock lock(mainloop_);
    if (!ensureStream()) return false;
    const int64_t capacity = int64_t{fragmentsTotal_} * fragmentSize_;
    space.fragmentSize = fragmentSize_;
    space.fragmentsTotal = fragmentsTotal_;
    space.bytes = static_cast<int>(std::clamp<int64_t>(capacity - unheardBytes(), 0, capacity));
    space.fragments = space.bytes / fragmentSize_;
    return true;
}

bool PulseStreamDevice::getBlockSize(int& size) {
    LibraryLock lock(mainloop_);
    if (!ensureStream()) return false;
    size = fragmentSize_;
    return true;
}

bool PulseStreamDevice::getOutputDelay(int& bytes) {
    LibraryLock lock(mainloop_);
    if (!ensureStream()) return false;
    bytes = static_cast<int>(unheardBytes());
    return true;
}

bool PulseStreamDevice::getReportedDelay(int& bytes) {
    LibraryLock lock(mainloop_);
    if (!ensureStream()) return false;
    bytes = static_cast<int>(std::min<int64_t>(reportedUnheardBytes(), int64_t{std::numeric_limits<int>::max()}));
    return true;
}

ssize_t PulseStreamDevice::write(const unsigned char* data, size_t length) {
    LibraryLock lock(mainloop_);
    if (!ensureStream()) return -1;
    const int64_t frame = frameBytes();
    const int64_t room = int64_t{fragmentsTotal_} * fragmentSize_ - unheardBytes();
    int64_t taken = std::min<int64_t>(static_cast<int64_t>(length), room);
    taken -= taken % frame;
    if (taken <= 0) return 0;
    if (pa_stream_write(stream_, data, static_cast<size_t>(taken), nullptr, 0, PA_SEEK_RELATIVE) < 0) return -1;
    writtenSinceFlush_ += taken;
    if (corked_) heldUnheard_ += taken;
    return static_cast<ssize_t>(taken);
}

bool PulseStreamDevice::dropHeld() {
    LibraryLock lock(mainloop_);
    if (stream_ == nullptr && !streamFailed_) return true;  // nothing written yet
    if (!streamUsable()) return false;
    Answer answer{mainloop_, 0};
    if (!finish(pa_stream_flush(stream_, &streamAnswered, &answer), answerLimitMilliseconds) || !answer.success) {
        return false;
    }
    writtenSinceFlush_ = 0;
    heldUnheard_ = 0;
    // The write index the timing was reckoned from is gone with the queue.
    askForTiming(true);
    return true;
}

const pa_timing_info* PulseStreamDevice::reportedTiming() {
    Answer answer{mainloop_, 0};
    if (!finish(pa_stream_update_timing_info(stream_, &streamAnswered, &answer), answerLimitMilliseconds) ||
        !answer.success) {
        return nullptr;
    }
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    if (timing == nullptr || timing->read_index_corrupt || timing->write_index_corrupt) return nullptr;
    return timing;
}

bool PulseStreamDevice::dropUnheard(int64_t& dropped) {
    LibraryLock lock(mainloop_);
    dropped = 0;
    if (stream_ == nullptr && !streamFailed_) return true;  // nothing written yet
    // PipeWire takes nothing back at a cork (its sinks have no rewinds),
    // and its flush drops what its graph has taken already: a resume after
    // it skipped 25.6 ms, after a cork none in 9 pause checks of 10.
    if (pipeWire_ || !streamUsable() || corked_) return false;
    // Nothing is written meanwhile (the writer waits for this lock), so the
    // queue's end stays where this report finds it. The flush leaves what
    // the sink has taken of the queue (its read index) to be heard, and no
    // rewind takes it back: the sink plays it, and its monitor hands it on
    // as it is heard.
    const pa_timing_info* before = reportedTiming();
    if (before == nullptr) return false;
    const int64_t end = before->write_index;
    Answer answer{mainloop_, 0};
    if (!finish(pa_stream_flush(stream_, &streamAnswered, &answer), answerLimitMilliseconds) || !answer.success) {
        return false;
    }
    writtenSinceFlush_ = 0;
    heldUnheard_ = 0;
    const pa_timing_info* after = reportedTiming();
    if (after == nullptr) {
        writeProcessLog("The sound server did not tell where its stream was flushed: the sound it held is lost");
        return false;
    }
    const int64_t frame = frameBytes();
    dropped = std::max<int64_t>(end - after->read_index, 0) / frame * frame;
    return true;
}

bool PulseStreamDevice::hold(bool held) {
    LibraryLock lock(mainloop_);
    if (!ensureStream()) return false;
    if (held == corked_) return true;
    // Where the sound stops: what was not heard as the cork goes out stays
    // so until the stream goes on. The library's own reckoning is not
    // taken while corked: the server's report can still say the stream
    // plays as the cork is answered (the sink takes it out of its mix a
    // moment later), and the library then reckons on as if it played (on
    // a sink with rewinds, for the whole pause). The server's queue once
    // the cork is answered is what was not heard (a sink with rewinds has
    // given back what it mixed of it); the library's reckoning before the
    // cork only where the server does not tell it: on PipeWire it ran
    // 105 ms off the queue, and the picture stood as far from its sound.
    int64_t unheard = unheardBytes();
    Answer answer{mainloop_, 0};
    if (!finish(pa_stream_cork(stream_, held ? 1 : 0, &streamAnswered, &answer), answerLimitMilliseconds) ||
        !answer.success) {
        return false;
    }
    if (held) {
        if (const pa_timing_info* timing = reportedTiming()) {
            unheard = std::max<int64_t>(timing->write_index - timing->read_index, 0);
        }
    }
    corked_ = held;
    heldUnheard_ = unheard;
    if (!held) askForTiming(true);
    return true;
}

bool PulseStreamDevice::setVolume(int percent) {
    LibraryLock lock(mainloop_);
    volume_ = std::clamp(percent, 0, 100);
    if (!streamUsable()) return stream_ == nullptr && !streamFailed_;  // set as the stream begins
    pa_cvolume volume;
    pa_cvolume_set(&volume, static_cast<unsigned>(channels_), pa_sw_volume_from_linear(volume_ / 100.0));
    pa_operation* set =
        pa_context_set_sink_input_volume(context_, pa_stream_get_index(stream_), &volume, nullptr, nullptr);
    if (set == nullptr) return false;
    pa_operation_unref(set);
    return true;
}
