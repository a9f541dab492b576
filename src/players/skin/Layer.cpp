/*
 * Reads a skin layer, paints it, tells where the pointer passes through it, and slides it. parse
 * fills the position, the background area and the widget lists; draw paints the background, whole
 * or in stretched bands, and then the widgets, while drawObject renders one widget over its piece
 * of background. position_ is the shared state: painting and hit testing read it and step moves
 * it, so a slide shows at the next paint. slide puts the layer into the window's draw queue, which
 * calls step until the layer takes itself out.
 */
#include "players/skin/Layer.h"

#include <algorithm>

#include "players/skin/Animation.h"
#include "players/skin/Area.h"
#include "players/skin/Bitmap.h"
#include "players/skin/Button.h"
#include "players/skin/Coordinate.h"
#include "players/skin/DrawQueue.h"
#include "players/skin/Label.h"
#include "players/skin/ObjectRegistry.h"
#include "players/skin/Picture.h"
#include "players/skin/Point.h"
#include "players/skin/ResizePolicy.h"
#include "players/skin/ScrollBar.h"
#include "players/skin/SkinReader.h"
#include "players/skin/UIObject.h"
#include "players/skin/UIWindow.h"

Layer::Layer() = default;

Layer::~Layer() = default;

namespace {

// Reads a child element and appends it to its list; a child that fails is
// dropped (it has reported its own error).
template <class T>
void readInto(SkinReader* reader, std::vector<std::unique_ptr<T>>& list) {
    auto child = std::make_unique<T>();
    if (child->parse(reader)) list.push_back(std::move(child));
}

// For a slot that holds one child: a later element that parses replaces the earlier one, a failing
// one leaves it in place.
template <class T>
void readInto(SkinReader* reader, std::unique_ptr<T>& slot) {
    auto child = std::make_unique<T>();
    if (child->parse(reader)) slot = std::move(child);
}

template <class T>
T* entry(const std::vector<std::unique_ptr<T>>& list, int index) {
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return nullptr;
    return list[static_cast<size_t>(index)].get();
}

// Compares addresses only, so a widget of another type or another layer is simply not found.
template <class T>
bool holds(const std::vector<std::unique_ptr<T>>& list, const UIObject* widget) {
    return std::any_of(list.begin(), list.end(), [widget](const auto& w) { return w.get() == widget; });
}

// Empty tags and the children's closing tags are passed over. A label that fails halfway leaves
// its remaining lines to the layer's loop: its "/label" is accepted here, but a "caption" still
// ahead of it ends the layer's parse with an error.
bool isAcceptedTag(const std::string& tag) {
    static const char* const accepted[] = {"",         "/position",   "/layerArea", "/animation", "/picture",
                                           "/scrollbar", "/label",    "/button"};
    return std::find(std::begin(accepted), std::end(accepted), tag) != std::end(accepted);
}

}  // namespace

bool Layer::parse(SkinReader* reader) {
    if (reader == nullptr) return false;
    for (;;) {
        if (!reader->readLine()) {
            reader->addError("Unexpected end of file while parsing layer object");
            return false;
        }
        const std::string tag = reader->getTag();
        if (tag == "name") {
            name_ = reader->getValue();
        } else if (tag == "mode") {
            // A word other than these two leaves mode_ as it was.
            if (reader->getValue() == "TRANSPARENT") mode_ = LayerMode::TRANSPARENT;
            if (reader->getValue() == "NORMAL") mode_ = LayerMode::NORMAL;
        } else if (tag == "position") {
            readInto(reader, position_);
        } else if (tag == "layerArea") {
            readInto(reader, layerArea_);
        } else if (tag == "animation") {
            readInto(reader, animations_);
        } else if (tag == "picture") {
            readInto(reader, pictures_);
        } else if (tag == "label") {
            readInto(reader, labels_);
        } else if (tag == "scrollbar") {
            readInto(reader, scrollBars_);
        } else if (tag == "button") {
            readInto(reader, buttons_);
        } else if (tag == "/layer") {
            return true;
        } else if (!isAcceptedTag(tag)) {
            reader->addError("Unexpected tag <" + tag + "> in <layer>!");
            return false;
        }
    }
}

Button* Layer::getButton(int index) const {
    return entry(buttons_, index);
}

Picture* Layer::getPicture(int index) const {
    return entry(pictures_, index);
}

