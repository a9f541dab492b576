#ifndef ZEMB_PLAYERS_PLAYERUI_COMMANDMAPPER_H
#define ZEMB_PLAYERS_PLAYERUI_COMMANDMAPPER_H

#include <cstdint>
#include <memory>
#include <string>

class CommandView;
class QKeyEvent;
struct SkinAction;
class SkinBrowser;
class UIWindow;

// Turns the user's input into the player's commands: pointer events on the
// skin windows (through the skin, which answers what a press, release or
// move means), keys with their exact modifiers, the items of the pop-up
// menu and the file dialog's answer. What a command does to the control
// side goes through the view (CommandView): the transport commands, opening
// a file, display modes and sizes fire the view's events; seeks, batches
// and view information the mapper sends through the view's event sink.
//
// The view passes input on only once the control side has finished
// initialising and outside transitions. GUI thread only.
class CommandMapper {
public:
    // The file dialog's caption and filters.
    static const char* const openDialogCaption;
    static const char* const openDialogFilter;

    explicit CommandMapper(CommandView* view);
    ~CommandMapper();
    CommandMapper(const CommandMapper&) = delete;
    CommandMapper& operator=(const CommandMapper&) = delete;

    // Buttons 0 left, 1 right; positions in the window.
    void mousePressEvent(UIWindow* window, int32_t x, int32_t y, int32_t button);
    void mouseReleaseEvent(UIWindow* window, int32_t x, int32_t y, int32_t button);
    void mouseMoveEvent(UIWindow* window, int32_t x, int32_t y);
    // True when the key was used. Modifiers must match exactly; the keypad
    // flag is not a modifier here, so the keypad's Enter counts as Enter.
    bool keyPressEvent(QKeyEvent* event);
    // An item of the pop-up menu; unknown ids do nothing.
    void menuCommand(int32_t id);

    // Lets the user choose a movie ("Choose a file") and opens it; a
    // cancelled dialog does nothing. The dialog starts in the folder of the
    // last movie, or in the home folder's "desktop".
    void showOpenDialog();
    // The tabbed about box, modal; the credits box and the plain about box,
    // shown without waiting and deleted when closed.
    void showAboutBox();
    void showCreditsBox();
    void showHiddenAboutBox();
    // The skin browser over the skin in use; one at a time.
    void browseSkins();

    // A scroll bar's value as the events carry it: six significant digits,
    // no trailing zeros (57, 12.5).
    static std::string valueText(double value);

private:
    std::unique_ptr<SkinAction> askSkin(UIWindow* window, int32_t kind, int32_t x, int32_t y, int32_t button);
    void onRelease(UIWindow* window, const SkinAction& action, int32_t x, int32_t y);
    // True when the press is used up by the full-screen controls.
    bool pressInFullScreen(UIWindow* window, int32_t x, int32_t y, int32_t button);
    void popupAt(UIWindow* window, int32_t x, int32_t y);
    void windowResized(UIWindow* window);
    void setVolume(double value);
    void setQuality(double value);
    void slideSeek(double value);

    void playOrPause();
    void leaveFullScreenKey();
    void toggleCompact();
    void toggleFullScreen();
    void normalSizeKey();
    void halfSizeKey();
    void doubleSizeKey();
    void enableFileLogging();
    void startBatch();
    void requestPreferences();
    void stop();
    void rewind();
    void fastForward();
    void exit();

    CommandView* view_;
    // The progress bar's value last sent while it is dragged.
    double lastSlideValue_ = -1.0;
    SkinBrowser* skinBrowser_ = nullptr;  // while one is open
};

#endif
