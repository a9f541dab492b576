/*
 * Reads a skin button with its states, pictures, events and mask, and at run time answers for
 * whichever state is current. Each state owns its pictures, one per visual, along with its action
 * and its own visual; the button's getters pass the question on to the current state and fall back
 * to a neutral answer when there is none. Drawing picks the picture of the current visual and
 * places it by the button's position, the window's offset and an optional shift. The nested
 * parsers stop on their closing line, and the button's own parser counts on that.
 */
#include "players/skin/Button.h"

#include "players/skin/Area.h"
#include "players/skin/Bitmap.h"
#include "players/skin/Coordinate.h"
#include "players/skin/ObjectRegistry.h"
#include "players/skin/Point.h"
#include "players/skin/SkinActionCode.h"
#include "players/skin/SkinReader.h"
#include "players/skin/UIWindow.h"

bool ButtonEvents::parse(SkinReader* reader) {
    if (reader == nullptr) return false;
    for (;;) {
        if (!reader->readLine()) {
            reader->addError("Unexpected end of file while parsing event object");
            return false;
        }
        const std::string tag = reader->getTag();
        if (tag == "onClick") {
            onClick_ = reader->getValue();
        } else if (tag == "onEnter") {
            onEnter_ = reader->getValue();
        } else if (tag == "onLeave") {
            onLeave_ = reader->getValue();
        } else if (tag == "/events") {
            return true;
        } else if (!tag.empty()) {
            reader->addError("Unexpected tag <" + tag + "> in <events>!");
            return false;
        }
    }
}

// A state whose description gives no known action keeps CLOSE.
ButtonState::ButtonState() : action_(SkinActionCode::CLOSE), visual_(ButtonVisual::NORMAL) {}

ButtonState::~ButtonState() = default;

namespace {

struct Keyword {
    const char* text;
    int32_t code;
};

const Keyword actionKeywords[] = {
    {"CLOSE", SkinActionCode::CLOSE},       {"MINIMIZE", SkinActionCode::MINIMIZE},
    {"MENU", SkinActionCode::MENU},         {"REWIND", SkinActionCode::REWIND},
    {"STOP", SkinActionCode::STOP},         {"PLAY", SkinActionCode::PLAY},
    {"PAUSE", SkinActionCode::PAUSE},       {"FASTFORWARD", SkinActionCode::FASTFORWARD},
    {"LOAD", SkinActionCode::LOAD},         {"FULLSCREEN", SkinActionCode::FULLSCREEN},
    {"COMPACT", SkinActionCode::COMPACT},   {"RESIZE", SkinActionCode::RESIZE},
    {"TRIGGER", SkinActionCode::TRIGGER},
};

struct AreaTag {
    const char* tag;
    int32_t visual;
};

const AreaTag areaTags[] = {
    {"activeArea", ButtonVisual::ACTIVE},     {"overArea", ButtonVisual::OVER},
    {"normalArea", ButtonVisual::NORMAL},     {"disabledArea", ButtonVisual::DISABLED},
    {"clickedArea", ButtonVisual::CLICKED},
};

// The visual whose picture the tag opens (or, with closing, closes); -1 for
// any other tag.
int32_t visualOfTag(const std::string& tag, bool closing) {
    // With closing set, "/overArea" is compared with "/" + "overArea", so one table serves both
    // opening and closing tags.
    for (const AreaTag& area : areaTags) {
        if (tag == (closing ? "/" : "") + std::string(area.tag)) return area.visual;
    }
    return -1;
}

// Guards the index into a state's pictures, as visuals also come from callers.
bool isVisual(int32_t visual) {
    return visual >= 0 && visual < ButtonVisual::count;
}

}  // namespace

// The match is exact, including case: "play" is not found and gives NO_ACTION.
int32_t ButtonState::actionOf(const std::string& keyword) {
    for (const Keyword& k : actionKeywords) {
        if (keyword == k.text) return k.code;
    }
    return SkinActionCode::NO_ACTION;
}

// The state keeps ownership of the picture. Null means either a number that is no visual or a
// visual the skin gave no picture for.
Area* ButtonState::getArea(int32_t visual) const {
    return isVisual(visual) ? areas_[static_cast<size_t>(visual)].get() : nullptr;
}

bool ButtonState::parse(SkinReader* reader) {
    if (reader == nullptr) return false;
    for (;;) {
        if (!reader->readLine()) {
            reader->addError("Unexpected end of file while parsing button state object");
            return false;
        }
        const std::string tag = reader->getTag();
        const int32_t visual = visualOfTag(tag, false);
        if (visual >= 0) {
            auto area = std::make_unique<Area>();
            if (!area->parse(reader)) return false;
            // Stored only after the whole element was read. A second picture for the same visual
            // replaces the first.
            areas_[static_cast<size_t>(visual)] = std::move(area);
        } else if (tag == "events") {
            auto events = std::make_unique<ButtonEvents>();
            if (!events->parse(reader)) return false;
            events_ = std::move(events);
        } else if (tag == "action") {
            const int32_t code = actionOf(reader->getValue());
            // An unknown keyword is passed over without an error, and the action set so far stays.
            if (code != SkinActionCode::NO_ACTION) action_ = code;
        } else if (tag == "/state") {
            // The reader is left standing on "/state", which Button::parse then accepts as a known
            // tag.
            return true;
        } else if (!tag.empty() && tag != "/events" && visualOfTag(tag, true) < 0) {
            reader->addError("Unexpected tag <" + tag + "> in <state>!");
            return false;
        }
    }
}

Button::Button() = default;

Button::~Button() = default;

