#include "players/skin/UIWindow.h"

#include <algorithm>

#include "players/skin/Area.h"
#include "players/skin/Bitmap.h"
#include "players/skin/Color.h"
#include "players/skin/Coordinate.h"
#include "players/skin/DrawQueue.h"
#include "players/skin/ImageLimits.h"
#include "players/skin/Layer.h"
#include "players/skin/ObjectRegistry.h"
#include "players/skin/PlaybackArea.h"
#include "players/skin/Point.h"
#include "players/skin/ResizePolicy.h"
#include "players/skin/ScrollBar.h"
#include "players/skin/ShapeMask.h"
#include "players/skin/SkinReader.h"
#include "players/skin/UIObject.h"
#include "tools/ZembLock.h"

UIWindow::UIWindow(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags | Qt::Window | Qt::FramelessWindowHint),
      drawQueue_(std::make_unique<DrawQueue>(this)),
      shapeMask_(std::make_unique<ShapeMask>()) {
    if (name != nullptr) setObjectName(QString::fromUtf8(name));
}

UIWindow::~UIWindow() {
    // The queue goes first, so that nothing steps the layers while they go.
    drawQueue_.reset();
}

namespace {

// Reads a child element; on success it replaces what the slot held.
template <class T>
bool readChild(SkinReader* reader, std::unique_ptr<T>& slot) {
    auto child = std::make_unique<T>();
    if (!child->parse(reader)) return false;
    slot = std::move(child);
    return true;
}

bool isAcceptedTag(const std::string& tag) {
    static const char* const accepted[] = {
        "",          "name",          "cursor",        "show",      "position",      "size",
        "maskColor", "resizePolicy",  "layer",         "playbackArea", "/position", "/size",
        "/maskColor", "/resizePolicy", "/layer",       "/playbackArea", "/window"};
    return std::find(std::begin(accepted), std::end(accepted), tag) != std::end(accepted);
}

}  // namespace

bool UIWindow::parse(SkinReader* reader) {
    if (reader == nullptr) return false;
    for (;;) {
        if (!reader->readLine()) {
            reader->addError("Couldn't load window");
            return false;
        }
        // Each test takes the tag anew: after an element with lines of its
        // own the reader stands on that element's closing line.
        if (reader->getTag() == "name") name_ = reader->getValue();
        if (reader->getTag() == "cursor") cursor_ = reader->getValue();
        if (reader->getTag() == "show") show_ = reader->getBoolValue();
        if (reader->getTag() == "position" && !readChild(reader, position_)) return false;
        if (reader->getTag() == "size") {
            auto size = std::make_unique<Point>();
            if (!size->parse(reader)) return false;
            // The window's pixel memory is taken at this size.
            if (!ImageLimits::accepts(size->getX(), size->getY())) {
                reader->addError("Window size " + std::to_string(size->getX()) + "x" + std::to_string(size->getY()) +
                                 " is out of range (1 to " + std::to_string(ImageLimits::maxSide) +
                                 " pixels a side, at most " + std::to_string(ImageLimits::maxPixels) + " pixels)!");
                return false;
            }
            size_ = std::make_unique<Point>(*size);
            skinSize_ = std::move(size);
        }
        if (reader->getTag() == "maskColor" && !readChild(reader, maskColor_)) return false;
        if (reader->getTag() == "resizePolicy" && !readChild(reader, resizePolicy_)) return false;
        if (reader->getTag() == "playbackArea" && !readChild(reader, playbackArea_)) return false;
        if (reader->getTag() == "layer") {
            auto layer = std::make_unique<Layer>();
            if (!layer->parse(reader)) return false;
            layers_.push_back(std::move(layer));
        }
        const std::string tag = reader->getTag();
        if (!isAcceptedTag(tag)) {
            reader->addError("Unexpected tag <" + tag + "> in <window>!");
            return false;
        }
        if (tag == "/window") {
            finishParse();
            return true;
        }
    }
}

void UIWindow::finishParse() {
    if (position_ == nullptr) position_ = std::make_unique<Point>(0, 0);
    if (name_ == "MAIN") {
        name_ = "Zemb Player";
        isMain_ = true;
    }
    if (name_ == "FULLSCREEN") {
        name_ = "Zemb Fullscreen Control Window";
        isFullscreenControl_ = true;
    }
    if (name_ == "COMPACT") {
        name_ = "Zemb Player";
        isCompact_ = true;
    }
}

