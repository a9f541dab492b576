#include "players/skin/ScrollBar.h"

#include <algorithm>

#include "players/skin/Area.h"
#include "players/skin/Coordinate.h"
#include "players/skin/Point.h"
#include "players/skin/ResizePolicy.h"
#include "players/skin/SkinActionCode.h"
#include "players/skin/SkinReader.h"
#include "players/skin/UIWindow.h"

namespace {

// Places further than this from a bar lie off every picture. Quotients are
// held within it, so that the bar's coordinates and lengths (32-bit numbers)
// can be added to them without leaving 64 bits.
constexpr int64_t farAway = int64_t{1} << 48;

// a * b / c with the product taken first and the quotient truncated toward
// zero; skin values make products beyond 64 bits. c must not be 0.
int64_t mulDiv(int64_t a, int64_t b, int64_t c) {
    const __int128 quotient = static_cast<__int128>(a) * b / c;
    if (quotient > farAway) return farAway;
    if (quotient < -farAway) return -farAway;
    return static_cast<int64_t>(quotient);
}

// Reads an area element into the slot; a failing one is dropped and the
// slot keeps what it had.
void readArea(SkinReader* reader, std::unique_ptr<Area>& slot) {
    auto area = std::make_unique<Area>();
    if (area->parse(reader)) slot = std::move(area);
}

}  // namespace

ScrollBar::ScrollBar() : action_(SkinActionCode::PROGRESS) {}

ScrollBar::~ScrollBar() = default;

bool ScrollBar::parse(SkinReader* reader) {
    if (reader == nullptr) return false;
    for (;;) {
        if (!reader->readLine()) {
            reader->addError("Unexpected end of file while parsing scrollbar object");
            return false;
        }
        const std::string tag = reader->getTag();
        const std::string value = reader->getValue();
        if (tag == "properties") {
            if (!parseProperties(reader)) return false;
        } else if (tag == "action") {
            if (value == "QUALITY") action_ = SkinActionCode::QUALITY;
            if (value == "VOLUME") action_ = SkinActionCode::VOLUME;
            if (value == "PROGRESS") action_ = SkinActionCode::PROGRESS;
        } else if (tag == "scrollBarArea") {
            readArea(reader, scrollBarArea_);
        } else if (tag == "cursorArea") {
            readArea(reader, cursorArea_);
        } else if (tag == "clickedCursorArea") {
            readArea(reader, clickedCursorArea_);
        } else if (tag == "scrollBarFilledArea") {
            readArea(reader, scrollBarFilledArea_);
        } else if (tag == "pixelStart") {
            pixelStart_ = reader->getIntValue();
        } else if (tag == "cursorOffset") {
            cursorOffset_ = reader->getIntValue();
        } else if (tag == "minValue") {
            minValue_ = reader->getIntValue();
        } else if (tag == "maxValue") {
            maxValue_ = reader->getIntValue();
        } else if (tag == "initialValue") {
            value_ = reader->getIntValue();
        } else if (tag == "initialFillValue") {
            fillValue_ = reader->getIntValue();
        } else if (tag == "orientation") {
            if (value == "HORIZONTAL") orientation_ = ScrollBarOrientation::HORIZONTAL;
            if (value == "VERTICAL") orientation_ = ScrollBarOrientation::VERTICAL;
        } else if (tag == "type") {
            if (value == "NORMAL") type_ = ScrollBarType::NORMAL;
            if (value == "FILLED") type_ = ScrollBarType::FILLED;
        } else if (tag == "/scrollbar") {
            skinWidth_ = getDx();
            skinHeight_ = getDy();
            return true;
        } else if (!tag.empty() && tag != "/properties" && tag != "/scrollBarArea" && tag != "/cursorArea" &&
                   tag != "/clickedCursorArea" && tag != "/scrollBarFilledArea") {
            reader->addError("Unexpected tag <" + tag + "> in <scrollbar>!");
            return false;
        }
    }
}

int32_t ScrollBar::getCursorLength() const {
    if (cursorArea_ == nullptr) return 0;
    return isVertical() ? cursorArea_->getDy() : cursorArea_->getDx();
}

int64_t ScrollBar::getTravel() const {
    return int64_t{getLength()} - getCursorLength() - 2 * int64_t{pixelStart_};
}