bool Button::parse(SkinReader* reader) {
    if (reader == nullptr) return false;
    for (;;) {
        if (!reader->readLine()) {
            reader->addError("Unexpected end of file while parsing button object");
            return false;
        }
        // Each test looks at the line the reader stands on now: after a
        // nested element that is the element's closing line.
        if (reader->getTag() == "properties" && !parseProperties(reader)) return false;
        if (reader->getTag() == "state") {
            auto state = std::make_unique<ButtonState>();
            // A state that fails to parse is left out, and the tag it stopped on is judged by the
            // tests below. If that tag is "/button", the button ends there and parses without the
            // state.
            if (state->parse(reader)) states_.push_back(std::move(state));
        }
        if (reader->getTag() == "maskArea") {
            auto mask = std::make_unique<Area>();
            if (mask->parse(reader)) maskArea_ = std::move(mask);
        }
        // Read afresh, because the nested parsers above may have moved the reader on.
        const std::string tag = reader->getTag();
        if (tag == "/button") break;
        if (!tag.empty() && tag != "properties" && tag != "state" && tag != "maskArea" && tag != "/properties" &&
            tag != "/state" && tag != "/maskArea") {
            reader->addError("Unexpected tag <" + tag + "> in <button>!");
            return false;
        }
    }
    // The pictures take the button's size, whatever their elements said.
    for (const auto& state : states_) {
        // Has to wait until the loop is over, since the properties that give the button its size
        // may come after the states. The mask area is not resized; hit testing uses only its
        // position.
        for (int32_t visual = 0; visual < ButtonVisual::count; ++visual) {
            Area* area = state->getArea(visual);
            if (area == nullptr) continue;
            area->setDx(getDx());
            area->setDy(getDy());
        }
    }
    return true;
}

// The pointers stay owned by the button. They come in the order of the description, so their
// positions match the indexes setState() takes.
std::vector<ButtonState*> Button::getStates() const {
    std::vector<ButtonState*> states;
    for (const auto& state : states_) states.push_back(state.get());
    return states;
}

void Button::setState(uint32_t index) {
    // An index past the end selects the first state: with 3 states, 3 gives 0.
    current_ = index < states_.size() ? index : 0;
}

void Button::nextState() {
    // Added in 64 bits so that the largest index cannot wrap. With 3 states the order is 0, 1, 2,
    // 0.
    const uint64_t next = uint64_t{current_} + 1;
    current_ = next < states_.size() ? static_cast<uint32_t>(next) : 0;
}

// Null when the button has no states, so each caller has to test it.
ButtonState* Button::currentState() const {
    return current_ < states_.size() ? states_[current_].get() : nullptr;
}

int32_t Button::getAction() const {
    const ButtonState* state = currentState();
    return state != nullptr ? state->getAction() : SkinActionCode::NO_ACTION;
}

// The visual belongs to the state and not to the button: after a change of state, the new state's
// own visual counts.
int32_t Button::getVisual() const {
    const ButtonState* state = currentState();
    return state != nullptr ? state->getVisual() : ButtonVisual::NORMAL;
}

void Button::setVisual(int32_t visual) {
    if (ButtonState* state = currentState()) state->setVisual(visual);
}

Area* Button::getArea(int32_t visual) const {
    const ButtonState* state = currentState();
    return state != nullptr ? state->getArea(visual) : nullptr;
}

ButtonEvents* Button::getEvents() const {
    const ButtonState* state = currentState();
    return state != nullptr ? state->getEvents() : nullptr;
}

// A point counts only inside the button's rectangle and, when there is a mask, where the mask
// pixel is not black. The alpha byte is left out of that test. A mask whose bitmap cannot be found
// makes the whole button miss, while a button without a mask takes its full rectangle.
bool Button::isInsideMask(const ObjectRegistry* registry, const Point* origin, int32_t x, int32_t y) const {
    if (!isInside(origin, x, y)) return false;
    if (maskArea_ == nullptr) return true;
    const Bitmap* mask = registry != nullptr ? registry->findBitmap(maskArea_->getBitmapName()) : nullptr;
    if (mask == nullptr) return false;
    // Takes the point from window to button coordinates and then into the mask bitmap: x = 120
    // with origin 100, button x 10 and mask x 5 gives column 15. The sum is made in 64 bits, then
    // clamped for getPixel.
    const int64_t column = int64_t{x} - origin->getX() - getX() + maskArea_->getX();
    const int64_t row = int64_t{y} - origin->getY() - getY() + maskArea_->getY();
    // A place beyond the mask reads as black: a hole.
    return (mask->getPixel(clampCoordinate(column), clampCoordinate(row)) & 0x00FFFFFF) != 0;
}

bool Button::draw(PixelBuffer* buffer, UIWindow* window, ObjectRegistry* registry) {
    return drawShifted(buffer, window, registry, 0, 0);
}

bool Button::drawAt(PixelBuffer* buffer, UIWindow* window, ObjectRegistry* registry, int32_t dx, int32_t dy) {
    return drawShifted(buffer, window, registry, dx, dy);
}

// Returns false only when the buffer or the window is missing. A visual without a picture is no
// failure, and the result of the area's own drawing is not passed on, so true does not mean that
// pixels changed.
bool Button::drawShifted(PixelBuffer* buffer, UIWindow* window, const ObjectRegistry* registry, int64_t dx,
                         int64_t dy) {
    if (buffer == nullptr || window == nullptr) return false;
    const Area* area = getArea(getVisual());
    if (area == nullptr) return true;
    // The place is worked out anew at each drawing: button x 10, window offset 200 and shift 5
    // give 215. The terms are added in 64 bits and clamped at the end, so large skin values do not
    // overflow.
    const Point offset = window->getObjectOffset(this);
    area->draw(buffer, clampCoordinate(getX() + int64_t{offset.getX()} + dx),
               clampCoordinate(getY() + int64_t{offset.getY()} + dy), registry);
    return true;
}
