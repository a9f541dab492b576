#ifndef ZEMB_PLAYERS_SKIN_SKIN_H
#define ZEMB_PLAYERS_SKIN_SKIN_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "players/skin/HitRecord.h"
#include "players/skin/PointerEvent.h"
#include "players/skin/SkinAction.h"

class ActionInterpreter;
class Button;
class Layer;
class ObjectRegistry;
class ResizeTracker;
class ScrollBar;
class SkinProperties;
class UIWindow;

// What the pointer is doing in the skin's windows.
namespace PointerState {
enum : int32_t {
    POINTER_IDLE = 0,
    POINTER_RESIZING = 1,    // a RESIZE button is held
    POINTER_MOVING = 2,      // a window is dragged
    POINTER_SLIDING = 3,     // a scroll bar is held
    POINTER_ON_HOTSPOT = 4,  // the pointer went down on the logo hotspot while stopped
};
}

// A loaded skin: its properties and registry (windows and resources), and
// the pointer handling of all its windows. The view hands it the
// left-button presses and releases and the pointer moves of the skin's
// windows; the skin changes button looks, runs button scripts, drags
// scroll bars and windows, and answers what the event means to the view
// (a button's action code, a window moved or resized, a scroll bar's value)
// or nothing.
//
// A click is a press and a release on the same button; it steps the button
// to its next state, except "PLAY_PAUSE", whose state the view sets. A
// press where no widget and no hotspot is starts a window drag; while
// dragged, a window snaps to the other visible windows' edges, and the MAIN
// window carries the windows docked to it.
//
// GUI thread only. Repaints are requested, never done here.
class Skin {
public:
    Skin();
    ~Skin();
    Skin(const Skin&) = delete;
    Skin& operator=(const Skin&) = delete;

    // Takes the properties over, replacing earlier ones.
    void setProperties(std::unique_ptr<SkinProperties> properties);
    SkinProperties* getProperties() const { return properties_.get(); }
    ObjectRegistry* getObjectRegistry() const { return objectRegistry_.get(); }
    ResizeTracker* getResizeTracker() const { return resizeTracker_.get(); }

    // 0 stopped, 1 paused, 2 playing: the logo hotspot answers only while
    // stopped.
    void setPlayState(int32_t state) { playState_ = state; }
    int32_t getPlayState() const { return playState_; }
    // True while a scroll bar is held, so the view leaves its value alone.
    bool isSliding() const { return sliding_; }
    int32_t getPointerState() const { return pointerState_; }

    // Asks the window's draw queue for a repaint; nothing for null.
    void repaintWindow(UIWindow* window);

    // Handles one pointer event (see the class comment); null when it means
    // nothing to the view, and for an event without a window or of another
    // kind.
    std::unique_ptr<SkinAction> handlePointerEvent(std::unique_ptr<PointerEvent> event);

    // What lies under (x, y) of the window: the logo hotspot, else a button
    // or scroll bar of the topmost layer that stops the pointer there (in a
    // window with a resize policy, of the topmost layer), else nothing.
    // Pictures, labels and animations are never hit. Empty for no window.
    std::optional<HitRecord> hitTest(UIWindow* window, int16_t x, int16_t y) const;

    // Moves a proposed place (*x, *y) of moving onto an edge of other within
    // 10 pixels (the first changes only *x, the second only *y).
    static void snapHorizontally(const UIWindow* moving, const UIWindow* other, int32_t* x, int32_t* y);
    static void snapVertically(const UIWindow* moving, const UIWindow* other, int32_t* x, int32_t* y);
    // Whether a touches or is flush with an edge of b, by their recorded
    // positions and current sizes.
    static bool isDocked(const UIWindow* a, const UIWindow* b);

    // Checks the windows, layers and button pictures and that some window
    // has a playback area; shows every problem at once in the skin error
    // dialog and answers false when there is one.
    bool validate();
    // Once the skin passed validate: the resize zones of the widgets of
    // windows with a resize policy.
    void computeResizeZones();

private:
    std::unique_ptr<SkinAction> press(UIWindow* window, int16_t x, int16_t y);
    void abandonGesture();
    std::unique_ptr<SkinAction> release(UIWindow* window, int16_t x, int16_t y);
    std::unique_ptr<SkinAction> move(UIWindow* window, int16_t x, int16_t y);
    std::unique_ptr<SkinAction> releaseIdle(UIWindow* window, int16_t x, int16_t y);
    std::unique_ptr<SkinAction> releaseResize(UIWindow* window);
    std::unique_ptr<SkinAction> click(UIWindow* window, Button* button);
    void hover(UIWindow* window, int16_t x, int16_t y);
    void startDrag(UIWindow* window, int16_t x, int16_t y);
    void dragWindow(UIWindow* window, int16_t x, int16_t y);
    void snapAgainstOthers(const UIWindow* moving, int32_t* x, int32_t* y,
                           const std::vector<UIWindow*>& docked) const;
    bool onHotspot(UIWindow* window, int16_t x, int16_t y) const;
    Layer* layerUnder(UIWindow* window, int16_t x, int16_t y) const;
    enum class Script { ON_ENTER, ON_LEAVE, ON_CLICK };
    void runScript(UIWindow* window, const Button* button, Script script);
    static std::unique_ptr<SkinAction> barAction(const ScrollBar* bar);

    std::unique_ptr<SkinProperties> properties_;
    std::unique_ptr<ActionInterpreter> actionInterpreter_;
    std::unique_ptr<ObjectRegistry> objectRegistry_;
    std::unique_ptr<ResizeTracker> resizeTracker_;
    HitRecord pressed_;
    HitRecord hover_;
    int32_t pointerState_ = PointerState::POINTER_IDLE;
    bool sliding_ = false;
    int32_t playState_ = 0;
};

#endif
