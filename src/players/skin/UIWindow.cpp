/*
 * Shows one skin window: it reads the window's element, composes its layers into a pixel buffer,
 * and passes input to the view's handler. parse comes first, then initialize, which takes the
 * buffer and refuses a window without a size. A paint composes the layers, fills the video area by
 * play state and colour key, cuts the outline if it is stale, and copies the result to the screen.
 * size_, pixels_ and maskDirty_ change together under drawingLock_ when the window is resized;
 * methods ending in Held expect the caller to hold that lock.
 */
#include "players/skin/UIWindow.h"

#include <QBitmap>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QUrl>
#include <QWindow>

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
#include "players/media/ViewInfo.h"
#include "players/skin/Button.h"
#include "players/skin/UIHandlerInterface.h"
#include "players/skin/UIObject.h"
#include "players/skin/VideoWindow.h"
#include "players/skin/X11Display.h"
#include "tools/ZembLock.h"

UIWindow::UIWindow(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags | Qt::Window | Qt::FramelessWindowHint),
      drawQueue_(std::make_unique<DrawQueue>(this)),
      shapeMask_(std::make_unique<ShapeMask>()) {
    if (name != nullptr) setObjectName(QString::fromUtf8(name));
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
}

UIWindow::~UIWindow() {
    // The queue goes first, so that nothing steps the layers while they go.
    drawQueue_.reset();
}

namespace {

// Reads a child element; on success it replaces what the slot held.
template <class T>
bool readChild(SkinReader* reader, std::unique_ptr<T>& slot) {
    // The child is parsed apart from the slot, so a failed read leaves the old content in place.
    auto child = std::make_unique<T>();
    if (!child->parse(reader)) return false;
    slot = std::move(child);
    return true;
}

// Takes both the tags that parse handles and the closing tags on which child elements leave the
// reader; the empty tag stands for blank and comment lines.
bool isAcceptedTag(const std::string& tag) {
    static const char* const accepted[] = {
        "",          "name",          "cursor",        "show",      "position",      "size",
        "maskColor", "resizePolicy",  "layer",         "playbackArea", "/position", "/size",
        "/maskColor", "/resizePolicy", "/layer",       "/playbackArea", "/window"};
    return std::find(std::begin(accepted), std::end(accepted), tag) != std::end(accepted);
}

}  // namespace

// Returns false at the first fault, with the parts read so far kept. A "position" line makes
// readChild consume lines up to "/position", and the check at the loop's end then accepts that
// closing tag. A new child element therefore needs a test here and both its opening and closing
// tag in isAcceptedTag.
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
            // size_ follows later resizing, while skinSize_ stays as the smallest size and the
            // base from which growth is measured.
            size_ = std::make_unique<Point>(*size);
            skinSize_ = std::move(size);
        }
        if (reader->getTag() == "maskColor" && !readChild(reader, maskColor_)) return false;
        if (reader->getTag() == "resizePolicy" && !readChild(reader, resizePolicy_)) return false;
        if (reader->getTag() == "playbackArea" && !readChild(reader, playbackArea_)) return false;
        if (reader->getTag() == "layer") {
            auto layer = std::make_unique<Layer>();
            if (!layer->parse(reader)) return false;
            // The order of the description is the drawing order in composeHeld, so later layers
            // are drawn over earlier ones.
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

// Runs once the closing tag is reached. A missing position becomes 0, 0, but a missing size is
// left null, which initialize refuses. The reserved names turn into window titles, and as MAIN and
// COMPACT get the same title, code after this must tell them apart by the flags.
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
    if (playbackArea_ != nullptr) placeVideoWindow(getVideoWindowRect());
    removeDecorations();
    return true;
}

void UIWindow::removeDecorations() {
    // The toolkit writes its own hints when it makes the X window, so ours
    // go after it, before the window is first shown.
    X11Display().removeDecorations(winId());
}

