/*
 * Builds the pop-up menus for normal, compact and full-screen mode from constant row tables and
 * shows the one for the current mode. buildMenu and addItem call each other to turn nested tables
 * into sub-menus, and menus_ owns the menus they make. A chosen item passes its row id to the
 * command callback, and a closing top menu runs the closed callback. Later changes of mode, play
 * state or aspect find their items by the id stored in each action.
 */
#include "players/playerUI/PopupMenu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPoint>

#include <exception>
#include <string>
#include <utility>

#include "framework/ProcessLog.h"
#include "framework/ZembException.h"

namespace {

constexpr uint32_t ON = PopupMenuRow::ENABLED;
constexpr uint32_t TICKED = PopupMenuRow::CHECKED;  // and disabled

constexpr int key(QKeyCombination combination) { return combination.toCombined(); }

// Id 0 marks a separator and -1 ends a table; buildMenu stops only at the latter, so every table
// must finish with end.
constexpr PopupMenuRow separator{0, nullptr, 0, nullptr, 0};
constexpr PopupMenuRow end{-1, nullptr, 0, nullptr, 0};

// The mode in use comes first, ticked and disabled.
constexpr PopupMenuRow modeNormalRows[] = {
    {4, "Normal mode", 0, nullptr, TICKED},
    separator,
    {6, "Compact mode", key(Qt::ALT | Qt::Key_C), nullptr, ON},
    {5, "Fullscreen mode", key(Qt::ALT | Qt::Key_Enter), nullptr, ON},
    end,
};

// Here Alt+C leads back to normal mode, so the same keys switch between the two modes; Alt+Enter
// does likewise between normal mode and full screen.
constexpr PopupMenuRow modeCompactRows[] = {
    {6, "Compact mode", 0, nullptr, TICKED},
    separator,
    {4, "Normal mode", key(Qt::ALT | Qt::Key_C), nullptr, ON},
    {5, "Fullscreen mode", key(Qt::ALT | Qt::Key_Enter), nullptr, ON},
    end,
};

constexpr PopupMenuRow modeFullScreenRows[] = {
    {5, "Fullscreen mode", 0, nullptr, TICKED},
    separator,
    {6, "Compact mode", key(Qt::ALT | Qt::Key_C), nullptr, ON},
    {4, "Normal mode", key(Qt::ALT | Qt::Key_Enter), nullptr, ON},
    end,
};

// Both windowed menus use this table, so each gets its own copy of the sub-menu, and
// setAspectChecks has to update both.
constexpr PopupMenuRow aspectRows[] = {
    {13, "Original aspect", 0, nullptr, TICKED},
    separator,
    {14, "TV aspect (4:3)", 0, nullptr, ON},
    {15, "Wide aspect (16:9)", 0, nullptr, ON},
    {16, "Custom aspect...", 0, nullptr, ON},
    separator,
    {17, "Free aspect", 0, nullptr, ON},
    end,
};

constexpr PopupMenuRow sizeRows[] = {
    {18, "Normal size", key(Qt::ALT | Qt::Key_1), nullptr, ON},
    {19, "Half size", key(Qt::ALT | Qt::Key_2), nullptr, ON},
    {20, "Double size", key(Qt::ALT | Qt::Key_3), nullptr, ON},
    end,
};

#define WINDOWED_MENU_ROWS(modeRows)                                      \
    {2, "Open...", key(Qt::CTRL | Qt::Key_O), nullptr, ON}, separator,    \
        {27, "Change Playback Mode", 0, modeRows, ON},                    \
        {28, "Set Aspect Ratio", 0, aspectRows, ON},                      \
        {29, "Change Video Size", 0, sizeRows, ON},                       \
        {7, "Choose Player Skin...", 0, nullptr, ON}, separator,          \
        {11, "Options...", 0, nullptr, ON}, separator,                    \
        {1, "About the Zemb Player", 0, nullptr, ON},                     \
        {9, "Join the Zemb Newsletter...", 0, nullptr, ON},               \
        {10, "Help", 0, nullptr, ON}, separator,                          \
        {12, "Exit", key(Qt::ALT | Qt::Key_F4), nullptr, ON}, end

constexpr PopupMenuRow normalRows[] = {WINDOWED_MENU_ROWS(modeNormalRows)};
constexpr PopupMenuRow compactRows[] = {WINDOWED_MENU_ROWS(modeCompactRows)};
#undef WINDOWED_MENU_ROWS

// The texts of the first item and of "Play" are start values: setPlaybackMode rewrites the one and
// setPlayState the other.
constexpr PopupMenuRow fullScreenRows[] = {
    {31, "Return to normal mode", key(Qt::ALT | Qt::Key_Enter), nullptr, ON},
    separator,
    {30, "Play", key(Qt::Key_Space), nullptr, ON},
    {24, "Fast forward", key(Qt::CTRL | Qt::Key_Right), nullptr, ON},
    {25, "Rewind", key(Qt::CTRL | Qt::Key_Left), nullptr, ON},
    {23, "Stop", key(Qt::CTRL | Qt::Key_Space), nullptr, ON},
    separator,
    {2, "Open...", key(Qt::CTRL | Qt::Key_O), nullptr, ON},
    separator,
    {27, "Change Playback Mode", 0, modeFullScreenRows, ON},
    separator,
    {12, "Exit", key(Qt::ALT | Qt::Key_F4), nullptr, ON},
    end,
};

// A callback into the view runs inside the toolkit's event handling, which
// an exception must not leave.
template <class Call>
void guarded(const char* what, Call&& call) noexcept {
    try {
        call();
    } catch (const ZembException& e) {
        writeProcessLog(std::string(what) + " failed: " + e.getType() + " " + e.getId() + " " + e.getMessage());
    } catch (const std::exception& e) {
        writeProcessLog(std::string(what) + " failed: " + e.what());
    } catch (...) {
        writeProcessLog(std::string(what) + " failed");
    }
}

}  // namespace

