/*
 * Joins the player's windows to its control side: events from control change the display, and the
 * user's input goes back as events. propertyChange takes events from any thread, hands those from
 * other threads over to the GUI thread and dispatches each one there under the view's lock.
 * Dialogs and repaints of single widgets are posted to the view's own queue instead, and
 * customEvent carries them out after the lock is released. Outgoing events go through fire, which
 * holds them back while an event is being handled or delivered, so the two sides never call into
 * each other half-way through a step. ready_ and initialised_ gate input and file opening.
 */
#include "players/playerUI/UIHandler.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QKeyEvent>
#include <QThread>
#include <QTimer>

#include <cctype>
#include <exception>
#include <sstream>

#include "framework/EventSupport.h"
#include "framework/GraphFactoryWrapper.h"
#include "framework/ProcessLog.h"
#include "framework/ZembException.h"
#include "players/control/PlayerEventId.h"
#include "players/control/UserPreferences.h"
#include "players/playerUI/CustomAspectRatio.h"
#include "players/playerUI/DialogSupport.h"
#include "players/playerUI/OptionsDialog.h"
#include "players/playerUI/PlaybackTime.h"
#include "players/playerUI/PlayerOptions.h"
#include "players/playerUI/CommandMapper.h"
#include "players/playerUI/PopupMenu.h"
#include "players/playerUI/SkinFolder.h"
#include "players/playerUI/SplashScreen.h"
#include "players/playerUI/ZembDialogCustomEvent.h"
#include "players/playerUI/registrationbox.h"
#include "players/playerUI/version.h"
#include "players/skin/Button.h"
#include "players/skin/FullscreenWindow.h"
#include "players/skin/Label.h"
#include "players/skin/Layer.h"
#include "players/skin/ModalDialogSeam.h"
#include "players/skin/ObjectRegistry.h"
#include "players/skin/Point.h"
#include "players/skin/ScrollBar.h"
#include "players/skin/Skin.h"
#include "players/skin/SkinLoader.h"
#include "players/skin/UIHandlerInterface.h"
#include "players/skin/UIWindow.h"
#include "tools/FileUtility.h"
#include "tools/ZembLock.h"

const char* const UIHandler::signUpSiteName = "www.zembplayer.example";
const char* const UIHandler::refusalCaption = "This file cannot be opened";
const char* const UIHandler::noteCaption = "Zemb Player: Note.";

// The skin windows' side of the view. The skin's handler interface and the
// toolkit's widget both name a keyPressEvent, so the view takes the windows'
// calls through this small object.
class UIHandler::WindowInput : public UIHandlerInterface {
public:
    explicit WindowInput(UIHandler& view) : view_(view) {}

    void mousePressEvent(UIWindow* window, int32_t x, int32_t y, int32_t button) override {
        view_.mousePressEvent(window, x, y, button);
    }
    void mouseReleaseEvent(UIWindow* window, int32_t x, int32_t y, int32_t button) override {
        view_.mouseReleaseEvent(window, x, y, button);
    }
    void mouseMoveEvent(UIWindow* window, int32_t x, int32_t y) override { view_.mouseMoveEvent(window, x, y); }
    bool keyPressEvent(QKeyEvent* event) override { return view_.handleKey(event); }
    void openRequestedFile(const std::string& path) override { view_.openRequestedFile(path); }
    void exit() override { view_.exit(); }
    int32_t getPlayState() const override { return view_.getPlayState(); }
    void sendViewInfoIfActive() override { view_.sendViewInfoIfActive(); }

private:
    // A plain reference is enough, since the view owns this object and so outlives it.
    UIHandler& view_;
};

// The pointer is borrowed: the object belongs to the view and is gone once the view is.
UIHandlerInterface* UIHandler::windowInput() const { return windowInput_.get(); }

namespace {

// A ZembException adds its type and id in front of the message, giving "where failed: type id
// message"; other exceptions log only what().
void logFailure(const std::string& where, const std::exception& e) {
    const auto* zemb = dynamic_cast<const ZembException*>(&e);
    writeProcessLog(where + " failed: " + (zemb != nullptr ? zemb->getType() + " " + zemb->getId() + " " : "") +
                    e.what());
}

// "\nThe file is cut short." from "the file is cut short": a sentence of
// its own below the message; nothing for no reason.
std::string reasonLine(const std::string& reason) {
    if (reason.empty()) return std::string();
    std::string line = reason;
    // The cast to unsigned char is required: toupper is undefined for negative values, which a
    // plain char can hold for bytes outside ASCII.
    line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
    // A reason that already ends a sentence keeps its own mark, so "file is damaged!" does not
    // become "File is damaged!.".
    const char last = line.back();
    if (last != '.' && last != '!' && last != '?') line += '.';
    return "\n" + line;
}

// Null is accepted and clears the link. An object of another class throws before the caller's
// assignment takes place, so the member keeps the value it had.
template <class Source>
Source* linkedAs(GraphNodePattern* object, const std::string& linkName, const std::string& classType) {
    if (object == nullptr) return nullptr;
    auto* typed = dynamic_cast<Source*>(object);
    if (typed == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                                     classType + " UIHandler::addVarientObjectPointer Unhandled object: " + linkName);
    }
    return typed;
}

}  // namespace

UIHandler::UIHandler()
    : QWidget(nullptr),
      skinLoader_(std::make_unique<SkinLoader>()),
      mapper_(std::make_unique<CommandMapper>(this)),
      windowInput_(std::make_unique<WindowInput>(*this)) {
    setObjectName("UIHandler");
    setClassType("UIHandler");
    viewInfo_.setVolume(100);
    viewInfo_.setFullScreen(false);
}

// The order matters. The windows are hidden and the bindings dropped while the skin still exists,
// as the bindings hold plain pointers to its widgets. The options dialog is built with the video
// window as parent, and Qt deletes children along with their parent, so the dialog has to go
// before the skin does.
UIHandler::~UIHandler() {
    if (skin_ != nullptr) hideSkinWindows();
    clearBindings();
    optionsDialog_.reset();
    customAspectDialog_.reset();
    fullscreenWindow_.reset();
    popupMenu_.reset();
    mapper_.reset();
    skin_.reset();
    skinFolder_.reset();
}