Label* Layer::getLabel(int index) const {
    return entry(labels_, index);
}

ScrollBar* Layer::getScrollBar(int index) const {
    return entry(scrollBars_, index);
}

Animation* Layer::getAnimation(int index) const {
    return entry(animations_, index);
}

Picture* Layer::findPicture(const std::string& name) const {
    for (const auto& picture : pictures_) {
        if (picture->getName() == name) return picture.get();
    }
    return nullptr;
}

bool Layer::letsPointerThrough(int32_t x, int32_t y, const ObjectRegistry* registry) const {
    if (position_ == nullptr || layerArea_ == nullptr) return true;
    const int64_t dx = int64_t{x} - position_->getX();
    const int64_t dy = int64_t{y} - position_->getY();
    // The far edges are outside: with a position x of 100 and an area dx of 200, x 100 to 299
    // belong to the layer and 300 passes through.
    if (dx < 0 || dy < 0 || dx >= layerArea_->getDx() || dy >= layerArea_->getDy()) return true;
    if (mode_ == LayerMode::TRANSPARENT) return true;
    const Bitmap* bitmap = registry != nullptr ? registry->findBitmap(layerArea_->getBitmapName()) : nullptr;
    // Without a bitmap of 4 bytes per pixel there is no alpha to ask, so the whole rectangle stops
    // the pointer.
    if (bitmap == nullptr || bitmap->getBytesPerPixel() != 4) return false;
    // The pixel at the point's offset from the position; the area's own x
    // and y are not added.
    if (dx >= bitmap->getWidth() || dy >= bitmap->getHeight()) return true;
    // Only a top byte of 0 lets the pointer through; a pixel that is nearly transparent still
    // stops it.
    return (bitmap->getPixel(static_cast<int32_t>(dx), static_cast<int32_t>(dy)) >> 24) == 0;
}

bool Layer::draw(PixelBuffer* buffer, UIWindow* window, ObjectRegistry* registry) {
    if (position_ == nullptr || layerArea_ == nullptr) return false;
    const Point* skin = window != nullptr ? window->getSkinSize() : nullptr;
    const Point* size = window != nullptr ? window->getSize() : nullptr;
    // Without a window both sizes are null and this is true, which is what keeps the
    // window->getResizePolicy() call below from running on null.
    const bool atSkinSize = skin == nullptr || size == nullptr ||
                            (skin->getX() == size->getX() && skin->getY() == size->getY());
    // A window without resize policy has nothing to stretch with: it shows
    // its background as the skin drew it.
    if (atSkinSize || window->getResizePolicy() == nullptr) {
        layerArea_->draw(buffer, position_->getX(), position_->getY(), registry);
    } else {
        drawStretchedBackground(buffer, window, registry);
    }
    const int32_t px = position_->getX();
    const int32_t py = position_->getY();
    // Later widgets cover earlier ones, in the order buttons, scroll bars, labels, pictures.
    // Buttons and scroll bars are handed the layer's position as their shift; a label adds the
    // offset its window gives for it, so it gets none here.
    for (const auto& button : buttons_) button->drawAt(buffer, window, registry, px, py);
    for (const auto& bar : scrollBars_) bar->drawAt(buffer, window, registry, px, py);
    for (const auto& label : labels_) {
        if (label->isVisible()) label->draw(buffer, window, registry);
    }
    for (const auto& picture : pictures_) picture->draw(buffer, window, registry);
    return true;
}

void Layer::copy(PixelBuffer* buffer, const ObjectRegistry* registry, int64_t sx, int64_t sy, int64_t w, int64_t h,
                 int64_t tx, int64_t ty) const {
    // Callers pass final target coordinates, with the layer's position already added where it
    // counts. Two stretch areas at the same coordinate leave a piece of length 0 between them,
    // which ends here. layerArea_ must be set; draw and drawObject check it before they come this
    // way.
    if (w <= 0 || h <= 0) return;
    Area piece;
    piece.setBitmapName(layerArea_->getBitmapName());
    piece.setX(clampCoordinate(sx));
    piece.setY(clampCoordinate(sy));
    piece.setDx(clampCoordinate(w));
    piece.setDy(clampCoordinate(h));
    piece.draw(buffer, clampCoordinate(tx), clampCoordinate(ty), registry);
}

