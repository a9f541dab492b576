#ifndef ZEMB_PLAYERS_PLAYERUI_UIHANDLER_H
#define ZEMB_PLAYERS_PLAYERUI_UIHANDLER_H

#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/Listener.h"
#include "players/playerUI/CommandView.h"
#include "players/media/ViewInfo.h"
#include "tools/Mutex.h"

class Button;
class CustomAspectRatio;
class EventSupport;
class FullscreenWindow;
class GraphFactoryWrapper;
class Label;
class OptionsDialog;
class PlayerOptions;
class Point;
class CommandMapper;
class PopupMenu;
class QApplication;
class QEventLoop;
class QKeyEvent;
class ScrollBar;
class Skin;
class SkinFolder;
class SkinLoader;
class SkinProperties;
class UIHandlerInterface;
class UIWindow;
class UserPreferences;
class ZembDialogCustomEvent;

// A skin widget the view keeps up to date, with the window that holds it.
template <class Widget>
struct BindingRecord {
    Widget* widget;
    UIWindow* window;
};

// The player view ("UIHandler" in a configuration): the one object through
// which the user drives the player and the control side shows its state. It
// is a configurable object wired by link name and a widget that is never
// shown: the application's main widget and the receiver of the work handed
// to the GUI thread.
//
// Threads: control-to-view events arrive in propertyChange on any thread.
// Everything they change that a paint reads (captions, bar values, button
// states, windows, the view information the windows hold) changes on the
// GUI thread only: an event from another thread is handed over as a queued
// call, position reports coalesced so that a flood of them costs one call.
// Dialogs and message boxes are posted as ZembDialogCustomEvent and run
// from customEvent, outside the view's lock. The lock is held while an event
// is handled, and never while the view fires an event of its own: those are
// fired once the lock is released, so a control side that answers at once
// cannot wait on the view.
//
// Input: the skin windows' pointer events, keys and the pop-up menu's items
// go to the command mapper once the control side has finished initialising
// and outside transitions; the mapper calls the view's commands back
// (CommandView).
class UIHandler : public QWidget, public Listener, public CommandView {
    Q_OBJECT

public:
    // How long loadSkin waits for the control side to ask for the main
    // window before it loads the skin anyway.
    static constexpr int defaultStartWaitMilliseconds = 30000;
    // The web site named in the thank-you box.
    static const char* const signUpSiteName;
    // The title of every box that refuses a file (a warning), and of every
    // note the control or the playback sends while the player goes on (an
    // information box): the user tells them apart at a glance.
    static const char* const refusalCaption;
    static const char* const noteCaption;

    UIHandler();
    ~UIHandler() override;

    // ---- the object of the graph
    // "options", "uiSynchronousEventSupport", "playEventSupport",
    // "playCommandsEventSupport", "preferencesEventSupport",
    // "graphFactoryWrapper", "controlConfiguration"; any other name throws.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;
    // A control-to-view event, or a view-to-control event to pass on, from
    // any thread.
    void propertyChange(Event event) override;

    // ---- life
    void init(QApplication* application, int32_t resourceHandle);
    // Shows the skin's normal windows (after the splash screen when the
    // preference asks for it) and reports VIEW_TO_CONTROL_MAIN_WINDOW_STARTED;
    // 0 without a skin.
    int32_t startMainWindow();
    void addExitCallback(std::function<void()> callback);
    // Ends the player through the control side (or the exit callbacks when
    // there is no playEventSupport).
    void exit() override;
    void setStartWaitMilliseconds(int milliseconds) { startWaitMilliseconds_ = milliseconds; }

    // ---- skin (GUI thread)
    // Waits for CONTROL_TO_VIEW_START_MAIN_WINDOW (with a time-out), then
    // loads and binds the chosen skin, falling back to "Default.vsk"; 1 when
    // a skin is in use. When none loads, the entry point tells the user.
    int32_t loadSkin();
    // Why no skin loaded when the cause lies with the machine, not the
    // skins (no folder to unpack an archive into), as the user is told it;
    // empty otherwise.
    const std::string& getNoSkinReason() const { return noSkinReason_; }
    // The skin the user chose in the skin browser; false keeps the old one.
    bool applySkin(const std::string& name) override;
    std::unique_ptr<SkinProperties> loadSkinProperties(const std::string& path);
    void hideSkinWindows();
    int32_t showSkinWindows();