// ---- the object of the graph

void UIHandler::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    // The link name picks the member to set, and the class is checked against what that member
    // needs. An unknown name throws instead of being ignored, so a wrong graph configuration shows
    // up at once.
    const std::string type = getClassType();
    if (linkName == "options") {
        options_ = linkedAs<PlayerOptions>(object, linkName, type);
    } else if (linkName == "uiSynchronousEventSupport") {
        uiSynchronousEventSupport_ = linkedAs<EventSupport>(object, linkName, type);
    } else if (linkName == "playEventSupport") {
        playEventSupport_ = linkedAs<EventSupport>(object, linkName, type);
    } else if (linkName == "playCommandsEventSupport") {
        playCommandsEventSupport_ = linkedAs<EventSupport>(object, linkName, type);
    } else if (linkName == "preferencesEventSupport") {
        preferencesEventSupport_ = linkedAs<EventSupport>(object, linkName, type);
    } else if (linkName == "graphFactoryWrapper") {
        graphFactoryWrapper_ = linkedAs<GraphFactoryWrapper>(object, linkName, type);
    } else if (linkName == "controlConfiguration") {
        // Kept as the plain node, without the class check the other links get.
        controlConfiguration_ = object;
    } else {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                                     type + " UIHandler::addVarientObjectPointer Unhandled object: " + linkName);
    }
}

void UIHandler::init(QApplication* application, int32_t resourceHandle) {
    application_ = application;
    resourceHandle_ = resourceHandle;
    // The view is the main widget: the last skin window closing must not end
    // the program behind the control side's back.
    if (application_ != nullptr) application_->setQuitOnLastWindowClosed(false);
    // The view itself takes no keyboard focus; keys reach it from the skin windows through
    // windowInput.
    setFocusPolicy(Qt::NoFocus);
    // Both callbacks capture the view, which owns the menu and destroys it in its own destructor,
    // so they cannot outlive what they call.
    popupMenu_ = std::make_unique<PopupMenu>([this](int32_t id) { menuCommand(id); }, [this] { menuClosed(); });
    // The mode and the play state may have been set before the menu existed, so a new menu is
    // given both here.
    popupMenu_->setPlaybackMode(displayMode_);
    popupMenu_->setPlayState(playState_);
}

// Shows the splash if it is wanted, then the skin's windows, and reports the start to the control
// side. Returns 0 without showing or reporting anything further when no skin is loaded, and 1
// otherwise.
int32_t UIHandler::startMainWindow() {
    if (splashScreenFlag_) {
        SplashScreen splash(resourceHandle_);
        splash.showCentered();
        // The GUI thread keeps handling events while the splash shows.
        QEventLoop pause;
        // The timer fires from within the event loop, so quit cannot come before exec has begun
        // and be lost. The length equals SplashScreen::displayMilliseconds.
        QTimer::singleShot(1000, &pause, &QEventLoop::quit);
        pause.exec();
        splash.hideSplash();
    }
    if (skin_ == nullptr) return 0;
    showNormalWindows();
    startDrawQueues();
    // Set before the report goes out. handleStartMainWindow reads this flag to decide whether a
    // late request has to be answered with the report once more.
    mainWindowStarted_ = true;
    fire(uiSynchronousEventSupport_, VIEW_TO_CONTROL_MAIN_WINDOW_STARTED, "");
    return 1;
}

void UIHandler::addExitCallback(std::function<void()> callback) {
    // An empty function is dropped here because calling it later would throw
    // std::bad_function_call in the middle of the exit.
    if (callback) exitCallbacks_.push_back(std::move(callback));
}

void UIHandler::exit() {
    if (disableScreenSaver_) restoreScreenSaver();
    // Not under the view's lock: a control side that answers at once with
    // CONTROL_TO_VIEW_EXIT comes back into propertyChange.
    if (playEventSupport_ != nullptr) {
        // With a control side this is only a request. The program ends when CONTROL_TO_VIEW_EXIT
        // comes back and dispatch queues the exit callbacks.
        fire(playEventSupport_, VIEW_TO_CONTROL_EXIT, "");
        return;
    }
    // There is no source to send the request to, so the callbacks run directly.
    for (const auto& callback : exitCallbacks_) callback();
}

std::string UIHandler::getSkinFolder() const { return skinFolder_ != nullptr ? skinFolder_->getFolder() : ""; }

// ---- control-to-view events

bool UIHandler::onGuiThread() const { return QThread::currentThread() == thread(); }

void UIHandler::propertyChange(Event event) {
    if (onGuiThread()) {
        handleEvent(event);
        return;
    }
    // handOffLock_ guards pendingEvents_, pendingTime_ and handOffQueued_ together. It is separate
    // from the view's lock, so a thread that reports an event does not wait for the handling of an
    // earlier one.
    std::lock_guard<std::mutex> hold(handOffLock_);
    if (event.getId() == CONTROL_TO_VIEW_CURRENT_TIME) {
        // Position reports come often: only the latest waits for the GUI
        // thread.
        const std::optional<double> seconds = parseSeconds(event.getPayload());
        // A position that cannot be read is dropped and leaves an earlier one waiting.
        if (!seconds) return;
        pendingTime_ = *seconds;
    } else {
        // A position report that came first is shown first.
        if (pendingTime_) {
            // With reports of 3.0 and 3.5 followed by a state change, the list becomes 3.5, state
            // change. A report of 4.0 after that goes into pendingTime_ again and is handled last,
            // so the order of arrival is kept while 3.0 is skipped.
            pendingEvents_.emplace_back(CONTROL_TO_VIEW_CURRENT_TIME, std::to_string(*pendingTime_));
            pendingTime_.reset();
        }
        pendingEvents_.push_back(event);
    }
    // One queued call takes everything that waits, so a burst of events needs no second one.
    if (handOffQueued_) return;
    handOffQueued_ = true;
    // The method is found by its name at run time, so takePendingEvents has to stay a slot or be
    // marked Q_INVOKABLE, and renaming it means changing this string too.
    QMetaObject::invokeMethod(this, "takePendingEvents", Qt::QueuedConnection);
}

