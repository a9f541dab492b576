/*
 * Drives the player's three popup menus with real mouse clicks and compares their contents as
 * text. The fixture owns one PopupMenu whose two callbacks record the chosen command ids and count
 * the closings. A test sets the playback mode, pops the menu up and clicks down through the
 * sub-menus with choose and clickThrough, then looks at those records. The describe functions turn
 * a menu tree into lines, so that a whole table, with its shortcuts, ticks and disabled items, is
 * compared at once. Modes 0, 1 and 2 stand for the normal, compact and full-screen menus.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>

#include <string>
#include <vector>

#include "players/playerUI/PopupMenu.h"
#include "support/QtTestApplication.h"

namespace {

// The menu tree as text: one line per item, sub-menus indented, with the
// id, caption, shortcut, "off" for a disabled item and "[x]" for a tick.
void describe(const QMenu* menu, const std::string& indent, std::string& out) {
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            out += indent + "--\n";
            continue;
        }
        // The id travels in the action's data. An action without data would print as 0, since an
        // empty variant converts to 0.
        out += indent + std::to_string(action->data().toInt()) + " " + action->text().toStdString();
        if (!action->shortcut().isEmpty()) out += " <" + action->shortcut().toString().toStdString() + ">";
        if (!action->isEnabled()) out += " off";
        if (action->isChecked()) out += " [x]";
        out += "\n";
        // Each level adds two blanks to the indent, so an item of a sub-menu follows its parent's
        // line, as "  4 Normal mode off [x]" follows "27 Change Playback Mode".
        if (action->menu() != nullptr) describe(action->menu(), indent + "  ", out);
    }
}

std::string describe(const QMenu* menu) {
    std::string out;
    describe(menu, "", out);
    return out;
}

// The full expected text of the normal menu. The compact menu's text is derived from it, so a
// change to a shared item is made here once.
const char* const normalMenu =
    "2 Open... <Ctrl+O>\n"
    "--\n"
    "27 Change Playback Mode\n"
    "  4 Normal mode off [x]\n"
    "  --\n"
    "  6 Compact mode <Alt+C>\n"
    "  5 Fullscreen mode <Alt+Enter>\n"
    "28 Set Aspect Ratio\n"
    "  13 Original aspect off [x]\n"
    "  --\n"
    "  14 TV aspect (4:3)\n"
    "  15 Wide aspect (16:9)\n"
    "  16 Custom aspect...\n"
    "  --\n"
    "  17 Free aspect\n"
    "29 Change Video Size\n"
    "  18 Normal size <Alt+1>\n"
    "  19 Half size <Alt+2>\n"
    "  20 Double size <Alt+3>\n"
    "7 Choose Player Skin...\n"
    "--\n"
    "11 Options...\n"
    "--\n"
    "1 About the Zemb Player\n"
    "9 Join the Zemb Newsletter...\n"
    "10 Help\n"
    "--\n"
    "12 Exit <Alt+F4>\n";

// Replaces the first occurrence. The text must contain it: otherwise find gives npos and replace
// throws std::out_of_range, so a stale pattern stops the test instead of passing unnoticed.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

class PopupMenuTest : public ::testing::Test {
protected:
    // Far from where other tests on a shared X server put their windows.
    const QPoint place{1000, 560};

    ~PopupMenuTest() override {
        // A failed assertion can leave a menu open. This body runs while the menu member still
        // exists, and hiding all three keeps an open popup from reaching into the next test.
        for (QMenu* menu : {menu.getNormalMenu(), menu.getCompactMenu(), menu.getFullScreenMenu()}) menu->hide();
    }

    // Opens the mode's menu and clicks its way to the item: through the
    // sub-menu that holds it, then on the item itself.
    bool choose(int32_t mode, int32_t id) {
        menu.setPlaybackMode(mode);
        menu.popup(place);
        // The mode has to be set before popup, which opens the menu of the mode in use. The click
        // positions are read after the window is exposed, when the menu has been laid out.
        QMenu* shown = menu.menuForMode(mode);
        if (!QTest::qWaitForWindowExposed(shown)) return false;
        return clickThrough(shown, id);
    }

    // Clicks the item if it is in this menu, otherwise opens the sub-menu that holds it and goes
    // on there. For id 19 in the normal menu it clicks "Change Video Size", waits for that
    // sub-menu and then clicks "Half size". It returns false when the id is not found, or when a
    // menu fails to open or close in time.
    bool clickThrough(QMenu* shown, int32_t id) {
        for (QAction* action : shown->actions()) {
            if (action->isSeparator()) continue;
            if (action->data().toInt() == id) {
                QTest::mouseClick(shown, Qt::LeftButton, {}, shown->actionGeometry(action).center());
                // Success means that the clicked menu has closed, so a caller may look at the
                // recorded commands once this returns true.
                return QTest::qWaitFor([shown] { return !shown->isVisible(); });
            }
            QMenu* sub = action->menu();
            // findItem looks ahead into the sub-menu, so branches without the id are passed over
            // and left unopened.
            if (sub == nullptr || PopupMenu::findItem(sub, id) == nullptr) continue;
            QTest::mouseClick(shown, Qt::LeftButton, {}, shown->actionGeometry(action).center());
            if (!QTest::qWaitFor([sub] { return sub->isVisible(); })) return false;
            return clickThrough(sub, id);
        }
        return false;
    }

    // Members are built in the order they are declared. The application comes before the menu
    // because Qt widgets need a QApplication, and the two records come before the callbacks that
    // write to them.
    QApplication& application = qtTestApplication();
    std::vector<int32_t> commands;
    int closed = 0;
    PopupMenu menu{[this](int32_t id) { commands.push_back(id); }, [this] { ++closed; }};
};

TEST_F(PopupMenuTest, BuildsTheThreeMenusFromTheirTables) {
    EXPECT_EQ(describe(menu.getNormalMenu()), normalMenu);
    // The compact menu differs from the normal one in its mode group alone: the ticked item comes
    // first, and Alt+C leads back to the other mode.
    std::string compact = replaced(normalMenu,
                                   "  4 Normal mode off [x]\n  --\n  6 Compact mode <Alt+C>\n",
                                   "  6 Compact mode off [x]\n  --\n  4 Normal mode <Alt+C>\n");
    EXPECT_EQ(describe(menu.getCompactMenu()), compact);
    EXPECT_EQ(describe(menu.getFullScreenMenu()),
              "31 Return to normal mode <Alt+Enter>\n"
              "--\n"
              "30 Play <Space>\n"
              "24 Fast forward <Ctrl+Right>\n"
              "25 Rewind <Ctrl+Left>\n"
              "23 Stop <Ctrl+Space>\n"
              "--\n"
              "2 Open... <Ctrl+O>\n"
              "--\n"
              "27 Change Playback Mode\n"
              "  5 Fullscreen mode off [x]\n"
              "  --\n"
              "  6 Compact mode <Alt+C>\n"
              "  4 Normal mode <Alt+Enter>\n"
              "--\n"
              "12 Exit <Alt+F4>\n");
    // Shared tables give each menu sub-menus of its own.
    EXPECT_NE(PopupMenu::findItem(menu.getNormalMenu(), 19), PopupMenu::findItem(menu.getCompactMenu(), 19));
    // The keypad's Enter, as the toolkit names keys, not Return.
    EXPECT_EQ(PopupMenu::findItem(menu.getFullScreenMenu(), 31)->shortcut(),
              QKeySequence(Qt::ALT | Qt::Key_Enter));
}

// Every enabled item of every menu, chosen with the pointer (through its
// sub-menu where it sits in one), runs its command once and closes the menu.
TEST_F(PopupMenuTest, EveryItemChosenWithThePointerRunsItsCommandOnce) {
    for (int32_t mode : {0, 1, 2}) {
        std::vector<int32_t> ids;
        // A std::function is used because the lambda calls itself for sub-menus. It gathers the
        // enabled leaves; an item that opens a sub-menu has no command to check and gives way to
        // its contents.
        const std::function<void(const QMenu*)> collect = [&](const QMenu* m) {
            for (const QAction* action : m->actions()) {
                if (action->isSeparator() || !action->isEnabled()) continue;
                if (action->menu() != nullptr) {
                    collect(action->menu());
                } else {
                    ids.push_back(action->data().toInt());
                }
            }
        };
        collect(menu.menuForMode(mode));
        for (int32_t id : ids) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " item " + std::to_string(id));
            commands.clear();
            // The count of closings runs on through all the items, so the difference is compared,
            // while the commands are cleared for each item.
            const int closedBefore = closed;
            ASSERT_TRUE(choose(mode, id));
            EXPECT_EQ(commands, std::vector<int32_t>{id});
            EXPECT_EQ(closed, closedBefore + 1);
            // Choosing an item must not tick it, even a mode or aspect item.
            EXPECT_FALSE(PopupMenu::findItem(menu.menuForMode(mode), id)->isChecked());
        }
    }
}

// A click on the ticked, disabled mode item leaves the menu open; the next
// item chosen is the only command.
TEST_F(PopupMenuTest, ADisabledItemRunsNothing) {
    QMenu* modes = PopupMenu::findItem(menu.getNormalMenu(), 27)->menu();
    QAction* ticked = PopupMenu::findItem(modes, 4);
    menu.popup(place);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.getNormalMenu()));
    QTest::mouseClick(menu.getNormalMenu(), Qt::LeftButton, {},
                      menu.getNormalMenu()->actionGeometry(modes->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitFor([modes] { return modes->isVisible(); }));
    QTest::mouseClick(modes, Qt::LeftButton, {}, modes->actionGeometry(ticked).center());
    // This works only if the sub-menu is still open after the click on the disabled item. Finding
    // exactly {6} afterwards shows that the first click added no command of its own.
    ASSERT_TRUE(clickThrough(modes, 6));
    EXPECT_EQ(commands, std::vector<int32_t>{6});
    EXPECT_TRUE(ticked->isChecked());
}

TEST_F(PopupMenuTest, PopsUpTheMenuOfTheModeInUse) {
    for (int32_t mode : {0, 1, 2}) {
        menu.setPlaybackMode(mode);
        menu.popup(place);
        QMenu* shown = menu.menuForMode(mode);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
        for (int32_t other : {0, 1, 2}) {
            EXPECT_EQ(menu.menuForMode(other)->isVisible(), other == mode) << mode;
        }
        shown->hide();
    }
    // A mode without a menu is accepted but opens nothing. Pending events are handled first, so
    // that a window on its way would be seen.
    menu.setPlaybackMode(7);
    menu.popup(place);
    QCoreApplication::processEvents();
    for (int32_t mode : {0, 1, 2}) EXPECT_FALSE(menu.menuForMode(mode)->isVisible());
}

TEST_F(PopupMenuTest, FullScreenItemNamesTheModeItReturnsTo) {
    auto caption = [this] { return PopupMenu::findItem(menu.getFullScreenMenu(), 31)->text().toStdString(); };
    menu.setPlaybackMode(1);
    menu.setPlaybackMode(2);
    EXPECT_EQ(caption(), "Return to compact mode");
    // Entering full screen a second time must not make full screen itself the mode to return to.
    menu.setPlaybackMode(2);
    EXPECT_EQ(caption(), "Return to compact mode");
    menu.setPlaybackMode(0);
    menu.setPlaybackMode(2);
    EXPECT_EQ(caption(), "Return to normal mode");
    EXPECT_EQ(menu.getPlaybackMode(), 2);
}

TEST_F(PopupMenuTest, PlayItemFollowsThePlayState) {
    auto caption = [this] { return PopupMenu::findItem(menu.getFullScreenMenu(), 30)->text().toStdString(); };
    const struct {
        int32_t state;
        const char* caption;
    } cases[] = {{2, "Pause"}, {3, "Pause"}, {-1, "Pause"}, {1, "Play"}, {2, "Pause"}, {0, "Play"}};
    for (const auto& c : cases) {
        menu.setPlayState(c.state);
        EXPECT_EQ(caption(), c.caption) << c.state;
    }
}

TEST_F(PopupMenuTest, AspectTicksFollowTheAspectInUseInBothMenus) {
    menu.setAspectChecks(16);
    const std::string expected =
        "13 Original aspect\n"
        "--\n"
        "14 TV aspect (4:3)\n"
        "15 Wide aspect (16:9)\n"
        "16 Custom aspect... off [x]\n"
        "--\n"
        "17 Free aspect\n";
    for (QMenu* top : {menu.getNormalMenu(), menu.getCompactMenu()})
        EXPECT_EQ(describe(PopupMenu::findItem(top, 28)->menu()), expected);
    // The aspect items have the ids 13 to 17. The ids just outside that range, 12 and 18, and 0
    // must leave the tick on 16 instead of clearing it.
    for (int32_t other : {12, 18, 0}) {
        menu.setAspectChecks(other);
        EXPECT_EQ(describe(PopupMenu::findItem(menu.getNormalMenu(), 28)->menu()), expected) << other;
    }
    // A chosen aspect item stays as the view leaves it: no tick of its own.
    ASSERT_TRUE(choose(0, 14));
    EXPECT_EQ(describe(PopupMenu::findItem(menu.getNormalMenu(), 28)->menu()), expected);
}

}  // namespace
