/*
 * Decodes RGB pictures into two X images and puts them, unscaled, into the window the format
 * names. `open` makes both images for the window's visual and depth, preferring shared memory, and
 * tells the format which colour space to decode to. `decodeNext` then fills the image not on show
 * and marks it pending, `show` turns pending into shown and puts it, and `redraw` puts the shown
 * one again. The connection, the images and both indices are used under `lock_`, while `format_`
 * is atomic and also read outside it.
 */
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

// Compares the channel masks, since pixels of equal size can differ in channel order: a 32-bit
// pixel with red in 0xff does not match a test for red in 0xff0000.
bool masksAre(const XImage& image, unsigned long red, unsigned long green, unsigned long blue) {
    return image.red_mask == red && image.green_mask == green && image.blue_mask == blue;
}

}  // namespace

LinuxSingleBufferedRGBVideoRender::LinuxSingleBufferedRGBVideoRender() {
    setClassType("LinuxSingleBufferedRGBVideoRender");
}

// `close` returns at once where nothing is open, so an earlier explicit close does no harm.
LinuxSingleBufferedRGBVideoRender::~LinuxSingleBufferedRGBVideoRender() { close(); }

bool LinuxSingleBufferedRGBVideoRender::isOpen() {
    std::lock_guard<std::mutex> guard(lock_);
    return display_ != nullptr;
}

bool LinuxSingleBufferedRGBVideoRender::open(VideoFormat* format) {
    // Must come before the guard below: `close` takes `lock_` itself, and a std::mutex must not be
    // locked twice by one thread. The failure paths further down call `release` instead, for the
    // same reason.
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
    // Cast through 32 unsigned bits, so a negative id is not sign-extended where Window is 64 bits
    // wide.
    const auto window = static_cast<Window>(static_cast<uint32_t>(format->getWindowId()));
    XWindowAttributes attributes{};
    // XGetWindowAttributes waits for the server's reply, so an error for a bad window has been
    // counted by the time it returns. A changed count therefore means the window cannot be used.
    const uint64_t errorsBefore = XErrorTrap::errorCount(display_);
    const bool known = window != 0 && XGetWindowAttributes(display_, window, &attributes) != 0;
    if (!known || XErrorTrap::errorCount(display_) != errorsBefore) {
        writeProcessLog("RGB video render: no window " + std::to_string(window) + " to draw into");
        release();
        return false;
    }
    // The order matters: `takePixelFormat` reads the first image, which exists only once
    // `createImages` has succeeded. Whatever was made before a failure is freed by `release`.
    if (!createImages(attributes.visual, attributes.depth, width, height) || !takePixelFormat(attributes.depth) ||
        !target_.aimAt(display_, window, attributes.depth)) {
        release();
        return false;
    }
    screenWidth_ = DisplayWidth(display_, screen_);
    screenHeight_ = DisplayHeight(display_, screen_);
    // -1 stands for no picture, so a redraw before the first `show` puts nothing.
    shown_ = -1;
    pending_ = -1;
    format->setRenderFlags(1);
    format->setColorSpace(colorSpace_);
    format->setColorKey(-1);
    // Stored last: `decodeNext` and `frameTime` load it without the lock and take null to mean not
    // open.
    format_.store(format);
    return true;
}

// Makes both pictures the same way, since one `useShm_` decides for both how they are made and
// put. If either fails in shared memory, both are destroyed and made again in plain memory. When
// that fails too, what was made is left for the caller to release.
bool LinuxSingleBufferedRGBVideoRender::createImages(Visual* visual, int depth, int width, int height) {
    useShm_ = shmAllowed_ && XShmQueryExtension(display_);
    if (useShm_) {
        if (createImage(pictures_[0], visual, depth, width, height) &&
            createImage(pictures_[1], visual, depth, width, height)) {
            return true;
        }
        destroyImages();
        useShm_ = false;
        writeProcessLog("RGB video render: MIT-SHM failed, the pictures go through the connection");
    }
    if (createImage(pictures_[0], visual, depth, width, height) &&
        createImage(pictures_[1], visual, depth, width, height)) {
        return true;
    }
    writeProcessLog("RGB video render: no X image of " + std::to_string(width) + "x" + std::to_string(height));
    return false;
}