const PopupMenuRow* PopupMenu::normalTable() { return normalRows; }
const PopupMenuRow* PopupMenu::compactTable() { return compactRows; }
const PopupMenuRow* PopupMenu::fullScreenTable() { return fullScreenRows; }

PopupMenu::PopupMenu(CommandCallback command, ClosedCallback closed)
    : QWidget(nullptr), command_(std::move(command)), closed_(std::move(closed)) {
    normalMenu_ = buildMenu(normalRows);
    fullScreenMenu_ = buildMenu(fullScreenRows);
    compactMenu_ = buildMenu(compactRows);
    // Only the three top menus report closing; a sub-menu that hides on its own does not.
    for (QMenu* menu : {normalMenu_, fullScreenMenu_, compactMenu_})
        connect(menu, &QMenu::aboutToHide, this, &PopupMenu::menuHiding);
    playbackMode_ = 0;
}

// The menus go in the order they were built; a menu's entry for a sub-menu
// only refers to it, so the order does not matter to the toolkit.
PopupMenu::~PopupMenu() {
    for (auto& menu : menus_) menu.reset();
}

QMenu* PopupMenu::buildMenu(const PopupMenuRow* table) {
    if (table == nullptr) return nullptr;
    menus_.push_back(std::make_unique<QMenu>());
    // A row with a sub-menu leads back into this function, and menus_ may then move its elements;
    // the raw pointer stays good because the QMenu itself does not move.
    QMenu* menu = menus_.back().get();
    for (const PopupMenuRow* row = table; row->id != -1; ++row) {
        if (row->id == 0) {
            menu->addSeparator();
            continue;
        }
        addItem(menu, *row);
    }
    return menu;
}

