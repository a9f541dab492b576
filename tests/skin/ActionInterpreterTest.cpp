// Button scripts: the tokens, the slide argument, and what each script form
// slides, shows or hides.
#include <gtest/gtest.h>

#include "TestSkin.h"
#include "players/skin/ActionInterpreter.h"
#include "players/skin/DrawQueue.h"
#include "players/skin/Layer.h"
#include "players/skin/Picture.h"
#include "players/skin/Point.h"

using skin_test::lines;
using skin_test::TestSkin;

namespace {

TEST(ActionInterpreter, TokensAndArguments) {
    std::string rest = "a..b";
    EXPECT_EQ(ActionInterpreter::nextToken(rest), "a");
    EXPECT_EQ(ActionInterpreter::nextToken(rest), "");
    EXPECT_EQ(ActionInterpreter::nextToken(rest), "b");
    // The last word comes again and again.
    EXPECT_EQ(ActionInterpreter::nextToken(rest), "b");
    EXPECT_EQ(rest, "b");

    const std::pair<const char*, int32_t> arguments[] = {
        {"slideVertical(25)", 25}, {"slideVertical(-40)", -40}, {"slideVertical()", 0}, {"slideVertical(25", 2},
        {"slideVertical(abc)", 0}, {"slideVertical", 0},        {"(", 0},               {"x(7)y", 7},
        {"s( 12)", 12},            {"s(99999999999)", 2147483647},
    };
    for (const auto& [token, value] : arguments) EXPECT_EQ(ActionInterpreter::parseArgument(token), value) << token;
}

// Two windows, each with a layer "panel" at (0, 0) holding a picture "arrow".
class Scripts : public ::testing::Test {
protected:
    void SetUp() override {
        main = skin.addWindow(window("MAIN"));
        other = skin.addWindow(window("OTHER"));
        ASSERT_NE(main, nullptr);
        ASSERT_NE(other, nullptr);
    }

    static std::string window(const std::string& name) {
        return lines({"<window>", "<name>" + name + "</name>", "<size>", "<x>40</x>", "<y>40</y>", "</size>",
                      "<layer>", "<name>panel</name>", "<position>", "<x>0</x>", "<y>0</y>", "</position>",
                      "<picture>", "<properties>", "<name>arrow</name>", "</properties>", "</picture>", "</layer>",
                      "</window>"});
    }

    bool run(const std::string& script, UIWindow* window = nullptr) {
        return interpreter.run(window != nullptr ? window : main, &skin.registry, script);
    }

    // Where the layer of the window ends up after its slide.
    static Point slidTo(UIWindow* window) {
        DrawQueue* queue = window->getDrawQueue();
        for (int i = 0; i < 1000 && queue->count() != 0; ++i) queue->stepCallbacks();
        return *window->findLayer("panel")->getPosition();
    }

    TestSkin skin;
    ActionInterpreter interpreter;
    UIWindow* main = nullptr;
    UIWindow* other = nullptr;
};

TEST_F(Scripts, SlidesMoveTheNamedLayer) {
    struct Slide {
        const char* script;
        int32_t x;
        int32_t y;
    };
    const Slide slides[] = {
        {"layers.panel.slideVertical(10)", 0, 10},
        {"layers.panel.slideHorizontal(-7)", -7, 0},
        // The command is found anywhere in its word; the argument runs to the
        // word's last character but one.
        {"layers.panel.xslideVertical(10)y", 0, 10},
        {"layers.panel.slideVertical(abc)", 0, 0},
        // Only the first word after the layer's name is a command.
        {"layers.panel.slideVertical(10).slideHorizontal(20)", 0, 10},
        {"layers.nosuch.slideVertical(10)", 0, 0},
        {"layers.panel.spin(10)", 0, 0},
    };
    for (const Slide& s : slides) {
        main->findLayer("panel")->getPosition()->setX(0);
        main->findLayer("panel")->getPosition()->setY(0);
        // A slide alone answers false.
        EXPECT_FALSE(run(s.script)) << s.script;
        const Point at = slidTo(main);
        EXPECT_EQ(at.getX(), s.x) << s.script;
        EXPECT_EQ(at.getY(), s.y) << s.script;
    }
}

TEST_F(Scripts, AWindowPartActsOnThatWindow) {
    const int repaints = other->getDrawQueue()->getRepaintCount();
    EXPECT_FALSE(run("windows.OTHER.layers.panel.slideVertical(6)"));
    EXPECT_EQ(main->getDrawQueue()->count(), 0);
    EXPECT_EQ(slidTo(other).getY(), 6);
    EXPECT_TRUE(run("windows.OTHER.layers.panel.slideVertical(6).pictures.arrow.hide()"));
    EXPECT_FALSE(other->findLayer("panel")->findPicture("arrow")->isEnabled());
    EXPECT_TRUE(main->findLayer("panel")->findPicture("arrow")->isEnabled());
    EXPECT_EQ(other->getDrawQueue()->getRepaintCount(), repaints + 1);
    EXPECT_EQ(slidTo(other).getY(), 6);

    EXPECT_FALSE(run("windows.NOSUCH.layers.panel.slideVertical(10)"));
    EXPECT_EQ(main->getDrawQueue()->count(), 0);
    EXPECT_EQ(other->getDrawQueue()->count(), 0);
}

TEST_F(Scripts, PicturesFollowTheLayersCommandWord) {
    Picture* arrow = main->findLayer("panel")->findPicture("arrow");
    EXPECT_TRUE(run("layers.panel.none.pictures.arrow.hide()"));
    EXPECT_FALSE(arrow->isEnabled());
    EXPECT_TRUE(run("layers.panel.none.pictures.arrow.display()"));
    EXPECT_TRUE(arrow->isEnabled());
    // A found picture counts even for a command it does not know.
    EXPECT_TRUE(run("layers.panel.none.pictures.arrow.blink()"));
    EXPECT_TRUE(arrow->isEnabled());
    // Right after the layer's name, "pictures" is taken as its command.
    EXPECT_FALSE(run("layers.panel.pictures.arrow.hide()"));
    EXPECT_FALSE(run("layers.panel.none.pictures.nosuch.hide()"));
    EXPECT_FALSE(run("pictures.arrow.hide()")) << "no layer part";
    EXPECT_FALSE(run("layers.nosuch.none.pictures.arrow.hide()"));
    EXPECT_TRUE(arrow->isEnabled());
}

TEST_F(Scripts, NothingToRun) {
    EXPECT_FALSE(run(""));
    EXPECT_FALSE(interpreter.run(nullptr, &skin.registry, "layers.panel.slideVertical(1)"));
    EXPECT_FALSE(interpreter.run(main, nullptr, "layers.panel.slideVertical(1)"));
    EXPECT_FALSE(run("."));
    EXPECT_FALSE(run("windows"));
    EXPECT_FALSE(run("layers"));
    EXPECT_EQ(main->getDrawQueue()->count(), 0);
}

}  // namespace
