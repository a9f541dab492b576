// Pointer sequences on a loaded skin: clicks and their action codes, button
// looks and scripts, scroll bars, the logo hotspot, window drags and RESIZE
// drags, and what the hit test finds.
#include <gtest/gtest.h>

#include "WrittenSkin.h"
#include "players/skin/Button.h"
#include "players/skin/DrawQueue.h"
#include "players/skin/Layer.h"
#include "players/skin/ObjectRegistry.h"
#include "players/skin/Point.h"
#include "players/skin/ScrollBar.h"
#include "players/skin/SkinActionCode.h"
#include "players/skin/UIWindow.h"

using namespace skin_test;

namespace {

std::string state(const std::string& action, const std::string& events = "") {
    std::string text = "<state>\n<action>" + action + "</action>\n" + area("normalArea", 0, 0, 20, 20, "bg");
    if (!events.empty()) text += "<events>\n" + events + "</events>\n";
    return text + "</state>\n";
}

std::string button(const std::string& name, int x, int y, const std::string& states) {
    return "<button>\n" + widgetProperties(name, x, y, 20, 20) + states + "</button>\n";
}

std::string bar(const std::string& action, int y, int minValue, int maxValue) {
    return "<scrollbar>\n" + widgetProperties(action, 10, y, 110, 10) + "<action>" + action + "</action>\n" +
           area("cursorArea", 0, 0, 10, 10, "bg") + "<minValue>" + num(minValue) + "</minValue>\n<maxValue>" +
           num(maxValue) + "</maxValue>\n<initialValue>50</initialValue>\n</scrollbar>\n";
}

// A window the scripts slide a layer of, so that the number of entries in
// its draw queue counts how often a script ran.
std::string scriptTarget(const std::string& name) {
    return "<window>\n<name>" + name + "</name>\n" + point("size", 10, 10) + point("position", 900, 900) +
           "<layer>\n<name>l</name>\n" + point("position", 0, 0) + "</layer>\n</window>\n";
}

std::string scripts() {
    return "<onEnter>windows.ENTER.layers.l.slideVertical(5)</onEnter>\n"
           "<onLeave>windows.LEAVE.layers.l.slideVertical(5)</onLeave>\n"
           "<onClick>windows.CLICK.layers.l.slideVertical(5)</onClick>\n";
}

// MAIN, 200 x 100 at (100, 100), one opaque layer:
//   PLAY_PAUSE (10, 10), STEP (40, 10: STOP then FASTFORWARD, with scripts),
//   SIZE (70, 10: RESIZE), EMPTY (100, 10: no state), OTHER (130, 10: PLAY);
//   VOLUME (y 50), PROGRESS (y 65) and QUALITY (y 80) bars from x 10 to 120,
//   values 0 to 200, at 50 (cursor at x 35 to 45), and FLAT (y 90, 7 to 7);
//   a video area right of x 150 whose 20 x 20 logo stands at (165, 40), the
//   hotspot covering it.
// Nothing lies at (190, 5).
class PointerSkin : public ::testing::Test {
protected:
    void SetUp() override {
        w.bmp("bg.bmp", 200, 100);
        w.bmp("logo.bmp", 20, 20);
        w.describe("<skin>\n" + bitmapElement("bg", "bg.bmp") + bitmapElement("logo", "logo.bmp") +
                   "<window>\n<name>MAIN</name>\n" + point("size", 200, 100) + point("position", 100, 100) +
                   "<playbackArea>\n" + area("playArea", 150, 0, 0, 0, "") + "<logo>logo</logo>\n" +
                   "<hotspot>\n<x>0</x>\n<y>0</y>\n<dx>20</dx>\n<dy>20</dy>\n</hotspot>\n</playbackArea>\n" +
                   "<layer>\n<name>base</name>\n" + point("position", 0, 0) + area("layerArea", 0, 0, 200, 100, "bg") +
                   button("PLAY_PAUSE", 10, 10, state("PLAY") + state("PAUSE")) +
                   button("STEP", 40, 10, state("STOP", scripts()) + state("FASTFORWARD")) +
                   button("SIZE", 70, 10, state("RESIZE")) + button("EMPTY", 100, 10, "") +
                   button("OTHER", 130, 10, state("PLAY")) + bar("VOLUME", 50, 0, 200) +
                   bar("PROGRESS", 65, 0, 200) + bar("QUALITY", 80, 0, 200) +
                   "<scrollbar>\n" + widgetProperties("FLAT", 10, 91, 110, 5) +
                   "<action>VOLUME</action>\n<minValue>7</minValue>\n<maxValue>7</maxValue>\n</scrollbar>\n" +
                   "</layer>\n</window>\n" + scriptTarget("ENTER") + scriptTarget("LEAVE") + scriptTarget("CLICK") +
                   "</skin>\n");
        skin = w.load();
        ASSERT_NE(skin, nullptr) << (w.lastDialog().empty() ? "" : w.lastDialog().back());
        registry = skin->getObjectRegistry();
        main = registry->getWindow(0);
    }

