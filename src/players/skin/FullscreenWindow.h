#ifndef ZEMB_PLAYERS_SKIN_FULLSCREENWINDOW_H
#define ZEMB_PLAYERS_SKIN_FULLSCREENWINDOW_H

#include <cstdint>

#include "players/skin/UIWindow.h"

class QTimerEvent;

// The window that shows the movie in full screen: as large as the screen,
// placed at its top-left corner, black around the picture fitted at the
// user's aspect. Its video window covers all of it; the renderer centres
// the picture there, and the video window's black background makes the bars.
//
// The window counts idle steps (one every 500 ms by default): at the sixth
// step after the pointer last moved it blanks the pointer and hides the
// skin's full-screen controls window. Steps are not counted while the
// window is hidden or a menu of the view is open over it. The view resets
// the count on every pointer move (the pointer comes back) and shows the
// controls again itself.
class FullscreenWindow : public UIWindow {
public:
    static constexpr int defaultIdleInterval = 500;
    static constexpr int32_t idleLimit = 6;

    explicit FullscreenWindow(QWidget* parent = nullptr);
    ~FullscreenWindow() override;

    // The skin's full-screen controls window, hidden when idle; may be null.
    void setControlWindow(UIWindow* window) { controlWindow_ = window; }
    UIWindow* getControlWindow() const { return controlWindow_; }
    // While a menu is open the idle steps are not counted; when it closes
    // the window becomes the active window again.
    void setMenuOpen(bool open);
    bool isMenuOpen() const { return menuOpen_; }
    // The pointer moved: the count starts again and the pointer shows.
    void resetIdle();
    int32_t getIdleTicks() const { return idleTicks_; }

    // One idle step, as the window's timer makes it.
    void idleStep();
    // The time between idle steps in milliseconds; 0 stops the timer, so a
    // test steps the window itself.
    void setIdleInterval(int milliseconds);

    QRect getVideoWindowRect() const override;

protected:
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    UIWindow* controlWindow_ = nullptr;
    bool menuOpen_ = false;
    int32_t idleTicks_ = 0;
    int timerId_ = 0;
};

#endif
