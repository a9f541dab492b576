#ifndef ZEMB_PLAYERS_SKIN_BUTTON_H
#define ZEMB_PLAYERS_SKIN_BUTTON_H

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "players/skin/UIObject.h"

class Area;

// Which picture of a button state is drawn. The pointer handling switches
// between NORMAL, OVER and CLICKED; ACTIVE and DISABLED are only read.
namespace ButtonVisual {
enum : int32_t { NORMAL = 0, ACTIVE = 1, OVER = 2, DISABLED = 3, CLICKED = 4 };
constexpr int count = 5;
}

// The three action scripts of a button state ("events" element): run when
// the pointer enters the button, leaves it, or completes a click on it.
class ButtonEvents {
public:
    // Reads "onClick", "onEnter" and "onLeave" up to "/events"; a later
    // line of one name replaces an earlier one.
    bool parse(SkinReader* reader);

    std::string getOnClick() const { return onClick_; }
    std::string getOnEnter() const { return onEnter_; }
    std::string getOnLeave() const { return onLeave_; }

private:
    std::string onEnter_;
    std::string onLeave_;
    std::string onClick_;
};

// One state of a button: the action it reports, the visual it shows now,
// a picture per visual and its scripts.
class ButtonState {
public:
    ButtonState();
    ~ButtonState();
    ButtonState(const ButtonState&) = delete;
    ButtonState& operator=(const ButtonState&) = delete;

    // Reads the element up to "/state". An "action" keyword that matches
    // nothing keeps the previous code (CLOSE when none was given).
    bool parse(SkinReader* reader);

    int32_t getAction() const { return action_; }
    int32_t getVisual() const { return visual_; }
    void setVisual(int32_t visual) { visual_ = visual; }
    // The picture of that visual, or null (also for a code that is no visual).
    Area* getArea(int32_t visual) const;
    ButtonEvents* getEvents() const { return events_.get(); }

    // The code of an "action" keyword, or NO_ACTION when it names none.
    static int32_t actionOf(const std::string& keyword);

private:
    int32_t action_;
    int32_t visual_;
    // Indexed by visual code.
    std::array<std::unique_ptr<Area>, ButtonVisual::count> areas_;
    std::unique_ptr<ButtonEvents> events_;
};

// The skin widget that carries the player's commands: an ordered list of
// states (a click steps to the next one, except on "PLAY_PAUSE", whose state
// the view sets), each with its own action, pictures and scripts, and an
// optional mask bitmap whose black pixels are holes in the clickable shape.
//
// A button without any state draws nothing and reports NO_ACTION.
class Button : public UIObject {
public:
    Button();
    ~Button() override;

    // Reads the element up to "/button"; at the end every state picture takes
    // the button's size. A failing "state" or "maskArea" is dropped.
    bool parse(SkinReader* reader);

    std::vector<ButtonState*> getStates() const;
    int32_t getStateCount() const { return static_cast<int32_t>(states_.size()); }
    uint32_t getCurrentState() const { return current_; }
    // Selects the state; an index beyond the last selects state 0.
    void setState(uint32_t index);
    // Steps to the next state, from the last back to the first.
    void nextState();

    // These act on the current state.
    int32_t getAction() const;
    int32_t getVisual() const;
    void setVisual(int32_t visual);
    Area* getArea(int32_t visual) const;
    ButtonEvents* getEvents() const;
    Area* getMaskArea() const { return maskArea_.get(); }

    // The hit test of the pointer handling: inside the rectangle at origin
    // (both bounds included) and, with a mask, on a mask pixel whose colour
    // is not black. A mask bitmap the registry lacks is never hit.
    bool isInsideMask(const ObjectRegistry* registry, const Point* origin, int32_t x, int32_t y) const;

    bool draw(PixelBuffer* buffer, UIWindow* window, ObjectRegistry* registry) override;
    bool drawAt(PixelBuffer* buffer, UIWindow* window, ObjectRegistry* registry, int32_t dx, int32_t dy) override;

private:
    ButtonState* currentState() const;
    bool drawShifted(PixelBuffer* buffer, UIWindow* window, const ObjectRegistry* registry, int64_t dx, int64_t dy);

    std::unique_ptr<Area> maskArea_;
    std::vector<std::unique_ptr<ButtonState>> states_;
    uint32_t current_ = 0;
};

#endif
