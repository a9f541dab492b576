#include "players/media/linux/LinuxDoubleBufferedYUVVideoRender.h"

#include <cstring>
#include <string>

#include "framework/ProcessLog.h"
#include "players/media/ColorSpaceList.h"
#include "players/media/PictureGeometry.h"
#include "players/media/VideoDecoderContextInterface.h"
#include "players/media/VideoFormat.h"
#include "players/media/linux/XErrorTrap.h"

namespace {

// Adaptors that take images from clients: XvInputMask | XvImageMask.
constexpr unsigned long inputImageAdaptor = 0x11;
constexpr unsigned char greyLevel = 0x80;

// The stride (in pixels) at which the decoder fills the image, or 0 when
// the image's rows and planes lie where the decoder would not put them.
int32_t decoderStride(const XvImage& image, int32_t colorSpace, int width, int height) {
    if (image.num_planes < 1 || image.pitches == nullptr || image.offsets == nullptr || image.offsets[0] != 0) {
        return 0;
    }
    const int64_t pitch = image.pitches[0];
    if (colorSpace != ColorSpace::YV12) {
        // Packed 4:2:2: two bytes a pixel.
        const bool fits = pitch >= int64_t{2} * width && pitch % 2 == 0 && image.data_size >= pitch * height;
        return fits ? static_cast<int32_t>(pitch / 2) : 0;
    }
    // Planar: luma rows of `pitch`, then the V and U planes as the decoder
    // lays them out for that stride.
    const int64_t chromaOffset = pitch * height;
    const int64_t secondOffset = chromaOffset + height * pitch / 4;
    const int64_t bytes = secondOffset + (height / 2) * (pitch / 2);
    const bool fits = image.num_planes == 3 && pitch >= width && pitch % 2 == 0 && image.pitches[1] == pitch / 2 &&
                      image.pitches[2] == pitch / 2 && image.offsets[1] == chromaOffset &&
                      image.offsets[2] == secondOffset && image.data_size >= bytes;
    return fits ? static_cast<int32_t>(pitch) : 0;
}

}  // namespace

const LinuxDoubleBufferedYUVVideoRender::ImageFormat LinuxDoubleBufferedYUVVideoRender::yuvImageFormats[3] = {
    {"YUY2", ColorSpace::YUY2},
    {"YV12", ColorSpace::YV12},
    {"UYVY", ColorSpace::UYVY},
};

LinuxDoubleBufferedYUVVideoRender::LinuxDoubleBufferedYUVVideoRender(XVideoCalls& calls) : calls_(&calls) {
    setClassType("LinuxDoubleBufferedYUVVideoRender");
}

LinuxDoubleBufferedYUVVideoRender::~LinuxDoubleBufferedYUVVideoRender() { close(); }

int LinuxDoubleBufferedYUVVideoRender::imageId(const char* fourCC) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(fourCC);
    return static_cast<int>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (uint32_t{bytes[3]} << 24));
}

bool LinuxDoubleBufferedYUVVideoRender::isOpen() {
    std::lock_guard<std::mutex> guard(putMutex_);
    return display_ != nullptr;
}

bool LinuxDoubleBufferedYUVVideoRender::open(VideoFormat* format) {
    close();
    if (format == nullptr) return false;
    const int width = format->getWidth();
    const int height = format->getHeight();
    if (width < 1 || height < 1 || width > maxPictureSide || height > maxPictureSide) {
        writeProcessLog("XVideo render: no picture of " + std::to_string(width) + "x" + std::to_string(height));
        return false;
    }
    XErrorTrap::install();
    std::lock_guard<std::mutex> guard(putMutex_);
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) {
        writeProcessLog("XVideo render: no X display");
        return false;
    }
    screen_ = DefaultScreen(display_);
    const auto window = static_cast<Window>(static_cast<uint32_t>(format->getWindowId()));
    XWindowAttributes attributes{};
    const uint64_t errorsBefore = XErrorTrap::errorCount(display_);
    if (window == 0 || XGetWindowAttributes(display_, window, &attributes) == 0 ||
        XErrorTrap::errorCount(display_) != errorsBefore) {
        writeProcessLog("XVideo render: no window " + std::to_string(window) + " to draw into");
        release();
        return false;
    }
    if (!calls_->queryExtension(display_)) {
        writeProcessLog("XVideo render: the X server has no XVideo extension");
        release();
        return false;
    }
    if (!grabPort()) {
        release();
        return false;
    }
    int32_t colorSpace = 0;
    // Shared memory first where the server has it; should it fail to
    // attach, the images go through the connection.
    for (bool shm : {true, false}) {
        useShm_ = shm && XShmQueryExtension(display_);
        if (shm && !useShm_) continue;
        for (int position = 0; position < 3 && colorSpace == 0; ++position) {
            if (createImages(width, height, position)) colorSpace = yuvImageFormats[position].colorSpace;
        }
        if (colorSpace != 0) break;
    }
    if (colorSpace == 0) {
        writeProcessLog("XVideo render: the port makes none of the YUY2, YV12 and UYVY images the decoder writes");
        release();
        return false;
    }
    format->setRenderFlags(3);
    format->setColorSpace(colorSpace);
    format->setColorKey(-1);
    format_.store(format);
    screenWidth_ = DisplayWidth(display_, screen_);
    screenHeight_ = DisplayHeight(display_, screen_);
    current_.store(0);
    shown_.store(0);
    unshown_.store(false);
    shownSinceOpen_ = false;
    target_.aimAt(display_, window);
    visible_.store(false);
    computeDestination();
    return true;
}

