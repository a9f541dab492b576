/*
 * Turns a window's pointer presses, moves and releases into skin actions for the caller, changing
 * widgets, running scripts and moving windows on the way. A press runs the hit test and sets
 * pointerState_, which then decides how the following moves and the release are handled; pressed_
 * remembers the widget or drag point the gesture began with. hover_ separately tracks the button
 * last entered. Dragging a window snaps it to the others, and the main window takes its docked
 * ones along. Validation and resize zones are handed to SkinValidator, which works on the same
 * object registry.
 */
#include "players/skin/Skin.h"

#include <QCursor>

#include <algorithm>

#include "players/skin/ActionInterpreter.h"
#include "players/skin/Bitmap.h"
#include "players/skin/Button.h"
#include "players/skin/Coordinate.h"
#include "players/skin/DrawQueue.h"
#include "players/skin/Layer.h"
#include "players/skin/ModalDialogSeam.h"
#include "players/skin/ObjectRegistry.h"
#include "players/skin/ParserMessage.h"
#include "players/skin/PlaybackArea.h"
#include "players/skin/Point.h"
#include "players/skin/ResizeTracker.h"
#include "players/skin/ScrollBar.h"
#include "players/skin/SkinActionCode.h"
#include "players/skin/SkinProperties.h"
#include "players/skin/SkinValidator.h"
#include "players/skin/UIWindow.h"
#include "players/skin/WindowSnapping.h"

Skin::Skin()
    : actionInterpreter_(std::make_unique<ActionInterpreter>()),
      objectRegistry_(std::make_unique<ObjectRegistry>()),
      resizeTracker_(std::make_unique<ResizeTracker>()) {}

Skin::~Skin() = default;

void Skin::setProperties(std::unique_ptr<SkinProperties> properties) {
    properties_ = std::move(properties);
}

void Skin::repaintWindow(UIWindow* window) {
    if (window != nullptr) window->getDrawQueue()->repaintWindow();
}

namespace {

std::unique_ptr<SkinAction> action(int32_t code, double value = 0.0) {
    auto made = std::make_unique<SkinAction>();
    made->action = code;
    made->value = value;
    return made;
}

// Where a widget of the layer stands in its window: the layer's position
// plus how far the window's stretching moves the widget.
Point widgetOrigin(const UIWindow& window, const Layer& layer, const UIObject& widget) {
    const Point offset = window.getObjectOffset(&widget);
    const Point* position = layer.getPosition();
    // Summed in 64 bits and clamped afterwards, so that two large coordinates cannot overflow; a
    // layer without a position counts as standing at 0.
    const int64_t x = int64_t{offset.getX()} + (position != nullptr ? position->getX() : 0);
    const int64_t y = int64_t{offset.getY()} + (position != nullptr ? position->getY() : 0);
    return Point(clampCoordinate(x), clampCoordinate(y));
}

// A window's recorded place and current size; none for a window that has
// not been given both, which then neither snaps nor docks.
std::optional<WindowFrame> frameOf(const UIWindow& window) {
    const Point* position = window.getPosition();
    const Point* size = window.getSize();
    if (position == nullptr || size == nullptr) return std::nullopt;
    return WindowFrame{position->getX(), position->getY(), size->getX(), size->getY()};
}

// The moving window's frame at a proposed place.
std::optional<WindowFrame> proposedFrame(const UIWindow& window, int32_t x, int32_t y) {
    const Point* size = window.getSize();
    if (size == nullptr) return std::nullopt;
    return WindowFrame{x, y, size->getX(), size->getY()};
}

}  // namespace

// ---- hit test

bool Skin::onHotspot(UIWindow* window, int16_t x, int16_t y) const {
    const PlaybackArea* playback = window->getPlaybackArea();
    const Hotspot* hotspot = playback != nullptr ? playback->getHotspot() : nullptr;
    if (hotspot == nullptr) return false;
    // The hotspot is placed relative to the logo, so without a logo bitmap there is no place to
    // test.
    const Bitmap* logo = objectRegistry_->findBitmap(playback->getLogo());
    if (logo == nullptr) return false;
    // The spot lies over the logo where the window draws it.
    return hotspot->contains(window->getLogoPosition(*logo), x, y);
}

Layer* Skin::layerUnder(UIWindow* window, int16_t x, int16_t y) const {
    const int count = window->getLayerCount();
    if (count == 0) return nullptr;
    // A stretched window's lower layers may no longer lie where their
    // pixels say, so only the top one takes the pointer.
    if (window->getResizePolicy() != nullptr) return window->getLayer(count - 1);
    // Goes from the top layer down and stops at the first that does not let the pointer through at
    // this point; widgets on layers beneath it are not considered.
    for (int i = count - 1; i >= 0; --i) {
        Layer* layer = window->getLayer(i);
        if (!layer->letsPointerThrough(x, y, objectRegistry_.get())) return layer;
    }
    return nullptr;
}