// The wish is stored as well as applied, because before the native window exists there is no
// handle to change; showEvent applies it then.
void UIWindow::setAlwaysOnTop(bool onTop) {
    alwaysOnTop_ = onTop;
    applyAlwaysOnTop();
}

void UIWindow::applyAlwaysOnTop() {
    QWindow* handle = windowHandle();
    if (handle == nullptr) return;
    if (handle->flags().testFlag(Qt::WindowStaysOnTopHint) == alwaysOnTop_) return;
    // The window handle changes its hints in place; the widget's own flags
    // would hide and remake the window. Changing them rewrites the frame
    // hints, so they are set once more.
    handle->setFlag(Qt::WindowStaysOnTopHint, alwaysOnTop_);
    removeDecorations();
}

// ---- video window

QRect UIWindow::getVideoWindowRect() const {
    if (playbackArea_ == nullptr || size_ == nullptr) return QRect();
    // Margins are skin values of up to 32 bits, hence the wider sums. A width of 800 with margins
    // 20 and 30 leaves 750; when nothing is left, the empty rectangle tells placeVideoWindow to do
    // nothing.
    const int64_t width = int64_t{size_->getX()} - marginLeft() - marginRight();
    const int64_t height = int64_t{size_->getY()} - marginTop() - marginBottom();
    if (width <= 0 || height <= 0) return QRect();
    return QRect(clampCoordinate(marginLeft()), clampCoordinate(marginTop()), clampCoordinate(width),
                 clampCoordinate(height));
}

void UIWindow::placeVideoWindow(const QRect& rect) {
    if (rect.isEmpty()) return;
    // Created on first need and hidden, so that updateVideoWindow decides when it appears.
    if (videoWindow_ == nullptr) {
        videoWindow_ = new VideoWindow(this);
        videoWindow_->hide();
    }
    videoWindow_->setGeometry(rect);
}

uint64_t UIWindow::getVideoWindowId() {
    // A window without a playback area, or with no room left for the video, answers 0. Asking for
    // winId makes Qt create the native window if there is none yet.
    if (videoWindow_ == nullptr) placeVideoWindow(getVideoWindowRect());
    return videoWindow_ != nullptr ? static_cast<uint64_t>(videoWindow_->winId()) : 0;
}

void UIWindow::updateVideoWindow() {
    if (videoWindow_ == nullptr) return;
    placeVideoWindow(getVideoWindowRect());
    // isVisibleTo ignores whether the skin window itself is shown, so the comparison sees just the
    // change made by the next line.
    const bool wasShown = videoWindow_->isVisibleTo(this);
    videoWindow_->setVisible(getVideoAreaState().playState != 0);
    // The window's own pixels under the video window were left out of its
    // paints while the video window stood over them: the logo is painted
    // back once the last picture goes.
    if (wasShown && !videoWindow_->isVisibleTo(this)) update(videoWindow_->geometry());
}

void UIWindow::videoAreaExposed() {
    if (handler_ != nullptr && getVideoAreaState().playState == 1) handler_->sendViewInfoIfActive();
}

VideoAreaState UIWindow::getVideoAreaState() const {
    VideoAreaState state;
    if (handler_ != nullptr) state.playState = handler_->getPlayState();
    if (viewInfo_ != nullptr) state.colourKey = viewInfo_->getColorKey();
    return state;
}

// ---- painting

void UIWindow::draw(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!isVisible()) return;
    if (x == 0 && y == 0 && width == 0 && height == 0) {
        update();
        return;
    }
    update(x, y, width, height);
}