void Layer::drawStretchedBackground(PixelBuffer* buffer, UIWindow* window, const ObjectRegistry* registry) const {
    const ResizePolicy& policy = *window->getResizePolicy();
    const Point& skin = *window->getSkinSize();
    const Point growth(clampCoordinate(int64_t{window->getSize()->getX()} - skin.getX()),
                       clampCoordinate(int64_t{window->getSize()->getY()} - skin.getY()));
    // The side bands begin below the top band: the left one below the last
    // top area, the right one below the first.
    const int32_t topCount = policy.getAreaCount(ResizeZone::TOP);
    const int64_t leftStart = topCount > 0 ? policy.getArea(ResizeZone::TOP, topCount - 1)->getDy() : 0;
    const int64_t rightStart = topCount > 0 ? policy.getArea(ResizeZone::TOP, 0)->getDy() : 0;
    // The bands move with the layer, as its whole background does at the
    // skin size: a drawer slides in a stretched window too.
    const Band band{&policy, &skin, &growth, *position_};
    drawBand(buffer, registry, band, ResizeZone::TOP, 0);
    drawBand(buffer, registry, band, ResizeZone::LEFT, leftStart);
    drawBand(buffer, registry, band, ResizeZone::RIGHT, rightStart);
    drawBand(buffer, registry, band, ResizeZone::BOTTOM, 0);
}

// One edge's band. Along the band the bitmap is copied as it is up to each
// stretch area, whose piece is then repeated one pixel further each time;
// the repeats of an edge add up to exactly its growth. An edge without
// areas draws no band.
void Layer::drawBand(PixelBuffer* buffer, const ObjectRegistry* registry, const Band& band, int32_t edge,
                     int64_t start) const {
    const ResizePolicy& policy = *band.policy;
    const Point& skin = *band.skin;
    const Point& growth = *band.growth;
    const int64_t shiftX = band.shift.getX();
    const int64_t shiftY = band.shift.getY();
    const int32_t count = policy.getAreaCount(edge);
    if (count == 0) return;
    const bool vertical = edge == ResizeZone::LEFT || edge == ResizeZone::RIGHT;
    // A window smaller than the skin counts as no growth along the band: nothing is repeated, and
    // the pieces are laid end to end at their skin length.
    const int64_t grown = std::max<int64_t>(0, vertical ? growth.getY() : growth.getX());
    const int64_t skinLength = vertical ? skin.getY() : skin.getX();
    // Across the band: where each piece comes from and where it goes.
    auto crossSource = [edge](const Area& a) -> int64_t {
        return edge == ResizeZone::BOTTOM ? a.getY() : edge == ResizeZone::RIGHT ? a.getX() : 0;
    };
    auto crossTarget = [edge, &growth](const Area& a) -> int64_t {
        if (edge == ResizeZone::BOTTOM) return int64_t{a.getY()} + growth.getY();
        if (edge == ResizeZone::RIGHT) return int64_t{a.getX()} + growth.getX();
        return 0;
    };
    auto piece = [&](const Area& a, int64_t from, int64_t length, int64_t to) {
        if (vertical) {
            copy(buffer, registry, crossSource(a), from, a.getDx(), length, crossTarget(a) + shiftX, to + shiftY);
        } else {
            copy(buffer, registry, from, crossSource(a), length, a.getDy(), to + shiftX, crossTarget(a) + shiftY);
        }
    };
    // source and previous both stand at the last split, and target runs ahead of them by the
    // repeats drawn so far. Take a top band with skin width 400, window width 500 and areas at x
    // 100 and 300: 0 to 99 is copied to 0, 50 repeats fill 100 to 149, 100 to 299 goes to 150, 50
    // repeats fill 350 to 399, and the rest from 300 goes to 400 and ends at 500.
    int64_t target = start;
    int64_t source = start;
    int64_t previous = start;
    const Area* area = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        area = policy.getArea(edge, i);
        const int64_t split = vertical ? area->getY() : area->getX();
        piece(*area, source, split - previous, target);
        target += split - previous;
        source += split - previous;
        previous = split;
        // The last area takes the remainder of the division: a growth of 101 over three areas
        // gives 33, 33 and 35 repeats.
        int64_t repeat = grown / count;
        if (i == count - 1 && count > 1) repeat += grown % count;
        // Each repeat copies the whole area but moves on by one pixel, so a wider area is largely
        // covered by its next copy.
        for (int64_t r = 0; r < repeat; ++r, ++target) {
            if (vertical) {
                copy(buffer, registry, area->getX(), area->getY(), area->getDx(), area->getDy(),
                     crossTarget(*area) + shiftX, target + shiftY);
            } else {
                copy(buffer, registry, area->getX(), area->getY(), area->getDx(), area->getDy(), target + shiftX,
                     crossTarget(*area) + shiftY);
            }
        }
    }
    // The part after the last split takes its cross measures from the last area; area is set here
    // because a count of 0 has returned above.
    piece(*area, source, skinLength - previous, target);
}