void UIHandler::takePendingEvents() {
    std::vector<Event> events;
    std::optional<double> seconds;
    {
        // The lists are taken over under the lock and handled after it is released. Other threads
        // can go on adding events meanwhile, and a slow handler does not hold them up.
        std::lock_guard<std::mutex> hold(handOffLock_);
        events.swap(pendingEvents_);
        seconds = pendingTime_;
        pendingTime_.reset();
        // Cleared under the same lock as the swap: an event arriving after this point queues a new
        // call, so none is left waiting without one.
        handOffQueued_ = false;
    }
    for (const Event& event : events) handleEvent(event);
    // The waiting position is newer than everything in the list, because propertyChange moves an
    // older one into the list before it adds an event. It therefore comes last.
    if (seconds) handleEvent(Event(CONTROL_TO_VIEW_CURRENT_TIME, std::to_string(*seconds)));
}

void UIHandler::handleEvent(const Event& event) {
    // False when a handler leads back into this method. Only the outermost call may clear
    // handling_ and send the events that have been held back.
    const bool outer = !handling_;
    {
        ZembLock hold(&mutex_);
        handling_ = true;
        try {
            dispatch(event);
        } catch (const std::exception& e) {
            // Failures stop here so that the line resetting handling_ is reached. If it stayed
            // set, fire would put each later event into the queue and none would go out.
            logFailure("UIHandler::propertyChange event " + std::to_string(event.getId()), e);
        } catch (...) {
            writeProcessLog("UIHandler::propertyChange event " + std::to_string(event.getId()) + " failed");
        }
        // The outermost call sets it to false; a nested one leaves it true for the call around it.
        handling_ = !outer;
    }
    // This stands outside the block, so the view's lock is released before the held events reach
    // the control side.
    if (outer) firePending();
}

void UIHandler::fire(EventSupport* source, int32_t id, const std::string& payload) {
    // An unlinked source is allowed: the event is dropped, so callers need no null check of their
    // own.
    if (source == nullptr) return;
    // While an event is handled the view's lock is held; while one of the
    // view's own events is delivered, a synchronous source holds its own
    // lock and a control side that answers at once is back in the view.
    // Either way the event waits until the outer call is done.
    if (handling_ || firing_ > 0) {
        pendingFires_.emplace_back(source, Event(id, payload));
        return;
    }
    deliver(source, Event(id, payload));
    // Sends whatever was queued while this event was being delivered.
    firePending();
}

void UIHandler::deliver(EventSupport* source, const Event& event) {
    // Counts the deliveries under way. Since both handlers below swallow the exception, the
    // matching decrement is reached even when a listener throws; otherwise later events would wait
    // for good.
    ++firing_;
    try {
        source->fireEvent(event);
    } catch (const std::exception& e) {
        logFailure("UIHandler fire event " + std::to_string(event.getId()), e);
    } catch (...) {
        writeProcessLog("UIHandler fire event " + std::to_string(event.getId()) + " failed");
    }
    --firing_;
}

void UIHandler::firePending() {
    // Returns while an outer call is still busy. That call comes here itself once it is done, so
    // nothing is lost.
    if (handling_ || firing_ > 0) return;
    while (!pendingFires_.empty()) {
        // The entry is copied and removed before delivery, because a listener may call fire and
        // append to the container, which can invalidate references into it. If delivering A leads
        // to B and C, both are appended and this same loop sends B, then C.
        const auto [source, event] = pendingFires_.front();
        pendingFires_.erase(pendingFires_.begin());
        deliver(source, event);
    }
}

