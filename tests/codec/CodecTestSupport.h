// Shared helpers of the decoder core tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codec/decoder_state.h"
#include "codec/tavlon.h"
#include "codec/tavlon_internal.h"

namespace codec_test {

// Builds the init parameters, decoder instances and frame records that the tests hand to the
// entry. ScopedInstance initialises through initParams and remembers only its handle; its
// accessors search the core's instance list on each call.
inline TavlonInitParams initParams(int32_t width, int32_t height, int32_t version = 500, int32_t format = 5)
{
    TavlonInitParams p{};
    p.width = width;
    p.height = height;
    p.output_format = format;
    p.time_increment_resolution = 15;
    p.codec_version = version;
    return p;
}

// An instance made by opcode 1 with core-allocated buffers and released by
// opcode 2 when the scope ends.
class ScopedInstance {
public:
    ScopedInstance(uint32_t handle, int32_t width, int32_t height, int32_t version = 500, int32_t format = 5)
        : handle_(handle)
    {
        TavlonInitParams p = initParams(width, height, version, format);
        ok_ = tavlon(handle, TAVLON_INIT, &p, nullptr) == TAVLON_OK;
        EXPECT_TRUE(ok_);
    }
    ~ScopedInstance()
    {
        // After a failed init there is nothing of ours to release, and the handle might belong to
        // another instance.
        if (ok_) {
            tavlon(handle_, TAVLON_RELEASE, nullptr, nullptr);
        }
    }
    // A copy would release the same handle a second time.
    ScopedInstance(const ScopedInstance&) = delete;
    ScopedInstance& operator=(const ScopedInstance&) = delete;

    decoder_instance* get() const
    {
        for (decoder_instance* i = tavlon_first_instance(); i; i = i->next) {
            if (i->handle == handle_) {
                return i;
            }
        }
        return nullptr;
    }
    // Needs a live instance, since get() returns null when the handle is not listed.
    mp4_state* state() const { return get()->state; }
    uint32_t handle() const { return handle_; }

private:
    uint32_t handle_;
    bool ok_ = false;
};

inline TavlonFrame frameOf(const std::vector<uint8_t>& data, void* output = nullptr, int32_t render = 0)
{
    TavlonFrame f{};
    f.output = output;
    // Borrowed, not copied: data must outlive the frame and stay unresized.
    f.bitstream = data.data();
    f.length = static_cast<int32_t>(data.size());
    f.render = render;
    return f;
}

}  // namespace codec_test
