/*
 * Maps each kind of input onto calls on the view. Pointer events are packed by askSkin and handed
 * to the skin, and the SkinAction that comes back is acted on differently by the press, move and
 * release handlers. Keys run through a table of member functions and menu items through a switch,
 * and the two meet in the same small handlers and view calls. Two things are remembered between
 * calls: the last progress value sent, which press and move share during a drag, and the skin
 * browser while it is open.
 */
#include "players/playerUI/CommandMapper.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPoint>

#include <iterator>
#include <sstream>

#include "framework/EnvironmentInterface.h"
#include "framework/LoggerContextInterface.h"
#include "players/control/PlayerEventId.h"
#include "players/media/ViewInfo.h"
#include "players/playerUI/AboutBox.h"
#include "players/playerUI/CommandView.h"
#include "players/playerUI/DialogSupport.h"
#include "players/playerUI/SkinBrowser.h"
#include "players/playerUI/eastereggbox.h"
#include "players/playerUI/tabbedaboutbox.h"
#include "players/skin/FullscreenWindow.h"
#include "players/skin/ModalDialogSeam.h"
#include "players/skin/PointerEvent.h"
#include "players/skin/Point.h"
#include "players/skin/Skin.h"
#include "players/skin/SkinAction.h"
#include "players/skin/SkinActionCode.h"
#include "players/skin/UIWindow.h"

const char* const CommandMapper::openDialogCaption = "Choose a file";
// Two semicolons separate the entries of a Qt filter list; the first entry is the one selected
// when the dialog opens.
const char* const CommandMapper::openDialogFilter = "Movie Files (*.avi *.zemb *.mp4);;All Files (*.*)";

namespace {

constexpr Qt::KeyboardModifiers none = Qt::NoModifier;
constexpr Qt::KeyboardModifiers control = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers alt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers controlAlt = Qt::ControlModifier | Qt::AltModifier;
constexpr Qt::KeyboardModifiers controlAltShift = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;

// One key of the player: its exact modifiers, the command, and whether the
// key counts as used (the window then takes it).
struct KeyRow {
    // Compared for equality, not as a mask, so a key with one modifier too many matches no row.
    Qt::KeyboardModifiers modifiers;
    int key;
    // A member pointer fixes the shape of the handlers: no arguments and no result. Commands that
    // live in the view therefore need a forwarding method in this class.
    void (CommandMapper::*command)();
    bool used;
};

}  // namespace

// The view is kept as a bare pointer and used without a null check, so it must be there for as
// long as input arrives.
CommandMapper::CommandMapper(CommandView* view) : view_(view) {}

CommandMapper::~CommandMapper() = default;