// Tests in order of precedence: the hotspot, then the buttons of the layer under the pointer, then
// its scroll bars; the first match wins. A button hit keeps the preset HIT_WIDGET. The result is
// empty only for a null window, which is why callers holding a checked window dereference it
// directly.
std::optional<HitRecord> Skin::hitTest(UIWindow* window, int16_t x, int16_t y) const {
    if (window == nullptr) return std::nullopt;
    HitRecord hit;
    hit.code = HitCode::HIT_WIDGET;
    hit.x = x;
    hit.y = y;
    if (onHotspot(window, x, y)) {
        hit.code = HitCode::HIT_HOTSPOT;
        return hit;
    }
    const Layer* layer = layerUnder(window, x, y);
    if (layer != nullptr) {
        for (int i = 0; i < layer->getButtonCount(); ++i) {
            Button* button = layer->getButton(i);
            const Point origin = widgetOrigin(*window, *layer, *button);
            if (button->isInsideMask(objectRegistry_.get(), &origin, x, y)) {
                hit.button = button;
                return hit;
            }
        }
        for (int i = 0; i < layer->getScrollBarCount(); ++i) {
            ScrollBar* bar = layer->getScrollBar(i);
            const Point origin = widgetOrigin(*window, *layer, *bar);
            if (bar->isInside(&origin, x, y)) {
                hit.scrollBar = bar;
                hit.code = bar->isOnCursor(&origin, x, y) ? HitCode::HIT_CURSOR : HitCode::HIT_WIDGET;
                return hit;
            }
        }
    }
    hit.code = HitCode::HIT_NOTHING;
    return hit;
}

// ---- pointer events

std::unique_ptr<SkinAction> Skin::handlePointerEvent(std::unique_ptr<PointerEvent> event) {
    // The press, release and move handlers use the window without checking it, so the null test
    // has to happen here.
    if (event == nullptr || event->window == nullptr) return nullptr;
    switch (event->kind) {
        case PointerKind::POINTER_PRESS:
            return press(event->window, event->x, event->y);
        case PointerKind::POINTER_RELEASE:
            return release(event->window, event->x, event->y);
        case PointerKind::POINTER_MOVE:
            return move(event->window, event->x, event->y);
        default:
            return nullptr;
    }
}

void Skin::runScript(UIWindow* window, const Button* button, Script script) {
    const ButtonEvents* events = button != nullptr ? button->getEvents() : nullptr;
    if (events == nullptr) return;
    std::string text;
    if (script == Script::ON_ENTER) text = events->getOnEnter();
    if (script == Script::ON_LEAVE) text = events->getOnLeave();
    if (script == Script::ON_CLICK) text = events->getOnClick();
    actionInterpreter_->run(window, objectRegistry_.get(), text);
}

std::unique_ptr<SkinAction> Skin::barAction(const ScrollBar* bar) {
    if (bar == nullptr) return nullptr;
    const int32_t code = bar->getAction();
    if (code != SkinActionCode::VOLUME && code != SkinActionCode::PROGRESS) return action(code, bar->getValue());
    // Volume and progress travel as a share of the range in hundredths;
    // the minimum is not taken off. An empty range has no share: 0.
    const int64_t range = int64_t{bar->getMaxValue()} - bar->getMinValue();
    // Multiplied before dividing, or the integer division would lose the share: value 30 in a
    // range of 0 to 200 gives 30 * 100 / 200 = 15, where 30 / 200 would be 0. The 64-bit product
    // cannot overflow.
    const int64_t share = range != 0 ? int64_t{bar->getValue()} * 100 / range : 0;
    return action(code, static_cast<double>(share));
}

