#ifndef ZEMB_PLAYERS_PLAYERUI_POPUPMENU_H
#define ZEMB_PLAYERS_PLAYERUI_POPUPMENU_H

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QPoint;

// One row of a menu table: a separator (id 0), the end (id -1), or an item
// with its command id, caption, shortcut (a combined key code, 0 for none),
// the table of the sub-menu it opens, and its first state.
struct PopupMenuRow {
    static constexpr uint32_t ENABLED = 0x1;
    static constexpr uint32_t CHECKED = 0x100;

    int32_t id;
    const char* text;
    int accelerator;
    const PopupMenuRow* subMenu;
    uint32_t flags;
};

// The player's context menus, one for each display mode (normal, compact,
// full screen), built once from static tables. The menu of the mode in use
// pops up over a skin window; every item chosen goes to the command
// callback exactly once, and the callback for a closed menu tells the view
// that no menu is open any more. Only the play item's caption, the caption
// of the item that leaves full screen and the aspect ticks change after
// construction.
//
// An item is dispatched from its own action: a menu also reports the items
// of its sub-menus, so listening to menus would run a sub-menu's command
// more than once. A ticked item is a checkable action; the others are plain
// items, so choosing one never ticks it behind the view's back.
//
// GUI thread only.
class PopupMenu : public QWidget {
    Q_OBJECT

public:
    using CommandCallback = std::function<void(int32_t id)>;
    using ClosedCallback = std::function<void()>;

    // Menu ids whose items change after construction.
    static constexpr int32_t PLAY_ITEM = 30;
    static constexpr int32_t RETURN_ITEM = 31;
    static constexpr int32_t FIRST_ASPECT_ITEM = 13;
    static constexpr int32_t LAST_ASPECT_ITEM = 17;
    static constexpr int32_t ASPECT_SUBMENU_ITEM = 28;

    // The tables of the three top-level menus.
    static const PopupMenuRow* normalTable();
    static const PopupMenuRow* compactTable();
    static const PopupMenuRow* fullScreenTable();

    PopupMenu(CommandCallback command, ClosedCallback closed);
    ~PopupMenu() override;

    // A new menu of the table, kept with the others; null for no table.
    QMenu* buildMenu(const PopupMenuRow* table);

    // 0 normal, 1 compact, 2 full screen: the menu that pops up. Entering
    // full screen names the mode the first full-screen item returns to.
    void setPlaybackMode(int32_t mode);
    int32_t getPlaybackMode() const { return playbackMode_; }
    // Opens the mode's menu at a screen position without waiting; nothing
    // for an unknown mode.
    void popup(int32_t x, int32_t y);
    void popup(const QPoint& globalPosition);
    // 0 stopped, 1 paused, 2 playing: the full-screen menu offers "Play" or
    // "Pause". Other values change nothing.
    void setPlayState(int32_t state);
    // Ticks and disables the aspect item of that id (13 to 17) in every
    // aspect sub-menu and frees the others; other ids change nothing.
    void setAspectChecks(int32_t id);

    QMenu* getNormalMenu() const { return normalMenu_; }
    QMenu* getCompactMenu() const { return compactMenu_; }
    QMenu* getFullScreenMenu() const { return fullScreenMenu_; }
    // The menu the mode pops up, null for an unknown mode.
    QMenu* menuForMode(int32_t mode) const;
    // The item of that id in the menu or any of its sub-menus, or null.
    static QAction* findItem(const QMenu* menu, int32_t id);

public slots:
    void menuCallback(int id);
    void menuHiding();

private:
    void addItem(QMenu* menu, const PopupMenuRow& row);
    static void setTicked(QAction* action, bool ticked);

    QMenu* compactMenu_ = nullptr;
    QMenu* normalMenu_ = nullptr;
    QMenu* fullScreenMenu_ = nullptr;
    std::vector<std::unique_ptr<QMenu>> menus_;
    std::vector<QMenu*> aspectMenus_;
    CommandCallback command_;
    ClosedCallback closed_;
    int32_t playbackMode_ = 0;
};

#endif
