#include "FuzzTarget.h"

#include <algorithm>
#include <memory>

#include "codec/tavlon.h"

namespace codec_test {

namespace {

constexpr uint32_t HANDLE = 31337;
constexpr size_t HEADER = 5;

bool resultExpected(int32_t r)
{
    return r == TAVLON_OK || r == TAVLON_REFUSED || r == TAVLON_NO_PICTURE;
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
    init.codec_version = (flags & 0xC0) == 0xC0 ? 311 : 500;
    init.bframe_buffering = (flags >> 5) & 1;
    if (tavlon(HANDLE, TAVLON_INIT, &init, nullptr) != TAVLON_OK) {
        return true;  // a size the core refuses
    }
    bool ok = true;
    tavlon(HANDLE, TAVLON_OPTION, reinterpret_cast<void*>(intptr_t{0}), reinterpret_cast<void*>(intptr_t{(flags >> 3) & 1}));
    tavlon(HANDLE, TAVLON_OPTION, reinterpret_cast<void*>(intptr_t{2}), reinterpret_cast<void*>(intptr_t{(flags >> 4) & 1}));
    tavlon(HANDLE, TAVLON_OPTION, reinterpret_cast<void*>(intptr_t{6}), reinterpret_cast<void*>(intptr_t{(flags >> 6) & 1}));
    const size_t picture = static_cast<size_t>(width) * height * 3 / 2;
    std::vector<uint8_t> output(picture > sizeof(TavlonUserPlanes) ? picture : sizeof(TavlonUserPlanes));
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
        f.render = (flags >> 2) & 1;
        TavlonFrameInfo info{};
        ok = resultExpected(tavlon(HANDLE, TAVLON_DECODE, &f, &info)) && ok;
    }
    tavlon(HANDLE, TAVLON_RELEASE, nullptr, nullptr);
    return ok;
}

}  // namespace codec_test