void UIHandler::dispatch(const Event& event) {
    const int32_t id = event.getId();
    const std::string payload = event.getPayload();
    // View-to-control events that arrive here are passed on to the play commands. handling_ is set
    // at this point, so fire only queues them and they leave after the lock is released.
    if (isViewToControlEvent(id)) {
        // Remembered so that play can use the path and a later refusal can name the file.
        if (id == VIEW_TO_CONTROL_OPEN_FILE) currentFile_ = payload;
        fire(playCommandsEventSupport_, id, payload);
        return;
    }
    switch (id) {
    case CONTROL_TO_VIEW_INITIALIZATION_COMPLETE:
        // ready_ drops again during each transition, while initialised_ stays set.
        // openRequestedFile depends on the difference: a file that comes before initialisation is
        // kept, one that comes during a transition is not.
        ready_ = true;
        initialised_ = true;
        if (!requestedFile_.empty()) {
            // Opening fires events and may switch modes: after the lock.
            std::string path;
            // The swap empties requestedFile_, so the kept movie is opened once and not again on a
            // repeated event.
            path.swap(requestedFile_);
            QMetaObject::invokeMethod(this, [this, path] { openRequestedFile(path); }, Qt::QueuedConnection);
        }
        break;
    case CONTROL_TO_VIEW_REGISTRATION:
        post(ZembDialogEventType::REGISTRATION_FORM, videoWindow_);
        break;
    case CONTROL_TO_VIEW_THANK_YOU:
        post(ZembDialogEventType::MESSAGE_BOX, videoWindow_,
             std::string("Your information has been sent to ") + signUpSiteName +
                 " and\nyou should soon receive a newsletter subscription confirmation.\nThanks for signing up!",
             "Thanks for signing up!");
        break;
    case CONTROL_TO_VIEW_NEW_PLAYER_DIALOG:
        post(ZembDialogEventType::NEW_VERSION_FORM, videoWindow_, payload);
        break;
    case CONTROL_TO_VIEW_TRANSITION:
        handleTransition(true);
        break;
    case CONTROL_TO_VIEW_END_TRANSITION:
        handleTransition(false);
        break;
    case CONTROL_TO_VIEW_USER_MESSAGE:
        post(ZembDialogEventType::MESSAGE_BOX, videoWindow_, payload, noteCaption,
             static_cast<intptr_t>(QMessageBox::Information));
        break;
    case CONTROL_TO_VIEW_OPEN_FILE:
        post(ZembDialogEventType::OPEN_FILE, nullptr, payload);
        break;
    case CONTROL_TO_VIEW_OPEN_FAILED: {
        // The reason, when the control passes one on, on a line of its own.
        const std::string text = "Failed to open " + currentFile_ + reasonLine(payload);
        // With no current file, play asks for one instead of trying the refused file again. The
        // text is built first because it still needs the path.
        currentFile_.clear();
        post(ZembDialogEventType::MESSAGE_BOX, videoWindow_, text, refusalCaption,
             static_cast<intptr_t>(QMessageBox::Warning));
        break;
    }
    case CONTROL_TO_VIEW_INVALID_FILE_TYPE: {
        // The control sends the path; what the file is instead tells the
        // user more than that it is none of the player's.
        const std::string path = payload.empty() ? currentFile_ : payload;
        currentFile_.clear();
        post(ZembDialogEventType::MESSAGE_BOX, videoWindow_,
             "Failed to open " + path + reasonLine(FileUtility::whyNotAMovie(path)) +
                 "\nThe player plays AVI and MP4 movies.",
             refusalCaption, static_cast<intptr_t>(QMessageBox::Warning));
        break;
    }
    case CONTROL_TO_VIEW_VIEW_INFO:
        handleViewInfo(payload);
        break;
    case CONTROL_TO_VIEW_MEDIANAME:
        setMediaName(payload);
        break;
    case CONTROL_TO_VIEW_TOTAL_TIME:
        // A length that cannot be read is ignored and the one shown stays.
        if (const auto seconds = parseSeconds(payload)) setTotalTime(*seconds);
        break;
    case CONTROL_TO_VIEW_CURRENT_TIME:
        if (const auto seconds = parseSeconds(payload)) handleCurrentTime(*seconds);
        break;
    case CONTROL_TO_VIEW_EXIT:
        // The callbacks end the event loop; they run outside the lock.
        QMetaObject::invokeMethod(
            this,
            [this] {
                for (const auto& callback : exitCallbacks_) callback();
            },
            Qt::QueuedConnection);
        break;
    case CONTROL_TO_VIEW_EXCEPTION:
        handleException(payload);
        break;
    case CONTROL_TO_VIEW_START_MAIN_WINDOW:
        handleStartMainWindow(payload);
        break;
    case CONTROL_TO_VIEW_PREFERENCES_INITIALIZED:
        post(ZembDialogEventType::OPTIONS_DIALOG, videoWindow_, payload);
        break;
    case CONTROL_TO_VIEW_STATE_CHANGE:
        handleStateChange(payload);
        break;
    default:
        break;
    }
}

void UIHandler::post(int type, QWidget* parent, const std::string& text, const std::string& caption,
                     intptr_t value) {
    // Qt takes ownership of a posted event and deletes it after delivery, so it has to be created
    // with new and must not be deleted here.
    QCoreApplication::postEvent(this, new ZembDialogCustomEvent(parent, text, caption, value, type));
}

void UIHandler::handleTransition(bool starting) {
    // While this is false, mouse input, keys and requests to open a file are turned away.
    ready_ = !starting;
    if (application_ != nullptr) {
        if (starting) {
            QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        } else {
            // Twice: one transition may have pushed the cursor once more.
            QApplication::restoreOverrideCursor();
            QApplication::restoreOverrideCursor();
        }
    }
    if (skin_ == nullptr) return;
    const ObjectRegistry& registry = *skin_->getObjectRegistry();
    for (int i = 0; i < registry.getWindowCount(); ++i) registry.getWindow(i)->setEnabled(!starting);
}

void UIHandler::setMediaName(const std::string& path) {
    // "/m/a.avi" is shown as "a.avi"; a name without a slash is shown whole.
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (const auto& record : fileNameLabels_) {
        record.widget->setCaption(name);
        repaintObject(record.window, record.widget);
    }
}

void UIHandler::setTotalTime(double seconds) {
    // Has to be stored before handleCurrentTime runs, as that places the progress bars by the
    // ratio to this length.
    totalTime_ = seconds;
    for (const auto& record : totalTimeLabels_) setTimeLabel(record.widget, record.window, totalTime_);
    // The length comes with each movie opened, which starts at its
    // beginning: the position of the movie before is not its own.
    handleCurrentTime(0.0);
}

void UIHandler::handleCurrentTime(double seconds) {
    showCurrentTime(seconds);
    placeProgressBars();
}

// Changes the labels only. A stop uses it on its own, because handleStateChange then sets the bars
// itself.
void UIHandler::showCurrentTime(double seconds) {
    currentTime_ = seconds;
    for (const auto& record : timeLabels_) setTimeLabel(record.widget, record.window, currentTime_);
}

void UIHandler::placeProgressBars() {
    // A bar held by the user is left alone; fireCommand places the bars again after the seek.
    if (isSliding()) return;
    for (const auto& record : progressBars_) {
        ScrollBar* bar = record.widget;
        const auto value = progressBarValue(currentTime_, totalTime_, bar->getMinValue(), bar->getMaxValue());
        // No value can be worked out from these times and this range, so this bar and those after
        // it stay where they are.
        if (!value) return;
        bar->setValue(*value);
        repaintObject(record.window, bar);
    }
}

void UIHandler::setTimeLabel(Label* label, UIWindow* window, double seconds) {
    if (label == nullptr || window == nullptr) return;
    label->setCaption(formatPlaybackTime(seconds));
    // During a slide the caption is still kept up to date, but no repaint is posted for it.
    if (!isSliding()) repaintObject(window, label);
}