    // ---- display modes and geometry (GUI thread)
    void showNormal() override;
    void showCompact() override;
    void showFullScreen() override;
    void leaveFullScreen() override;
    void setHalfSize() override;
    void setNormalSize() override;
    void setDoubleSize() override;
    void setOriginalAspect() override;
    void setTvAspect() override;
    void setWideAspect() override;
    void setCustomAspect() override;
    void setFreeAspect() override;
    void setAspectRatio(int32_t x, int32_t y);
    void sendViewInfo() override;
    void placeDisplay(UIWindow* window, int32_t width, int32_t height) override;
    void sendViewInfoIfActive();
    void setVolume(int32_t volume) override;
    void repaintWindows();
    void repaintWindow(UIWindow* window);
    // Every window shows or hides its video window by the play state now.
    void followPlayState();

    // ---- commands shared with the command side (GUI thread)
    // A file dropped or asked for: opened at once when the view takes
    // input; kept (the last one asked for) while the player is starting,
    // and opened once it has; ignored during a transition.
    void openRequestedFile(const std::string& path);
    void openFile(const std::string& path) override;
    void play() override;
    void pause() override;
    void stop() override;
    void fastForward() override;
    void rewind() override;
    // Fires a view-to-control event on playCommandsEventSupport.
    void fireCommand(int32_t id, const std::string& payload) override;
    // VIEW_TO_CONTROL_GET_USER_PREFERENCES, which brings the options dialog.
    void requestPreferences() override;
    void showOptionsDialog(std::unique_ptr<UserPreferences> preferences);
    void activateCurrentWindow() override;
    // The screen saver is left alone; the hooks mark where it would change.
    void suspendScreenSaver() {}
    void restoreScreenSaver() {}

    // ---- input from the skin windows (GUI thread)
    void mousePressEvent(UIWindow* window, int32_t x, int32_t y, int32_t button);
    void mouseReleaseEvent(UIWindow* window, int32_t x, int32_t y, int32_t button);
    void mouseMoveEvent(UIWindow* window, int32_t x, int32_t y);
    // True when the key was used; every key is swallowed while input is off.
    bool handleKey(QKeyEvent* event);
    void menuCommand(int32_t id);
    // The handler the skin windows are given.
    UIHandlerInterface* windowInput() const;

    // ---- the command mapper and the pop-up menu
    CommandMapper* getCommandMapper() const { return mapper_.get(); }
    // Made by init; null before.
    PopupMenu* getPopupMenu() const { return popupMenu_.get(); }
    // Opens the pop-up menu of the display mode at a screen position (the
    // full-screen window keeps its controls while it is open).
    void showPopupMenu(const QPoint& globalPosition) override;
    // The pop-up menu closed.
    void menuClosed();
    // Posts the newsletter sign-up form for the GUI thread.
    void showSignUpForm() override;
    bool canFireCommands() const override { return playCommandsEventSupport_ != nullptr; }