int64_t ScrollBar::getCursorPosition(int64_t value) const {
    const int64_t range = int64_t{maxValue_} - minValue_;
    if (range == 0) return pixelStart_;
    return pixelStart_ + mulDiv(value - minValue_, getTravel(), range);
}

int64_t ScrollBar::getFillLength() const {
    const int64_t range = int64_t{maxValue_} - minValue_;
    if (range == 0) return 0;
    // A fill value outside the range fills the whole track or none of it,
    // never beyond the bar.
    return std::clamp<int64_t>(mulDiv(int64_t{fillValue_} - minValue_, getLength(), range), 0,
                               std::max(0, getLength()));
}

bool ScrollBar::isOnCursor(const Point* origin, int32_t x, int32_t y) const {
    if (origin == nullptr) return false;
    const int64_t start = isVertical() ? int64_t{origin->getY()} + getY() : int64_t{origin->getX()} + getX();
    const int64_t cursor = start + getCursorPosition(value_);
    const int64_t pointer = isVertical() ? y : x;
    return cursor <= pointer && pointer <= cursor + getCursorLength();
}

void ScrollBar::setValueFromPointer(UIWindow* window, int32_t x, int32_t y) {
    const Point offset = window != nullptr ? window->getObjectOffset(this) : Point();
    // The layer's position does not enter here.
    const int64_t p = isVertical() ? int64_t{y} - offset.getY() : int64_t{x} - offset.getX();
    const int64_t b = isVertical() ? getY() : getX();
    const int64_t travel = getTravel();
    if (p < b + pixelStart_) {
        value_ = minValue_;
    } else if (p > b + getLength() - pixelStart_ - getCursorLength()) {
        value_ = maxValue_;
    } else if (travel <= 0) {
        // Only the single point of an empty travel gets here.
        value_ = minValue_;
    } else {
        // 0 <= p - b - pixelStart <= travel, so the value stays in the range.
        value_ = static_cast<int32_t>(mulDiv(int64_t{maxValue_} - minValue_, p - b - pixelStart_, travel) + minValue_);
    }
}

void ScrollBar::resize(UIWindow* window) {
    if (window == nullptr || window->getSize() == nullptr || window->getSkinSize() == nullptr) return;
    const Point& size = *window->getSize();
    const Point& skin = *window->getSkinSize();
    const int64_t growth = isVertical() ? int64_t{size.getY()} - skin.getY() : int64_t{size.getX()} - skin.getX();
    const ResizePolicy* policy = window->getResizePolicy();
    const int64_t areas = policy != nullptr ? policy->getAreaCount(getResizeZone()) : 0;
    const int64_t skinLength = isVertical() ? skinHeight_ : skinWidth_;
    // Without areas in its zone a bar keeps its skin length.
    const int64_t length = growth == 0 || areas == 0 ? skinLength : skinLength + mulDiv(growth, getResizeSpan(), areas);
    if (isVertical()) {
        setDy(clampCoordinate(length));
    } else {
        setDx(clampCoordinate(length));
    }
}

// The track of one drawing, laid out along the bar piece by piece. Every
// place below the fill length of a FILLED bar is taken from the filled
// picture, at the same offset from its start as the track column would be
// from the track's.
class ScrollBar::Track {
public:
    Track(const ScrollBar& bar, PixelBuffer* buffer, const ObjectRegistry* registry, int64_t x0, int64_t y0,
          int32_t thickness)
        : bar_(bar), buffer_(buffer), registry_(registry), x0_(x0), y0_(y0), thickness_(thickness),
          fill_(bar.type_ == ScrollBarType::FILLED && bar.scrollBarFilledArea_ != nullptr ? bar.getFillLength() : 0) {}

    // Copies `length` track places from `source` (a column of the track
    // bitmap, or a row for a vertical bar) to `pen` places from the start.
    void copy(int64_t source, int64_t length, int64_t pen) const {
        if (length <= 0) return;
        const Area& track = *bar_.scrollBarArea_;
        const int64_t filled = std::clamp<int64_t>(fill_ - pen, 0, length);
        if (filled > 0) {
            const Area& picture = *bar_.scrollBarFilledArea_;
            piece(picture, along(picture) + (source - along(track)), filled, pen);
        }
        piece(track, source + filled, length - filled, pen + filled);
    }