bool UIHandler::isSliding() const { return skin_ != nullptr && skin_->isSliding(); }

// The widget's address travels as a number, and customEvent turns it back into a UIObject pointer.
// That works only for a widget whose UIObject part lies at the widget's own address. The window
// goes along as the parent, which lets customEvent recognise a repaint meant for a skin that is
// gone.
void UIHandler::repaintObject(UIWindow* window, void* widget) {
    post(ZembDialogEventType::REPAINT_OBJECT, window, {}, {}, reinterpret_cast<intptr_t>(widget));
}

void UIHandler::handleViewInfo(const std::string& payload) {
    // The view decides which window carries the video and whether it is full
    // screen; the control side's copy may be older than a mode switch.
    const int32_t windowId = viewInfo_.getWindowId();
    const bool fullScreen = viewInfo_.isFullScreen();
    try {
        viewInfo_.fromText(payload);
    } catch (const std::exception& e) {
        logFailure("UIHandler CONTROL_TO_VIEW_VIEW_INFO", e);
        return;
    }
    // With an id of 0 the view has none of its own to keep, so the one from the payload stays.
    if (windowId != 0) viewInfo_.setWindowId(windowId);
    viewInfo_.setFullScreen(fullScreen);
    if (skin_ != nullptr) {
        const ObjectRegistry& registry = *skin_->getObjectRegistry();
        for (int i = 0; i < registry.getWindowCount(); ++i) {
            UIWindow* window = registry.getWindow(i);
            for (int l = 0; l < window->getLayerCount(); ++l) {
                Layer* layer = window->getLayer(l);
                for (int k = 0; k < layer->getLabelCount(); ++k) {
                    Label* label = layer->getLabel(k);
                    // Labels flagged to stay hidden without a video are made visible once view
                    // info has come in.
                    if (label->getDontShowWhenNoVideoLoaded()) label->setVisible(true);
                }
            }
            window->draw(0, 0, 0, 0);
        }
    }
    if (videoWindow_ == nullptr) return;
    const int32_t width = viewInfo_.getDisplayWidth();
    const int32_t height = viewInfo_.getDisplayHeight();
    const std::unique_ptr<Point> size = videoWindow_->getVideoSize();
    UIWindow* placedIn = nullptr;
    // A size equal to the video window's leaves placedIn null, so no view info is sent back below.
    // This lets the exchange end when the control side answers with the very size it was told.
    if (size != nullptr && width > 0 && height > 0 && (size->getX() != width || size->getY() != height)) {
        // In full screen no window is resized; the new size is only remembered.
        if (displayMode_ == 2) {
            savedVideoSize_ = std::make_unique<Point>(width, height);
        } else if (UIWindow* window = displayMode_ == 1 ? compactWindow_ : videoWindow_) {
            // A size no window can take leaves the window as it is, and
            // one the screen cannot hold shrinks; the control side then
            // hears the size the video really has.
            sizeVideoArea(window, width, height);
            savedVideoSize_ = window->getVideoSize();
            if (savedVideoSize_ != nullptr) {
                viewInfo_.setDisplayWidth(savedVideoSize_->getX());
                viewInfo_.setDisplayHeight(savedVideoSize_->getY());
                placedIn = window;
            }
        }
    }
    // An aspect of -1 in either direction is passed on as -1 for both. Otherwise width and height
    // still hold the size the control side sent: a 1920 by 1080 movie shrunk to 1280 by 720 above
    // gives 1920 and 1080 here, so rounding while shrinking does not distort the shape.
    if (viewInfo_.getAspectX() == -1 || viewInfo_.getAspectY() == -1) {
        setResizeAspect(-1, -1);
    } else if (width > 0 && height > 0) {
        setResizeAspect(width, height);
    }
    if (disableScreenSaver_) suspendScreenSaver();
    if (placedIn != nullptr) {
        // Uses the size read back from the window, not the one asked for, and comes before
        // sendViewInfo so that the display is placed when the report is made.
        placeDisplay(placedIn, viewInfo_.getDisplayWidth(), viewInfo_.getDisplayHeight());
        sendViewInfo();
    }
}

void UIHandler::handleStartMainWindow(const std::string& payload) {
    try {
        std::unique_ptr<UserPreferences> preferences = UserPreferences::readXml(payload);
        movieDirectory_ = preferences->getMovieDirectory();
        const std::string quality = preferences->getPlaybackQuality();
        // Empty text gives 0, and so does text that does not begin with a number, since strtol
        // then converts nothing.
        viewInfo_.setQuality(quality.empty() ? 0 : static_cast<int32_t>(std::strtol(quality.c_str(), nullptr, 10)));
        splashScreenFlag_ = preferences->getSplashScreenFlag();
        doNotNotifyNewVersion_ = preferences->getDoNotNotifyNewVersion();
        startUpMode_ = preferences->getStartUpMode();
        alwaysOnTop_ = preferences->getAlwaysOnTop();
        disableScreenSaver_ = preferences->getDisableScreenSaver();
        const std::string skin = preferences->getSkinDirectory();
        if (!skin.empty() && options_ != nullptr) options_->setSkinFileName(skin);
        // Kept for openFile, which sends the movie directory through it. If reading the payload
        // throws, this line is not reached and preferences_ stays as it was; while it is null,
        // openFile sends no preferences.
        preferences_ = std::move(preferences);
        for (const auto& record : qualityBars_) {
            record.widget->setValue(viewInfo_.getQuality());
            repaintObject(record.window, record.widget);
        }
    } catch (const std::exception& e) {
        // Unreadable preferences: the player starts with its defaults.
        logFailure("UIHandler CONTROL_TO_VIEW_START_MAIN_WINDOW", e);
    }
    // Reached after unreadable preferences as well, so the start goes on either way. The flag is
    // set before the wait is ended, so that it is already in place when the waiting code resumes.
    startRequested_.store(true);
    if (startWait_ != nullptr) startWait_->quit();
    // A request that comes after the wait gave up finds the windows shown
    // already; the report the control side missed then goes once more, so
    // that its start-up goes on and the view becomes ready.
    if (mainWindowStarted_) fire(uiSynchronousEventSupport_, VIEW_TO_CONTROL_MAIN_WINDOW_STARTED, "");
}

