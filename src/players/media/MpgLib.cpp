#include "players/media/MpgLib.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Older libraries need it once per process; newer ones ignore it.
void initLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

int channelMask(int channels) {
    if (channels == 1) return MPG123_MONO;
    if (channels == 2) return MPG123_STEREO;
    return MPG123_MONO | MPG123_STEREO;
}

// Every rate the library knows, 16-bit only, with the channel count wanted.
bool allowFormats(mpg123_handle* handle, int channels) {
    if (mpg123_format_none(handle) != MPG123_OK) return false;
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i) {
        if (mpg123_format(handle, rates[i], channelMask(channels), MPG123_ENC_SIGNED_16) != MPG123_OK) return false;
    }
    return true;
}

bool configure(mpg123_handle* handle, int channels) {
    // Gapless trimming would drop the encoder's delay and padding, which the
    // stream's timing (and every other decoder of an AVI stream) counts.
    return mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0) == MPG123_OK &&
           mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0) == MPG123_OK && allowFormats(handle, channels) &&
           mpg123_open_feed(handle) == MPG123_OK;
}

// Starts a fresh feed with the same settings after the library refused a
// frame: the frames it held are lost, and stand for as many frames of
// silence (with the silence of the drops due with them) before the next
// frame fed. What the gate holds goes on to the new feed.
void restartFeed(MpgLibState* state) {
    MpgLibState::Dropped& lost = state->lost;
    const long long samplesPerFrame = state->gate.samplesPerFrame();
    if (!state->undecoded.empty()) {
        if (lost.silenceSamples == 0 && lost.damagedBytes == 0) lost.from = state->undecoded.front();
        lost.silenceSamples += static_cast<long long>(state->undecoded.size()) * samplesPerFrame;
    }
    for (const MpgLibState::Dropped& due : state->dropped) {
        lost.silenceSamples += due.silenceSamples;
        lost.damagedBytes += due.damagedBytes;
    }
    mpg123_close(state->handle);
    mpg123_open_feed(state->handle);
    state->libraryFed = 0;
    state->runs.clear();
    state->dropped.clear();
    state->undecoded.clear();
}

bool feedFrame(MpgLibState* state, const Mp3FrameGate::Frame& frame) {
    const bool joined = !state->runs.empty() &&
                        state->runs.back().second + (state->libraryFed - state->runs.back().first) == frame.offset;
    if (!joined) {
        // The library holds at most a few frames: older runs can no longer
        // be asked for.
        constexpr size_t mostRuns = 64;
        if (state->runs.size() == mostRuns) state->runs.erase(state->runs.begin());
        state->runs.emplace_back(state->libraryFed, frame.offset);
    }
    MpgLibState::Dropped& lost = state->lost;
    if (frame.lostFramesBefore > 0 || (frame.droppedWithin && frame.droppedFrom < frame.offset) ||
        lost.silenceSamples > 0 || lost.damagedBytes > 0) {
        MpgLibState::Dropped dropped;
        dropped.offset = frame.offset;
        dropped.from = frame.droppedFrom;
        dropped.silenceSamples = frame.lostFramesBefore * static_cast<long long>(state->gate.samplesPerFrame());
        if (frame.lostFramesBefore == 0 && frame.droppedWithin) dropped.damagedBytes = frame.offset - frame.droppedFrom;
        if (lost.silenceSamples > 0 || lost.damagedBytes > 0) {
            // The frames lost come before what the gate dropped after them.
            dropped.from = lost.from;
            dropped.silenceSamples += lost.silenceSamples;
            dropped.damagedBytes += lost.damagedBytes;
            lost = MpgLibState::Dropped();
        }
        state->dropped.push_back(dropped);
    }
    // The library holds at most a few frames undecoded; more are frames it
    // passed over itself.
    constexpr size_t mostUndecoded = 16;
    if (state->undecoded.size() == mostUndecoded) state->undecoded.erase(state->undecoded.begin());
    state->undecoded.push_back(frame.offset);
    state->libraryFed += static_cast<long long>(frame.size);
    return mpg123_feed(state->handle, frame.bytes, frame.size) == MPG123_OK;
}