std::unique_ptr<SkinAction> Skin::press(UIWindow* window, int16_t x, int16_t y) {
    // The window keeps the moves and the release wherever the pointer goes.
    window->grabMouse();
    // Has to run before anything is recorded below, since it clears pressed_ and pointerState_.
    abandonGesture();
    const HitRecord hit = *hitTest(window, x, y);
    if (hit.code == HitCode::HIT_NOTHING) {
        // A press on no widget starts moving the window; the first action comes with the next move
        // or the release.
        startDrag(window, x, y);
        return nullptr;
    }
    // In any other play state a press on the hotspot leaves the pointer state idle, so the release
    // does not activate it.
    if (hit.code == HitCode::HIT_HOTSPOT && playState_ == 0) pointerState_ = PointerState::POINTER_ON_HOTSPOT;
    if (hit.button != nullptr) {
        hit.button->setVisual(ButtonVisual::CLICKED);
        repaintWindow(window);
        pressed_.button = hit.button;
        // An ordinary button leaves the state idle, and its click is decided in releaseIdle; only
        // a resize button changes how moves and the release are handled.
        if (hit.button->getAction() == SkinActionCode::RESIZE) {
            pointerState_ = PointerState::POINTER_RESIZING;
            const Point at(x, y);
            resizeTracker_->begin(window, &at);
        }
    }
    if (hit.scrollBar != nullptr) {
        // A press beside the cursor moves the value there at once.
        if (hit.code == HitCode::HIT_WIDGET) hit.scrollBar->setValueFromPointer(window, x, y);
        pointerState_ = PointerState::POINTER_SLIDING;
        pressed_.scrollBar = hit.scrollBar;
        hit.scrollBar->setHeld(true);
        repaintWindow(window);
        sliding_ = true;
        // The progress bar reports its value on the press already; other bars first report on a
        // move or the release.
        if (hit.scrollBar->getAction() == SkinActionCode::PROGRESS) return barAction(hit.scrollBar);
    }
    return nullptr;
}

void Skin::abandonGesture() {
    // A press begins a new gesture even when the release of the last one
    // never came: nothing stays held, and the record says only what this
    // press takes, so a release can complete a click only on the button
    // the same gesture pressed.
    if (pressed_.scrollBar != nullptr) pressed_.scrollBar->setHeld(false);
    if (pointerState_ == PointerState::POINTER_RESIZING) resizeTracker_->end();
    pointerState_ = PointerState::POINTER_IDLE;
    sliding_ = false;
    pressed_.button = nullptr;
    pressed_.scrollBar = nullptr;
}

// The state left by the press picks the ending. The gestures handled here put it back to idle, so
// that later moves only hover until the next press.
std::unique_ptr<SkinAction> Skin::release(UIWindow* window, int16_t x, int16_t y) {
    window->releaseMouse();
    switch (pointerState_) {
        case PointerState::POINTER_ON_HOTSPOT: {
            pointerState_ = PointerState::POINTER_IDLE;
            // Counts as a click only if the pointer is still on the hotspot. A hotspot hit implies
            // that the playback area and its hotspot exist, since onHotspot has checked both.
            if (hitTest(window, x, y)->code == HitCode::HIT_HOTSPOT) {
                window->getPlaybackArea()->getHotspot()->activate();
            }
            return nullptr;
        }
        case PointerState::POINTER_SLIDING: {
            pointerState_ = PointerState::POINTER_IDLE;
            if (pressed_.scrollBar != nullptr) pressed_.scrollBar->setHeld(false);
            repaintWindow(window);
            sliding_ = false;
            return barAction(pressed_.scrollBar);
        }
        case PointerState::POINTER_MOVING:
            // dragWindow has already placed the window during the moves, so only the report is
            // left.
            pointerState_ = PointerState::POINTER_IDLE;
            return action(SkinActionCode::WINDOW_MOVED);
        case PointerState::POINTER_RESIZING:
            return releaseResize(window);
        default:
            return releaseIdle(window, x, y);
    }
}

// Applies the tracked change in one step at the end: a window of 300 by 200 with a change of (20,
// -10) becomes 320 by 190. A change of zero leaves the size alone but still reports
// WINDOW_RESIZED.
std::unique_ptr<SkinAction> Skin::releaseResize(UIWindow* window) {
    const Point change = resizeTracker_->getSizeChange();
    resizeTracker_->end();
    const Point* size = window->getSize();
    if (size != nullptr && (change.getX() != 0 || change.getY() != 0)) {
        window->setWindowSize(clampCoordinate(int64_t{size->getX()} + change.getX()),
                              clampCoordinate(int64_t{size->getY()} + change.getY()));
    }
    if (pressed_.button != nullptr) pressed_.button->setVisual(ButtonVisual::NORMAL);
    repaintWindow(window);
    pointerState_ = PointerState::POINTER_IDLE;
    return action(SkinActionCode::WINDOW_RESIZED);
}