bool LinuxDoubleBufferedYUVVideoRender::grabPort() {
    std::vector<XVideoCalls::Adaptor> adaptors;
    if (!calls_->queryAdaptors(display_, RootWindow(display_, screen_), adaptors)) {
        writeProcessLog("XVideo render: the X server lists no adaptors");
        return false;
    }
    for (const XVideoCalls::Adaptor& adaptor : adaptors) {
        if ((adaptor.type & inputImageAdaptor) != inputImageAdaptor) continue;
        for (unsigned long i = 0; i < adaptor.ports; ++i) {
            if (calls_->grabPort(display_, adaptor.baseId + i)) {
                port_ = adaptor.baseId + i;
                return true;
            }
        }
    }
    writeProcessLog("XVideo render: no free port of an adaptor for images");
    return false;
}

bool LinuxDoubleBufferedYUVVideoRender::createImages(int width, int height, int position) {
    if (display_ == nullptr || position < 0 || position > 2) return false;
    const ImageFormat& imageFormat = yuvImageFormats[position];
    const int id = imageId(imageFormat.fourCC);
    for (int index = 0; index < 2; ++index) {
        if (!makeImage(index, id, width, height, imageFormat.colorSpace)) {
            releaseImages();
            return false;
        }
    }
    return true;
}

bool LinuxDoubleBufferedYUVVideoRender::makeImage(int index, int id, int width, int height, int32_t colorSpace) {
    XvImage* image = useShm_ ? calls_->shmCreateImage(display_, port_, id, width, height, segments_[index].info())
                             : calls_->createImage(display_, port_, id, width, height);
    if (image == nullptr) return false;
    images_[index] = image;
    // A port may hand out a smaller image than asked (its largest size) or
    // lay out its rows where the decoder would not write them.
    const int32_t stride =
        image->width == width && image->height == height ? decoderStride(*image, colorSpace, width, height) : 0;
    if (stride == 0 || image->data_size <= 0) return false;
    const auto size = static_cast<size_t>(image->data_size);
    if (useShm_) {
        if (!segments_[index].attach(display_, size)) return false;
        image->data = reinterpret_cast<char*>(segments_[index].data());
    } else {
        plainData_[index].reset(new unsigned char[size]);
        image->data = reinterpret_cast<char*>(plainData_[index].get());
    }
    std::memset(image->data, greyLevel, size);
    stride_ = stride;
    return true;
}

void LinuxDoubleBufferedYUVVideoRender::releaseImages() {
    for (int index = 0; index < 2; ++index) {
        if (images_[index] == nullptr) continue;
        segments_[index].detach(display_);
        plainData_[index].reset();
        images_[index]->data = nullptr;
        calls_->freeImage(images_[index]);
        images_[index] = nullptr;
    }
    XFlush(display_);
    XSync(display_, False);
}

bool LinuxDoubleBufferedYUVVideoRender::close() {
    std::lock_guard<std::mutex> guard(putMutex_);
    if (display_ == nullptr) return false;
    release();
    return true;
}

void LinuxDoubleBufferedYUVVideoRender::release() {
    format_.store(nullptr);
    if (display_ == nullptr) return;
    releaseImages();
    if (port_ != 0) calls_->ungrabPort(display_, port_);
    port_ = 0;
    target_.release(display_);
    XErrorTrap::forget(display_);
    XCloseDisplay(display_);
    display_ = nullptr;
}