    // ---- accessors
    PlayerOptions* getOptions() const { return options_; }
    int32_t getPlayState() const override { return playState_; }
    bool isAlwaysOnTop() const override { return alwaysOnTop_; }
    bool isReady() const { return ready_; }
    bool isStartRequested() const { return startRequested_.load(); }
    int32_t getDisplayMode() const override { return displayMode_; }
    int32_t getStartUpMode() const { return startUpMode_; }
    bool getSplashScreenFlag() const { return splashScreenFlag_; }
    bool getDisableScreenSaver() const { return disableScreenSaver_; }
    void setRequestedFile(const std::string& path) { requestedFile_ = path; }
    const std::string& getCurrentFile() const { return currentFile_; }
    std::string getMovieDirectory() const override { return movieDirectory_; }
    std::string getSkinName() const override { return skinName_; }
    double getTotalTime() const { return totalTime_; }
    double getCurrentTime() const { return currentTime_; }
    ViewInfo& getViewInfo() override { return viewInfo_; }
    const Point* getSavedVideoSize() const { return savedVideoSize_.get(); }
    Skin* getSkin() const override { return skin_.get(); }
    // The folder the skin in use was loaded from.
    std::string getSkinFolder() const;
    UIWindow* getVideoWindow() const override { return videoWindow_; }
    UIWindow* getCompactWindow() const { return compactWindow_; }
    UIWindow* getFullscreenControlWindow() const override { return fullscreenControlWindow_; }
    FullscreenWindow* getFullscreenWindow() const override { return fullscreenWindow_.get(); }
    EventSupport* getPlayEventSupport() const { return playEventSupport_; }
    EventSupport* getPlayCommandsEventSupport() const { return playCommandsEventSupport_; }
    EventSupport* getUiSynchronousEventSupport() const { return uiSynchronousEventSupport_; }
    EventSupport* getPreferencesEventSupport() const { return preferencesEventSupport_; }
    UserPreferences* getPreferences() const { return preferences_.get(); }

    // Writes a time label and asks for its repaint unless a bar is held.
    void setTimeLabel(Label* label, UIWindow* window, double seconds);

protected:
    void customEvent(QEvent* event) override;

private:
    class WindowInput;

    // ---- event handling (GUI thread, lock held)
    void handleEvent(const Event& event);
    void dispatch(const Event& event);
    void handleCurrentTime(double seconds);
    // The time labels at that position; the bars are left where they are.
    void showCurrentTime(double seconds);
    // Every progress bar at the current time, unless one is held.
    void placeProgressBars();
    // Runs on the GUI thread through a queued call by name: the events reach
    // it through handOffLock_, never through a functor built on the sending
    // thread, so the hand-over is one our own lock orders.
    Q_INVOKABLE void takePendingEvents();
    void handleViewInfo(const std::string& payload);
    void handleStartMainWindow(const std::string& payload);
    void handleStateChange(const std::string& payload);
    void handleTransition(bool starting);
    void handleException(const std::string& payload);
    void setTotalTime(double seconds);
    void setMediaName(const std::string& path);
    void post(int type, QWidget* parent, const std::string& text = {}, const std::string& caption = {},
              intptr_t value = 0);
    // Fires now, or once the lock is released when an event is being handled.
    void fire(EventSupport* source, int32_t id, const std::string& payload);
    void deliver(EventSupport* source, const Event& event);
    void firePending();
    bool onGuiThread() const;
    bool isSkinWindow(const QWidget* widget) const;

    // ---- custom events (GUI thread, no lock)
    void showMessageBox(const ZembDialogCustomEvent& event);
    void showRegistrationForm(QWidget* parent);
    void showNewVersionForm(QWidget* parent, const std::string& payload);
    void showOptionsFromText(const std::string& xml);

    // ---- skin
    std::unique_ptr<SkinFolder> prepareSkinFolder(const std::string& path, std::string* unpackFailure = nullptr);
    std::unique_ptr<Skin> loadSkinFrom(const SkinFolder& folder);
    bool loadAndValidate(const std::string& name, std::unique_ptr<SkinFolder>* folder, std::unique_ptr<Skin>* skin,
                         std::string* unpackFailure = nullptr);
    bool validateSkin(Skin* skin);
    bool bindSkinObjects();
    void clearBindings();
    void bindLayer(UIWindow* window, class Layer* layer);
    void showNormalWindows();
    void startDrawQueues();
    void stopDrawQueues();
    void setPlayPauseButtons(uint32_t state);
    void setMediaNameLabels();
    void repaintObject(UIWindow* window, void* widget);
    bool isSliding() const;
    void reportNoSkin();
    void setResizeAspect(int32_t x, int32_t y);