    std::unique_ptr<SkinAction> event(int32_t kind, int x, int y, UIWindow* window = nullptr) {
        auto e = std::make_unique<PointerEvent>();
        e->window = window != nullptr ? window : main;
        e->kind = kind;
        e->x = static_cast<int16_t>(x);
        e->y = static_cast<int16_t>(y);
        return skin->handlePointerEvent(std::move(e));
    }
    std::unique_ptr<SkinAction> press(int x, int y) { return event(PointerKind::POINTER_PRESS, x, y); }
    std::unique_ptr<SkinAction> release(int x, int y) { return event(PointerKind::POINTER_RELEASE, x, y); }
    std::unique_ptr<SkinAction> move(int x, int y) { return event(PointerKind::POINTER_MOVE, x, y); }

    Button* buttonNamed(const std::string& name) const {
        const Layer* layer = main->getLayer(0);
        for (int i = 0; i < layer->getButtonCount(); ++i) {
            if (layer->getButton(i)->getName() == name) return layer->getButton(i);
        }
        return nullptr;
    }
    ScrollBar* barNamed(const std::string& name) const {
        const Layer* layer = main->getLayer(0);
        for (int i = 0; i < layer->getScrollBarCount(); ++i) {
            if (layer->getScrollBar(i)->getName() == name) return layer->getScrollBar(i);
        }
        return nullptr;
    }
    // How often the script of that kind ("ENTER", "LEAVE", "CLICK") ran.
    int runs(const std::string& script) const { return registry->findWindow(script)->getDrawQueue()->count(); }
    int repaints() const { return main->getDrawQueue()->getRepaintCount(); }

