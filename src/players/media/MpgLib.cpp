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

// Drops what the decoder holds and starts a fresh feed with the same settings.
void restartFeed(MpgLibState* state) {
    mpg123_close(state->handle);
    mpg123_open_feed(state->handle);
    state->feedStart = state->fed;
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
    state->feedStart = 0;
    return true;
}

int decodeMP3(MpgLibState* state, const unsigned char* in, int inSize, unsigned char* out, int outSize, int* done) {
    *done = 0;
    if (state->handle == nullptr) return MP3_ERR;
    if (in != nullptr && inSize > 0) {
        state->fed += inSize;
        if (mpg123_feed(state->handle, in, static_cast<size_t>(inSize)) != MPG123_OK) {
            restartFeed(state);
            return MP3_ERR;
        }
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
                state->frameOffset = state->feedStart + static_cast<long long>(mpg123_framepos(state->handle));
                mpg123_frameinfo info{};
                state->frameBytes = mpg123_info(state->handle, &info) == MPG123_OK ? std::max(info.framesize, 0) : 0;
                return MP3_OK;
            }
            case MPG123_NEED_MORE:
            case MPG123_DONE:
                return MP3_NEED_MORE;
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
