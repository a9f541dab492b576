#ifndef ZEMB_PLAYERS_PLAYERUI_VIEWCOMMANDSINTERFACE_H
#define ZEMB_PLAYERS_PLAYERUI_VIEWCOMMANDSINTERFACE_H

#include <cstdint>

class QKeyEvent;
class UIWindow;

// The user's input as the view passes it on: the skin windows' pointer
// events and keys, once the view takes input at all (after the control side
// finished initialising and outside transitions; keys are swallowed before).
// The implementation turns them into the view's commands (UIHandler::play,
// showCompact, setHalfSize, fireCommand, ...). GUI thread only.
class ViewCommandsInterface {
public:
    virtual ~ViewCommandsInterface() = default;

    // Buttons 0 left, 1 right; positions in the window.
    virtual void mousePressEvent(UIWindow* window, int32_t x, int32_t y, int32_t button) = 0;
    virtual void mouseReleaseEvent(UIWindow* window, int32_t x, int32_t y, int32_t button) = 0;
    virtual void mouseMoveEvent(UIWindow* window, int32_t x, int32_t y) = 0;
    // True when the key was used.
    virtual bool keyPressEvent(QKeyEvent* event) = 0;
    // An item of the pop-up menu.
    virtual void menuCommand(int32_t id) = 0;
    // The file dialog; a chosen file goes to UIHandler::openFile. Play
    // without a file asks for one this way.
    virtual void showOpenDialog() = 0;
};

#endif