bool UIWindow::initialize(ObjectRegistry* registry) {
    if (skinSize_ == nullptr || position_ == nullptr || size_ == nullptr) return false;
    registry_ = registry;
    {
        ZembLock hold(&drawingLock_);
        pixels_.assign(static_cast<size_t>(size_->getX()) * static_cast<size_t>(size_->getY()), 0);
    }
    setPosition(position_->getX(), position_->getY());
    resize(skinSize_->getX(), skinSize_->getY());
    setMouseTracking(true);
    // Every paint covers the whole window itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setWindowTitle(QString::fromStdString(name_));
    return true;
}

Layer* UIWindow::getLayer(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= layers_.size()) return nullptr;
    return layers_[static_cast<size_t>(index)].get();
}

Layer* UIWindow::findLayer(const std::string& name) const {
    for (const auto& layer : layers_) {
        if (layer->getName() == name) return layer.get();
    }
    return nullptr;
}

bool UIWindow::setPosition(int32_t x, int32_t y) {
    if (position_ == nullptr) position_ = std::make_unique<Point>();
    position_->setX(x);
    position_->setY(y);
    // The frame's corner stands above and left of the inside's by the
    // frame's width.
    const QRect frame = frameGeometry();
    const QPoint inside = mapToGlobal(QPoint(0, 0));
    move(clampCoordinate(int64_t{x} - (inside.x() - frame.x())), clampCoordinate(int64_t{y} - (inside.y() - frame.y())));
    return true;
}

bool UIWindow::setWindowSize(int32_t width, int32_t height) {
    if (skinSize_ == nullptr) return false;
    const int32_t w = std::max(width, skinSize_->getX());
    const int32_t h = std::max(height, skinSize_->getY());
    if (!ImageLimits::accepts(w, h)) return false;
    {
        ZembLock hold(&drawingLock_);
        size_ = std::make_unique<Point>(w, h);
        pixels_.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
        maskDirty_ = true;
        for (const auto& layer : layers_) {
            for (int i = 0; i < layer->getScrollBarCount(); ++i) layer->getScrollBar(i)->resize(this);
        }
    }
    resize(w, h);
    return true;
}

int64_t UIWindow::marginLeft() const {
    const Area* margins = playbackArea_ != nullptr ? playbackArea_->getPlayArea() : nullptr;
    return margins != nullptr ? margins->getX() : 0;
}

int64_t UIWindow::marginTop() const {
    const Area* margins = playbackArea_ != nullptr ? playbackArea_->getPlayArea() : nullptr;
    return margins != nullptr ? margins->getY() : 0;
}

int64_t UIWindow::marginRight() const {
    const Area* margins = playbackArea_ != nullptr ? playbackArea_->getPlayArea() : nullptr;
    return margins != nullptr ? margins->getDx() : 0;
}

int64_t UIWindow::marginBottom() const {
    const Area* margins = playbackArea_ != nullptr ? playbackArea_->getPlayArea() : nullptr;
    return margins != nullptr ? margins->getDy() : 0;
}

std::unique_ptr<Point> UIWindow::getVideoSize() const {
    if (playbackArea_ == nullptr) return nullptr;
    if (videoSizeHeld_) return std::make_unique<Point>(heldVideoWidth_, heldVideoHeight_);
    const int64_t width = size_ != nullptr ? size_->getX() : 0;
    const int64_t height = size_ != nullptr ? size_->getY() : 0;
    return std::make_unique<Point>(clampCoordinate(width - marginLeft() - marginRight()),
                                   clampCoordinate(height - marginTop() - marginBottom()));
}

bool UIWindow::setVideoSize(int32_t width, int32_t height) {
    if (playbackArea_ == nullptr || skinSize_ == nullptr) return false;
    const int64_t wanted = marginLeft() + width + marginRight();
    const int64_t wantedHeight = marginTop() + height + marginBottom();
    const int64_t w = std::max<int64_t>(wanted, skinSize_->getX());
    const int64_t h = std::max<int64_t>(wantedHeight, skinSize_->getY());
    if (!ImageLimits::accepts(w, h)) return false;
    const bool fits = wanted >= skinSize_->getX() && wantedHeight >= skinSize_->getY();
    videoSizeHeld_ = !fits;
    if (!fits) {
        heldVideoWidth_ = width;
        heldVideoHeight_ = height;
    }
    setWindowSize(static_cast<int32_t>(w), static_cast<int32_t>(h));
    return fits;
}