    WrittenSkin w;
    std::unique_ptr<Skin> skin;
    ObjectRegistry* registry = nullptr;
    UIWindow* main = nullptr;
};

void expectAction(const std::unique_ptr<SkinAction>& action, int32_t code, double value = 0.0) {
    ASSERT_NE(action, nullptr) << "expected action " << code;
    EXPECT_EQ(action->action, code);
    EXPECT_EQ(action->value, value) << "action " << code;
}

TEST_F(PointerSkin, AClickAnswersTheStateActionAndStepsToTheNextState) {
    Button* step = buttonNamed("STEP");
    EXPECT_EQ(move(45, 15), nullptr);
    EXPECT_EQ(step->getVisual(), ButtonVisual::OVER);
    EXPECT_EQ(runs("ENTER"), 1);
    const int before = repaints();
    EXPECT_EQ(press(45, 15), nullptr);
    EXPECT_EQ(step->getVisual(), ButtonVisual::CLICKED);
    EXPECT_GT(repaints(), before);
    expectAction(release(50, 20), SkinActionCode::STOP);
    EXPECT_EQ(runs("CLICK"), 1);
    EXPECT_EQ(step->getCurrentState(), 1u);
    // The next state shows OVER too: the visual belongs to each state.
    EXPECT_EQ(press(45, 15), nullptr);
    expectAction(release(45, 15), SkinActionCode::FASTFORWARD);
    EXPECT_EQ(step->getCurrentState(), 0u) << "after the last state comes the first";
    EXPECT_EQ(runs("CLICK"), 1) << "the second state has no scripts";

    // PLAY_PAUSE keeps its state: the view switches it.
    Button* playPause = buttonNamed("PLAY_PAUSE");
    press(15, 15);
    expectAction(release(15, 15), SkinActionCode::PLAY);
    EXPECT_EQ(playPause->getCurrentState(), 0u);
    EXPECT_EQ(playPause->getVisual(), ButtonVisual::OVER);

    // A button without states has nothing to say.
    press(105, 15);
    EXPECT_EQ(release(105, 15), nullptr);
}

TEST_F(PointerSkin, ReleasesAwayFromThePressedButtonAreNoClicks) {
    Button* step = buttonNamed("STEP");
    Button* other = buttonNamed("OTHER");
    // Pressed, dragged off and released where nothing is.
    press(45, 15);
    EXPECT_EQ(move(190, 5), nullptr);
    EXPECT_EQ(release(190, 5), nullptr);
    EXPECT_EQ(step->getVisual(), ButtonVisual::NORMAL);
    EXPECT_EQ(runs("LEAVE"), 1);
    EXPECT_EQ(step->getCurrentState(), 0u);

    // Pressed on one button, released on another.
    press(45, 15);
    EXPECT_EQ(release(135, 15), nullptr);
    EXPECT_EQ(step->getVisual(), ButtonVisual::NORMAL);
    EXPECT_EQ(runs("LEAVE"), 2);
    EXPECT_EQ(other->getVisual(), ButtonVisual::NORMAL);
    EXPECT_EQ(other->getCurrentState(), 0u);
    // The press is forgotten: releasing on STEP now clicks nothing.
    EXPECT_EQ(release(45, 15), nullptr);

    // A click leaves its button recorded, but a later press elsewhere (on
    // the hotspot while playing, which starts nothing) is no press on it.
    press(135, 15);
    expectAction(release(135, 15), SkinActionCode::PLAY);
    skin->setPlayState(2);
    EXPECT_EQ(press(170, 45), nullptr);
    EXPECT_EQ(skin->getPointerState(), PointerState::POINTER_IDLE);
    EXPECT_EQ(release(135, 15), nullptr);
}

TEST_F(PointerSkin, HoverSetsLooksAndRunsEnterAndLeaveScripts) {
    Button* step = buttonNamed("STEP");
    Button* playPause = buttonNamed("PLAY_PAUSE");
    move(45, 15);
    move(46, 16);
    // Every move inside the button enters it again.
    EXPECT_EQ(runs("ENTER"), 2);
    EXPECT_EQ(step->getVisual(), ButtonVisual::OVER);
    // Straight onto another button: the first goes back without its onLeave.
    move(15, 15);
    EXPECT_EQ(step->getVisual(), ButtonVisual::NORMAL);
    EXPECT_EQ(playPause->getVisual(), ButtonVisual::OVER);
    EXPECT_EQ(runs("LEAVE"), 0);
    move(45, 15);
    move(190, 5);
    EXPECT_EQ(step->getVisual(), ButtonVisual::NORMAL);
    EXPECT_EQ(runs("LEAVE"), 1);
    EXPECT_EQ(main->cursor().shape(), Qt::ArrowCursor);
    // A clicked button keeps its look while hovered.
    press(45, 15);
    move(46, 15);
    EXPECT_EQ(step->getVisual(), ButtonVisual::CLICKED);
}

TEST_F(PointerSkin, ScrollBarsAnswerTheirValues) {
    ScrollBar* volume = barNamed("VOLUME");
    // On the cursor (x 35): the value stays 50, which VOLUME reports as a
    // share of the range in hundredths: 25. A press on VOLUME says nothing.
    EXPECT_EQ(press(35, 55), nullptr);
    EXPECT_TRUE(skin->isSliding());
    EXPECT_TRUE(volume->isHeld());
    EXPECT_EQ(skin->getPointerState(), PointerState::POINTER_SLIDING);
    // Every move answers, changed or not.
    expectAction(move(35, 55), SkinActionCode::VOLUME, 25.0);
    expectAction(move(35, 55), SkinActionCode::VOLUME, 25.0);
    expectAction(move(60, 300), SkinActionCode::VOLUME, 50.0);
    expectAction(release(60, 300), SkinActionCode::VOLUME, 50.0);
    EXPECT_FALSE(skin->isSliding());
    EXPECT_FALSE(volume->isHeld());
    EXPECT_EQ(volume->getValue(), 100);

    // Beside the cursor the value jumps to the pointer at once.
    EXPECT_EQ(press(110, 55), nullptr);
    EXPECT_EQ(volume->getValue(), 200);
    release(110, 55);

    // PROGRESS answers the press already.
    expectAction(press(35, 70), SkinActionCode::PROGRESS, 25.0);
    expectAction(release(35, 70), SkinActionCode::PROGRESS, 25.0);
    // QUALITY reports the value itself.
    EXPECT_EQ(press(35, 85), nullptr);
    expectAction(move(35, 85), SkinActionCode::QUALITY, 50.0);
    expectAction(release(35, 85), SkinActionCode::QUALITY, 50.0);
    // An empty range has no share.
    press(60, 93);
    expectAction(release(60, 93), SkinActionCode::VOLUME, 0.0);
}

TEST_F(PointerSkin, TheLogoHotspotAnswersOnlyWhileStopped) {
    main->setCursor(Qt::WaitCursor);
    skin->setPlayState(2);
    EXPECT_EQ(move(170, 45), nullptr);
    EXPECT_EQ(main->cursor().shape(), Qt::WaitCursor);
    press(170, 45);
    EXPECT_EQ(skin->getPointerState(), PointerState::POINTER_IDLE);
    release(170, 45);

    skin->setPlayState(0);
    move(170, 45);
    EXPECT_EQ(main->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(press(165, 40), nullptr);
    EXPECT_EQ(skin->getPointerState(), PointerState::POINTER_ON_HOTSPOT);
    EXPECT_EQ(move(185, 60), nullptr);
    EXPECT_EQ(release(185, 60), nullptr);
    EXPECT_EQ(skin->getPointerState(), PointerState::POINTER_IDLE);

    // The spot's edges count; beyond them lies the video area, no widget.
    EXPECT_EQ(skin->hitTest(main, 185, 60)->code, HitCode::HIT_HOTSPOT);
    EXPECT_EQ(skin->hitTest(main, 186, 60)->code, HitCode::HIT_NOTHING);
    EXPECT_EQ(skin->hitTest(main, 164, 40)->code, HitCode::HIT_NOTHING);
}

TEST_F(PointerSkin, PressingWhereNothingIsDragsTheWindow) {
    EXPECT_EQ(press(190, 5), nullptr);
    EXPECT_EQ(skin->getPointerState(), PointerState::POINTER_MOVING);
    expectAction(move(200, 25), SkinActionCode::WINDOW_MOVED);
    EXPECT_EQ(main->getPosition()->getX(), 110);
    EXPECT_EQ(main->getPosition()->getY(), 120);
    EXPECT_EQ(main->pos(), QPoint(110, 120));
    expectAction(move(150, 0), SkinActionCode::WINDOW_MOVED);
    EXPECT_EQ(main->pos(), QPoint(70, 115));
    expectAction(release(150, 0), SkinActionCode::WINDOW_MOVED);
    EXPECT_EQ(skin->getPointerState(), PointerState::POINTER_IDLE);
}

TEST_F(PointerSkin, AResizeDragGrowsTheWindowByThePointersTravel) {
    Button* size = buttonNamed("SIZE");
    EXPECT_EQ(press(75, 15), nullptr);
    EXPECT_EQ(skin->getPointerState(), PointerState::POINTER_RESIZING);
    EXPECT_EQ(size->getVisual(), ButtonVisual::CLICKED);
    EXPECT_EQ(move(105, 35), nullptr);
    expectAction(release(105, 35), SkinActionCode::WINDOW_RESIZED);
    EXPECT_EQ(main->getSize()->getX(), 230);
    EXPECT_EQ(main->getSize()->getY(), 120);
    EXPECT_EQ(size->getVisual(), ButtonVisual::NORMAL);
    EXPECT_EQ(skin->getPointerState(), PointerState::POINTER_IDLE);

    // Released where it was pressed: no change, still reported.
    press(75, 15);
    expectAction(release(75, 15), SkinActionCode::WINDOW_RESIZED);
    EXPECT_EQ(main->getSize()->getX(), 230);
}

TEST_F(PointerSkin, EventsThatMeanNothing) {
    EXPECT_EQ(skin->handlePointerEvent(nullptr), nullptr);
    auto windowless = std::make_unique<PointerEvent>();
    windowless->kind = PointerKind::POINTER_PRESS;
    EXPECT_EQ(skin->handlePointerEvent(std::move(windowless)), nullptr);
    EXPECT_EQ(event(3, 45, 15), nullptr);
    EXPECT_EQ(buttonNamed("STEP")->getVisual(), ButtonVisual::NORMAL);
    EXPECT_FALSE(skin->hitTest(nullptr, 0, 0).has_value());
    // Beyond the window the layer lets the pointer through.
    EXPECT_EQ(skin->hitTest(main, -5, 300)->code, HitCode::HIT_NOTHING);
    // Negative coordinates arrive as such.
    EXPECT_EQ(move(-32768, -32768), nullptr);
}

TEST_F(PointerSkin, HitTestFindsButtonsThenScrollBarsOfTheLayerOnTop) {
    const std::optional<HitRecord> onButton = skin->hitTest(main, 30, 30);
    EXPECT_EQ(onButton->code, HitCode::HIT_WIDGET);
    EXPECT_EQ(onButton->button, buttonNamed("PLAY_PAUSE")) << "both edges belong to the button";
    const std::optional<HitRecord> onCursor = skin->hitTest(main, 45, 55);
    EXPECT_EQ(onCursor->code, HitCode::HIT_CURSOR);
    EXPECT_EQ(onCursor->scrollBar, barNamed("VOLUME"));
    EXPECT_EQ(skin->hitTest(main, 46, 55)->code, HitCode::HIT_WIDGET);
}

// Two layers: a full opaque one with a button, and a small transparent one
// on top whose button covers the same place.
std::string layeredSkin(bool resizable) {
    return "<skin>\n" + bitmapElement("bg", "bg.bmp") + "<window>\n<name>MAIN</name>\n" + point("size", 100, 100) +
           (resizable ? "<resizePolicy>\n<top>\n" + area("area", 50, 0, 1, 5, "bg") + "</top>\n</resizePolicy>\n"
                      : std::string()) +
           "<layer>\n<name>low</name>\n" + point("position", 0, 0) + area("layerArea", 0, 0, 100, 100, "bg") +
           button("LOW", 10, 10, state("STOP")) + button("LOWER", 60, 60, state("STOP")) + "</layer>\n" +
           "<layer>\n<name>top</name>\n<mode>TRANSPARENT</mode>\n" + point("position", 5, 5) +
           area("layerArea", 0, 0, 40, 40, "bg") + button("TOP", 5, 5, state("PLAY")) + "</layer>\n</window>\n</skin>\n";
}

TEST(SkinHitTest, LayersLetThePointerThroughUnlessTheWindowStretches) {
    for (bool resizable : {false, true}) {
        WrittenSkin w;
        w.bmp("bg.bmp", 100, 100);
        w.describe(layeredSkin(resizable));
        std::unique_ptr<Skin> skin = w.load();
        ASSERT_NE(skin, nullptr);
        UIWindow* window = skin->getObjectRegistry()->getWindow(0);
        const std::optional<HitRecord> hit = skin->hitTest(window, 15, 15);
        ASSERT_NE(hit->button, nullptr);
        if (resizable) {
            // Only the top layer counts, transparent or not; its button
            // stands at the layer's position plus its own.
            EXPECT_EQ(hit->button->getName(), "TOP");
            EXPECT_EQ(skin->hitTest(window, 65, 65)->code, HitCode::HIT_NOTHING);
        } else {
            EXPECT_EQ(hit->button->getName(), "LOW");
            EXPECT_EQ(skin->hitTest(window, 65, 65)->button->getName(), "LOWER");
        }
    }
}

}  // namespace
