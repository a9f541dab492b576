#ifndef ZEMB_PLAYERS_MEDIA_VIDEOFORMAT_H
#define ZEMB_PLAYERS_MEDIA_VIDEOFORMAT_H

#include <cstdint>
#include <string>

#include "players/media/ColorSpaceList.h"

// What model, decoder and renderer agree on about one video stream. The
// model writes the picture size and FourCC, the renderer the colour space,
// flags, colour key and (before each decode) the frame buffer and stride,
// the decoder the frame time and its colour space list, the facade the
// window and display rectangle. The frame buffer and the decoder
// information belong to their writers.
class VideoFormat {
public:
    VideoFormat();

    int32_t getWindowId() const { return windowId_; }
    void setWindowId(int32_t value) { windowId_ = value; }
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
    int32_t getDisplayWidth() const { return displayWidth_; }
    void setDisplayWidth(int32_t value) { displayWidth_ = value; }
    int32_t getDisplayHeight() const { return displayHeight_; }
    void setDisplayHeight(int32_t value) { displayHeight_ = value; }
    int32_t getDisplayX() const { return displayX_; }
    void setDisplayX(int32_t value) { displayX_ = value; }
    int32_t getDisplayY() const { return displayY_; }
    void setDisplayY(int32_t value) { displayY_ = value; }
    // Eight bytes: the four characters of the code, then four zero bytes.
    const char* getFourCC() const { return fourCC_; }
    // Keeps the first four characters of the text (fewer are padded with
    // zero bytes).
    void setFourCC(const std::string& text);
    // The four bytes of a code as stored in a file, lowest byte first.
    void setFourCC(uint32_t code);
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
    void* getDecoderInfo() const { return decoderInfo_; }
    void setDecoderInfo(void* info) { decoderInfo_ = info; }
    // The colour spaces the decoder can produce.
    ColorSpaceList& getColorSpaces() { return colorSpaces_; }
    const ColorSpaceList& getColorSpaces() const { return colorSpaces_; }

    // Bits per pixel of the colour space; 0 for an unknown code.
    int32_t getBitsPerPixel() const { return ColorSpace::bitsPerPixel(colorSpace_); }

private:
    int32_t windowId_ = 0;
    int32_t renderFlags_ = 0;
    int32_t colorSpace_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t displayWidth_ = 0;
    int32_t displayHeight_ = 0;
    int32_t displayX_ = 0;
    int32_t displayY_ = 0;
    char fourCC_[8] = {};
    int32_t stride_ = 0;
    unsigned char* frameBuffer_ = nullptr;
    double frameTime_ = 0.0;
    int32_t colorKey_ = 0;
    void* decoderInfo_ = nullptr;
    ColorSpaceList colorSpaces_;
};

#endif
