#ifndef ZEMB_PLAYERS_MEDIA_VIDEOFORMAT_H
#define ZEMB_PLAYERS_MEDIA_VIDEOFORMAT_H

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "players/media/ColorSpaceList.h"

// What model, decoder and renderer agree on about one video stream. The
// model writes the picture size and FourCC, the renderer the colour space,
// flags, colour key and (before each decode) the frame buffer and stride,
// the decoder the frame time and its colour space list, the facade the
// window and display rectangle. The frame buffer and the decoder
// information belong to their writers.
class VideoFormat {
    // The window and display rectangle change while the picture plays (the
    // view resized or moved it): the facade writes them on its thread while
    // the play thread puts pictures by them.
    class SharedField {
    public:
        SharedField(int32_t value = 0) : value_(value) {}
        SharedField(const SharedField& other) : value_(other.get()) {}
        SharedField& operator=(const SharedField& other) {
            set(other.get());
            return *this;
        }
        int32_t get() const { return value_.load(std::memory_order_relaxed); }
        void set(int32_t value) { value_.store(value, std::memory_order_relaxed); }

    private:
        std::atomic<int32_t> value_;
    };

public:
    VideoFormat();

    int32_t getWindowId() const { return windowId_.get(); }
    void setWindowId(int32_t value) { windowId_.set(value); }
    // 3 for the XVideo renderer, 1 for the X image renderer.
    int32_t getRenderFlags() const { return renderFlags_; }
    void setRenderFlags(int32_t value) { renderFlags_ = value; }
    // A ColorSpace code.
    int32_t getColorSpace() const { return colorSpace_; }
    void setColorSpace(int32_t value) { colorSpace_ = value; }
    int32_t getWidth() const { return width_; }
    void setWidth(int32_t value) { width_ = value; }
    int32_t getHeight() const { return height_; }
    void setHeight(int32_t value) { height_ = value; }
    int32_t getDisplayWidth() const { return displayWidth_.get(); }
    void setDisplayWidth(int32_t value) { displayWidth_.set(value); }
    int32_t getDisplayHeight() const { return displayHeight_.get(); }
    void setDisplayHeight(int32_t value) { displayHeight_.set(value); }
    int32_t getDisplayX() const { return displayX_.get(); }
    void setDisplayX(int32_t value) { displayX_.set(value); }
    int32_t getDisplayY() const { return displayY_.get(); }
    void setDisplayY(int32_t value) { displayY_.set(value); }
    // Eight bytes: the four characters of the code, then four zero bytes.
    const char* getFourCC() const { return fourCC_; }
    // Keeps the first four characters of the text (fewer are padded with
    // zero bytes).
    void setFourCC(const std::string& text);
    // The four bytes of a code as stored in a file, lowest byte first.
    void setFourCC(uint32_t code);
    // "FourCC "ZB50", 176 x 144", for messages about the pictures.
    std::string describe() const;
    // Row length of the frame buffer in pixels.
    int32_t getStride() const { return stride_; }
    void setStride(int32_t value) { stride_ = value; }
    unsigned char* getFrameBuffer() const { return frameBuffer_; }
    void setFrameBuffer(unsigned char* buffer) { frameBuffer_ = buffer; }
    // Milliseconds: the time of the picture decoded last.
    double getFrameTime() const { return frameTime_; }
    void setFrameTime(double value) { frameTime_ = value; }
    // -1: none.
    int32_t getColorKey() const { return colorKey_; }
    void setColorKey(int32_t value) { colorKey_ = value; }
    // What the model read of the pictures' kind where the FourCC names
    // none ("HEVC"); empty otherwise.
    const std::string& getStreamKind() const { return streamKind_; }
    void setStreamKind(const std::string& kind) { streamKind_ = kind; }
    void* getDecoderInfo() const { return decoderInfo_; }
    void setDecoderInfo(void* info) { decoderInfo_ = info; }
    // A damaged layer header the model passed over for the decoder
    // information's (LayerHeaderChoice::section): where a frame opens with
    // it, the decoder reads the good one instead. Empty where none is.
    const std::vector<unsigned char>& getPassedOverLayer() const { return passedOverLayer_; }
    void setPassedOverLayer(std::vector<unsigned char> layer) { passedOverLayer_ = std::move(layer); }
    // The colour spaces the decoder can produce.
    ColorSpaceList& getColorSpaces() { return colorSpaces_; }
    const ColorSpaceList& getColorSpaces() const { return colorSpaces_; }

    // Bits per pixel of the colour space; 0 for an unknown code.
    int32_t getBitsPerPixel() const { return ColorSpace::bitsPerPixel(colorSpace_); }

private:
    SharedField windowId_;
    int32_t renderFlags_ = 0;
    int32_t colorSpace_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    SharedField displayWidth_;
    SharedField displayHeight_;
    SharedField displayX_;
    SharedField displayY_;
    char fourCC_[8] = {};
    int32_t stride_ = 0;
    unsigned char* frameBuffer_ = nullptr;
    double frameTime_ = 0.0;
    int32_t colorKey_ = 0;
    void* decoderInfo_ = nullptr;
    std::string streamKind_;
    std::vector<unsigned char> passedOverLayer_;
    ColorSpaceList colorSpaces_;
};

#endif
