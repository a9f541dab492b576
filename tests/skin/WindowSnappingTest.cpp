// Snapping a dragged window to the edges of others, docking to MAIN, and
// dragging windows with the pointer.
#include <gtest/gtest.h>

#include "WrittenSkin.h"
#include "players/skin/ObjectRegistry.h"
#include "players/skin/Point.h"
#include "players/skin/SkinActionCode.h"
#include "players/skin/UIWindow.h"
#include "players/skin/WindowSnapping.h"

using namespace skin_test;

namespace {

// The other window: 200 x 150 at (300, 200). The moving one: 100 x 50.
const WindowFrame other{300, 200, 200, 150};

struct Snap {
    const char* edge;
    int64_t target;  // where the moving window's x (or y) lands when it snaps
};

TEST(WindowSnapping, TenPixelsSnapElevenDoNot) {
    const Snap horizontal[] = {
        {"left to right edge", 500}, {"right to left edge", 200}, {"left edges", 300}, {"right edges", 400}};
    const Snap vertical[] = {
        {"top to bottom edge", 350}, {"bottom to top edge", 150}, {"top edges", 200}, {"bottom edges", 300}};
    for (int64_t d : {-11, -10, -9, 9, 10, 11}) {
        const bool snaps = d >= -10 && d <= 10;
        for (const Snap& s : horizontal) {
            WindowFrame moving{s.target + d, 250, 100, 50};
            WindowSnapping::snapHorizontally(moving, other);
            EXPECT_EQ(moving.x, snaps ? s.target : s.target + d) << s.edge << " at " << d;
            EXPECT_EQ(moving.y, 250);
        }
        for (const Snap& s : vertical) {
            WindowFrame moving{350, s.target + d, 100, 50};
            WindowSnapping::snapVertically(moving, other);
            EXPECT_EQ(moving.y, snaps ? s.target : s.target + d) << s.edge << " at " << d;
            EXPECT_EQ(moving.x, 350);
        }
    }
}

TEST(WindowSnapping, OnlyWindowsSideBySideAttract) {
    // Horizontally only while the rows overlap, one pixel of play included:
    // from 150 - 50 - 1 to 350 + 1.
    for (const auto& [y, snaps] : std::vector<std::pair<int64_t, bool>>{{148, false}, {149, true}, {351, true}, {352, false}}) {
        WindowFrame moving{505, y, 100, 50};
        WindowSnapping::snapHorizontally(moving, other);
        EXPECT_EQ(moving.x, snaps ? 500 : 505) << "y " << y;
    }
    for (const auto& [x, snaps] : std::vector<std::pair<int64_t, bool>>{{198, false}, {199, true}, {501, true}, {502, false}}) {
        WindowFrame moving{x, 355, 100, 50};
        WindowSnapping::snapVertically(moving, other);
        EXPECT_EQ(moving.y, snaps ? 350 : 355) << "x " << x;
    }
    // Of several edges in reach the aligned right edges, tested last, win.
    WindowFrame tiny{205, 0, 5, 5};
    WindowSnapping::snapHorizontally(tiny, WindowFrame{200, 0, 5, 5});
    EXPECT_EQ(tiny.x, 200);
}

TEST(WindowSnapping, DockedMeansTouchingOrFlushAlongAnEdge) {
    struct Dock {
        int64_t x;
        int64_t y;
        bool docked;
    };
    const Dock cases[] = {
        {500, 250, true},  {501, 250, false}, {500, 351, true},  {500, 352, false}, {500, 149, true},
        {500, 148, false}, {200, 250, true},  {300, 100, false}, {350, 350, true},  {350, 150, true},
        {199, 200, true},  {198, 200, false}, {501, 300, true},  {600, 600, false}, {400, 250, true},
    };
    for (const Dock& c : cases) {
        EXPECT_EQ(WindowSnapping::isDocked(WindowFrame{c.x, c.y, 100, 50}, other), c.docked) << c.x << ", " << c.y;
    }
}

// MAIN 200 x 100 at (100, 100); SIDE 100 x 50 at (400, 100); FOOT 200 x 40
// docked under MAIN at (100, 200) and hidden; FAR 50 x 50 at (600, 400).
// No window has widgets, so a press anywhere starts a drag.
class Dragging : public ::testing::Test {
protected:
    void SetUp() override {
        w.describe("<skin>\n" + window("MAIN", 100, 100, 200, 100) + window("SIDE", 400, 100, 100, 50) +
                   window("FOOT", 100, 200, 200, 40) + window("FAR", 600, 400, 50, 50) + "</skin>\n");
        skin = w.load();
        ASSERT_NE(skin, nullptr);
        for (const char* name : {"SIDE", "FOOT", "FAR"}) windows[name] = skin->getObjectRegistry()->findWindow(name);
        windows["MAIN"] = skin->getObjectRegistry()->getWindow(0);
        for (const char* name : {"MAIN", "SIDE", "FAR"}) windows[name]->show();
    }