    int64_t along(const Area& area) const { return bar_.isVertical() ? area.getY() : area.getX(); }

private:
    void piece(const Area& picture, int64_t source, int64_t length, int64_t pen) const {
        if (length <= 0) return;
        Area cut;
        cut.setBitmapName(picture.getBitmapName());
        if (bar_.isVertical()) {
            cut.setX(picture.getX());
            cut.setY(clampCoordinate(source));
            cut.setDx(thickness_);
            cut.setDy(clampCoordinate(length));
            cut.draw(buffer_, clampCoordinate(x0_), clampCoordinate(y0_ + pen), registry_);
        } else {
            cut.setX(clampCoordinate(source));
            cut.setY(picture.getY());
            cut.setDx(clampCoordinate(length));
            cut.setDy(thickness_);
            cut.draw(buffer_, clampCoordinate(x0_ + pen), clampCoordinate(y0_), registry_);
        }
    }

    const ScrollBar& bar_;
    PixelBuffer* buffer_;
    const ObjectRegistry* registry_;
    int64_t x0_;
    int64_t y0_;
    int32_t thickness_;
    int64_t fill_;
};

bool ScrollBar::draw(PixelBuffer* buffer, UIWindow* window, ObjectRegistry* registry) {
    return drawAt(buffer, window, registry, 0, 0);
}

bool ScrollBar::drawAt(PixelBuffer* buffer, UIWindow* window, ObjectRegistry* registry, int32_t dx, int32_t dy) {
    if (buffer == nullptr || window == nullptr) return false;
    const Point offset = window->getObjectOffset(this);
    const int64_t x0 = int64_t{getX()} + offset.getX() + dx;
    const int64_t y0 = int64_t{getY()} + offset.getY() + dy;
    const Point* size = window->getSize();
    const Point* skin = window->getSkinSize();
    const ResizePolicy* policy = window->getResizePolicy();
    const int64_t areas = policy != nullptr ? policy->getAreaCount(getResizeZone()) : 0;
    const bool stretched = getResizeSpan() != 0 && areas > 0 && size != nullptr && skin != nullptr &&
                           (size->getX() != skin->getX() || size->getY() != skin->getY());

    if (scrollBarArea_ != nullptr) {
        const Area& trackArea = *scrollBarArea_;
        if (!stretched) {
            const Track track(*this, buffer, registry, x0, y0, isVertical() ? getDx() : getDy());
            track.copy(track.along(trackArea), getLength(), 0);
        } else {
            // Pieces of the track picture's own thickness. Up to each resize
            // area the track is copied as it is; at the area its first column
            // is repeated for the bar's share of the growth.
            const Track track(*this, buffer, registry, x0, y0, isVertical() ? trackArea.getDx() : trackArea.getDy());
            const int64_t growth = isVertical() ? int64_t{size->getY()} - skin->getY()
                                                : int64_t{size->getX()} - skin->getX();
            int64_t edge = isVertical() ? getY() : getX();
            int64_t source = track.along(trackArea);
            int64_t pen = 0;
            for (int64_t k = 0; k < getResizeSpan(); ++k) {
                const int64_t index = int64_t{getResizeAreaNumber()} + k;
                if (index < 0 || index >= areas) break;
                const Area* area = policy->getArea(getResizeZone(), static_cast<int32_t>(index));
                const int64_t split = isVertical() ? area->getY() : area->getX();
                track.copy(source, split - edge, pen);
                source += split - edge;
                pen += split - edge;
                edge = split;
                int64_t repeat = growth / areas;
                if (k == areas - 1 && k > 0) repeat += growth % areas;
                // One place at a time, so that nothing spills past the
                // inserted stretch.
                for (int64_t i = 0; i < repeat; ++i) track.copy(source, 1, pen + i);
                pen += std::max<int64_t>(repeat, 0);
            }
            track.copy(source, getLength() - pen, pen);
        }
    }

    const Area* cursor = held_ && clickedCursorArea_ != nullptr ? clickedCursorArea_.get() : cursorArea_.get();
    if (cursor != nullptr) {
        const int64_t along = getCursorPosition(value_);
        const int64_t x = isVertical() ? x0 + cursorOffset_ : x0 + along;
        const int64_t y = isVertical() ? y0 + along : y0 + cursorOffset_;
        cursor->draw(buffer, clampCoordinate(x), clampCoordinate(y), registry);
    }
    return true;
}