bool LinuxSingleBufferedRGBVideoRender::createImage(Picture& picture, Visual* visual, int depth, int width,
                                                    int height) {
    return useShm_ ? createShmImage(picture, visual, depth, width, height)
                   : createPlainImage(picture, visual, depth, width, height);
}

// The image is created without pixels, because the segment's size follows from the row length Xlib
// chooses: 2560 bytes a row at 480 rows take 1,228,800 bytes. On a failed attach the image stays
// in `picture` for `destroyImages`.
bool LinuxSingleBufferedRGBVideoRender::createShmImage(Picture& picture, Visual* visual, int depth, int width,
                                                       int height) {
    picture.image = XShmCreateImage(display_, visual, static_cast<unsigned>(depth), ZPixmap, nullptr,
                                    picture.segment.info(), static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (picture.image == nullptr) return false;
    const size_t bytes = static_cast<size_t>(picture.image->bytes_per_line) * static_cast<size_t>(height);
    if (!picture.segment.attach(display_, bytes)) return false;
    picture.image->data = reinterpret_cast<char*>(picture.segment.data());
    return true;
}

bool LinuxSingleBufferedRGBVideoRender::createPlainImage(Picture& picture, Visual* visual, int depth, int width,
                                                         int height) {
    // Rows padded to 32 bits, as the decoder pads its 24-bit rows.
    picture.image = XCreateImage(display_, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (picture.image == nullptr) return false;
    const size_t bytes = static_cast<size_t>(picture.image->bytes_per_line) * static_cast<size_t>(height);
    // The trailing parentheses zero the buffer, so no uninitialised memory can reach the window.
    picture.buffer.reset(new unsigned char[bytes]());
    picture.image->data = reinterpret_cast<char*>(picture.buffer.get());
    return true;
}

// Derives the colour space and the stride, in pixels, from how Xlib laid out the first image. A
// colour space of 0 means no match, which is also the result for images that are not least
// significant byte first.
bool LinuxSingleBufferedRGBVideoRender::takePixelFormat(int depth) {
    // Both images are made alike.
    const XImage& image = *pictures_[0].image;
    const int bytesPerLine = image.bytes_per_line;
    colorSpace_ = 0;
    if (image.byte_order == LSBFirst) {
        if (image.bits_per_pixel == 32 && masksAre(image, 0xff0000, 0xff00, 0xff)) {
            colorSpace_ = ColorSpace::RGB32;
            stride_ = bytesPerLine / 4;
        } else if (image.bits_per_pixel == 24 && masksAre(image, 0xff0000, 0xff00, 0xff)) {
            // The decoder's 24-bit rows are padded to 4 bytes.
            stride_ = bytesPerLine / 3;
            // Dividing by 3 drops the padding, so the row length is rebuilt as a check. A width of
            // 641 needs 1923 bytes, padded to 1924; 1924 / 3 gives 641, which pads to 1924 again.
            // A width of 639 gives 1920 bytes and a stride of 640, one more than the width.
            if ((stride_ * 3 + 3) / 4 * 4 == bytesPerLine) colorSpace_ = ColorSpace::RGB24;
        } else if (image.bits_per_pixel == 16 && masksAre(image, 0xf800, 0x7e0, 0x1f)) {
            colorSpace_ = ColorSpace::RGB565;
            stride_ = bytesPerLine / 2;
        } else if (image.bits_per_pixel == 16 && masksAre(image, 0x7c00, 0x3e0, 0x1f)) {
            // Also 16 bits per pixel, told from the case above by its masks alone: five bits for
            // each channel, with the top bit unused.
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

// Also clears up after a half-made pair, so it must cope with a picture that has no image. The
// connection must still be open.
void LinuxSingleBufferedRGBVideoRender::destroyImages() {
    for (Picture& picture : pictures_) {
        picture.segment.detach(display_);
        if (picture.image != nullptr) {
            // The pixels are ours (the buffer or the shared segment), not Xlib's.
            picture.image->data = nullptr;
            picture.image->obdata = nullptr;
            XDestroyImage(picture.image);
            picture.image = nullptr;
        }
        picture.buffer.reset();
    }
}

// The caller holds `lock_`. The target, the images and the error trap are dealt with before
// XCloseDisplay, as they are handed the display pointer, which is invalid afterwards.
void LinuxSingleBufferedRGBVideoRender::release() {
    format_.store(nullptr);
    if (display_ == nullptr) return;
    target_.release(display_);
    destroyImages();
    XErrorTrap::forget(display_);
    XCloseDisplay(display_);
    display_ = nullptr;
    useShm_ = false;
    shown_ = -1;
    pending_ = -1;
}

// True means only that the render is open, even if it is invisible or has shown nothing yet. A
// pending picture is left alone, so it does not appear early.
bool LinuxSingleBufferedRGBVideoRender::redraw() {
    std::lock_guard<std::mutex> guard(lock_);
    if (display_ == nullptr) return false;
    if (visible_.load()) putShown();
    return true;
}

bool LinuxSingleBufferedRGBVideoRender::redrawShown() { return redraw(); }

// Starting with nothing shown, pictures go into image 0, then after a `show` into 1, then 0 again.
// Two decodes without a `show` between them use the same image, and the later picture replaces the
// earlier. The lock is held throughout the decode, so `close` cannot free the pixels being
// written, and redraws wait.
int32_t LinuxSingleBufferedRGBVideoRender::decodeNext() {
    VideoFormat* format = format_.load();
    VideoDecoderContextInterface* decoder = getDecoder();
    if (format == nullptr || decoder == nullptr) return endOfStream;
    std::lock_guard<std::mutex> guard(lock_);
    if (display_ == nullptr) return endOfStream;
    // Never into the picture on show: a redraw may need it until the new
    // one's time comes.
    const int back = shown_ == 0 ? 1 : 0;
    format->setFrameBuffer(reinterpret_cast<unsigned char*>(pictures_[back].image->data));
    format->setStride(stride_);
    // Whatever the decoder does with the image, it holds no waiting picture
    // unless the decoder says it made one.
    if (pending_ == back) pending_ = -1;
    const int32_t state = decoder->decode(format);
    if (state == pictureDecoded) pending_ = back;
    return state;
}

// With nothing pending it puts the last shown picture again. Unlike `redraw`, it does not look at
// `visible_`.
void LinuxSingleBufferedRGBVideoRender::show() {
    std::lock_guard<std::mutex> guard(lock_);
    if (pending_ >= 0) shown_ = pending_;
    pending_ = -1;
    if (display_ != nullptr) putShown();
}

// Takes no lock, so it does not wait for a decode or a put in progress.
double LinuxSingleBufferedRGBVideoRender::frameTime() {
    VideoFormat* format = format_.load();
    return format != nullptr ? format->getFrameTime() : 0.0;
}

void LinuxSingleBufferedRGBVideoRender::putShown() {
    if (shown_ >= 0) put(shown_);
}

// Needs `lock_` held and an open display, which the callers see to. The window id is read anew for
// each put, so a window changed in the format takes effect with the next one.
void LinuxSingleBufferedRGBVideoRender::put(int index) {
    VideoFormat* format = format_.load();
    XImage* image = pictures_[index].image;
    if (format == nullptr || image == nullptr) return;
    const auto window = static_cast<Window>(static_cast<uint32_t>(format->getWindowId()));
    if (!target_.aimAt(display_, window, image->depth)) return;
    // Unscaled: in half size the picture is larger than the rectangle the
    // view chose for it, and is centred on it rather than spilling out of
    // the video area from its corner.
    const PictureRect chosen{format->getDisplayX(), format->getDisplayY(), format->getDisplayWidth(),
                             format->getDisplayHeight()};
    const PictureRect area = unscaledPictureRect(image->width, image->height, chosen);
    const int x = area.x;
    const int y = area.y;
    const auto width = static_cast<unsigned>(image->width);
    const auto height = static_cast<unsigned>(image->height);
    target_.placePicture(display_, area);
    if (useShm_) {
        // The final False asks for no completion event, which leaves the XSync below as the only
        // wait for the server.
        XShmPutImage(display_, window, target_.gc(), image, 0, 0, x, y, width, height, False);
        // The server reads the pixels from the segment: no picture may be
        // decoded into it before it has.
        XSync(display_, False);
    } else {
        // Xlib copies the pixels into the request, so the image may be reused on return and a
        // flush is enough.
        XPutImage(display_, window, target_.gc(), image, 0, 0, x, y, width, height);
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