void PopupMenu::addItem(QMenu* menu, const PopupMenuRow& row) {
    QAction* action = nullptr;
    // A row with a sub-menu gets neither shortcut nor command: it only opens the sub-menu, and an
    // accelerator in it would be ignored.
    if (row.subMenu != nullptr) {
        QMenu* subMenu = buildMenu(row.subMenu);
        if (row.id == ASPECT_SUBMENU_ITEM) aspectMenus_.push_back(subMenu);
        subMenu->setTitle(QString::fromUtf8(row.text));
        action = menu->addMenu(subMenu);
    } else {
        action = menu->addAction(QString::fromUtf8(row.text));
        if (row.accelerator != 0) action->setShortcut(QKeySequence(row.accelerator));
        const int id = row.id;
        connect(action, &QAction::triggered, this, [this, id] { menuCallback(id); });
    }
    action->setData(row.id);
    // Bits 0 to 7 of the flags say enabled and bits 8 to 15 ticked; a non-zero byte counts as yes.
    action->setEnabled((row.flags & 0xFF) != 0);
    setTicked(action, ((row.flags >> 8) & 0xFF) != 0);
}

void PopupMenu::setTicked(QAction* action, bool ticked) {
    // An unticked item is not checkable either, so a click cannot tick it; the tick moves only
    // when the program moves it.
    action->setCheckable(ticked);
    action->setChecked(ticked);
}

void PopupMenu::setPlaybackMode(int32_t mode) {
    // The text depends on the mode being left, so it is set before playbackMode_ changes: 1 and
    // then 2 gives "Return to compact mode". A repeated 2 keeps the text.
    if (mode == 2 && playbackMode_ != 2) {
        QAction* item = findItem(fullScreenMenu_, RETURN_ITEM);
        if (playbackMode_ == 0) item->setText("Return to normal mode");
        if (playbackMode_ == 1) item->setText("Return to compact mode");
    }
    playbackMode_ = mode;
}

QMenu* PopupMenu::menuForMode(int32_t mode) const {
    switch (mode) {
    case 0: return normalMenu_;
    case 1: return compactMenu_;
    case 2: return fullScreenMenu_;
    default: return nullptr;
    }
}

void PopupMenu::popup(int32_t x, int32_t y) { popup(QPoint(x, y)); }

void PopupMenu::popup(const QPoint& globalPosition) {
    if (QMenu* menu = menuForMode(playbackMode_)) menu->popup(globalPosition);
}

void PopupMenu::setPlayState(int32_t state) {
    if (state < 0 || state > 2) return;
    findItem(fullScreenMenu_, PLAY_ITEM)->setText(state == 2 ? "Pause" : "Play");
}

// After 15 is chosen, item 15 is ticked and disabled and the other aspects can be chosen, in both
// windowed menus. An id outside the aspect range changes nothing.
void PopupMenu::setAspectChecks(int32_t id) {
    if (id < FIRST_ASPECT_ITEM || id > LAST_ASPECT_ITEM) return;
    for (QMenu* menu : aspectMenus_) {
        for (int32_t item = FIRST_ASPECT_ITEM; item <= LAST_ASPECT_ITEM; ++item) {
            QAction* action = findItem(menu, item);
            if (action == nullptr) continue;
            action->setEnabled(item != id);
            setTicked(action, item == id);
        }
    }
}

// Searches depth first: an entry is checked before the sub-menu it opens, and an action without a
// sub-menu ends the recursion through the null check.
QAction* PopupMenu::findItem(const QMenu* menu, int32_t id) {
    if (menu == nullptr) return nullptr;
    for (QAction* action : menu->actions()) {
        // A separator carries no id, and its empty data would read as 0.
        if (action->isSeparator()) continue;
        if (action->data().toInt() == id) return action;
        if (QAction* found = findItem(action->menu(), id)) return found;
    }
    return nullptr;
}

void PopupMenu::menuCallback(int id) {
    if (command_) guarded("menu command", [this, id] { command_(id); });
}

void PopupMenu::menuHiding() {
    // aboutToHide comes just before the menu disappears, so the callback runs while it is still
    // showing.
    if (closed_) guarded("menu closing", [this] { closed_(); });
}
