#include "FuzzTarget.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "codec/decoder_state.h"
#include "codec/output_format.h"
#include "codec/tavlon.h"
#include "codec/tavlon_internal.h"

namespace codec_test {

namespace {

constexpr uint32_t HANDLE = 31337;
constexpr size_t HEADER = 5;
// Output format codes tried (0, 14 and 15 are unknown to the core) and
// post-processing levels.
constexpr int32_t FORMAT_CODES = 16;
constexpr int32_t LEVELS = 101;
// The picture samples an input may render: a picture of 1023 x 1023
// rendered with post-processing costs 0.06-0.1 s under the sanitizers, so
// units of 220 bytes of one-byte frames, each showing the picture again,
// took 1.2-4.3 s. Past the budget, frames are decoded without rendering:
// the same paths, without the cost.
constexpr int64_t RENDERED_SAMPLES = 4 * 1024 * 1024;

// Renders the frame unless the budget is spent; charges it.
int32_t renderWithin(int32_t render, int64_t area, int64_t* budget)
{
    if (!render) {
        return 0;
    }
    if (*budget < area) {
        return 0;
    }
    *budget -= area;
    return render;
}

bool resultExpected(int32_t r)
{
    return r == TAVLON_OK || r == TAVLON_REFUSED || r == TAVLON_NO_PICTURE;
}

// Flag bits 6 and 7: the codec versions the player starts the core with.
int32_t codecVersionOf(uint8_t flags)
{
    static const int32_t versions[4] = {500, 412, 450, 311};
    return versions[flags >> 6];
}

}  // namespace

std::vector<uint8_t> fuzzInput(int width, int height, uint8_t flags, const std::vector<std::vector<uint8_t>>& frames)
{
    std::vector<uint8_t> in = {static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width),
                               static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height), flags};
    for (const std::vector<uint8_t>& f : frames) {
        const size_t n = f.size() > 0xFFFF ? 0xFFFF : f.size();
        in.push_back(static_cast<uint8_t>(n >> 8));
        in.push_back(static_cast<uint8_t>(n));
        in.insert(in.end(), f.begin(), f.begin() + static_cast<long>(n));
    }
    return in;
}

bool fuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < HEADER) {
        return true;
    }
    // Sizes up to 1023 x 1023 keep one input quick.
    const int width = ((data[0] << 8) | data[1]) & 0x3FF;
    const int height = ((data[2] << 8) | data[3]) & 0x3FF;
    const uint8_t flags = data[4];
    static const int32_t formats[4] = {TAVLON_FORMAT_PLANAR_UV, TAVLON_FORMAT_PLANAR_VU, TAVLON_FORMAT_USER_PLANES,
                                       TAVLON_FORMAT_PLANAR_UV};
    TavlonInitParams init{};
    init.width = width;
    init.height = height;
    init.output_format = formats[flags & 3];
    init.time_increment_resolution = 15;
    init.codec_version = codecVersionOf(flags);
    init.bframe_buffering = (flags >> 5) & 1;
    if (tavlon(HANDLE, TAVLON_INIT, &init, nullptr) != TAVLON_OK) {
        return true;  // a size the core refuses
    }
    bool ok = true;
    tavlon(HANDLE, TAVLON_OPTION, reinterpret_cast<void*>(intptr_t{0}), reinterpret_cast<void*>(intptr_t{(flags >> 3) & 1}));
    tavlon(HANDLE, TAVLON_OPTION, reinterpret_cast<void*>(intptr_t{2}), reinterpret_cast<void*>(intptr_t{(flags >> 4) & 1}));
    tavlon(HANDLE, TAVLON_OPTION, reinterpret_cast<void*>(intptr_t{6}), reinterpret_cast<void*>(intptr_t{(flags >> 6) & 1}));
    // The bits above the sizes: an output format code through opcode 4 (0
    // keeps the format of the flags) and a post-processing level.
    if (const int32_t code = data[2] >> 2) {
        TavlonInitParams format{};
        format.output_format = code % FORMAT_CODES;
        tavlon(HANDLE, TAVLON_SET_OUTPUT_FORMAT, &format, nullptr);
    }
    if (int32_t level = (data[0] >> 2) * (LEVELS - 1) / 63) {
        tavlon(HANDLE, TAVLON_SET_POSTPROCESSING, &level, nullptr);
    }
    // Exactly the bytes the core says it writes (a user-planes record at least).
    const int64_t picture = output_buffer_bytes(tavlon_find_instance(HANDLE)->state, 0);
    std::vector<uint8_t> output(std::max<size_t>(picture > 0 ? static_cast<size_t>(picture) : 0,
                                                 sizeof(TavlonUserPlanes)));
    int64_t budget = RENDERED_SAMPLES;
    size_t at = HEADER;
    while (at + 2 <= size) {
        const size_t n = std::min<size_t>((data[at] << 8) | data[at + 1], size - at - 2);
        at += 2;
        std::unique_ptr<uint8_t[]> frame(new uint8_t[n ? n : 1]);
        std::copy(data + at, data + at + n, frame.get());
        at += n;
        TavlonFrame f{};
        f.output = output.data();
        f.bitstream = frame.get();
        f.length = static_cast<int32_t>(n);
        f.render = renderWithin((flags >> 2) & 1, int64_t{width} * height, &budget);
        TavlonFrameInfo info{};
        ok = resultExpected(tavlon(HANDLE, TAVLON_DECODE, &f, &info)) && ok;
    }
    tavlon(HANDLE, TAVLON_RELEASE, nullptr, nullptr);
    return ok;
}

