/*
 * Inspects a loaded skin through its registry and, separately, prepares its widgets for
 * stretching. findProblems walks windows, then their layers, then the buttons of each layer, and
 * collects messages without changing anything. assignResizeZones makes one ZoneAssigner for each
 * window with a resize policy and writes zone, area number and, for scroll bars, span into the
 * widgets. UIWindow::getObjectOffset later turns zone and number into the shift of a widget, so
 * the numbering here and the sharing there must agree.
 */
#include "players/skin/SkinValidator.h"

#include <cstdint>

#include "players/skin/Area.h"
#include "players/skin/Button.h"
#include "players/skin/Label.h"
#include "players/skin/Layer.h"
#include "players/skin/ObjectRegistry.h"
#include "players/skin/ResizePolicy.h"
#include "players/skin/ScrollBar.h"
#include "players/skin/UIObject.h"
#include "players/skin/UIWindow.h"

namespace {

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Both tests run, so a window can give two messages. A size missing from the description is still
// null here, while UIWindow::finishParse has already put 0, 0 for a missing position.
void checkWindow(const UIWindow& window, std::vector<std::string>& problems) {
    if (window.getPosition() == nullptr) {
        problems.push_back("Error:  Window's position undefined for : " + quoted(window.getName()));
    }
    if (window.getSkinSize() == nullptr) {
        problems.push_back("Error:  Window's initial size undefined for : " + quoted(window.getName()));
    }
}

// The bitmap is looked up only when there is an area to name it, so a missing area gives one
// message rather than two.
void checkLayer(const Layer& layer, const UIWindow& window, const ObjectRegistry& registry,
                std::vector<std::string>& problems) {
    const std::string where = quoted(layer.getName());
    if (layer.getPosition() == nullptr) {
        problems.push_back("Error:  Layers's placement undefined for : " + where + " in window " +
                           quoted(window.getName()));
    }
    if (layer.getLayerArea() == nullptr) {
        problems.push_back("Error:  Layers's area undefined for : " + where + " in window " +
                           quoted(window.getName()));
    } else if (registry.findBitmap(layer.getLayerArea()->getBitmapName()) == nullptr) {
        problems.push_back("Error:  layerArea's bitmap undefined for layer " + where + ", in window " +
                           quoted(window.getName()));
    }
}

// The pictures of a button state in the order they are checked, with the
// word each message names them by.
struct VisualCheck {
    int32_t visual;
    const char* word;
};
constexpr VisualCheck visualChecks[] = {{ButtonVisual::ACTIVE, "activeArea"},
                                        {ButtonVisual::OVER, "overArea"},
                                        {ButtonVisual::CLICKED, "clickedArea"},
                                        {ButtonVisual::DISABLED, "disabledArea"},
                                        {ButtonVisual::NORMAL, "normalArea"}};

void checkButton(const Button& button, const UIWindow& window, const ObjectRegistry& registry,
                 std::vector<std::string>& problems) {
    const std::string tail = " undefined for button " + quoted(button.getName()) + ", in window " +
                             quoted(window.getName());
    for (const ButtonState* state : button.getStates()) {
        for (const VisualCheck& check : visualChecks) {
            const Area* area = state->getArea(check.visual);
            // A state may leave out a picture; only an area that names an unknown bitmap is a
            // problem.
            if (area == nullptr || registry.findBitmap(area->getBitmapName()) != nullptr) continue;
            // The active picture's message has never named its bitmap.
            if (check.visual == ButtonVisual::ACTIVE) {
                problems.push_back(std::string("Error:  ") + check.word + "'s bitmap" + tail);
            } else {
                problems.push_back(std::string("Error:  ") + check.word + "'s bitmap " +
                                   quoted(area->getBitmapName()) + tail);
            }
        }
    }
}

// The first area of an edge, or null.
const Area* firstArea(const ResizePolicy& policy, int32_t edge) {
    return policy.getAreaCount(edge) > 0 ? policy.getArea(edge, 0) : nullptr;
}

// Places the widgets of one window against its resize policy. It holds the policy by reference and
// the first areas by pointer, so it must not outlive the policy.
class ZoneAssigner {
public:
    explicit ZoneAssigner(const ResizePolicy& policy)
        : policy_(policy),
          top_(firstArea(policy, ResizeZone::TOP)),
          right_(firstArea(policy, ResizeZone::RIGHT)),
          bottom_(firstArea(policy, ResizeZone::BOTTOM)) {}

