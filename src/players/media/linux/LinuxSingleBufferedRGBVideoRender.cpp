#include "players/media/linux/LinuxSingleBufferedRGBVideoRender.h"

#include <X11/Xutil.h>

#include <cstring>
#include <string>

#include "framework/ProcessLog.h"
#include "players/media/ColorSpaceList.h"
#include "players/media/VideoDecoderContextInterface.h"
#include "players/media/VideoFormat.h"
#include "players/media/linux/XErrorTrap.h"

namespace {

bool masksAre(const XImage& image, unsigned long red, unsigned long green, unsigned long blue) {
    return image.red_mask == red && image.green_mask == green && image.blue_mask == blue;
}

}  // namespace

LinuxSingleBufferedRGBVideoRender::LinuxSingleBufferedRGBVideoRender() {
    setClassType("LinuxSingleBufferedRGBVideoRender");
}

LinuxSingleBufferedRGBVideoRender::~LinuxSingleBufferedRGBVideoRender() { close(); }

bool LinuxSingleBufferedRGBVideoRender::isOpen() {
    std::lock_guard<std::mutex> guard(lock_);
    return display_ != nullptr;
}

bool LinuxSingleBufferedRGBVideoRender::open(VideoFormat* format) {
    close();
    if (format == nullptr) return false;
    const int32_t width = format->getWidth();
    const int32_t height = format->getHeight();
    if (width < 1 || height < 1 || width > maxPictureSide || height > maxPictureSide) {
        writeProcessLog("RGB video render: no picture of " + std::to_string(width) + "x" + std::to_string(height));
        return false;
    }
    XErrorTrap::install();
    std::lock_guard<std::mutex> guard(lock_);
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) {
        writeProcessLog("RGB video render: no X display");
        return false;
    }
    screen_ = DefaultScreen(display_);
    const auto window = static_cast<Window>(static_cast<uint32_t>(format->getWindowId()));
    XWindowAttributes attributes{};
    const uint64_t errorsBefore = XErrorTrap::errorCount(display_);
    const bool known = window != 0 && XGetWindowAttributes(display_, window, &attributes) != 0;
    if (!known || XErrorTrap::errorCount(display_) != errorsBefore) {
        writeProcessLog("RGB video render: no window " + std::to_string(window) + " to draw into");
        release();
        return false;
    }
    if (!createImage(attributes.visual, attributes.depth, width, height) || !takePixelFormat(attributes.depth) ||
        !target_.aimAt(display_, window, attributes.depth)) {
        release();
        return false;
    }
    screenWidth_ = DisplayWidth(display_, screen_);
    screenHeight_ = DisplayHeight(display_, screen_);
    hasPicture_ = false;
    format->setRenderFlags(1);
    format->setColorSpace(colorSpace_);
    format->setColorKey(-1);
    format_.store(format);
    return true;
}

bool LinuxSingleBufferedRGBVideoRender::createImage(Visual* visual, int depth, int width, int height) {
    useShm_ = false;
    if (shmAllowed_ && XShmQueryExtension(display_)) {
        if (createShmImage(visual, depth, width, height)) return true;
        writeProcessLog("RGB video render: MIT-SHM failed, the pictures go through the connection");
    }
    if (createPlainImage(visual, depth, width, height)) return true;
    writeProcessLog("RGB video render: no X image of " + std::to_string(width) + "x" + std::to_string(height));
    return false;
}

bool LinuxSingleBufferedRGBVideoRender::createShmImage(Visual* visual, int depth, int width, int height) {
    image_ = XShmCreateImage(display_, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, segment_.info(),
                             static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image_ == nullptr) return false;
    if (!segment_.attach(display_, static_cast<size_t>(image_->bytes_per_line) * static_cast<size_t>(height))) {
        destroyImage();
        return false;
    }
    image_->data = reinterpret_cast<char*>(segment_.data());
    useShm_ = true;
    return true;
}

bool LinuxSingleBufferedRGBVideoRender::createPlainImage(Visual* visual, int depth, int width, int height) {
    // Rows padded to 32 bits, as the decoder pads its 24-bit rows.
    image_ = XCreateImage(display_, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                          static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image_ == nullptr) return false;
    const size_t bytes = static_cast<size_t>(image_->bytes_per_line) * static_cast<size_t>(height);
    buffer_.reset(new unsigned char[bytes]());
    image_->data = reinterpret_cast<char*>(buffer_.get());
    return true;
}

