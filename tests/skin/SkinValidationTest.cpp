// Validation of loaded skins (each message from a small broken skin) and
// the resize zones widgets get in windows with a resize policy.
#include <gtest/gtest.h>

#include "WrittenSkin.h"
#include "players/skin/Button.h"
#include "players/skin/Label.h"
#include "players/skin/Layer.h"
#include "players/skin/ObjectRegistry.h"
#include "players/skin/Picture.h"
#include "players/skin/Point.h"
#include "players/skin/ScrollBar.h"
#include "players/skin/UIObject.h"
#include "players/skin/UIWindow.h"

using namespace skin_test;

namespace {

// The pieces of a skin with one window, one layer and one button whose
// pictures all exist; each case breaks one piece.
struct Pieces {
    // The size matches the layer area and the bitmap the test writes, 100 x 50. A case that clears
    // this string drops the whole size element from the description, not just its values.
    std::string windowSize = point("size", 100, 50);
    std::string playback = "<playbackArea>\n</playbackArea>\n";
    std::string layerPosition = point("position", 0, 0);
    // Areas name their bitmap by the name of a bitmap element. The description has only one, "bg",
    // so a case makes a picture missing by putting any other name here or in the button's areas.
    std::string layerArea = area("layerArea", 0, 0, 100, 50, "bg");
    std::string active = area("activeArea", 0, 0, 10, 10, "bg");
    std::string over = area("overArea", 0, 0, 10, 10, "bg");
    std::string clicked = area("clickedArea", 0, 0, 10, 10, "bg");
    std::string disabled = area("disabledArea", 0, 0, 10, 10, "bg");
    std::string normal = area("normalArea", 0, 0, 10, 10, "bg");
    std::string second;  // a second window