// The offset fed of the library's own input offset.
long long offsetFed(const MpgLibState& state, long long libraryOffset) {
    for (auto run = state.runs.rbegin(); run != state.runs.rend(); ++run) {
        if (run->first <= libraryOffset) return run->second + (libraryOffset - run->first);
    }
    return state.runs.empty() ? libraryOffset : state.runs.front().second;
}

// What was dropped before the frame decoded last (and before any frame fed
// before it that the library dropped).
void takeDroppedDue(MpgLibState* state) {
    auto due = state->dropped.begin();
    for (; due != state->dropped.end() && due->offset <= state->frameOffset; ++due) {
        if (due->silenceSamples > 0) {
            if (state->silenceSamples == 0) state->silenceFrom = due->from;
            state->silenceSamples += due->silenceSamples;
        }
        if (due->damagedBytes > 0) {
            if (state->damagedBytes == 0) state->damagedFrom = due->from;
            state->damagedBytes += due->damagedBytes;
        }
    }
    state->dropped.erase(state->dropped.begin(), due);
}

}  // namespace

bool InitMP3(MpgLibState* state) {
    initLibrary();
    int error = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (handle == nullptr) return false;
    if (!configure(handle, state->outputChannels)) {
        mpg123_delete(handle);
        return false;
    }
    state->handle = handle;
    state->frameOffset = 0;
    state->frameBytes = 0;
    state->fed = 0;
    state->gate = Mp3FrameGate(state->givenRate);
    state->libraryFed = 0;
    state->runs.clear();
    state->dropped.clear();
    state->undecoded.clear();
    state->lost = MpgLibState::Dropped();
    state->silenceSamples = 0;
    state->damagedBytes = 0;
    return true;
}

int decodeMP3(MpgLibState* state, const unsigned char* in, int inSize, unsigned char* out, int outSize, int* done) {
    *done = 0;
    state->silenceSamples = 0;
    state->damagedBytes = 0;
    if (state->handle == nullptr) return MP3_ERR;
    if (in != nullptr && inSize > 0) {
        state->fed += inSize;
        state->gate.append(in, static_cast<size_t>(inSize));
    }
    for (;;) {
        off_t frame = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        const int result = mpg123_decode_frame(state->handle, &frame, &audio, &bytes);
        switch (result) {
            case MPG123_NEW_FORMAT:
                // Announced before the first frame of a format; the frame follows.
                continue;
            case MPG123_OK: {
                const size_t kept = std::min(bytes, static_cast<size_t>(std::max(outSize, 0)));
                if (kept > 0) std::memcpy(out, audio, kept);
                *done = static_cast<int>(kept);
                state->frameOffset = offsetFed(*state, static_cast<long long>(mpg123_framepos(state->handle)));
                mpg123_frameinfo info{};
                state->frameBytes = mpg123_info(state->handle, &info) == MPG123_OK ? std::max(info.framesize, 0) : 0;
                // That frame and any the library passed over before it.
                const long long decoded = state->frameOffset;
                state->undecoded.erase(std::remove_if(state->undecoded.begin(), state->undecoded.end(),
                                                      [decoded](long long fed) { return fed <= decoded; }),
                                       state->undecoded.end());
                takeDroppedDue(state);
                return MP3_OK;
            }
            case MPG123_NEED_MORE:
            case MPG123_DONE: {
                Mp3FrameGate::Frame frame;
                if (!state->gate.next(&frame)) return MP3_NEED_MORE;
                if (!feedFrame(state, frame)) {
                    restartFeed(state);
                    return MP3_ERR;
                }
                continue;
            }
            default:
                restartFeed(state);
                return MP3_ERR;
        }
    }
}

void ExitMP3(MpgLibState* state) {
    if (state->handle == nullptr) return;
    mpg123_delete(state->handle);
    state->handle = nullptr;
}