// Relies on the stream's default format, which rounds to six significant digits: 33.333333 becomes
// "33.3333". From a million upwards it switches to an exponent, so 1234567 becomes "1.23457e+06".
std::string CommandMapper::valueText(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// Null means that there is no skin or that the skin had no action to give, and callers must check
// for it. The event is handed over to the skin with the call. Positions are narrowed to 16 bits to
// fit the event's fields.
std::unique_ptr<SkinAction> CommandMapper::askSkin(UIWindow* window, int32_t kind, int32_t x, int32_t y,
                                                   int32_t button) {
    Skin* skin = view_->getSkin();
    if (skin == nullptr) return nullptr;
    auto event = std::make_unique<PointerEvent>();
    event->window = window;
    event->kind = kind;
    event->x = static_cast<int16_t>(x);
    event->y = static_cast<int16_t>(y);
    event->button = button;
    return skin->handlePointerEvent(std::move(event));
}

// ---- pointer

void CommandMapper::mouseReleaseEvent(UIWindow* window, int32_t x, int32_t y, int32_t button) {
    if (window == nullptr) return;
    // A right release opens the menu before the skin is asked, so the skin never sees right
    // releases.
    if (button == 1) {
        popupAt(window, x, y);
        return;
    }
    FullscreenWindow* fullscreen = view_->getFullscreenWindow();
    // Undoes the setMenuOpen(true) that pressInFullScreen makes for a left press on the controls.
    // It must come before the skin is asked, because a release without an action still has to
    // clear the flag.
    if (window == view_->getFullscreenControlWindow() && fullscreen != nullptr) fullscreen->setMenuOpen(false);
    const std::unique_ptr<SkinAction> action = askSkin(window, PointerKind::POINTER_RELEASE, x, y, button);
    if (action != nullptr) onRelease(window, *action, x, y);
}

// Carries out what the skin made of a release. Buttons such as play or close act here and not on
// the press, which handles only the two sliders.
void CommandMapper::onRelease(UIWindow* window, const SkinAction& action, int32_t x, int32_t y) {
    switch (action.action) {
    case SkinActionCode::CLOSE: view_->exit(); break;
    case SkinActionCode::MINIMIZE: window->showMinimized(); break;
    case SkinActionCode::MENU: popupAt(window, x, y); break;
    case SkinActionCode::REWIND: view_->rewind(); break;
    case SkinActionCode::STOP: view_->stop(); break;
    case SkinActionCode::PLAY: view_->play(); break;
    case SkinActionCode::PAUSE: view_->pause(); break;
    case SkinActionCode::FASTFORWARD: view_->fastForward(); break;
    case SkinActionCode::LOAD: showOpenDialog(); break;
    case SkinActionCode::FULLSCREEN: toggleFullScreen(); break;
    case SkinActionCode::COMPACT: toggleCompact(); break;
    case SkinActionCode::WINDOW_MOVED:
        // Play state 0 is stopped, and then no view information is sent; the repaint happens in
        // either case.
        if (view_->getPlayState() != 0) view_->sendViewInfo();
        window->update();
        break;
    case SkinActionCode::WINDOW_RESIZED: windowResized(window); break;
    case SkinActionCode::VOLUME: setVolume(action.value); break;
    // The release sends the plain seek, while press and drag send the slide seek. It is not
    // compared with lastSlideValue_, so it goes out even when the drag already sent the same
    // value.
    case SkinActionCode::PROGRESS: view_->fireCommand(VIEW_TO_CONTROL_SEEK, valueText(action.value)); break;
    case SkinActionCode::QUALITY: setQuality(action.value); break;
    default: break;  // RESIZE, TRIGGER: the skin did all there is to do
    }
}

// Brings the view's record in line with a window the user has resized. Width and height come from
// the window, then placeDisplay works out the position for that size, and sendViewInfo goes last
// so that one message carries both size and position. A window without a playback area sends
// nothing.
void CommandMapper::windowResized(UIWindow* window) {
    if (window->getPlaybackArea() == nullptr) return;
    // Done before the size is read, so that getVideoSize is asked with the hold already lifted.
    window->setVideoSizeHeld(false);
    const std::unique_ptr<Point> size = window->getVideoSize();
    if (size == nullptr) return;
    ViewInfo& info = view_->getViewInfo();
    info.setDisplayWidth(size->getX());
    info.setDisplayHeight(size->getY());
    view_->placeDisplay(window, size->getX(), size->getY());
    view_->sendViewInfo();
}

void CommandMapper::popupAt(UIWindow* window, int32_t x, int32_t y) {
    // The position arrives in window coordinates, but showPopupMenu expects screen coordinates.
    view_->showPopupMenu(window->mapToGlobal(QPoint(x, y)));
}

void CommandMapper::mousePressEvent(UIWindow* window, int32_t x, int32_t y, int32_t button) {
    if (window == nullptr) return;
    // The order of the two tests matters: pressInFullScreen must run for a right press too, since
    // that press hides the controls. Only then are right presses dropped; their menu opens on the
    // release.
    if (pressInFullScreen(window, x, y, button) || button == 1) return;
    const std::unique_ptr<SkinAction> action = askSkin(window, PointerKind::POINTER_PRESS, x, y, button);
    if (action == nullptr) return;
    // Volume follows the pointer from the press on, without waiting for the release.
    if (action->action == SkinActionCode::VOLUME) setVolume(action->value);
    if (action->action == SkinActionCode::PROGRESS) {
        // The press that starts a drag always seeks.
        lastSlideValue_ = action->value;
        view_->fireCommand(VIEW_TO_CONTROL_SLIDE_SEEK, valueText(action->value));
    }
}

// In full screen a left press outside the controls shows them at the
// pointer, or hides them when they show; a right press outside hides them.
bool CommandMapper::pressInFullScreen(UIWindow* window, int32_t x, int32_t y, int32_t button) {
    UIWindow* controls = view_->getFullscreenControlWindow();
    // Display mode 2 is full screen; in the other modes a press goes straight on to the skin.
    if (view_->getDisplayMode() != 2 || controls == nullptr) return false;
    if (window == controls) {
        FullscreenWindow* fullscreen = view_->getFullscreenWindow();
        // Marks the menu as open for the length of a left press on the controls; mouseReleaseEvent
        // clears it. The result is still false, because the skin has to see the press to work its
        // buttons.
        if (button == 0 && fullscreen != nullptr) fullscreen->setMenuOpen(true);
        return false;
    }
    if (button == 1) {
        controls->hide();
        return true;
    }
    if (controls->isVisible()) {
        controls->hide();
    } else {
        const QPoint pointer = window->mapToGlobal(QPoint(x, y));
        // Places the controls up and to the left of the pointer: a press at screen position (500,
        // 400) calls setPosition(480, 360).
        controls->setPosition(pointer.x() - 20, pointer.y() - 40);
        controls->show();
        // Showing alone does not settle the stacking order; raising puts the controls above the
        // other windows.
        controls->raise();
    }
    // Even after showing or hiding the controls, a left press is not used up, so mousePressEvent
    // still asks the skin about it.
    return false;
}

void CommandMapper::mouseMoveEvent(UIWindow* window, int32_t x, int32_t y) {
    // The view wakes the full-screen window on every move before it passes
    // the move on; moves over that window mean nothing to the skin.
    if (window == nullptr || window == static_cast<UIWindow*>(view_->getFullscreenWindow())) return;
    // A move carries no button of its own, so 0 is passed.
    const std::unique_ptr<SkinAction> action = askSkin(window, PointerKind::POINTER_MOVE, x, y, 0);
    if (action == nullptr) return;
    switch (action->action) {
    case SkinActionCode::WINDOW_MOVED:
        if (view_->getPlayState() != 0) view_->sendViewInfo();
        break;
    case SkinActionCode::VOLUME: setVolume(action->value); break;
    case SkinActionCode::PROGRESS: slideSeek(action->value); break;
    default: break;
    }
}

// Sends a seek only when the slider's value has changed, which spares the control side repeated
// seeks while the pointer jitters. After a press at 57, moves giving 57, 57 and 58 send just "58".
// The value is not reset on release, since the next press overwrites it.
void CommandMapper::slideSeek(double value) {
    if (value == lastSlideValue_) return;
    lastSlideValue_ = value;
    view_->fireCommand(VIEW_TO_CONTROL_SLIDE_SEEK, valueText(value));
}

// The cast cuts off the fraction: 57.9 becomes volume 57.
void CommandMapper::setVolume(double value) { view_->setVolume(static_cast<int32_t>(value)); }

void CommandMapper::setQuality(double value) {
    // The record must be changed first, because sendViewInfo sends the record as it stands.
    view_->getViewInfo().setQuality(static_cast<int32_t>(value));
    view_->sendViewInfo();
}

// ---- keys

bool CommandMapper::keyPressEvent(QKeyEvent* event) {
    // Built once, on the first call. No pair of modifiers and key occurs twice, so the order of
    // the rows has no effect.
    static const KeyRow keys[] = {
        {none, Qt::Key_Space, &CommandMapper::playOrPause, true},
        {none, Qt::Key_Escape, &CommandMapper::leaveFullScreenKey, false},
        {control, Qt::Key_P, &CommandMapper::requestPreferences, true},
        {control, Qt::Key_Space, &CommandMapper::stop, true},
        {control, Qt::Key_O, &CommandMapper::showOpenDialog, true},
        {control, Qt::Key_Left, &CommandMapper::rewind, true},
        {control, Qt::Key_Right, &CommandMapper::fastForward, true},
        {alt, Qt::Key_C, &CommandMapper::toggleCompact, true},
        {alt, Qt::Key_1, &CommandMapper::normalSizeKey, true},
        {alt, Qt::Key_2, &CommandMapper::halfSizeKey, true},
        {alt, Qt::Key_3, &CommandMapper::doubleSizeKey, true},
        {alt, Qt::Key_Return, &CommandMapper::toggleFullScreen, true},
        {alt, Qt::Key_Enter, &CommandMapper::toggleFullScreen, true},
        {alt, Qt::Key_F4, &CommandMapper::exit, true},
        {controlAlt, Qt::Key_A, &CommandMapper::showHiddenAboutBox, false},
        {controlAlt, Qt::Key_L, &CommandMapper::enableFileLogging, true},
        {controlAltShift, Qt::Key_B, &CommandMapper::startBatch, true},
        {controlAltShift, Qt::Key_Z, &CommandMapper::showCreditsBox, false},
    };
    if (event == nullptr) return false;
    // Without removing this flag, the keypad's Enter would arrive as Alt plus keypad and miss the
    // exact comparison with its row.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    for (const KeyRow& row : keys) {
        if (row.modifiers != modifiers || row.key != event->key()) continue;
        (this->*row.command)();
        // The Escape row and the two rows for the hidden boxes run their command and still answer
        // false, so the caller goes on treating the key as unused.
        return row.used;
    }
    return false;
}