bool Layer::drawObject(PixelBuffer* buffer, UIWindow* window, UIObject* widget, ObjectRegistry* registry) {
    if (position_ == nullptr || layerArea_ == nullptr || widget == nullptr) return false;
    // The buffer's origin stands for the widget's own corner, so the background under the widget
    // is copied to (0, 0).
    copy(buffer, registry, widget->getX(), widget->getY(), widget->getDx(), widget->getDy(), 0, 0);
    // The cast is reached only after the widget was found among the labels. A picture, an
    // animation or a hidden label gets its background alone, and the call still succeeds.
    const bool drawn = holds(buttons_, widget) || holds(scrollBars_, widget) ||
                       (holds(labels_, widget) && static_cast<Label*>(widget)->isVisible());
    if (!drawn) return true;
    const Point offset = window != nullptr ? window->getObjectOffset(widget) : Point();
    // The negative shift cancels the offset and place that the widget adds when it draws: a label
    // at x 30 with offset 100 gets -130 and starts at 0.
    widget->drawAt(buffer, window, registry, clampCoordinate(-(int64_t{offset.getX()} + widget->getX())),
                   clampCoordinate(-(int64_t{offset.getY()} + widget->getY())));
    return true;
}

bool Layer::slide(UIWindow* window, int32_t direction, int32_t target) {
    // The slide's fields are set before the layer is queued, since adding it wakes the clock. Any
    // other direction keeps the old start and target, and the first step then takes the layer out
    // of the queue.
    slideDirection_ = direction;
    if (position_ != nullptr && (direction == SlideDirection::SLIDE_VERTICAL ||
                                 direction == SlideDirection::SLIDE_HORIZONTAL)) {
        slideStart_ = direction == SlideDirection::SLIDE_VERTICAL ? position_->getY() : position_->getX();
        slideTarget_ = target;
    }
    slideWindow_ = window;
    // A slide begun while another still runs adds a second entry, so the layer takes two steps per
    // tick towards the new target until leaveQueue removes both.
    if (window != nullptr) window->getDrawQueue()->add(this);
    return true;
}

void Layer::leaveQueue() {
    // Called from step during the queue's walk, where remove sees its own walking thread and does
    // not take the lock a second time.
    if (slideWindow_ != nullptr) slideWindow_->getDrawQueue()->remove(this);
}

bool Layer::step() {
    const bool vertical = slideDirection_ == SlideDirection::SLIDE_VERTICAL;
    // Nothing to move: leave the queue rather than repaint for ever.
    if (position_ == nullptr || (!vertical && slideDirection_ != SlideDirection::SLIDE_HORIZONTAL)) {
        leaveQueue();
        return false;
    }
    const int64_t coordinate = vertical ? position_->getY() : position_->getX();
    int64_t next = coordinate;
    // The way is chosen by start and target, not by the present coordinate, so it stays the same
    // for the whole slide. Equal values fall into the other branch, which leaves the queue at the
    // first step.
    if (slideTarget_ < slideStart_) {
        if (coordinate <= slideTarget_) {
            leaveQueue();
        } else {
            // Held at the target, so the last step may be shorter: from 103 towards 100 with a
            // slideStep of 10 the layer lands on 100, not 93. It leaves the queue only at the
            // following step, which finds it there and asks for one more repaint.
            next = std::max<int64_t>(coordinate - slideStep, slideTarget_);
        }
    } else if (coordinate >= slideTarget_) {
        leaveQueue();
    } else {
        next = std::min<int64_t>(coordinate + slideStep, slideTarget_);
    }
    if (vertical) {
        position_->setY(static_cast<int32_t>(next));
    } else {
        position_->setX(static_cast<int32_t>(next));
    }
    return true;
}