void UIHandler::handleStateChange(const std::string& payload) {
    if (payload == "playing") {
        // playState_ is 2 while playing, 1 while paused and 0 when stopped. The play/pause buttons
        // know only two states: 1 while playing and 0 for everything else.
        playState_ = 2;
        if (skin_ != nullptr) skin_->setPlayState(2);
        setPlayPauseButtons(1);
    } else if (payload == "paused") {
        playState_ = 1;
        repaintWindows();
        if (skin_ != nullptr) skin_->setPlayState(1);
        setPlayPauseButtons(0);
    } else if (payload == "stopped") {
        playState_ = 0;
        // A stop rewinds the movie: play starts again from its beginning,
        // and no position report comes to say so.
        showCurrentTime(0.0);
        for (const auto& record : progressBars_) {
            // The bar goes to its lowest value but not below 0: a minimum of 10 gives 10, a
            // minimum of -5 gives 0.
            record.widget->setValue(record.widget->getMinValue() > 0 ? record.widget->getMinValue() : 0);
            repaintObject(record.window, record.widget);
        }
        if (skin_ != nullptr) skin_->setPlayState(0);
        repaintWindows();
        setPlayPauseButtons(0);
    } else {
        // An unknown state resets the buttons only; playState_ keeps its last value, which the
        // menu is then given again.
        setPlayPauseButtons(0);
    }
    if (popupMenu_ != nullptr) popupMenu_->setPlayState(playState_);
    followPlayState();
    repaintWindows();
}

void UIHandler::setPlayPauseButtons(uint32_t state) {
    for (const auto& record : playPauseButtons_) {
        record.widget->setState(state);
        repaintObject(record.window, record.widget);
    }
}

void UIHandler::handleException(const std::string& payload) {
    // An error may come in the middle of a transition, whose wait cursor would otherwise stay over
    // the error box. If no cursor was pushed, Qt does nothing here.
    if (!ready_ && application_ != nullptr) QApplication::restoreOverrideCursor();
    ZembException exception;
    std::istringstream in(payload);
    try {
        in >> exception;
    } catch (const std::exception& e) {
        logFailure("UIHandler CONTROL_TO_VIEW_EXCEPTION", e);
        return;
    }
    // Text that does not hold a whole exception shows no box.
    if (in.fail()) return;
    // Posted rather than shown here: a box runs a modal loop, which must not
    // run while the view's lock is held.
    QMessageBox::Icon icon;
    std::string caption;
    // The type decides the icon and the caption. Only the three types tested here reach the user;
    // another type returns without a box.
    if (exception.getType() == ExceptionType::errorWarning) {
        icon = QMessageBox::Warning;
        caption = "Zemb Player: Error.";
    } else if (exception.getType() == ExceptionType::badUserInput) {
        icon = QMessageBox::Warning;
        caption = "Zemb Player: Bad Input.";
    } else if (exception.getType() == ExceptionType::errorStop) {
        icon = QMessageBox::Critical;
        caption = "Zemb Player: Error.";
    } else {
        return;
    }
    post(ZembDialogEventType::MESSAGE_BOX, nullptr, exception.getMessage(), caption, static_cast<intptr_t>(icon));
}

// ---- work on the GUI thread

bool UIHandler::isSkinWindow(const QWidget* widget) const {
    // Only addresses are compared and the widget is not dereferenced, so the question may be asked
    // about a window that was deleted along with its skin.
    if (skin_ == nullptr || widget == nullptr) return false;
    const ObjectRegistry& registry = *skin_->getObjectRegistry();
    for (int i = 0; i < registry.getWindowCount(); ++i) {
        if (registry.getWindow(i) == widget) return true;
    }
    return false;
}