void LinuxDoubleBufferedYUVVideoRender::computeDestination() {
    VideoFormat* format = format_.load();
    if (format == nullptr) return;
    if (!isFullScreen()) {
        destLeft_ = format->getDisplayX();
        destTop_ = format->getDisplayY();
        destRight_ = destLeft_ + format->getDisplayWidth();
        destBottom_ = destTop_ + format->getDisplayHeight();
        return;
    }
    const PictureRect rect = centeredPictureRect(format->getWidth(), format->getHeight(), screenWidth_,
                                                 screenHeight_, getAspectX(), getAspectY());
    destLeft_ = rect.x;
    destTop_ = rect.y;
    destRight_ = rect.x + rect.width;
    destBottom_ = rect.y + rect.height;
}

void LinuxDoubleBufferedYUVVideoRender::getDestination(int& left, int& top, int& right, int& bottom) {
    std::lock_guard<std::mutex> guard(putMutex_);
    left = destLeft_;
    top = destTop_;
    right = destRight_;
    bottom = destBottom_;
}

bool LinuxDoubleBufferedYUVVideoRender::redraw() {
    std::lock_guard<std::mutex> guard(putMutex_);
    if (display_ == nullptr) return false;
    computeDestination();
    // Before the first show the image on show is the grey one, unless a
    // picture waits for its time: the window is left as it is then.
    if (visible_.load() && (shownSinceOpen_ || !unshown_.load())) put(shown_.load());
    return true;
}

bool LinuxDoubleBufferedYUVVideoRender::redrawShown() { return redraw(); }

int32_t LinuxDoubleBufferedYUVVideoRender::decodeNext() {
    VideoFormat* format = format_.load();
    VideoDecoderContextInterface* decoder = getDecoder();
    if (format == nullptr || decoder == nullptr || images_[0] == nullptr) return endOfStream;
    // Never into the image on show, which a redraw may put until the new
    // picture's time; only the thread that decodes changes which that is.
    const int back = 1 - shown_.load();
    format->setFrameBuffer(reinterpret_cast<unsigned char*>(images_[back]->data));
    format->setStride(stride_);
    const int32_t state = decoder->decode(format);
    // Only a new picture goes on show: after a frame with nothing to show
    // the back image holds an older picture than the one on show.
    if (state == pictureDecoded) {
        current_.store(back);
        unshown_.store(true);
    }
    return state;
}

void LinuxDoubleBufferedYUVVideoRender::show() {
    std::lock_guard<std::mutex> guard(putMutex_);
    shown_.store(current_.load());
    unshown_.store(false);
    shownSinceOpen_ = true;
    put(shown_.load());
}

double LinuxDoubleBufferedYUVVideoRender::frameTime() {
    VideoFormat* format = format_.load();
    return format != nullptr ? format->getFrameTime() : 0.0;
}

void LinuxDoubleBufferedYUVVideoRender::put(int index) {
    VideoFormat* format = format_.load();
    if (display_ == nullptr || format == nullptr) return;
    const int width = destRight_ - destLeft_;
    const int height = destBottom_ - destTop_;
    if (width <= 0 || height <= 0) return;
    const auto window = static_cast<Window>(static_cast<uint32_t>(format->getWindowId()));
    if (!target_.aimAt(display_, window)) return;
    target_.placePicture(display_, PictureRect{destLeft_, destTop_, width, height});
    XvImage* image = images_[index];
    const auto sourceWidth = static_cast<unsigned>(format->getWidth());
    const auto sourceHeight = static_cast<unsigned>(format->getHeight());
    if (useShm_) {
        calls_->shmPutImage(display_, port_, window, target_.gc(), image, 0, 0, sourceWidth, sourceHeight, destLeft_,
                            destTop_, static_cast<unsigned>(width), static_cast<unsigned>(height));
        // The server reads the pixels from the segment when it gets round
        // to the put; the picture after next is decoded into it, at once
        // where play runs late: wait until the server has read it.
        calls_->sync(display_);
    } else {
        // The pixels travel in the request: the image is free at once.
        calls_->putImage(display_, port_, window, target_.gc(), image, 0, 0, sourceWidth, sourceHeight, destLeft_, destTop_,
                         static_cast<unsigned>(width), static_cast<unsigned>(height));
        XFlush(display_);
    }
}

bool LinuxDoubleBufferedYUVVideoRender::isWindowAboutToShow() {
    // Under the put's lock: the connection is the puts' too.
    std::lock_guard<std::mutex> guard(putMutex_);
    VideoFormat* format = format_.load();
    if (display_ == nullptr || format == nullptr) return false;
    const auto window = static_cast<Window>(static_cast<uint32_t>(format->getWindowId()));
    return VideoWindowTarget::isAboutToShow(display_, window);
}