    // ---- geometry
    UIWindow* modeWindow() const;
    void fitToWorkArea(const UIWindow& window, int32_t* width, int32_t* height) const;
    std::pair<int32_t, int32_t> sizeVideoArea(UIWindow* window, int32_t width, int32_t height);
    void keepInWorkArea(UIWindow* window);
    void setSize(int32_t numerator, int32_t denominator);
    // Resizes the video area to the ratio x:y and records keptX:keptY.
    void resizeToAspect(int32_t x, int32_t y, int32_t keptX, int32_t keptY);
    void setAspectCommand(int32_t menuId, int32_t x, int32_t y);
    void useWindow(UIWindow* window);
    void setPopupMode(int32_t mode);

    QApplication* application_ = nullptr;
    std::unique_ptr<SkinLoader> skinLoader_;
    std::unique_ptr<SkinFolder> skinFolder_;  // declared before skin_: the skin goes first
    std::unique_ptr<Skin> skin_;
    PlayerOptions* options_ = nullptr;
    std::unique_ptr<FullscreenWindow> fullscreenWindow_;
    GraphFactoryWrapper* graphFactoryWrapper_ = nullptr;
    GraphNodePattern* controlConfiguration_ = nullptr;
    std::vector<std::function<void()>> exitCallbacks_;
    EventSupport* playEventSupport_ = nullptr;
    EventSupport* playCommandsEventSupport_ = nullptr;
    EventSupport* uiSynchronousEventSupport_ = nullptr;
    EventSupport* preferencesEventSupport_ = nullptr;
    ViewInfo viewInfo_;
    std::string currentFile_;
    std::string movieDirectory_;
    std::atomic<bool> startRequested_{false};
    // Set once startMainWindow has shown the windows (GUI thread).
    bool mainWindowStarted_ = false;
    bool ready_ = false;
    // Set once the control side has reported its start-up complete; a file
    // asked for before that waits in requestedFile_.
    bool initialised_ = false;
    bool splashScreenFlag_ = true;
    bool alwaysOnTop_ = false;
    int32_t startUpMode_ = 0;
    int32_t playState_ = 0;
    bool doNotNotifyNewVersion_ = false;
    double totalTime_ = 0.0;
    double currentTime_ = 0.0;
    double lastSlideValue_ = -1.0;
    std::unique_ptr<Point> savedVideoSize_;
    std::string skinName_;
    std::string noSkinReason_;
    int32_t resourceHandle_ = 0;
    std::string requestedFile_;
    std::unique_ptr<UserPreferences> preferences_;
    bool disableScreenSaver_ = false;
    std::vector<BindingRecord<Label>> timeLabels_;
    std::vector<BindingRecord<Label>> totalTimeLabels_;
    std::vector<BindingRecord<Label>> fileNameLabels_;
    std::vector<BindingRecord<ScrollBar>> qualityBars_;
    std::vector<BindingRecord<ScrollBar>> progressBars_;
    std::vector<BindingRecord<ScrollBar>> volumeBars_;
    std::vector<BindingRecord<Button>> playPauseButtons_;
    UIWindow* videoWindow_ = nullptr;
    UIWindow* fullscreenControlWindow_ = nullptr;
    UIWindow* compactWindow_ = nullptr;
    std::unique_ptr<PopupMenu> popupMenu_;
    std::unique_ptr<CommandMapper> mapper_;
    std::unique_ptr<OptionsDialog> optionsDialog_;
    std::unique_ptr<CustomAspectRatio> customAspectDialog_;
    int32_t displayMode_ = 0;
    int32_t modeBeforeFullScreen_ = 0;
    Mutex mutex_;
    std::unique_ptr<WindowInput> windowInput_;

    // Events to fire once the event being handled lets the lock go.
    bool handling_ = false;
    int firing_ = 0;
    std::vector<std::pair<EventSupport*, Event>> pendingFires_;
    // Events from other threads not yet taken over by the GUI thread, in the
    // order they came; of the position reports only the latest waits.
    std::mutex handOffLock_;
    std::vector<Event> pendingEvents_;
    std::optional<double> pendingTime_;
    bool handOffQueued_ = false;
    QEventLoop* startWait_ = nullptr;
    int startWaitMilliseconds_ = defaultStartWaitMilliseconds;
};

#endif