void UIHandler::customEvent(QEvent* event) {
    auto* work = dynamic_cast<ZembDialogCustomEvent*>(event);
    if (work == nullptr) return;
    // Work posted before a skin change names the old skin's windows.
    if (work->getParent() != nullptr && !isSkinWindow(work->getParent())) {
        // The repaint's value points to a widget of the old skin, so it must not be used any more.
        // A dialog is still worth showing and only needs a window that exists, so it moves to the
        // present video window.
        if (static_cast<int>(work->type()) == ZembDialogEventType::REPAINT_OBJECT) return;
        work->setParent(videoWindow_);
    }
    try {
        switch (static_cast<int>(work->type())) {
        case ZembDialogEventType::MESSAGE_BOX:
            showMessageBox(*work);
            break;
        case ZembDialogEventType::REGISTRATION_FORM:
            showRegistrationForm(work->getParent());
            break;
        case ZembDialogEventType::NEW_VERSION_FORM:
            showNewVersionForm(work->getParent(), work->getText());
            break;
        case ZembDialogEventType::OPEN_FILE:
            openRequestedFile(work->getText());
            break;
        case ZembDialogEventType::OPTIONS_DIALOG:
            showOptionsFromText(work->getText());
            break;
        case ZembDialogEventType::REPAINT_OBJECT:
            if (auto* window = dynamic_cast<UIWindow*>(work->getParent())) {
                // Undoes the conversion made in repaintObject. The window has passed the
                // isSkinWindow test above by now.
                window->repaintObject(reinterpret_cast<UIObject*>(work->getValue()));
            }
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        // Qt does not support exceptions that pass through its event loop, so a failing piece of
        // work is logged and ends here.
        logFailure("UIHandler::customEvent " + std::to_string(static_cast<int>(work->type())), e);
    } catch (...) {
        writeProcessLog("UIHandler::customEvent failed");
    }
}

void UIHandler::showMessageBox(const ZembDialogCustomEvent& event) {
    MessageBoxRequest request;
    // The event's value carries the icon; 0, sent when the caller named none, stands for
    // Information.
    request.icon = event.getValue() != 0 ? static_cast<QMessageBox::Icon>(event.getValue()) : QMessageBox::Information;
    request.parent = event.getParent();
    request.title = QString::fromStdString(event.getCaption());
    request.text = QString::fromStdString(event.getText());
    request.buttons = QMessageBox::Ok;
    ModalDialogSeam::current().execMessageBox(request);
}

void UIHandler::showRegistrationForm(QWidget* parent) {
    auto* form = new registrationbox(parent, nullptr, true, playerDialogFlags);
    // The form deletes itself when closed, which is why no pointer to it is kept. show returns at
    // once, so the form is still open when this method ends.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->addObjectPointer("eventSupport", uiSynchronousEventSupport_);
    form->show();
}

void UIHandler::showNewVersionForm(QWidget* parent, const std::string& payload) {
    auto* form = new version(parent, nullptr, true, playerDialogFlags);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->addObjectPointer("eventSupport", uiSynchronousEventSupport_);
    form->addObjectPointer("playEventSupport", playEventSupport_);
    // Handed over before the form is shown, so that it does not appear without its contents.
    form->setPayload(payload);
    form->show();
}

void UIHandler::showOptionsFromText(const std::string& xml) {
    std::unique_ptr<UserPreferences> preferences;
    try {
        preferences = UserPreferences::readXml(xml);
    } catch (const std::exception& e) {
        // Without readable preferences there are no settings to start from, so the dialog is not
        // opened.
        logFailure("UIHandler options dialog", e);
        return;
    }
    showOptionsDialog(std::move(preferences));
}

// ---- commands

void UIHandler::openRequestedFile(const std::string& path) {
    if (path.empty()) return;
    // Only one path is kept: a second request before initialisation replaces the first.
    if (!initialised_) {
        // The window takes drops as soon as it shows, a moment before the
        // player has finished starting: a movie dropped then is what the
        // user wants to see once it has.
        requestedFile_ = path;
        return;
    }
    // A request during a transition is dropped, not kept for later.
    if (!ready_) return;
    // The preferred window is brought up before the file opens, so that the view info openFile
    // sends already describes it.
    if (startUpMode_ == 1) showCompact();
    if (startUpMode_ == 2) showFullScreen();
    openFile(path);
}

void UIHandler::openFile(const std::string& path) {
    // Goes out ahead of the open command, so the control side knows the present window before it
    // starts on the file.
    sendViewInfo();
    currentFile_ = path;
    const size_t slash = path.rfind('/');
    movieDirectory_ = slash == std::string::npos || slash == 0 ? path : path.substr(0, slash);
    if (preferences_ != nullptr) {
        // Earlier marks are cleared so that the changes sent below hold the movie directory and
        // not settings left over from before.
        preferences_->clearDirtyAttributes();
        preferences_->setMovieDirectory(movieDirectory_);
        const std::string changes = preferences_->getDirtyAttributesXml();
        fire(preferencesEventSupport_, VIEW_TO_CONTROL_SET_USER_PREFERENCES, changes);
        fire(uiSynchronousEventSupport_, VIEW_TO_CONTROL_SET_USER_PREFERENCES, changes);
    }
    fireCommand(VIEW_TO_CONTROL_OPEN_FILE, path);
    activateCurrentWindow();
}

void UIHandler::play() {
    // No file has been chosen yet, or the last one was refused, so the user is asked for one.
    if (currentFile_.empty()) {
        mapper_->showOpenDialog();
        return;
    }
    // Only a start from the stopped state needs this: pause leaves the screen saver suspended, and
    // stop is what restores it.
    if (playState_ == 0 && disableScreenSaver_) suspendScreenSaver();
    fireCommand(VIEW_TO_CONTROL_PLAY, currentFile_);
}

void UIHandler::pause() { fireCommand(VIEW_TO_CONTROL_PAUSE, ""); }

void UIHandler::stop() {
    if (disableScreenSaver_) restoreScreenSaver();
    fireCommand(VIEW_TO_CONTROL_STOP, "");
}

void UIHandler::fastForward() { fireCommand(VIEW_TO_CONTROL_FASTFORWARD, currentFile_); }

void UIHandler::rewind() { fireCommand(VIEW_TO_CONTROL_REWIND, currentFile_); }

void UIHandler::fireCommand(int32_t id, const std::string& payload) {
    fire(playCommandsEventSupport_, id, payload);
    // A held bar follows the pointer and lets the position reports pass;
    // let go, it shows where the seek went (or the report of the last seek
    // still to come moves it there).
    if (id == VIEW_TO_CONTROL_SEEK) placeProgressBars();
}

// Does not open the dialog itself. The options dialog appears when the control side sends
// CONTROL_TO_VIEW_PREFERENCES_INITIALIZED with the settings.
void UIHandler::requestPreferences() { fire(preferencesEventSupport_, VIEW_TO_CONTROL_GET_USER_PREFERENCES, ""); }

void UIHandler::showOptionsDialog(std::unique_ptr<UserPreferences> prefs) {
    if (prefs == nullptr) return;
    movieDirectory_ = prefs->getMovieDirectory();
    const std::string quality = prefs->getPlaybackQuality();
    viewInfo_.setQuality(quality.empty() ? 0 : static_cast<int32_t>(std::strtol(quality.c_str(), nullptr, 10)));
    splashScreenFlag_ = prefs->getSplashScreenFlag();
    doNotNotifyNewVersion_ = prefs->getDoNotNotifyNewVersion();
    startUpMode_ = prefs->getStartUpMode();
    alwaysOnTop_ = prefs->getAlwaysOnTop();
    disableScreenSaver_ = prefs->getDisableScreenSaver();
    // runModal below keeps handling events, so a second request can arrive while the dialog is up.
    // It updates the members above and stops here, since replacing optionsDialog_ would destroy
    // the dialog that is running.
    if (optionsDialog_ != nullptr) return;  // one is running already
    optionsDialog_ = std::make_unique<OptionsDialog>(videoWindow_, nullptr, false, playerDialogFlags);
    OptionsDialog& dialog = *optionsDialog_;
    dialog.setEventSupport(playEventSupport_);
    dialog.setViewInfo(&viewInfo_);
    dialog.setQuality(viewInfo_.getQuality());
    dialog.setDoNotNotifyNewVersion(doNotNotifyNewVersion_);
    dialog.setStartUpMode(startUpMode_);
    dialog.setSplashScreenFlag(splashScreenFlag_);
    dialog.setAlwaysOnTop(alwaysOnTop_);
    dialog.setBrightness(viewInfo_.getBrightness());
    dialog.setContrast(viewInfo_.getContrast());
    dialog.setSaturation(viewInfo_.getSaturation());
    dialog.setDisableScreenSaver(prefs->getDisableScreenSaver());
    runModal(dialog);
    activateCurrentWindow();
    viewInfo_.setQuality(dialog.getQuality());
    // From here on the marks record what this dialog changed. The quality is set each time, and
    // the settings compared below only if they differ, so the XML sent at the end stays short.
    prefs->clearDirtyAttributes();
    prefs->setPlaybackQuality(std::to_string(viewInfo_.getQuality()));
    if (dialog.getDoNotNotifyNewVersion() != doNotNotifyNewVersion_) {
        doNotNotifyNewVersion_ = dialog.getDoNotNotifyNewVersion();
        prefs->setDoNotNotifyNewVersion(doNotNotifyNewVersion_);
    }
    if (dialog.getStartUpMode() != startUpMode_) {
        startUpMode_ = dialog.getStartUpMode();
        prefs->setStartUpMode(startUpMode_);
    }
    if (dialog.getSplashScreenFlag() != splashScreenFlag_) {
        splashScreenFlag_ = dialog.getSplashScreenFlag();
        prefs->setSplashScreenFlag(splashScreenFlag_);
    }
    if (dialog.getAlwaysOnTop() != alwaysOnTop_) {
        alwaysOnTop_ = dialog.getAlwaysOnTop();
        prefs->setAlwaysOnTop(alwaysOnTop_);
        // Applied to the open windows at once, without waiting for the next start.
        if (skin_ != nullptr) {
            const ObjectRegistry& registry = *skin_->getObjectRegistry();
            for (int i = 0; i < registry.getWindowCount(); ++i) registry.getWindow(i)->setAlwaysOnTop(alwaysOnTop_);
        }
    }
    const bool disable = dialog.getDisableScreenSaver();
    // prefs still holds the setting the dialog began with, so this test has to come before the new
    // one is stored below. When playback is stopped nothing is switched, because play suspends the
    // screen saver itself when it starts.
    if (playState_ != 0 && prefs->getDisableScreenSaver() != disable) {
        if (disable) {
            suspendScreenSaver();
        } else {
            restoreScreenSaver();
        }
    }
    prefs->setDisableScreenSaver(disable);
    disableScreenSaver_ = disable;
    fire(preferencesEventSupport_, VIEW_TO_CONTROL_SET_USER_PREFERENCES, prefs->getDirtyAttributesXml());
    // Ends the life of what dialog refers to, so all results must have been read before this. It
    // also lets the next request open a dialog again.
    optionsDialog_.reset();
}

void UIHandler::activateCurrentWindow() {
    // Display mode 0 is the normal window, 1 the compact one and 2 full screen. Any of them may
    // not exist yet, in which case nothing is activated.
    QWidget* window = nullptr;
    if (displayMode_ == 0) window = videoWindow_;
    if (displayMode_ == 1) window = compactWindow_;
    if (displayMode_ == 2) window = fullscreenWindow_.get();
    if (window == nullptr) return;
    window->setFocus();
    window->activateWindow();
}

// ---- input

void UIHandler::mousePressEvent(UIWindow* window, int32_t x, int32_t y, int32_t button) {
    // Clicks during start-up or a transition are dropped, and without a skin there is nothing for
    // the mapper to match them against.
    if (!ready_ || skin_ == nullptr) return;
    mapper_->mousePressEvent(window, x, y, button);
}

void UIHandler::mouseReleaseEvent(UIWindow* window, int32_t x, int32_t y, int32_t button) {
    if (!ready_ || skin_ == nullptr) return;
    mapper_->mouseReleaseEvent(window, x, y, button);
}

void UIHandler::mouseMoveEvent(UIWindow* window, int32_t x, int32_t y) {
    // The pointer coming back always wakes the full-screen window.
    if (fullscreenWindow_ != nullptr) fullscreenWindow_->resetIdle();
    if (!ready_ || skin_ == nullptr) return;
    mapper_->mouseMoveEvent(window, x, y);
}

bool UIHandler::handleKey(QKeyEvent* event) {
    // Answers true without passing the key on, so that no command starts from the keyboard during
    // a transition.
    if (!ready_) return true;
    return mapper_->keyPressEvent(event);
}

void UIHandler::menuCommand(int32_t id) { mapper_->menuCommand(id); }

// Takes the same way as CONTROL_TO_VIEW_REGISTRATION: the form is built later in customEvent,
// after the caller has returned.
void UIHandler::showSignUpForm() { post(ZembDialogEventType::REGISTRATION_FORM, videoWindow_); }

void UIHandler::showPopupMenu(const QPoint& globalPosition) {
    if (popupMenu_ == nullptr) return;
    // The full-screen window is told before the menu opens. menuClosed, which init gave to the
    // menu as a callback, takes this back.
    if (fullscreenWindow_ != nullptr) fullscreenWindow_->setMenuOpen(true);
    popupMenu_->popup(globalPosition);
}

void UIHandler::menuClosed() {
    if (fullscreenWindow_ != nullptr) fullscreenWindow_->setMenuOpen(false);
}