// State 2 is playing; both stopped and paused lead to play.
void CommandMapper::playOrPause() {
    if (view_->getPlayState() == 2) {
        view_->pause();
    } else {
        view_->play();
    }
}

void CommandMapper::leaveFullScreenKey() {
    if (view_->getViewInfo().isFullScreen()) view_->leaveFullScreen();
}

// Only compact mode returns to normal; from normal and from full screen alike this goes to
// compact.
void CommandMapper::toggleCompact() {
    if (view_->getDisplayMode() == 1) {
        view_->showNormal();
    } else {
        view_->showCompact();
    }
}

void CommandMapper::toggleFullScreen() {
    if (view_->getViewInfo().isFullScreen()) {
        view_->leaveFullScreen();
    } else {
        view_->showFullScreen();
    }
}

// This and the next two size keys do nothing in full screen, though keyPressEvent still reports
// them as used. The check covers the keys only: menu ids 18 to 20 call the view directly.
void CommandMapper::normalSizeKey() {
    if (!view_->getViewInfo().isFullScreen()) view_->setNormalSize();
}

void CommandMapper::halfSizeKey() {
    if (!view_->getViewInfo().isFullScreen()) view_->setHalfSize();
}

void CommandMapper::doubleSizeKey() {
    if (!view_->getViewInfo().isFullScreen()) view_->setDoubleSize();
}