Point UIWindow::getVideoPosition(int32_t width, int32_t height) const {
    const int64_t freeWidth = (skinSize_ != nullptr ? skinSize_->getX() : 0) - marginLeft() - marginRight();
    const int64_t freeHeight = (skinSize_ != nullptr ? skinSize_->getY() : 0) - marginTop() - marginBottom();
    const int64_t x = marginLeft() + (width < freeWidth ? (freeWidth - width) / 2 : 0);
    const int64_t y = marginTop() + (height < freeHeight ? (freeHeight - height) / 2 : 0);
    return Point(clampCoordinate(x), clampCoordinate(y));
}

Point UIWindow::getObjectOffset(const UIObject* widget) const {
    if (widget == nullptr || resizePolicy_ == nullptr || size_ == nullptr || skinSize_ == nullptr) return Point();
    const int32_t zone = widget->getResizeZone();
    const int64_t number = widget->getResizeAreaNumber();
    const int64_t areas = resizePolicy_->getAreaCount(zone);
    // The share of one stretch area comes first, then the count before the
    // widget; an edge without areas moves nothing.
    auto share = [&](int64_t growth) { return areas != 0 ? growth / areas * number : 0; };
    int64_t x = 0;
    int64_t y = 0;
    const int64_t widthGrowth = int64_t{size_->getX()} - skinSize_->getX();
    if (widthGrowth != 0) {
        if (zone == ResizeZone::TOP || zone == ResizeZone::BOTTOM) x = share(widthGrowth);
        if (zone == ResizeZone::RIGHT) x = widthGrowth;
        if (zone == ResizeZone::CENTER) x = widthGrowth / 2;
    }
    const int64_t heightGrowth = int64_t{size_->getY()} - skinSize_->getY();
    if (heightGrowth != 0) {
        if (zone == ResizeZone::LEFT || zone == ResizeZone::RIGHT) y = share(heightGrowth);
        if (zone == ResizeZone::BOTTOM) y = heightGrowth;
        if (zone == ResizeZone::CENTER) y = heightGrowth / 2;
    }
    return Point(clampCoordinate(x), clampCoordinate(y));
}

Point UIWindow::getLogoPosition(const Bitmap& logo) const {
    const int64_t width = size_ != nullptr ? size_->getX() : 0;
    const int64_t height = size_ != nullptr ? size_->getY() : 0;
    const int64_t x = (width - marginLeft() - marginRight() - logo.getWidth()) / 2 + marginLeft();
    const int64_t y = (height - marginTop() - marginBottom() - logo.getHeight()) / 2 + marginTop();
    return Point(clampCoordinate(x), clampCoordinate(y));
}

PixelBuffer UIWindow::describePixels() {
    PixelBuffer buffer;
    buffer.setDepth(32);
    buffer.setData(pixels_.empty() ? nullptr : pixels_.data());
    buffer.setWidth(size_ != nullptr ? size_->getX() : 0);
    buffer.setHeight(size_ != nullptr ? size_->getY() : 0);
    return buffer;
}

bool UIWindow::compose(const VideoAreaState* video) {
    ZembLock hold(&drawingLock_);
    return composeHeld(video);
}

bool UIWindow::composeHeld(const VideoAreaState* video) {
    if (pixels_.empty() || size_ == nullptr) return false;
    PixelBuffer buffer = describePixels();
    for (const auto& layer : layers_) layer->draw(&buffer, this, registry_);
    if (playbackArea_ != nullptr && video != nullptr) fillVideoArea(buffer, *video);
    return true;
}

void UIWindow::fillVideoArea(PixelBuffer& buffer, const VideoAreaState& video) {
    const int64_t width = int64_t{size_->getX()} - marginLeft() - marginRight();
    const int64_t height = int64_t{size_->getY()} - marginTop() - marginBottom();
    auto fill = [&](uint32_t colour) {
        buffer.fillRect(clampCoordinate(marginLeft()), clampCoordinate(marginTop()), clampCoordinate(width),
                        clampCoordinate(height), colour);
    };
    if (video.colourKey != -1 && video.playState != 0) {
        fill(static_cast<uint32_t>(video.colourKey));
        return;
    }
    const Color* back = playbackArea_->getBackColor();
    fill(back != nullptr ? back->getValue() : 0);
    const std::string logoName = playbackArea_->getLogo();
    if (logoName.empty() || video.playState != 0 || registry_ == nullptr) return;
    const Bitmap* logo = registry_->findBitmap(logoName);
    if (logo == nullptr) return;
    Area whole;
    whole.setBitmapName(logoName);
    whole.setDx(logo->getWidth());
    whole.setDy(logo->getHeight());
    const Point at = getLogoPosition(*logo);
    whole.draw(&buffer, at.getX(), at.getY(), registry_);
}
