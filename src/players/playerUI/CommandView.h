#ifndef ZEMB_PLAYERS_PLAYERUI_COMMANDVIEW_H
#define ZEMB_PLAYERS_PLAYERUI_COMMANDVIEW_H

#include <cstdint>
#include <string>

#include "players/playerUI/SkinBrowser.h"

class FullscreenWindow;
class QPoint;
class Skin;
class UIWindow;
class ViewInfo;

// What the command mapper needs of the player view: its state, the
// commands it shares with the control-to-view side (transport, opening a
// file, display modes and sizes, aspects), and the control side's event
// sink for the commands the mapper fires itself. The view fires every event
// on the source the player's wiring gives it. GUI thread only.
class CommandView : public SkinBrowserHandler {
public:
    // ---- state
    virtual Skin* getSkin() const = 0;
    // 0 stopped, 1 paused, 2 playing.
    virtual int32_t getPlayState() const = 0;
    // 0 normal, 1 compact, 2 full screen.
    virtual int32_t getDisplayMode() const = 0;
    // The view's record of how the movie is shown; changes are sent with
    // sendViewInfo.
    virtual ViewInfo& getViewInfo() = 0;
    virtual std::string getMovieDirectory() const = 0;
    // The skin in use as the user chose it, for instance "Default.vsk".
    virtual std::string getSkinName() const = 0;
    // The window that carries the video in normal mode: the parent of the
    // dialogs.
    virtual UIWindow* getVideoWindow() const = 0;
    virtual UIWindow* getFullscreenControlWindow() const = 0;
    // Null until the player first went full screen.
    virtual FullscreenWindow* getFullscreenWindow() const = 0;
    // Whether the control side takes commands at all.
    virtual bool canFireCommands() const = 0;

    // ---- events to the control side
    // A view-to-control event on the control side's command source.
    virtual void fireCommand(int32_t id, const std::string& payload) = 0;
    // VIEW_TO_CONTROL_VIEW_INFO with the view's record.
    virtual void sendViewInfo() = 0;
    // The one volume of the player: every volume bar of the skin shows it
    // and the view's record, which goes out, carries it.
    virtual void setVolume(int32_t volume) = 0;
    // VIEW_TO_CONTROL_GET_USER_PREFERENCES, answered with the options dialog.
    virtual void requestPreferences() = 0;
    // Places a picture of that size in the window's video area: the record's
    // display x and y, in the coordinates of the window the renderer draws
    // into. Every path that moves the picture goes through here.
    virtual void placeDisplay(UIWindow* window, int32_t width, int32_t height) = 0;

    // ---- commands
    virtual void openFile(const std::string& path) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void fastForward() = 0;
    virtual void rewind() = 0;
    virtual void exit() = 0;
    virtual void showNormal() = 0;
    virtual void showCompact() = 0;
    virtual void showFullScreen() = 0;
    virtual void leaveFullScreen() = 0;
    virtual void setNormalSize() = 0;
    virtual void setHalfSize() = 0;
    virtual void setDoubleSize() = 0;
    virtual void setOriginalAspect() = 0;
    virtual void setTvAspect() = 0;
    virtual void setWideAspect() = 0;
    virtual void setCustomAspect() = 0;
    virtual void setFreeAspect() = 0;
    // Opens the pop-up menu of the display mode at a screen position.
    virtual void showPopupMenu(const QPoint& globalPosition) = 0;
    // Hands the newsletter sign-up form to the GUI thread's event queue.
    virtual void showSignUpForm() = 0;
    // Gives the window of the display mode the keyboard focus.
    virtual void activateCurrentWindow() = 0;
};

#endif