// Does nothing when there is no environment or it has no logger context.
void CommandMapper::enableFileLogging() {
    EnvironmentInterface* environment = EnvironmentInterface::getInstance();
    LoggerContextInterface* logger = environment != nullptr ? environment->getLoggerContext() : nullptr;
    if (logger != nullptr) logger->enableFileLogging();
}

void CommandMapper::startBatch() {
    // Tested first, so that logging is not switched on for a batch that cannot be started.
    if (!view_->canFireCommands()) return;
    // Comes before the event, so that file logging is already requested when the batch starts.
    enableFileLogging();
    view_->fireCommand(VIEW_TO_CONTROL_START_BATCH, "");
}

// These forwarders exist for the key table, which can hold only members of this class.
void CommandMapper::requestPreferences() { view_->requestPreferences(); }
void CommandMapper::stop() { view_->stop(); }
void CommandMapper::rewind() { view_->rewind(); }
void CommandMapper::fastForward() { view_->fastForward(); }
void CommandMapper::exit() { view_->exit(); }

// ---- menu

void CommandMapper::menuCommand(int32_t id) {
    switch (id) {
    // The player has no help of its own; the about box lists the keys.
    case 1: case 10: showAboutBox(); break;
    case 2: showOpenDialog(); break;
    // Ids 4 to 6 choose a mode outright, whereas the keys Alt+C and Alt+Enter toggle.
    case 4: view_->showNormal(); break;
    case 5: view_->showFullScreen(); break;
    case 6: view_->showCompact(); break;
    case 7: browseSkins(); break;
    case 9: view_->showSignUpForm(); break;
    case 11: view_->requestPreferences(); break;
    case 12: view_->exit(); break;
    case 13: view_->setOriginalAspect(); break;
    case 14: view_->setTvAspect(); break;
    case 15: view_->setWideAspect(); break;
    case 16: view_->setCustomAspect(); break;
    case 17: view_->setFreeAspect(); break;
    case 18: view_->setNormalSize(); break;
    case 19: view_->setHalfSize(); break;
    case 20: view_->setDoubleSize(); break;
    case 21: view_->play(); break;
    case 22: view_->pause(); break;
    case 23: view_->stop(); break;
    case 24: view_->fastForward(); break;
    case 25: view_->rewind(); break;
    case 30: playOrPause(); break;
    case 31: view_->leaveFullScreen(); break;
    default: break;
    }
}