namespace {

constexpr size_t SESSION_HEADER = 10;
constexpr size_t INIT_RECORD = 5;
// Inits after the first few are read but skipped: each one at 1023 x 1023
// costs tens of milliseconds in allocation alone, so a long run of them would
// make an input slow without reaching anything new in the core.
constexpr int MAX_INIT_RECORDS = 4;
// A session's budget of rendered picture samples (RENDERED_SAMPLES) also
// pays for its inits after the first: one at 1023 x 1023 with the caller's
// buffers costs about 0.2 s under the sanitizers, three times a picture
// rendered with post-processing and noise (units of 220 bytes that
// rendered a hundred repeats of a picture took 1.2-1.6 s, 9.7 s with every
// setting). Past the budget, inits are skipped, as after MAX_INIT_RECORDS.
constexpr int64_t INIT_WEIGHT = 3;

void* asParam(intptr_t v)
{
    return reinterpret_cast<void*>(v);
}

// Frees what operator new with an alignment gave.
struct AlignedDelete {
    void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t(64)); }
};
using AlignedBuffer = std::unique_ptr<uint8_t[], AlignedDelete>;

AlignedBuffer alignedBuffer(size_t bytes)
{
    AlignedBuffer b(static_cast<uint8_t*>(::operator new[](bytes ? bytes : 1, std::align_val_t(64))));
    // memset, not an instrumented loop: a few inits at 1023 x 1023 would
    // otherwise spend seconds on zeroing alone.
    std::memset(b.get(), 0, bytes);
    return b;
}

// One instance of a session with the caller's settings applied.
class SessionInstance {
public:
    SessionInstance(uint32_t handle, const uint8_t* header, int64_t* budget)
        : handle_(handle), header_(header), budget_(budget) {}
    ~SessionInstance() { release(); }
    SessionInstance(const SessionInstance&) = delete;
    SessionInstance& operator=(const SessionInstance&) = delete;

    bool live() const { return live_; }