std::unique_ptr<SkinAction> Skin::releaseIdle(UIWindow* window, int16_t x, int16_t y) {
    const HitRecord hit = *hitTest(window, x, y);
    if (hit.code == HitCode::HIT_NOTHING) {
        // Released away from the pressed button: no click.
        if (pressed_.button != nullptr) {
            pressed_.button->setVisual(ButtonVisual::NORMAL);
            repaintWindow(window);
            runScript(window, pressed_.button, Script::ON_LEAVE);
        }
        return nullptr;
    }
    // A click needs both ends of the gesture on a button: with no button pressed, a release over
    // one does nothing.
    if (hit.button == nullptr || pressed_.button == nullptr) return nullptr;
    if (hit.button == pressed_.button) return click(window, hit.button);
    pressed_.button->setVisual(ButtonVisual::NORMAL);
    repaintWindow(window);
    runScript(window, pressed_.button, Script::ON_LEAVE);
    pressed_.button = nullptr;
    return nullptr;
}

std::unique_ptr<SkinAction> Skin::click(UIWindow* window, Button* button) {
    // Read before the script and nextState run, so the action reported is that of the state that
    // was clicked, not of the next one.
    const int32_t code = button->getAction();
    button->setVisual(ButtonVisual::OVER);
    repaintWindow(window);
    runScript(window, button, Script::ON_CLICK);
    // PLAY_PAUSE is left in its state here; other buttons step on with each click.
    if (button->getName() != "PLAY_PAUSE") button->nextState();
    // A button without states has nothing to say.
    if (code == SkinActionCode::NO_ACTION) return nullptr;
    return action(code);
}

std::unique_ptr<SkinAction> Skin::move(UIWindow* window, int16_t x, int16_t y) {
    switch (pointerState_) {
        case PointerState::POINTER_SLIDING:
            if (pressed_.scrollBar == nullptr) return nullptr;
            pressed_.scrollBar->setValueFromPointer(window, x, y);
            repaintWindow(window);
            return barAction(pressed_.scrollBar);
        case PointerState::POINTER_MOVING:
            dragWindow(window, x, y);
            return action(SkinActionCode::WINDOW_MOVED);
        case PointerState::POINTER_RESIZING:
            resizeTracker_->track(window, x, y);
            hover(window, x, y);
            return nullptr;
        default:
            hover(window, x, y);
            return nullptr;
    }
}

void Skin::hover(UIWindow* window, int16_t x, int16_t y) {
    const HitRecord hit = *hitTest(window, x, y);
    if (hit.code == HitCode::HIT_NOTHING) {
        // A window that names a cursor of its own keeps it; the arrow is only for windows that
        // name none.
        if (window->getCursor().empty()) window->setCursor(Qt::ArrowCursor);
        // Only a hover look is undone, so a button held down keeps its clicked look while the
        // pointer is off it.
        if (hover_.button != nullptr && hover_.button->getVisual() == ButtonVisual::OVER) {
            hover_.button->setVisual(ButtonVisual::NORMAL);
            window->update();
            runScript(window, hover_.button, Script::ON_LEAVE);
        }
        hover_.button = nullptr;
        return;
    }
    if (hit.code == HitCode::HIT_HOTSPOT) {
        // The hand shows only in the play state in which a press can also activate the hotspot.
        if (playState_ == 0) window->setCursor(Qt::PointingHandCursor);
        return;
    }
    if (hit.button == nullptr) return;
    if (hit.button->getCursor().empty() && window->getCursor().empty()) window->setCursor(Qt::ArrowCursor);
    // Moving straight from one button to another runs no onLeave.
    if (hover_.button != nullptr && hover_.button->getVisual() == ButtonVisual::OVER) {
        hover_.button->setVisual(ButtonVisual::NORMAL);
    }
    hover_.button = hit.button;
    // A clicked button is left as it is, so moving over it while it is held neither changes its
    // look nor runs onEnter.
    if (hit.button->getVisual() == ButtonVisual::NORMAL) {
        hit.button->setVisual(ButtonVisual::OVER);
        window->update();
        runScript(window, hit.button, Script::ON_ENTER);
    }
}

// ---- window dragging

void Skin::startDrag(UIWindow* window, int16_t x, int16_t y) {
    pointerState_ = PointerState::POINTER_MOVING;
    // The press point less the window manager's frame offset, so that the
    // frame's place plus the pointer's travel gives the inside's new place.
    const QRect frame = window->frameGeometry();
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    // With the frame's left edge at 100 and the inside starting at 104, a press at x 30 is
    // recorded as 30 - 4 = 26.
    pressed_.x = clampCoordinate(int64_t{x} - (int64_t{origin.x()} - frame.left()));
    pressed_.y = clampCoordinate(int64_t{y} - (int64_t{origin.y()} - frame.top()));
}