void UIWindow::repaintObject(UIObject* widget) {
    if (widget == nullptr || !isVisible()) return;
    // The toolkit puts pixels on the screen only from paintEvent, which
    // composes every layer anyway: a widget's repaint is a paint of the
    // place it covers, not a drawing of its own. Buttons and scroll bars are drawn relative to their layer; labels and
    // pictures stand at their own place, and a label's dots may run past
    // its width, so those repaint the whole window.
    for (const auto& layer : layers_) {
        const Point* at = layer->getPosition();
        bool drawnByLayer = false;
        for (int i = 0; i < layer->getButtonCount() && !drawnByLayer; ++i) drawnByLayer = layer->getButton(i) == widget;
        for (int i = 0; i < layer->getScrollBarCount() && !drawnByLayer; ++i) {
            drawnByLayer = layer->getScrollBar(i) == widget;
        }
        if (!drawnByLayer || at == nullptr) continue;
        const Point offset = getObjectOffset(widget);
        // The widget's place, its stretch shift and the layer's place add up: x 20, a shift of 5
        // and a layer at 10 give 35.
        const int64_t x = int64_t{widget->getX()} + offset.getX() + at->getX();
        const int64_t y = int64_t{widget->getY()} + offset.getY() + at->getY();
        // One pixel more each way matches the included far edge in UIObject::isInside; negative
        // sizes count as 0.
        update(QRect(clampCoordinate(x), clampCoordinate(y), std::max(widget->getDx(), 0) + 1,
                     std::max(widget->getDy(), 0) + 1));
        return;
    }
    update();
}

std::optional<QRegion> UIWindow::takeShapeHeld() {
    // No value means the outline needs no change. The flag is cleared before the mask is built, so
    // one change of size gives one new outline; the pixels must already be composed, as the mask
    // is read from them.
    if (!maskDirty_ || size_ == nullptr) return std::nullopt;
    maskDirty_ = false;
    const QRegion whole(0, 0, size_->getX(), size_->getY());
    if (maskColor_ == nullptr) return whole;
    PixelBuffer buffer = describePixels();
    std::unique_ptr<QBitmap> bits = shapeMask_->build(&buffer, maskColor_.get());
    shapeMask_->release();
    if (bits == nullptr) return whole;
    return QRegion(*bits);
}

void UIWindow::paintEvent(QPaintEvent* event) {
    // Taken once, so the filled area, the video window's visibility and the final request all
    // judge by the same play state.
    const VideoAreaState video = getVideoAreaState();
    std::optional<QRegion> shape;
    {
        ZembLock hold(&drawingLock_);
        if (!composeHeld(viewInfo_ != nullptr ? &video : nullptr)) return;
        shape = takeShapeHeld();
        const int width = size_->getX();
        const int height = size_->getY();
        // The image uses pixels_ directly, without a copy, so the painting has to end before the
        // lock is released; a row is width * 4 bytes with no padding.
        const QImage image(reinterpret_cast<const uchar*>(pixels_.data()), width, height, width * 4,
                           QImage::Format_RGB32);
        QPainter painter(this);
        painter.drawImage(event->rect(), image, event->rect());
    }
    if (shape) {
        // Applied after drawingLock_ is released, as is the request to the handler below.
        setMask(*shape);
        ++shapeCount_;
    }
    followPlayState(video);
    if (handler_ != nullptr && video.playState == 1) handler_->sendViewInfoIfActive();
}

void UIWindow::followPlayState(const VideoAreaState& video) {
    if (videoWindow_ == nullptr) return;
    // Showing and hiding a child is not for a paint; it follows at once.
    if (videoWindow_->isVisibleTo(this) != (video.playState != 0)) {
        // The queued call runs from the event loop after this paint and reads the play state anew.
        // With this as its context, Qt drops it if the window is destroyed first.
        QMetaObject::invokeMethod(this, [this] { updateVideoWindow(); }, Qt::QueuedConnection);
    }
}

void UIWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The outline is cut before the window first appears on the screen.
    std::optional<QRegion> shape;
    {
        ZembLock hold(&drawingLock_);
        const VideoAreaState video = getVideoAreaState();
        // The mask is read from composed pixels, so composing must come first; when the outline is
        // not stale neither is done.
        if (maskDirty_ && composeHeld(viewInfo_ != nullptr ? &video : nullptr)) shape = takeShapeHeld();
    }
    if (shape) {
        setMask(*shape);
        ++shapeCount_;
    }
    applyAlwaysOnTop();
    updateVideoWindow();
}

