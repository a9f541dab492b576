#ifndef ZEMB_PLAYERS_PLAYERUI_POPUPMENUINTERFACE_H
#define ZEMB_PLAYERS_PLAYERUI_POPUPMENUINTERFACE_H

#include <cstdint>

class QPoint;

// What the view needs of its pop-up menu: the ticks that follow the view's
// state, and showing it. The menu reports the item chosen to the view's
// command side and calls UIHandler::menuClosed when it hides. GUI thread
// only.
class PopupMenuInterface {
public:
    virtual ~PopupMenuInterface() = default;

    // 0 normal, 1 compact, 2 full screen: which items the menu offers.
    virtual void setPlaybackMode(int32_t mode) = 0;
    // 0 stopped, 1 paused, 2 playing.
    virtual void setPlayState(int32_t state) = 0;
    // Ticks the aspect item of that menu id (13 to 17) alone.
    virtual void setAspectChecks(int32_t menuId) = 0;
    // Opens the menu at a screen position, without waiting.
    virtual void popup(const QPoint& globalPosition) = 0;
};

#endif