bool LinuxSingleBufferedRGBVideoRender::takePixelFormat(int depth) {
    const XImage& image = *image_;
    const int bytesPerLine = image.bytes_per_line;
    colorSpace_ = 0;
    if (image.byte_order == LSBFirst) {
        if (image.bits_per_pixel == 32 && masksAre(image, 0xff0000, 0xff00, 0xff)) {
            colorSpace_ = ColorSpace::RGB32;
            stride_ = bytesPerLine / 4;
        } else if (image.bits_per_pixel == 24 && masksAre(image, 0xff0000, 0xff00, 0xff)) {
            // The decoder's 24-bit rows are padded to 4 bytes.
            stride_ = bytesPerLine / 3;
            if ((stride_ * 3 + 3) / 4 * 4 == bytesPerLine) colorSpace_ = ColorSpace::RGB24;
        } else if (image.bits_per_pixel == 16 && masksAre(image, 0xf800, 0x7e0, 0x1f)) {
            colorSpace_ = ColorSpace::RGB565;
            stride_ = bytesPerLine / 2;
        } else if (image.bits_per_pixel == 16 && masksAre(image, 0x7c00, 0x3e0, 0x1f)) {
            colorSpace_ = ColorSpace::RGB555;
            stride_ = bytesPerLine / 2;
        }
    }
    if (colorSpace_ == 0 || stride_ < image.width) {
        writeProcessLog("RGB video render: the window's pixels (depth " + std::to_string(depth) + ", " +
                        std::to_string(image.bits_per_pixel) + " bits per pixel) are none the decoder writes");
        return false;
    }
    return true;
}

bool LinuxSingleBufferedRGBVideoRender::close() {
    std::lock_guard<std::mutex> guard(lock_);
    if (display_ == nullptr) return false;
    release();
    return true;
}

void LinuxSingleBufferedRGBVideoRender::destroyImage() {
    if (image_ == nullptr) return;
    // The pixels are ours (the buffer or the shared segment), not Xlib's.
    image_->data = nullptr;
    image_->obdata = nullptr;
    XDestroyImage(image_);
    image_ = nullptr;
}

void LinuxSingleBufferedRGBVideoRender::release() {
    format_.store(nullptr);
    if (display_ == nullptr) return;
    target_.release(display_);
    segment_.detach(display_);
    destroyImage();
    buffer_.reset();
    XErrorTrap::forget(display_);
    XCloseDisplay(display_);
    display_ = nullptr;
    useShm_ = false;
    hasPicture_ = false;
    unshown_ = false;
}

bool LinuxSingleBufferedRGBVideoRender::redraw() {
    std::lock_guard<std::mutex> guard(lock_);
    if (display_ == nullptr) return false;
    if (visible_.load() && hasPicture_) put();
    return true;
}

bool LinuxSingleBufferedRGBVideoRender::redrawShown() {
    std::lock_guard<std::mutex> guard(lock_);
    if (display_ == nullptr) return false;
    if (visible_.load() && hasPicture_ && !unshown_) put();
    return true;
}

int32_t LinuxSingleBufferedRGBVideoRender::decodeNext() {
    VideoFormat* format = format_.load();
    VideoDecoderContextInterface* decoder = getDecoder();
    if (format == nullptr || decoder == nullptr) return endOfStream;
    std::lock_guard<std::mutex> guard(lock_);
    if (display_ == nullptr) return endOfStream;
    format->setFrameBuffer(reinterpret_cast<unsigned char*>(image_->data));
    format->setStride(stride_);
    const int32_t state = decoder->decode(format);
    if (state == pictureDecoded) {
        hasPicture_ = true;
        unshown_ = true;
    }
    return state;
}

void LinuxSingleBufferedRGBVideoRender::show() {
    std::lock_guard<std::mutex> guard(lock_);
    unshown_ = false;
    if (display_ != nullptr) put();
}

double LinuxSingleBufferedRGBVideoRender::frameTime() {
    VideoFormat* format = format_.load();
    return format != nullptr ? format->getFrameTime() : 0.0;
}

void LinuxSingleBufferedRGBVideoRender::put() {
    VideoFormat* format = format_.load();
    if (format == nullptr) return;
    const auto window = static_cast<Window>(static_cast<uint32_t>(format->getWindowId()));
    if (!target_.aimAt(display_, window, image_->depth)) return;
    // Unscaled: in half size the picture is larger than the rectangle the
    // view chose for it, and is centred on it rather than spilling out of
    // the video area from its corner.
    const PictureRect chosen{format->getDisplayX(), format->getDisplayY(), format->getDisplayWidth(),
                             format->getDisplayHeight()};
    const PictureRect area = unscaledPictureRect(image_->width, image_->height, chosen);
    const int x = area.x;
    const int y = area.y;
    const auto width = static_cast<unsigned>(image_->width);
    const auto height = static_cast<unsigned>(image_->height);
    target_.placePicture(display_, area);
    if (useShm_) {
        XShmPutImage(display_, window, target_.gc(), image_, 0, 0, x, y, width, height, False);
        // The server reads the pixels from the segment: the next picture
        // must not be decoded into it before it has.
        XSync(display_, False);
    } else {
        XPutImage(display_, window, target_.gc(), image_, 0, 0, x, y, width, height);
        XFlush(display_);
    }
}

bool LinuxSingleBufferedRGBVideoRender::isWindowAboutToShow() {
    // Under the put's lock: the connection is the puts' too.
    std::lock_guard<std::mutex> guard(lock_);
    VideoFormat* format = format_.load();
    if (display_ == nullptr || format == nullptr) return false;
    const auto window = static_cast<Window>(static_cast<uint32_t>(format->getWindowId()));
    return VideoWindowTarget::isAboutToShow(display_, window);
}
