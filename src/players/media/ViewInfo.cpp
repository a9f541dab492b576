/*
 * Turns the record into one line of 17 numbers and back, and compares two records field by field.
 * toText and fromText only wrap the stream operators in a string stream, so the format is set by
 * the two operators alone. The writer's value list and the reader's indexes must keep the same
 * order, which differs from the order of the class's members.
 */
#include "players/media/ViewInfo.h"

#include <istream>
#include <ostream>
#include <sstream>

#include "framework/ZembException.h"
#include "players/media/RecordText.h"

namespace {

constexpr int kTextFields = 17;
// Counted in the order of the text: windowId is 0, quality 10, the full-screen flag 11, volume 12.
// It moves if a field is put in before the flag.
constexpr int kFullScreenPosition = 11;  // zero-based place in the text form

}  // namespace

std::string ViewInfo::toText() const {
    std::ostringstream out;
    out << *this;
    return out.str();
}

// Whatever follows the seventeenth number in the text is not checked here.
void ViewInfo::fromText(const std::string& text) {
    std::istringstream in(text);
    in >> *this;
}

bool ViewInfo::operator==(const ViewInfo& other) const {
    return windowId_ == other.windowId_ && videoWidth_ == other.videoWidth_ &&
           videoHeight_ == other.videoHeight_ && displayX_ == other.displayX_ &&
           displayY_ == other.displayY_ && displayWidth_ == other.displayWidth_ &&
           displayHeight_ == other.displayHeight_ && colorKey_ == other.colorKey_ &&
           aspectX_ == other.aspectX_ && aspectY_ == other.aspectY_ && totalTime_ == other.totalTime_ &&
           fullScreen_ == other.fullScreen_ && quality_ == other.quality_ && volume_ == other.volume_ &&
           brightness_ == other.brightness_ && contrast_ == other.contrast_ &&
           saturation_ == other.saturation_;
}

std::ostream& operator<<(std::ostream& out, const ViewInfo& info) {
    // The array's size refuses an eighteenth value at compile time, but a value left out would be
    // written as a trailing 0 without any error.
    const int32_t values[kTextFields] = {
        info.getWindowId(),     info.getDisplayX(),     info.getDisplayY(),  info.getDisplayWidth(),
        info.getDisplayHeight(), info.getColorKey(),    info.getVideoWidth(), info.getVideoHeight(),
        info.getAspectX(),      info.getAspectY(),      info.getQuality(),   info.isFullScreen() ? 1 : 0,
        info.getVolume(),       info.getTotalTime(),    info.getBrightness(), info.getContrast(),
        info.getSaturation(),
    };
    for (int32_t value : values) out << value << ' ';
    out << std::endl;
    return out;
}

std::istream& operator>>(std::istream& in, ViewInfo& info) {
    // Everything is read before anything is stored, so a bad text never
    // leaves a half-replaced record behind.
    int32_t values[kTextFields] = {};
    for (int i = 0; i < kTextFields; ++i) {
        const bool read = RecordText::readInt(in, values[i]);
        // A flag of 2 fails here even though it reads as a number; the other fields may hold
        // whatever readInt accepts.
        const bool validFlag = i != kFullScreenPosition || values[i] == 0 || values[i] == 1;
        if (!read || !validFlag) {
            // Set before the throw, so a caller that catches the exception still finds the stream
            // failed.
            in.setstate(std::ios::failbit);
            throw FieldParseException(ExceptionType::errorStop, FieldParseException::unhandledFieldParameter,
                                      "ViewInfo::operator>> field " + std::to_string(i + 1) +
                                          " of 17 is missing or not a valid number");
        }
    }
    info.setWindowId(values[0]);
    info.setDisplayX(values[1]);
    info.setDisplayY(values[2]);
    info.setDisplayWidth(values[3]);
    info.setDisplayHeight(values[4]);
    info.setColorKey(values[5]);
    info.setVideoWidth(values[6]);
    info.setVideoHeight(values[7]);
    info.setAspectX(values[8]);
    info.setAspectY(values[9]);
    info.setQuality(values[10]);
    info.setFullScreen(values[kFullScreenPosition] == 1);
    info.setVolume(values[12]);
    info.setTotalTime(values[13]);
    info.setBrightness(values[14]);
    info.setContrast(values[15]);
    info.setSaturation(values[16]);
    return in;
}