// ---- dialogs

void CommandMapper::showOpenDialog() {
    QString folder = QString::fromStdString(view_->getMovieDirectory());
    if (folder.isEmpty()) {
        // Few systems still have this folder; a dialog given one that is
        // missing would take its name for a file name.
        const QString desktop = QDir::homePath() + "/desktop";
        folder = QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
    }
    QFileDialog dialog(view_->getVideoWindow(), openDialogCaption, folder, openDialogFilter);
    dialog.setObjectName("open file dialog");
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (runModal(dialog) != QDialog::Accepted) return;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty()) return;
    // The name as the file system spells it.
    view_->openFile(QFile::encodeName(chosen.first()).toStdString());
}

void CommandMapper::showAboutBox() {
    // Can live on the stack because runModal returns only when the box has been closed.
    tabbedaboutbox box(view_->getVideoWindow(), nullptr, true, playerDialogFlags);
    runModal(box);
}

void CommandMapper::showCreditsBox() {
    // Made on the heap because show returns at once and the box must outlive this method;
    // WA_DeleteOnClose then frees it, so no pointer to it may be kept.
    auto* box = new eastereggbox(view_->getVideoWindow(), nullptr, true, playerDialogFlags);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

void CommandMapper::showHiddenAboutBox() {
    auto* box = new AboutBox(view_->getVideoWindow(), nullptr, true, playerDialogFlags);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

void CommandMapper::browseSkins() {
    // The browser runs while events are still handled, so the menu item can arrive again; a second
    // call is ignored.
    if (skinBrowser_ != nullptr) return;
    // No parent: applying a skin deletes the windows of the skin it
    // replaces, and a dialog would go with its parent.
    SkinBrowser browser(view_, nullptr, nullptr, true, playerDialogFlags);
    skinBrowser_ = &browser;
    browser.browse(view_->getSkinName());
    // Must be cleared before the method ends: the browser is a local object, and a pointer left
    // behind would also block every later call.
    skinBrowser_ = nullptr;
    view_->activateCurrentWindow();
}