    static std::string window(const std::string& name, int x, int y, int width, int height) {
        return "<window>\n<name>" + name + "</name>\n" + point("position", x, y) + point("size", width, height) +
               "</window>\n";
    }

    // Drags the window with the pointer from (10, 10) of it by (dx, dy).
    void drag(UIWindow* window, int dx, int dy) {
        send(window, PointerKind::POINTER_PRESS, 10, 10);
        std::unique_ptr<SkinAction> moved = send(window, PointerKind::POINTER_MOVE, 10 + dx, 10 + dy);
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(moved->action, SkinActionCode::WINDOW_MOVED);
        send(window, PointerKind::POINTER_RELEASE, 10 + dx, 10 + dy);
    }

    std::unique_ptr<SkinAction> send(UIWindow* window, int32_t kind, int x, int y) {
        auto e = std::make_unique<PointerEvent>();
        e->window = window;
        e->kind = kind;
        e->x = static_cast<int16_t>(x);
        e->y = static_cast<int16_t>(y);
        return skin->handlePointerEvent(std::move(e));
    }

    static QPoint at(const UIWindow* window) { return QPoint(window->getPosition()->getX(), window->getPosition()->getY()); }

    WrittenSkin w;
    std::unique_ptr<Skin> skin;
    std::map<std::string, UIWindow*> windows;
};

TEST_F(Dragging, AWindowSnapsToVisibleWindowsOnly) {
    UIWindow* side = windows["SIDE"];
    // Its left edge 10 pixels right of MAIN's right edge: snapped.
    drag(side, -90, 0);
    EXPECT_EQ(at(side), QPoint(300, 100));
    EXPECT_EQ(side->pos(), QPoint(300, 100));
    // 11 pixels: left where the pointer put it.
    drag(side, 11, 0);
    EXPECT_EQ(at(side), QPoint(311, 100));
    // A hidden window never attracts.
    windows["MAIN"]->hide();
    drag(side, -1, 0);
    EXPECT_EQ(at(side), QPoint(310, 100));
}

TEST_F(Dragging, MainCarriesItsDockedWindowsAndIgnoresThemWhenSnapping) {
    UIWindow* main = windows["MAIN"];
    UIWindow* side = windows["SIDE"];
    drag(side, -100, 20);
    ASSERT_EQ(at(side), QPoint(300, 120));
    // SIDE, docked at MAIN's right edge, would pull MAIN back; it does not,
    // and follows.
    drag(main, 5, 0);
    EXPECT_EQ(at(main), QPoint(105, 100));
    EXPECT_EQ(at(side), QPoint(305, 120));
    EXPECT_EQ(at(windows["FOOT"]), QPoint(105, 200)) << "docked under MAIN, though hidden";
    // FAR is not docked and attracts: MAIN's bottom edge lands on its top.
    drag(main, 295, 195);
    EXPECT_EQ(at(main), QPoint(400, 300));
    EXPECT_EQ(main->pos(), QPoint(400, 300));
    EXPECT_EQ(at(side), QPoint(600, 320));
    EXPECT_EQ(at(windows["FOOT"]), QPoint(400, 400));
    EXPECT_EQ(at(windows["FAR"]), QPoint(600, 400));
}

}  // namespace