void Skin::snapAgainstOthers(const UIWindow* moving, int32_t* x, int32_t* y,
                             const std::vector<UIWindow*>& docked) const {
    // x and y are changed in place, so each window is tested against the place that the earlier
    // ones have already adjusted.
    for (int i = 0; i < objectRegistry_->getWindowCount(); ++i) {
        const UIWindow* other = objectRegistry_->getWindow(i);
        if (other == moving || !other->isVisible()) continue;
        if (std::find(docked.begin(), docked.end(), other) != docked.end()) continue;
        snapHorizontally(moving, other, x, y);
        snapVertically(moving, other, x, y);
    }
}

void Skin::dragWindow(UIWindow* window, int16_t x, int16_t y) {
    const QPoint frame = window->pos();
    // With startDrag's numbers, the pointer at x 40 proposes 40 - 26 + 100 = 114: the inside stood
    // at 104 and the pointer has gone 10 further.
    int32_t proposedX = clampCoordinate(int64_t{x} - pressed_.x + frame.x());
    int32_t proposedY = clampCoordinate(int64_t{y} - pressed_.y + frame.y());
    if (!window->isMainWindow()) {
        snapAgainstOthers(window, &proposedX, &proposedY, {});
        window->setPosition(proposedX, proposedY);
        return;
    }
    // MAIN carries the windows docked to it, shown or not; they keep their
    // place beside it and neither attract it nor snap.
    std::vector<UIWindow*> docked;
    // Has to come before MAIN is moved, since docking is judged from the recorded places. Only
    // windows docked to MAIN itself are gathered, not those docked just to a carried one.
    for (int i = 0; i < objectRegistry_->getWindowCount(); ++i) {
        UIWindow* other = objectRegistry_->getWindow(i);
        if (other != window && isDocked(window, other)) docked.push_back(other);
    }
    snapAgainstOthers(window, &proposedX, &proposedY, docked);
    // A copy taken before setPosition, because the shift below needs the old place; the frame's
    // place stands in when none was recorded.
    const Point old = window->getPosition() != nullptr ? *window->getPosition() : Point(frame.x(), frame.y());
    window->setPosition(proposedX, proposedY);
    // Measured after snapping, so the docked windows make the same jump: from 100 to a snapped 130
    // is 30, and one at 375 goes to 405.
    const int64_t shiftX = int64_t{proposedX} - old.getX();
    const int64_t shiftY = int64_t{proposedY} - old.getY();
    for (UIWindow* other : docked) {
        const Point* at = other->getPosition();
        if (at == nullptr) continue;
        other->setPosition(clampCoordinate(at->getX() + shiftX), clampCoordinate(at->getY() + shiftY));
    }
}

void Skin::snapHorizontally(const UIWindow* moving, const UIWindow* other, int32_t* x, int32_t* y) {
    if (moving == nullptr || other == nullptr || x == nullptr || y == nullptr) return;
    // Snapping works on a local frame at the proposed place, and only its x is written back; y
    // merely helps to place the frame.
    std::optional<WindowFrame> frame = proposedFrame(*moving, *x, *y);
    const std::optional<WindowFrame> target = frameOf(*other);
    if (!frame || !target) return;
    WindowSnapping::snapHorizontally(*frame, *target);
    *x = clampCoordinate(frame->x);
}

// Writes back only y. Called after the horizontal snap, it already sees the x which that one
// settled on.
void Skin::snapVertically(const UIWindow* moving, const UIWindow* other, int32_t* x, int32_t* y) {
    if (moving == nullptr || other == nullptr || x == nullptr || y == nullptr) return;
    std::optional<WindowFrame> frame = proposedFrame(*moving, *x, *y);
    const std::optional<WindowFrame> target = frameOf(*other);
    if (!frame || !target) return;
    WindowSnapping::snapVertically(*frame, *target);
    *y = clampCoordinate(frame->y);
}

bool Skin::isDocked(const UIWindow* a, const UIWindow* b) {
    if (a == nullptr || b == nullptr) return false;
    const std::optional<WindowFrame> first = frameOf(*a);
    const std::optional<WindowFrame> second = frameOf(*b);
    return first && second && WindowSnapping::isDocked(*first, *second);
}

// ---- validation

bool Skin::validate() {
    const std::vector<std::string> problems = SkinValidator::findProblems(*objectRegistry_);
    if (problems.empty()) return true;
    ParserMessage dialog(nullptr, nullptr, true);
    dialog.setErrors(problems);
    // The problems are shown in a modal dialog before false goes back to the caller.
    runModal(dialog);
    return false;
}

void Skin::computeResizeZones() {
    SkinValidator::assignResizeZones(*objectRegistry_);
}
