/*
 * Reads a picture element into an area, a display mode and an enabled flag, then paints the area
 * on each draw while the flag is set. parse goes line by line and lets parseProperties and Area
 * consume their own child elements; draw later asks the window for this object's offset and hands
 * the final place to the area. display and hide only switch the flag that draw tests.
 */
#include "players/skin/Picture.h"

#include "players/skin/Area.h"
#include "players/skin/Coordinate.h"
#include "players/skin/Point.h"
#include "players/skin/SkinReader.h"
#include "players/skin/UIWindow.h"

Picture::Picture() = default;

Picture::~Picture() = default;

bool Picture::parse(SkinReader* reader) {
    if (reader == nullptr) return false;
    for (;;) {
        if (!reader->readLine()) {
            reader->addError("Unexpected end of file while parsing picture object");
            return false;
        }
        const std::string tag = reader->getTag();
        if (tag == "properties") {
            if (!parseProperties(reader)) return false;
        } else if (tag == "area") {
            auto area = std::make_unique<Area>();
            // A failing area does not fail the picture: it is dropped, area_ keeps what it held,
            // and the loop reads on.
            if (area->parse(reader)) {
                area->setDx(getDx());
                area->setDy(getDy());
                area_ = std::move(area);
            }
        } else if (tag == "display") {
            if (reader->getValue() == "NORMAL") displayMode_ = PictureDisplayMode::NORMAL;
            if (reader->getValue() == "FADE") displayMode_ = PictureDisplayMode::FADE;
        } else if (tag == "enabled") {
            enabled_ = reader->getBoolValue();
        } else if (tag == "/picture") {
            return true;
        } else if (!tag.empty() && tag != "/properties" && tag != "/area") {
            reader->addError("Unexpected tag <" + tag + "> in <picture>!");
            return false;
        }
    }
}

bool Picture::display() {
    enabled_ = true;
    return true;
}

bool Picture::hide() {
    enabled_ = false;
    return true;
}

bool Picture::draw(PixelBuffer* buffer, UIWindow* window, ObjectRegistry* registry) {
    if (buffer == nullptr || window == nullptr) return false;
    if (!enabled_ || area_ == nullptr) return true;
    const Point offset = window->getObjectOffset(this);
    // The sums are taken in 64 bits and clamped, since adding two 32-bit values can overflow.
    area_->draw(buffer, clampCoordinate(int64_t{getX()} + offset.getX()),
                clampCoordinate(int64_t{getY()} + offset.getY()), registry);
    return true;
}