// ---- input

namespace {

// 0 left, 1 right; -1 for a button the view does not take.
int32_t buttonCode(Qt::MouseButton button) {
    if (button == Qt::LeftButton) return 0;
    if (button == Qt::RightButton) return 1;
    return -1;
}

}  // namespace

QPoint UIWindow::pointerPosition(const QMouseEvent& event) const {
    // The X server places an event in the window where it stood when the
    // event was made, which lags behind a move the skin has just asked for
    // while a drag runs. The pointer's place on the screen, taken from where
    // the window now stands, keeps the drag arithmetic consistent.
    return mapFromGlobal(event.globalPosition()).toPoint();
}

void UIWindow::mousePressEvent(QMouseEvent* event) {
    if (!forwarding_) {
        event->ignore();
        return;
    }
    const QPoint at = pointerPosition(*event);
    const int32_t button = buttonCode(event->button());
    // A middle click has code -1: it is accepted here but does not reach the handler.
    if (handler_ != nullptr && button >= 0) handler_->mousePressEvent(this, at.x(), at.y(), button);
    event->accept();
}

void UIWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (!forwarding_) {
        event->ignore();
        return;
    }
    const QPoint at = pointerPosition(*event);
    const int32_t button = buttonCode(event->button());
    if (handler_ != nullptr && button >= 0) handler_->mouseReleaseEvent(this, at.x(), at.y(), button);
    event->accept();
}

void UIWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    // Not passed on: Qt sends a double click as press, release, double click, release, so the
    // handler gets one press and two releases.
    event->setAccepted(forwarding_);
}

void UIWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!forwarding_) {
        event->ignore();
        return;
    }
    const QPoint at = pointerPosition(*event);
    if (handler_ != nullptr) handler_->mouseMoveEvent(this, at.x(), at.y());
    event->accept();
}

void UIWindow::keyPressEvent(QKeyEvent* event) {
    // The handler is asked just when forwards() holds, and a key the view did not use stays
    // unaccepted.
    event->setAccepted(forwards() && handler_->keyPressEvent(event));
}

void UIWindow::closeEvent(QCloseEvent* event) {
    // The window stays until the player shuts down.
    event->ignore();
    if (handler_ != nullptr) handler_->exit();
}

void UIWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (forwarding_ && event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        return;
    }
    event->ignore();
}

void UIWindow::dropEvent(QDropEvent* event) {
    if (!forwarding_ || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    for (const QUrl& url : event->mimeData()->urls()) {
        // Entries that are not local files are passed over; the first local one ends the loop, so
        // a drop of several files opens one at most.
        if (!url.isLocalFile()) continue;
        // The name as the file system spells it, whatever its characters.
        const QByteArray name = QFile::encodeName(url.toLocalFile());
        if (handler_ != nullptr && !name.isEmpty()) handler_->openRequestedFile(name.toStdString());
        return;
    }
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

// Records the wanted place of the window's inside, then moves the frame. With a frame 4 pixels
// wide, a wanted x of 100 needs a move to 96; without a frame both corners coincide.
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
    // Held at the skin size or above: with a skin of 640x480, asking for 500x600 gives 640x600.
    // The limit is tested before anything changes, so a refusal leaves the window as it was.
    const int32_t w = std::max(width, skinSize_->getX());
    const int32_t h = std::max(height, skinSize_->getY());
    if (!ImageLimits::accepts(w, h)) return false;
    {
        // Size, pixels and the stale mark change under one lock, so that a compose cannot meet a
        // new size with the old buffer. Scroll bars come after size_, since they are handed this
        // window to resize by.
        ZembLock hold(&drawingLock_);
        size_ = std::make_unique<Point>(w, h);
        pixels_.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
        maskDirty_ = true;
        for (const auto& layer : layers_) {
            for (int i = 0; i < layer->getScrollBarCount(); ++i) layer->getScrollBar(i)->resize(this);
        }
    }
    resize(w, h);
    if (videoWindow_ != nullptr) placeVideoWindow(getVideoWindowRect());
    return true;
}

// The play area is read as four margins, not as a rectangle: its x and y are left and top, its dx
// and dy right and bottom. A missing area counts as 0 all round.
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
    // When the last setVideoSize did not fit, the size asked for is reported instead of the room
    // in the window.
    if (videoSizeHeld_) return std::make_unique<Point>(heldVideoWidth_, heldVideoHeight_);
    const int64_t width = size_ != nullptr ? size_->getX() : 0;
    const int64_t height = size_ != nullptr ? size_->getY() : 0;
    return std::make_unique<Point>(clampCoordinate(width - marginLeft() - marginRight()),
                                   clampCoordinate(height - marginTop() - marginBottom()));
}