    // Overwrites whatever zone and number the widget had, including those read by
    // UIObject::parseProperties. The zone comes first because it decides which edge's areas are
    // counted and along which axis.
    void assign(UIObject& widget, bool withSpan) const {
        const int32_t zone = zoneOf(widget);
        const int32_t number = areasBefore(zone, widget.getX(), widget.getY());
        widget.setResizeZone(zone);
        widget.setResizeAreaNumber(number);
        if (withSpan) {
            // With areas starting at 10, 100 and 200 along a TOP edge, a bar at x 50 with dx 200
            // has number 1; its far end 250 lies beyond all three starts, so the span is 2.
            const int64_t farX = int64_t{widget.getX()} + widget.getDx();
            const int64_t farY = int64_t{widget.getY()} + widget.getDy();
            widget.setResizeSpan(areasBefore(zone, farX, farY) - number);
        }
    }

private:
    // TOP is tested before BOTTOM and both before the sides, so a widget in a corner goes to the
    // top or bottom edge. A top area with y 0 and dy 30 takes widgets whose y is at most 29. The
    // first area of an edge marks the border for the whole edge.
    int32_t zoneOf(const UIObject& widget) const {
        if (top_ != nullptr && widget.getY() < int64_t{top_->getY()} + top_->getDy()) return ResizeZone::TOP;
        if (bottom_ != nullptr && widget.getY() >= bottom_->getY()) return ResizeZone::BOTTOM;
        if (right_ == nullptr || widget.getX() < right_->getX()) return ResizeZone::LEFT;
        return ResizeZone::RIGHT;
    }

    // How many areas of the zone's edge start before the point: along x for
    // TOP and BOTTOM, along y for LEFT and RIGHT.
    int32_t areasBefore(int32_t zone, int64_t x, int64_t y) const {
        const bool alongX = zone == ResizeZone::TOP || zone == ResizeZone::BOTTOM;
        int32_t count = 0;
        for (int32_t i = 0; i < policy_.getAreaCount(zone); ++i) {
            const Area* area = policy_.getArea(zone, i);
            // Strictly greater: a widget that starts exactly where an area starts does not count
            // that area.
            if (alongX ? x > area->getX() : y > area->getY()) ++count;
        }
        return count;
    }

    const ResizePolicy& policy_;
    const Area* top_;
    const Area* right_;
    const Area* bottom_;
};

}  // namespace

std::vector<std::string> SkinValidator::findProblems(const ObjectRegistry& registry) {
    std::vector<std::string> problems;
    bool playbackWindow = false;
    for (int w = 0; w < registry.getWindowCount(); ++w) {
        const UIWindow& window = *registry.getWindow(w);
        // One window with a playback area is enough for the whole skin.
        if (window.getPlaybackArea() != nullptr) playbackWindow = true;
        checkWindow(window, problems);
        for (int l = 0; l < window.getLayerCount(); ++l) {
            const Layer& layer = *window.getLayer(l);
            checkLayer(layer, window, registry, problems);
            for (int b = 0; b < layer.getButtonCount(); ++b) checkButton(*layer.getButton(b), window, registry, problems);
        }
    }
    if (!playbackWindow) {
        problems.push_back("Error:  Playback window not found. Tags <playbackArea></playbackArea> ommited?");
    }
    return problems;
}

void SkinValidator::assignResizeZones(const ObjectRegistry& registry) {
    for (int w = 0; w < registry.getWindowCount(); ++w) {
        const UIWindow& window = *registry.getWindow(w);
        // Widgets of such a window keep the zone and numbers they were read with.
        if (window.getResizePolicy() == nullptr) continue;
        const ZoneAssigner zones(*window.getResizePolicy());
        for (int l = 0; l < window.getLayerCount(); ++l) {
            const Layer& layer = *window.getLayer(l);
            for (int i = 0; i < layer.getButtonCount(); ++i) zones.assign(*layer.getButton(i), false);
            for (int i = 0; i < layer.getScrollBarCount(); ++i) zones.assign(*layer.getScrollBar(i), true);
            for (int i = 0; i < layer.getLabelCount(); ++i) zones.assign(*layer.getLabel(i), false);
        }
    }
}