    // Init with a size and the flags of the target, then the header's
    // settings; `charged` to the budget (which may refuse it).
    void init(int width, int height, uint8_t flags, bool charged)
    {
        const int64_t area = int64_t{width} * height;
        if (charged) {
            if (*budget_ < INIT_WEIGHT * area) {
                return;
            }
            *budget_ -= INIT_WEIGHT * area;
        }
        release();
        flags_ = flags;
        TavlonInitParams init{};
        init.width = width;
        init.height = height;
        init.output_format = TAVLON_FORMAT_PLANAR_UV;
        init.time_increment_resolution = 15;
        init.codec_version = codecVersionOf(flags);
        init.bframe_buffering = (flags >> 5) & 1;
        init.noise = extras() & 4;
        if (extras() & 0x10) {
            TavlonMemorySizes sizes{};
            if (tavlon(handle_, TAVLON_MEMORY_SIZES, &init, &sizes) != TAVLON_OK) {
                return;
            }
            void** targets[8] = {&init.reference_frame[0], &init.reference_frame[1], &init.reference_frame[2],
                                 &init.display_frame,       &init.state,              &init.tables,
                                 &init.bit_reader,          &init.instance};
            const uint32_t bytes[8] = {sizes.frame[0], sizes.frame[1], sizes.frame[2], sizes.frame[3],
                                       sizes.state,    sizes.tables,   sizes.bit_reader, sizes.instance};
            for (int k = 0; k < 8; ++k) {
                buffers_[k] = alignedBuffer(bytes[k]);
                *targets[k] = buffers_[k].get();
            }
        }
        if (tavlon(handle_, TAVLON_INIT, &init, nullptr) != TAVLON_OK) {
            return;  // a size the core refuses
        }
        live_ = true;
        tavlon(handle_, TAVLON_OPTION, asParam(0), asParam((flags >> 3) & 1));
        tavlon(handle_, TAVLON_OPTION, asParam(2), asParam((flags >> 4) & 1));
        tavlon(handle_, TAVLON_OPTION, asParam(6), asParam((flags >> 6) & 1));
        tavlon(handle_, TAVLON_OPTION, asParam(8), asParam(extras() >> 7));
        TavlonInitParams format{};
        format.output_format = header_[5] % FORMAT_CODES;
        tavlon(handle_, TAVLON_SET_OUTPUT_FORMAT, &format, nullptr);
        int32_t level = header_[6] % LEVELS;
        tavlon(handle_, TAVLON_SET_POSTPROCESSING, &level, nullptr);
        if (extras() & 4) {
            tavlon(handle_, TAVLON_SET_NOISE, asParam(static_cast<int8_t>(header_[8])), asParam(1));
        }
        if (extras() & 8) {
            const int32_t value = static_cast<int8_t>(header_[9]) * 3;
            for (intptr_t setting = 0; setting < 3; ++setting) {
                tavlon(handle_, TAVLON_SET_ADJUSTMENT, asParam(setting), asParam(value - 64 * setting));
            }
        }
        const int32_t strides[4] = {0, width + 1, width + 16, 2 * width};
        stride_ = strides[extras() & 3];
        // Exactly the bytes the core says it writes; a refused stride gets one byte.
        const int64_t bytes = output_buffer_bytes(tavlon_find_instance(handle_)->state, stride_);
        output_ = alignedBuffer(bytes > 0 ? static_cast<size_t>(bytes) : 1);
        width_ = width;
        height_ = height;
    }

    bool decode(const uint8_t* bytes, size_t n, bool headersOnly)
    {
        if (!live_) {
            return true;
        }
        std::unique_ptr<uint8_t[]> frame(new uint8_t[n ? n : 1]);
        std::copy(bytes, bytes + n, frame.get());
        TavlonFrame f{};
        f.output = output_.get();
        f.bitstream = frame.get();
        f.length = static_cast<int32_t>(n);
        f.render = renderWithin((flags_ >> 2) & 1, int64_t{width_} * height_, budget_);
        f.stride = stride_;
        TavlonFrameInfo info{};
        return resultExpected(tavlon(handle_, headersOnly ? TAVLON_DECODE_HEADERS : TAVLON_DECODE, &f, &info));
    }

    void reset()
    {
        if (live_) {
            tavlon(handle_, TAVLON_RESET, nullptr, nullptr);
        }
    }

