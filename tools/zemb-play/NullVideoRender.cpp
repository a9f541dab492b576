#include "NullVideoRender.h"

#include <chrono>
#include <thread>

#include "players/media/ColorSpaceList.h"
#include "players/media/VideoDecoderContextInterface.h"
#include "players/media/VideoFormat.h"

namespace {

constexpr int32_t largestSide = 4096;

}  // namespace

bool NullVideoRender::open(VideoFormat* format) {
    if (format == nullptr) return false;
    const int32_t width = format->getWidth();
    const int32_t height = format->getHeight();
    if (width < 1 || height < 1 || width > largestSide || height > largestSide) return false;
    if (rgb32_) {
        stride_ = width;
        buffer_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    } else {
        // Luma rows of the stride, then the two chroma planes at half of it.
        stride_ = (width + 15) & ~15;
        const size_t rows = static_cast<size_t>((height + 1) & ~1);
        buffer_.assign(static_cast<size_t>(stride_) * rows * 3 / 2, 0);
    }
    format->setRenderFlags(1);
    format->setColorSpace(rgb32_ ? ColorSpace::RGB32 : ColorSpace::YV12);
    format->setColorKey(-1);
    format_.store(format);
    return true;
}

bool NullVideoRender::close() {
    VideoFormat* format = format_.exchange(nullptr);
    buffer_.clear();
    return format != nullptr;
}

int32_t NullVideoRender::decodeNext() {
    VideoFormat* format = format_.load();
    VideoDecoderContextInterface* decoder = getDecoder();
    if (format == nullptr || decoder == nullptr) return endOfStream;
    format->setFrameBuffer(buffer_.data());
    format->setStride(stride_);
    const int32_t answer = decoder->decode(format);
    if (slowMilliseconds_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(slowMilliseconds_));
    return answer;
}

void NullVideoRender::show() {
    VideoFormat* format = format_.load();
    if (pictures_ == nullptr || rgb32_ || format == nullptr) return;
    const size_t width = static_cast<size_t>(format->getWidth());
    const size_t height = static_cast<size_t>(format->getHeight());
    const size_t stride = static_cast<size_t>(stride_);
    const unsigned char* luma = buffer_.data();
    // YV12 as the decoder writes it: V after the luma rows, then U, each
    // with rows of half the stride.
    const unsigned char* v = luma + stride * height;
    const unsigned char* u = v + stride * height / 4;
    for (size_t y = 0; y < height; ++y) std::fwrite(luma + y * stride, 1, width, pictures_);
    for (const unsigned char* plane : {u, v}) {
        for (size_t y = 0; y < (height + 1) / 2; ++y) std::fwrite(plane + y * (stride / 2), 1, (width + 1) / 2, pictures_);
    }
    if (times_ != nullptr) std::fprintf(times_, "%.3f\n", format->getFrameTime());
    // Each picture is in the files as it goes on show, for a program that
    // watches them while the movie plays.
    std::fflush(pictures_);
    if (times_ != nullptr) std::fflush(times_);
}

double NullVideoRender::frameTime() {
    VideoFormat* format = format_.load();
    return format != nullptr ? format->getFrameTime() : 0.0;
}