    // Joins the pieces as they stand at the call, so a case must change them first. The names
    // written here, "panel" for the layer and "go" for the button, are the ones the expected
    // messages quote.
    std::string description() const {
        return "<skin>\n" + bitmapElement("bg", "bg.bmp") + "<window>\n<name>MAIN</name>\n" + windowSize + playback +
               "<layer>\n<name>panel</name>\n" + layerPosition + layerArea + "<button>\n" +
               widgetProperties("go", 1, 1, 10, 10) + "<state>\n" + active + over + clicked + disabled + normal +
               "</state>\n</button>\n</layer>\n</window>\n" + second + "</skin>\n";
    }
};

// One way to damage the sound skin and the full list of messages it must give, in order. An empty
// list means that the skin must pass.
struct Broken {
    const char* what;
    std::function<void(Pieces&)> breakIt;
    std::vector<std::string> messages;
};

// The messages call the window "Zemb Player" although the description names it MAIN. The leading
// comma belongs to the bitmap messages; those on a layer's placement or area run on without one,
// so their cases write out the ending themselves.
const std::string inMain = ", in window \"Zemb Player\"";

TEST(SkinValidation, EachProblemHasItsMessage) {
    const Broken cases[] = {
        {"sound", [](Pieces&) {}, {}},
        {"no size", [](Pieces& p) { p.windowSize.clear(); },
         {"Error:  Window's initial size undefined for : \"Zemb Player\""}},
        {"no layer position", [](Pieces& p) { p.layerPosition.clear(); },
         {"Error:  Layers's placement undefined for : \"panel\" in window \"Zemb Player\""}},
        // Without an area there is no bitmap to miss; the buttons are
        // still checked.
        {"no layer area",
         [](Pieces& p) {
             p.layerArea.clear();
             // A second fault, in the button, shows that checking goes on past the layer without
             // an area: both messages are expected, the layer's first.
             p.over = area("overArea", 0, 0, 10, 10, "gone");
         },
         {"Error:  Layers's area undefined for : \"panel\" in window \"Zemb Player\"",
          "Error:  overArea's bitmap \"gone\" undefined for button \"go\"" + inMain}},
        {"layer bitmap", [](Pieces& p) { p.layerArea = area("layerArea", 0, 0, 1, 1, "nothing"); },
         {"Error:  layerArea's bitmap undefined for layer \"panel\"" + inMain}},
        // The active picture's message names no bitmap.
        {"active", [](Pieces& p) { p.active = area("activeArea", 0, 0, 1, 1, "a"); },
         {"Error:  activeArea's bitmap undefined for button \"go\"" + inMain}},
        {"over", [](Pieces& p) { p.over = area("overArea", 0, 0, 1, 1, "o"); },
         {"Error:  overArea's bitmap \"o\" undefined for button \"go\"" + inMain}},
        {"clicked", [](Pieces& p) { p.clicked = area("clickedArea", 0, 0, 1, 1, "c"); },
         {"Error:  clickedArea's bitmap \"c\" undefined for button \"go\"" + inMain}},
        {"disabled", [](Pieces& p) { p.disabled = area("disabledArea", 0, 0, 1, 1, "d"); },
         {"Error:  disabledArea's bitmap \"d\" undefined for button \"go\"" + inMain}},
        {"normal", [](Pieces& p) { p.normal = area("normalArea", 0, 0, 1, 1, "n"); },
         {"Error:  normalArea's bitmap \"n\" undefined for button \"go\"" + inMain}},
        {"no playback area", [](Pieces& p) { p.playback.clear(); },
         {"Error:  Playback window not found. Tags <playbackArea></playbackArea> ommited?"}},
        // All problems at once, in the order of the checks, the playback
        // message last.
        {"several",
         [](Pieces& p) {
             // The pieces are broken in a different order from the one the messages come in:
             // normal is changed before active and clicked but is reported after both.
             p.playback.clear();
             p.normal = area("normalArea", 0, 0, 1, 1, "n");
             p.active = area("activeArea", 0, 0, 1, 1, "a");
             p.clicked = area("clickedArea", 0, 0, 1, 1, "c");
         },
         {"Error:  activeArea's bitmap undefined for button \"go\"" + inMain,
          "Error:  clickedArea's bitmap \"c\" undefined for button \"go\"" + inMain,
          "Error:  normalArea's bitmap \"n\" undefined for button \"go\"" + inMain,
          "Error:  Playback window not found. Tags <playbackArea></playbackArea> ommited?"}},
        // The video may live in any window.
        {"playback in the second window",
         [](Pieces& p) {
             p.playback.clear();
             // This window has a size and a playback area but no layer, and the skin still has to
             // pass without a message.
             p.second = "<window>\n<name>VIDEO</name>\n" + point("size", 10, 10) + "<playbackArea>\n</playbackArea>\n" +
                        "</window>\n";
         },
         {}},
    };
    for (const Broken& c : cases) {
        Pieces pieces;
        c.breakIt(pieces);
        // Each case gets its own folder of files and its own list of dialogs, so the count of
        // dialogs below starts from zero.
        WrittenSkin w;
        w.bmp("bg.bmp", 100, 50);
        w.describe(pieces.description());
        std::unique_ptr<Skin> skin = w.load();
        // The skin is used right after this, so a failed load has to end the test here; the cases
        // after it are then not run.
        ASSERT_NE(skin, nullptr) << c.what;
        EXPECT_EQ(skin->validate(), c.messages.empty()) << c.what;
        if (c.messages.empty()) {
            EXPECT_TRUE(w.dialogs.empty()) << c.what;
        } else {
            // All messages of one validation arrive together in a single dialog. The "several"
            // case therefore expects one dialog with four entries, not four dialogs.
            ASSERT_EQ(w.dialogs.size(), 1u) << c.what;
            EXPECT_EQ(w.lastDialog(), c.messages) << c.what;
        }
    }
}

TEST(SkinValidation, AWindowWithoutPositionOrSizeIsNamedForBoth) {
    // Nothing is described or loaded through this object here. It is needed for its record of
    // dialogs, from which the messages of the hand-made skin are read below.
    WrittenSkin w;
    Skin skin;
    // The window is built by hand because the described windows above have no position either and
    // yet draw no message about it. Here neither position nor size was ever set, so both are
    // reported.
    auto bare = std::make_unique<UIWindow>(nullptr, "bare", Qt::WindowFlags());
    // The messages quote this name, not the "bare" given to the constructor.
    bare->setName("BARE");
    // The registry takes over the window, so the local pointer is null from here on.
    skin.getObjectRegistry()->addWindow(std::move(bare));
    EXPECT_FALSE(skin.validate());
    EXPECT_EQ(w.lastDialog(), (std::vector<std::string>{
                                  "Error:  Window's position undefined for : \"BARE\"",
                                  "Error:  Window's initial size undefined for : \"BARE\"",
                                  "Error:  Playback window not found. Tags <playbackArea></playbackArea> ommited?"}));
}

// A 300 x 200 window whose policy has three TOP bands (x 50, 150, 250; 20
// high), two LEFT (y 60, 120), two RIGHT (y 70, 130) starting at x 280, and
// one BOTTOM from y 180; the widgets stand where each case puts them.
std::string zonedWindow(const std::string& policy, const std::string& widgets) {
    // The layer lies at 0, 0 and fills the window, so a widget's coordinates in the layer are also
    // its coordinates in the window. An empty policy text still leaves an empty resizePolicy
    // element.
    return "<skin>\n" + bitmapElement("bg", "bg.bmp") + "<window>\n<name>MAIN</name>\n" + point("size", 300, 200) +
           "<playbackArea>\n</playbackArea>\n<resizePolicy>\n" + policy + "</resizePolicy>\n<layer>\n<name>l</name>\n" +
           point("position", 0, 0) + area("layerArea", 0, 0, 300, 200, "bg") + widgets + "</layer>\n</window>\n</skin>\n";
}

std::string fullPolicy() {
    // A band counts as passed as soon as a widget starts beyond the band's own start: the button
    // at x 51 is still inside the band from 50 to 60 but already has number 1, while the one at
    // exactly 150 does not count the band at 150.
    return "<top>\n" + area("area", 50, 0, 10, 20, "bg") + area("area", 150, 0, 10, 20, "bg") +
           area("area", 250, 0, 10, 20, "bg") + "</top>\n<left>\n" + area("area", 0, 60, 5, 10, "bg") +
           area("area", 0, 120, 5, 10, "bg") + "</left>\n<right>\n" + area("area", 280, 70, 5, 10, "bg") +
           area("area", 280, 130, 5, 10, "bg") + "</right>\n<bottom>\n" + area("area", 100, 180, 10, 20, "bg") +
           "</bottom>\n";
}

std::string simpleButton(const std::string& name, int x, int y) {
    // A button without a state element names no pictures at all. Validation accepts that, unlike a
    // picture whose bitmap is missing.
    return "<button>\n" + widgetProperties(name, x, y, 5, 5) + "</button>\n";
}

// A button's place and the result expected for it: the edge it belongs to and how many of that
// edge's bands start before it.
struct Zone {
    const char* name;
    int x;
    int y;
    int32_t zone;
    int32_t number;
};

TEST(ResizeZones, WidgetsTakeTheEdgeTheyStandOnAndTheBandsBeforeThem) {
    // Several places test the limits of the edges: y 19 is still TOP and y 20 no longer is, while
    // x 280 is already RIGHT and y 180 already BOTTOM. In the corner at 290, 5 TOP wins over
    // RIGHT, and at 10, 199 BOTTOM wins over LEFT.
    const Zone zones[] = {
        {"topFirst", 10, 0, ResizeZone::TOP, 0},      {"topLast", 19, 19, ResizeZone::TOP, 0},
        {"topAfterOne", 51, 5, ResizeZone::TOP, 1},   {"topOnBand", 150, 5, ResizeZone::TOP, 1},
        {"topAfterAll", 290, 5, ResizeZone::TOP, 3},  {"notTop", 10, 20, ResizeZone::LEFT, 0},
        {"leftAfterOne", 10, 61, ResizeZone::LEFT, 1}, {"leftAfterTwo", 10, 121, ResizeZone::LEFT, 2},
        {"right", 280, 71, ResizeZone::RIGHT, 1},      {"rightBefore", 281, 30, ResizeZone::RIGHT, 0},
        {"bottom", 120, 180, ResizeZone::BOTTOM, 1},   {"bottomBefore", 10, 199, ResizeZone::BOTTOM, 0},
    };
    std::string widgets;
    for (const Zone& z : zones) widgets += simpleButton(z.name, z.x, z.y);
    // A TOP bar from x 40 to 160 reaches across the first two bands.
    widgets += "<scrollbar>\n" + widgetProperties("bar", 40, 2, 120, 5) + "</scrollbar>\n";
    // Runs from y 50 to 150 along the right edge, so it starts before both bands, at 70 and 130,
    // and reaches across them: number 0, span 2.
    widgets += "<scrollbar>\n" + widgetProperties("sideBar", 290, 50, 5, 100) + "</scrollbar>\n";
    widgets += "<label>\n" + widgetProperties("time", 120, 190, 30, 8) + "</label>\n";
    // At y 5 a button would become TOP with one band before it. The described CENTER and 4 differ
    // from that, so a computed value could not pass unnoticed.
    widgets += "<picture>\n<properties>\n<name>pic</name>\n<x>120</x>\n<y>5</y>\n<resizeZone>CENTER</resizeZone>\n"
               "<resizeAreaNumber>4</resizeAreaNumber>\n</properties>\n</picture>\n";
    WrittenSkin w;
    w.bmp("bg.bmp", 300, 200);
    w.describe(zonedWindow(fullPolicy(), widgets));
    std::unique_ptr<Skin> skin = w.load();
    // The last dialog may be empty, and back() on an empty vector is undefined, hence the test
    // before it.
    ASSERT_NE(skin, nullptr) << (w.lastDialog().empty() ? "" : w.lastDialog().back());
    ASSERT_TRUE(skin->validate());
    skin->computeResizeZones();
    const Layer* layer = skin->getObjectRegistry()->getWindow(0)->getLayer(0);
    // The loop below uses one index for buttons and zones, which relies on the layer keeping the
    // buttons in the order described. A differing count ends the test before the index can run
    // past the array.
    ASSERT_EQ(layer->getButtonCount(), int(std::size(zones)));
    for (int i = 0; i < layer->getButtonCount(); ++i) {
        const Button* b = layer->getButton(i);
        EXPECT_EQ(b->getResizeZone(), zones[i].zone) << b->getName();
        EXPECT_EQ(b->getResizeAreaNumber(), zones[i].number) << b->getName();
    }
    const ScrollBar* bar = layer->getScrollBar(0);
    EXPECT_EQ(bar->getResizeZone(), ResizeZone::TOP);
    EXPECT_EQ(bar->getResizeAreaNumber(), 0);
    EXPECT_EQ(bar->getResizeSpan(), 2);
    const ScrollBar* side = layer->getScrollBar(1);
    EXPECT_EQ(side->getResizeZone(), ResizeZone::RIGHT);
    EXPECT_EQ(side->getResizeAreaNumber(), 0);
    EXPECT_EQ(side->getResizeSpan(), 2);
    EXPECT_EQ(layer->getLabel(0)->getResizeZone(), ResizeZone::BOTTOM);
    EXPECT_EQ(layer->getLabel(0)->getResizeAreaNumber(), 1);
    // Pictures keep what the description says.
    EXPECT_EQ(layer->getPicture(0)->getResizeZone(), ResizeZone::CENTER);
    EXPECT_EQ(layer->getPicture(0)->getResizeAreaNumber(), 4);
}

// LEFT is also what remains when no other edge applies: a widget gets it even at the far right if
// the edge it stands on has no bands.
TEST(ResizeZones, AnEdgeWithoutAreasTakesNoWidget) {
    struct Case {
        std::string policy;
        int x;
        int y;
        int32_t zone;
    };
    const std::string top = "<top>\n" + area("area", 50, 0, 10, 20, "bg") + "</top>\n";
    const std::string bottom = "<bottom>\n" + area("area", 50, 180, 10, 20, "bg") + "</bottom>\n";
    const std::string right = "<right>\n" + area("area", 280, 70, 5, 10, "bg") + "</right>\n";
    // The button at 290, 5 stands on both the top and the right edge. With bands only on the right
    // it becomes RIGHT, though the full policy above makes the same place TOP; with no bands at
    // all it falls to LEFT.
    const Case cases[] = {
        {"", 290, 5, ResizeZone::LEFT},         {"", 290, 195, ResizeZone::LEFT},
        {right, 290, 5, ResizeZone::RIGHT},     {top + bottom, 290, 100, ResizeZone::LEFT},
        {top + right, 10, 195, ResizeZone::LEFT}, {bottom + right, 10, 5, ResizeZone::LEFT},
    };
    for (const Case& c : cases) {
        WrittenSkin w;
        w.bmp("bg.bmp", 300, 200);
        w.describe(zonedWindow(c.policy, simpleButton("b", c.x, c.y)));
        std::unique_ptr<Skin> skin = w.load();
        ASSERT_NE(skin, nullptr);
        skin->computeResizeZones();
        UIWindow* window = skin->getObjectRegistry()->getWindow(0);
        const Button* b = window->getLayer(0)->getButton(0);
        EXPECT_EQ(b->getResizeZone(), c.zone) << c.policy << " at " << c.x << ", " << c.y;
        // Stretching such a window moves nothing by a zone it cannot divide.
        ASSERT_TRUE(window->setWindowSize(400, 300));
        const Point offset = window->getObjectOffset(b);
        // The window grows from 300 to 400 wide, so a RIGHT button moves by the whole 100 and
        // keeps its distance from the right edge. A button that fell to LEFT has no band before it
        // and stays. The height grows by 100 too, but only x is compared.
        EXPECT_EQ(offset.getX(), c.zone == ResizeZone::RIGHT ? 100 : 0);
    }
}

}  // namespace
