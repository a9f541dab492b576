#ifndef ZEMB_PLAYERS_MEDIA_VIEWINFO_H
#define ZEMB_PLAYERS_MEDIA_VIEWINFO_H

#include <cstdint>
#include <iosfwd>
#include <string>

// How the movie is shown: the window that carries the video, the picture
// size, the display rectangle in that window, the colour key, the aspect
// ratio, the total time, the full-screen flag and the picture and sound
// settings. View, control, player model and playback facade exchange it as
// one line of text (the payload of the VIEW_INFO messages).
class ViewInfo {
public:
    ViewInfo() = default;

    int32_t getWindowId() const { return windowId_; }
    void setWindowId(int32_t value) { windowId_ = value; }
    int32_t getVideoWidth() const { return videoWidth_; }
    void setVideoWidth(int32_t value) { videoWidth_ = value; }
    int32_t getVideoHeight() const { return videoHeight_; }
    void setVideoHeight(int32_t value) { videoHeight_ = value; }
    int32_t getDisplayX() const { return displayX_; }
    void setDisplayX(int32_t value) { displayX_ = value; }
    int32_t getDisplayY() const { return displayY_; }
    void setDisplayY(int32_t value) { displayY_ = value; }
    int32_t getDisplayWidth() const { return displayWidth_; }
    void setDisplayWidth(int32_t value) { displayWidth_ = value; }
    int32_t getDisplayHeight() const { return displayHeight_; }
    void setDisplayHeight(int32_t value) { displayHeight_ = value; }
    // -1 when the video renderer needs no colour key.
    int32_t getColorKey() const { return colorKey_; }
    void setColorKey(int32_t value) { colorKey_ = value; }
    // 0:0 the movie's own aspect, 4:3, 16:9, -1:-1 free, or a custom ratio.
    int32_t getAspectX() const { return aspectX_; }
    void setAspectX(int32_t value) { aspectX_ = value; }
    int32_t getAspectY() const { return aspectY_; }
    void setAspectY(int32_t value) { aspectY_ = value; }
    // Whole seconds.
    int32_t getTotalTime() const { return totalTime_; }
    void setTotalTime(int32_t value) { totalTime_ = value; }
    bool isFullScreen() const { return fullScreen_; }
    void setFullScreen(bool value) { fullScreen_ = value; }
    // The decoder's post-processing level.
    int32_t getQuality() const { return quality_; }
    void setQuality(int32_t value) { quality_ = value; }
    // Percent.
    int32_t getVolume() const { return volume_; }
    void setVolume(int32_t value) { volume_ = value; }
    int32_t getBrightness() const { return brightness_; }
    void setBrightness(int32_t value) { brightness_ = value; }
    int32_t getContrast() const { return contrast_; }
    void setContrast(int32_t value) { contrast_ = value; }
    int32_t getSaturation() const { return saturation_; }
    void setSaturation(int32_t value) { saturation_ = value; }

    // The text form as operator<< writes it.
    std::string toText() const;
    // Replaces the record from a text form; throws as operator>> does.
    void fromText(const std::string& text);

    bool operator==(const ViewInfo& other) const;
    bool operator!=(const ViewInfo& other) const { return !(*this == other); }

private:
    int32_t windowId_ = 0;
    int32_t videoWidth_ = 0;
    int32_t videoHeight_ = 0;
    int32_t displayX_ = 0;
    int32_t displayY_ = 0;
    int32_t displayWidth_ = 0;
    int32_t displayHeight_ = 0;
    int32_t colorKey_ = 0;
    int32_t aspectX_ = 0;
    int32_t aspectY_ = 0;
    int32_t totalTime_ = 0;
    bool fullScreen_ = false;
    int32_t quality_ = 4;
    int32_t volume_ = 100;
    int32_t brightness_ = 0;
    int32_t contrast_ = 0;
    int32_t saturation_ = 0;
};

// One line of 17 decimal numbers, each followed by a blank, in the order
// windowId, displayX, displayY, displayWidth, displayHeight, colorKey,
// videoWidth, videoHeight, aspectX, aspectY, quality, fullScreen (0 or 1),
// volume, totalTime, brightness, contrast, saturation; then a line break and
// a flush.
std::ostream& operator<<(std::ostream& out, const ViewInfo& info);

// Reads the 17 numbers of the text form and replaces the whole record. A text
// with fewer numbers, a word that is not a 32-bit decimal or a full-screen
// value other than 0 or 1 leaves the record as it was, sets the stream's
// failbit and throws a FieldParseException.
std::istream& operator>>(std::istream& in, ViewInfo& info);

#endif