    // Opcodes 13 and 14 with a picture of the instance's size.
    void convert()
    {
        if (!live_) {
            return;
        }
        const size_t area = static_cast<size_t>(width_) * height_;
        const size_t chroma = static_cast<size_t>(width_ / 2) * (height_ / 2);
        std::vector<uint8_t> planes(area * 5 / 4 + chroma + 1, 77);
        TavlonFrame f{};
        f.output = output_.get();
        f.stride = stride_;
        tavlon(handle_, TAVLON_CONVERT_YUV, &f, planes.data());
        tavlon(handle_, TAVLON_CONVERT_YVU, &f, planes.data());
    }

private:
    uint8_t extras() const { return header_[7]; }

    void release()
    {
        if (live_) {
            tavlon(handle_, TAVLON_RELEASE, nullptr, nullptr);
            live_ = false;
        }
        for (AlignedBuffer& b : buffers_) {
            b.reset();
        }
    }

    uint32_t handle_;
    const uint8_t* header_;
    int64_t* budget_;
    uint8_t flags_ = 0;
    bool live_ = false;
    int width_ = 0;
    int height_ = 0;
    int32_t stride_ = 0;
    AlignedBuffer output_;
    AlignedBuffer buffers_[8];
};

int sizeField(const uint8_t* p)
{
    return ((p[0] << 8) | p[1]) & 0x3FF;
}

}  // namespace

bool fuzzSession(const uint8_t* data, size_t size)
{
    if (size < SESSION_HEADER) {
        return true;
    }
    int64_t budget = RENDERED_SAMPLES;
    SessionInstance first(HANDLE, data, &budget);
    SessionInstance second(HANDLE + 1, data, &budget);
    SessionInstance* current = &first;
    first.init(sizeField(data), sizeField(data + 2), data[4], false);
    bool ok = true;
    int frames = 0;
    int inits = 0;
    size_t at = SESSION_HEADER;
    while (at + 2 <= size) {
        const uint32_t word = (data[at] << 8) | data[at + 1];
        at += 2;
        if (word < 0x8000) {
            const size_t n = std::min<size_t>(word, size - at);
            const bool headersOnly = (data[7] & 0x20) && ++frames % 3 == 0;
            ok = current->decode(data + at, n, headersOnly) && ok;
            at += n;
            continue;
        }
        switch (word & 3) {
        case 0:
        case 3:
            if (at + INIT_RECORD > size) {
                at = size;
                break;
            }
            if (++inits <= MAX_INIT_RECORDS) {
                current = (word & 3) == 3 ? &second : current;
                current->init(sizeField(data + at), sizeField(data + at + 2), data[at + 4], true);
            }
            at += INIT_RECORD;
            break;
        case 1:
            current->reset();
            break;
        default: {
            const uint8_t repeat = 0x7F;
            ok = current->decode(&repeat, 1, false) && ok;
            break;
        }
        }
    }
    if (data[7] & 0x40) {
        first.convert();
        second.convert();
    }
    return ok;
}

std::vector<uint8_t> sessionInput(const SessionSettings& s, const std::vector<std::vector<uint8_t>>& records)
{
    std::vector<uint8_t> in = {static_cast<uint8_t>(s.width >> 8),  static_cast<uint8_t>(s.width),
                               static_cast<uint8_t>(s.height >> 8), static_cast<uint8_t>(s.height),
                               s.flags,
                               s.format,
                               s.postprocessing,
                               s.extras,
                               s.noise,
                               s.adjustment};
    for (const std::vector<uint8_t>& r : records) {
        in.insert(in.end(), r.begin(), r.end());
    }
    return in;
}

std::vector<std::vector<uint8_t>> sessionFrames(const std::vector<std::vector<uint8_t>>& frames)
{
    std::vector<std::vector<uint8_t>> records;
    for (const std::vector<uint8_t>& f : frames) {
        const size_t n = std::min<size_t>(f.size(), 0x7FFF);
        std::vector<uint8_t> r = {static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
        r.insert(r.end(), f.begin(), f.begin() + static_cast<long>(n));
        records.push_back(r);
    }
    return records;
}

std::vector<uint8_t> sessionInit(int width, int height, uint8_t flags, bool second)
{
    return {0x80, static_cast<uint8_t>(second ? 3 : 0), static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width),
            static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height), flags};
}

}  // namespace codec_test