// The sum is held at the skin size: with a skin 400 wide and margins of 10 and 10, a video 320
// wide needs 340 and gets 400, one 640 wide gets 660.
std::pair<int64_t, int64_t> UIWindow::windowSizeFor(int32_t width, int32_t height) const {
    const int64_t skinWidth = skinSize_ != nullptr ? skinSize_->getX() : 0;
    const int64_t skinHeight = skinSize_ != nullptr ? skinSize_->getY() : 0;
    return {std::max<int64_t>(marginLeft() + width + marginRight(), skinWidth),
            std::max<int64_t>(marginTop() + height + marginBottom(), skinHeight)};
}

bool UIWindow::setVideoSize(int32_t width, int32_t height) {
    if (playbackArea_ == nullptr || skinSize_ == nullptr) return false;
    // Kept beside the result of windowSizeFor, which no longer shows whether the skin size took
    // over. If either side falls short, the video size is held, the window gets at least the skin
    // size and the answer is false.
    const int64_t wanted = marginLeft() + width + marginRight();
    const int64_t wantedHeight = marginTop() + height + marginBottom();
    const auto [w, h] = windowSizeFor(width, height);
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
    // Centres the video in the room at skin size: 400 wide with margins 10 and 10 leaves 380, so a
    // width of 320 starts at 10 + 30 = 40. A video as wide as the room or wider starts at the
    // margin.
    const int64_t x = marginLeft() + (width < freeWidth ? (freeWidth - width) / 2 : 0);
    const int64_t y = marginTop() + (height < freeHeight ? (freeHeight - height) / 2 : 0);
    return Point(clampCoordinate(x), clampCoordinate(y));
}

// Finds a widget's shift for the current growth from its zone and area number. TOP and BOTTOM
// share out the width, LEFT and RIGHT the height; RIGHT also moves by the full growth in width,
// BOTTOM by that in height, and CENTER by half of both. NONE stays put.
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
        // A growth of 100 over 3 areas is 33 each, so a widget after all 3 moves by 99 and the
        // remainder is dropped.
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
    // With 800 pixels, margins 20 and 30 and a logo 150 wide, x is 600 / 2 + 20 = 320. A logo
    // wider than the room begins left of it.
    const int64_t x = (width - marginLeft() - marginRight() - logo.getWidth()) / 2 + marginLeft();
    const int64_t y = (height - marginTop() - marginBottom() - logo.getHeight()) / 2 + marginTop();
    return Point(clampCoordinate(x), clampCoordinate(y));
}

// The buffer points into pixels_, so it must not be used after pixels_ is assigned anew; its users
// therefore work under drawingLock_.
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
    // A colour key of -1 means none. With a key, the area is filled with it while paused or
    // playing; otherwise it gets the back colour, or 0 without one.
    if (video.colourKey != -1 && video.playState != 0) {
        fill(static_cast<uint32_t>(video.colourKey));
        return;
    }
    const Color* back = playbackArea_->getBackColor();
    fill(back != nullptr ? back->getValue() : 0);
    const std::string logoName = playbackArea_->getLogo();
    // The logo belongs to the stopped state; an unnamed or unknown bitmap leaves the plain back
    // colour.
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
