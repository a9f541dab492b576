// The view's skin: choosing the folder, loading, checking and binding.
#include <QCoreApplication>
#include <QWidget>

#include "framework/EventSupport.h"
#include "framework/ProcessLog.h"
#include "players/control/PlayerEventId.h"
#include "players/control/UserPreferences.h"
#include "players/playerUI/PlaybackTime.h"
#include "players/playerUI/PlayerOptions.h"
#include "players/playerUI/SkinFolder.h"
#include "players/playerUI/UIHandler.h"
#include "players/playerUI/ZembDialogCustomEvent.h"
#include "players/skin/Button.h"
#include "players/skin/DrawQueue.h"
#include "players/skin/FullscreenWindow.h"
#include "players/skin/Label.h"
#include "players/skin/Layer.h"
#include "players/skin/ObjectRegistry.h"
#include "players/skin/PlaybackArea.h"
#include "players/skin/Point.h"
#include "players/skin/ResizeTracker.h"
#include "players/skin/ScrollBar.h"
#include "players/skin/Skin.h"
#include "players/skin/SkinActionCode.h"
#include "players/skin/SkinLoader.h"
#include "players/skin/SkinProperties.h"
#include "players/skin/UIWindow.h"

#include <QEventLoop>
#include <QTimer>

#include <new>

namespace {

// Serves both as the name used when the options give none and as the second attempt in loadSkin,
// where comparing against it keeps a failing default from being tried twice.
const char* const defaultSkinName = "Default.vsk";

// Calls f for the windows in registry order. A null skin counts as having no windows, so callers
// such as hideSkinWindows need no check of their own.
template <class F>
void forEachWindow(const Skin* skin, F f) {
    if (skin == nullptr) return;
    const ObjectRegistry& registry = *skin->getObjectRegistry();
    for (int i = 0; i < registry.getWindowCount(); ++i) f(registry.getWindow(i));
}

// The skin loader reads the folder from options; the view's own options
// keep the name the user chose while the loader reads the folder.
class FolderOptions : public PlayerOptionsInterface {
public:
    explicit FolderOptions(std::string folder) : folder_(std::move(folder)) {}
    std::string getSkinFileName() const override { return folder_; }

private:
    std::string folder_;
};

}  // namespace

std::unique_ptr<SkinFolder> UIHandler::prepareSkinFolder(const std::string& path, std::string* unpackFailure) {
    return SkinFolder::prepare(path, unpackFailure);
}

// The options receive the prepared folder's path before the load is known to succeed, so a caller
// that may refuse the skin has to save the old value and put it back, as applySkin does. Running
// out of memory gives null; other exceptions pass through to the caller.
std::unique_ptr<Skin> UIHandler::loadSkinFrom(const SkinFolder& folder) {
    if (options_ != nullptr) options_->setSkinFileName(folder.getFolder());
    try {
        return skinLoader_->load(FolderOptions(folder.getFolder()));
    } catch (const std::bad_alloc&) {
        // The loader tells the user of a skin that ran out of memory; this
        // keeps one that ran out while doing so from ending the player.
        writeProcessLog("UIHandler::loadSkinFrom out of memory loading " + folder.getFolder());
        return nullptr;
    }
}

// Null is accepted and refused like a bad skin, so the result of loadSkinFrom can be passed in
// unchecked. The resize zones are computed only for a skin that passed its own validation.
bool UIHandler::validateSkin(Skin* skin) {
    if (skin == nullptr || !skin->validate()) return false;
    skin->computeResizeZones();
    return true;
}

// Fills both outputs on success. After a failure both are null, provided skin was null on entry,
// so loadSkin can test the skin alone and call this again with the same variables.
bool UIHandler::loadAndValidate(const std::string& name, std::unique_ptr<SkinFolder>* folder,
                                std::unique_ptr<Skin>* skin, std::string* unpackFailure) {
    *folder = prepareSkinFolder(SkinFolder::skinBase() + name, unpackFailure);
    if (*folder == nullptr) return false;
    *skin = loadSkinFrom(**folder);
    if (!validateSkin(skin->get())) {
        // The skin is released before the folder it was loaded from; the other places that drop
        // both keep the same order.
        skin->reset();
        folder->reset();
        return false;
    }
    return true;
}

// Runs the start-up sequence: wait for the start request, load the chosen skin or the default,
// bind it, then send the first view info. Returns 1 with skin_, skinFolder_ and videoWindow_ set,
// or 0 with no skin held.
int32_t UIHandler::loadSkin() {
    if (!startRequested_.load()) {
        // The control side asks for the main window once it has read the
        // preferences, which may name the skin. Events keep flowing while
        // the view waits; a control side that never asks does not keep the
        // player from starting.
        QEventLoop wait;
        // This points at a loop on the stack, so it must be null again before the block ends.
        startWait_ = &wait;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &wait, [this, &wait] {
            if (startRequested_.load()) wait.quit();
        });
        // A request that only sets the flag is noticed at the next tick, within about 100
        // milliseconds.
        poll.start(100);
        // The loop is the timer's context object, so a timeout still pending when the wait ends
        // early is dropped together with the loop.
        QTimer::singleShot(startWaitMilliseconds_, &wait, &QEventLoop::quit);
        if (!startRequested_.load()) wait.exec();
        startWait_ = nullptr;
        if (!startRequested_.load()) writeProcessLog("UIHandler::loadSkin no start request came; loading the skin");
    }
    std::string name = options_ != nullptr ? options_->getSkinFileName() : std::string();
    if (name.empty()) name = defaultSkinName;
    std::unique_ptr<SkinFolder> folder;
    std::unique_ptr<Skin> skin;
    std::string unpackFailure;
    noSkinReason_.clear();
    // With "Blue.vsk" chosen and failing, the default gets the second attempt. If the chosen name
    // is already the default, the second half of the condition is false and the failure stands.
    if (!loadAndValidate(name, &folder, &skin, &unpackFailure) && name != defaultSkinName) {
        writeProcessLog("UIHandler::loadSkin the skin " + name + " does not load; falling back to " + defaultSkinName);
        name = defaultSkinName;
        // The reason told to the user must belong to the last attempt, not to the skin that was
        // given up.
        unpackFailure.clear();
        loadAndValidate(name, &folder, &skin, &unpackFailure);
    }
    if (skin == nullptr) {
        // Reinstalling would not help a machine that has no room for the
        // unpacked skin: the user is told what stands in the way.
        if (!unpackFailure.empty()) {
            noSkinReason_ = "The Zemb Player cannot unpack its interface skin: " + unpackFailure +
                            ".\nSet TMPDIR to a folder you can write in, or make room in the temporary folder.";
        }
        reportNoSkin();
        return 0;
    }
    // Ownership moves into the members before binding, because bindSkinObjects walks skin_ and not
    // a parameter.
    skin_ = std::move(skin);
    skinFolder_ = std::move(folder);
    // Binding fails when no window besides the compact one has a playback area; there is then no
    // video window to take an id from below.
    if (!bindSkinObjects()) {
        skin_.reset();
        skinFolder_.reset();
        reportNoSkin();
        return 0;
    }
    skinName_ = name;
    viewInfo_.setWindowId(static_cast<int32_t>(videoWindow_->getVideoWindowId()));
    const std::unique_ptr<Point> size = videoWindow_->getVideoSize();
    viewInfo_.setDisplayX(0);
    viewInfo_.setDisplayY(0);
    // A window that reports no video size gives a display of 0 by 0.
    viewInfo_.setDisplayWidth(size != nullptr ? size->getX() : 0);
    viewInfo_.setDisplayHeight(size != nullptr ? size->getY() : 0);
    viewInfo_.setAspectX(0);
    viewInfo_.setAspectY(0);
    viewInfo_.setColorKey(-1);
    sendViewInfo();
    return 1;
}

// The entry point tells the user that no skin loads; the log keeps where
// the view looked.
void UIHandler::reportNoSkin() {
    writeProcessLog("UIHandler::loadSkin no skin loads from " + SkinFolder::skinBase() + ", not even " +
                    defaultSkinName);
}

// Replaces the skin while the player runs. Each check that can refuse the new skin comes before
// the old one is hidden, so a false result leaves the bound skin and its windows as they were.
bool UIHandler::applySkin(const std::string& name) {
    std::unique_ptr<SkinFolder> folder = prepareSkinFolder(SkinFolder::skinBase() + name);
    if (folder == nullptr) return false;
    // Saved before loadSkinFrom overwrites it. The return above needs no restoring, since the
    // options have not been touched by then.
    const std::string oldOption = options_ != nullptr ? options_->getSkinFileName() : std::string();
    std::unique_ptr<Skin> fresh = loadSkinFrom(*folder);
    if (fresh == nullptr || !validateSkin(fresh.get())) {
        if (options_ != nullptr) options_->setSkinFileName(oldOption);
        return false;
    }
    // A skin whose only video area is its compact window cannot show a movie
    // in normal mode: it is refused before the old skin is touched.
    bool hasVideoWindow = false;
    // The flag is set by a single suitable window, whatever else the skin holds.
    forEachWindow(fresh.get(), [&](UIWindow* window) {
        if (window->getPlaybackArea() != nullptr && !window->isCompactWindow()) hasVideoWindow = true;
    });
    if (!hasVideoWindow) {
        if (options_ != nullptr) options_->setSkinFileName(oldOption);
        return false;
    }
    const bool wasCompact = displayMode_ == 1;
    hideSkinWindows();
    // The old skin and its folder stay alive in these locals until the new skin is bound and
    // shown, and are destroyed at the end of the method.
    std::unique_ptr<Skin> old = std::move(skin_);
    std::unique_ptr<SkinFolder> oldFolder = std::move(skinFolder_);
    skin_ = std::move(fresh);
    skinFolder_ = std::move(folder);
    // The result needs no test: the check above already found a window that has a playback area
    // and is not compact, which is what binding looks for.
    bindSkinObjects();
    if (displayMode_ != 2) {
        if (wasCompact) {
            // Compact mode is left here so that the new skin first comes up with its normal
            // windows; showCompact below enters it again with the newly bound ones.
            displayMode_ = 0;
        }
        showSkinWindows();
    } else {
        // In mode 2 the skin's windows are not shown, but they still need the view info and
        // running draw queues.
        forEachWindow(skin_.get(), [this](UIWindow* window) { window->setViewInfo(&viewInfo_); });
        startDrawQueues();
    }
    // In mode 2 the window id stays as it is, so the picture is not moved to the new skin's
    // window.
    if (displayMode_ != 2) viewInfo_.setWindowId(static_cast<int32_t>(videoWindow_->getVideoWindowId()));
    // Carries the video size over to the new skin. A saved size of 640 by 360 becomes the display
    // size in the view info, the size of the new video window and the size passed to placeDisplay.
    if (savedVideoSize_ != nullptr && displayMode_ != 2) {
        const int32_t width = savedVideoSize_->getX();
        const int32_t height = savedVideoSize_->getY();
        viewInfo_.setDisplayWidth(width);
        viewInfo_.setDisplayHeight(height);
        videoWindow_->setVideoSize(width, height);
        placeDisplay(videoWindow_, width, height);
    }
    if (wasCompact) {
        showCompact();
    } else {
        sendViewInfo();
    }
    skinName_ = name;
    if (preferences_ != nullptr) {
        // Earlier change marks are cleared first, so that the XML taken below reports the skin
        // directory and not older changes with it.
        preferences_->clearDirtyAttributes();
        preferences_->setSkinDirectory(skinName_);
        const std::string changes = preferences_->getDirtyAttributesXml();
        fire(preferencesEventSupport_, VIEW_TO_CONTROL_SET_USER_PREFERENCES, changes);
        fire(uiSynchronousEventSupport_, VIEW_TO_CONTROL_SET_USER_PREFERENCES, changes);
    }
    // The resize tracker belongs to the skin, so the new one has to be given the current aspect
    // ratio.
    setResizeAspect(viewInfo_.getDisplayWidth(), viewInfo_.getDisplayHeight());
    // The old skin's windows go now; its unpacked folder with it. Repaints
    // still waiting for them are dropped.
    QCoreApplication::removePostedEvents(this, ZembDialogEventType::REPAINT_OBJECT);
    // Queued repaints carry pointers to the old skin's windows and widgets, so they had to be
    // removed before this. The folder goes after the skin that was loaded from it.
    old.reset();
    oldFolder.reset();
    return true;
}

// Reads only the properties of a skin, without loading or binding it. Null means that the folder
// could not be prepared or that the loader returned nothing.
std::unique_ptr<SkinProperties> UIHandler::loadSkinProperties(const std::string& path) {
    std::unique_ptr<SkinFolder> folder = prepareSkinFolder(path);
    if (folder == nullptr) return nullptr;
    std::unique_ptr<SkinProperties> properties = skinLoader_->loadProperties(folder->getFolder());
    // The browser shows the path it listed, not the private copy, which goes
    // with the folder object here.
    if (properties != nullptr) properties->setPath(folder->isUnpacked() ? path : folder->getFolder());
    return properties;
}

// Drawing stops before the window disappears; startDrawQueues has to run again once windows are
// back in use.
void UIHandler::hideSkinWindows() {
    forEachWindow(skin_.get(), [](UIWindow* window) {
        window->getDrawQueue()->stop();
        window->hide();
    });
}

// Returns 0 without a skin, otherwise 1. The windows have the view info before their draw queues
// start.
int32_t UIHandler::showSkinWindows() {
    if (skin_ == nullptr) return 0;
    showNormalWindows();
    forEachWindow(skin_.get(), [this](UIWindow* window) { window->setViewInfo(&viewInfo_); });
    startDrawQueues();
    return 1;
}

// The full-screen control and compact windows are left out because they belong to the other
// display modes.
void UIHandler::showNormalWindows() {
    forEachWindow(skin_.get(), [](UIWindow* window) {
        if (window->isShown() && !window->isFullscreenControl() && !window->isCompactWindow()) window->show();
    });
}

// A queue already running is left alone, so calling this again does not start it twice.
void UIHandler::startDrawQueues() {
    forEachWindow(skin_.get(), [](UIWindow* window) {
        DrawQueue* queue = window->getDrawQueue();
        if (queue != nullptr && !queue->isRunning()) queue->start();
    });
}

void UIHandler::stopDrawQueues() {
    forEachWindow(skin_.get(), [](UIWindow* window) {
        if (window->getDrawQueue() != nullptr) window->getDrawQueue()->stop();
    });
}

// The records hold plain pointers to widgets and windows of the bound skin, so they must be
// emptied before another skin's objects are added.
void UIHandler::clearBindings() {
    timeLabels_.clear();
    totalTimeLabels_.clear();
    fileNameLabels_.clear();
    qualityBars_.clear();
    progressBars_.clear();
    volumeBars_.clear();
    playPauseButtons_.clear();
}

// Labels and buttons are recognised by exact name, scroll bars by their action. Several widgets
// may match, in one window or in many, and each gets its own record paired with its window.
void UIHandler::bindLayer(UIWindow* window, Layer* layer) {
    for (int i = 0; i < layer->getLabelCount(); ++i) {
        Label* label = layer->getLabel(i);
        const std::string name = label->getName();
        if (name == "FILENAME") fileNameLabels_.push_back({label, window});
        if (name == "TIME") timeLabels_.push_back({label, window});
        if (name == "TOTALTIME") totalTimeLabels_.push_back({label, window});
    }
    for (int i = 0; i < layer->getScrollBarCount(); ++i) {
        ScrollBar* bar = layer->getScrollBar(i);
        switch (bar->getAction()) {
        case SkinActionCode::PROGRESS:
            progressBars_.push_back({bar, window});
            break;
        case SkinActionCode::QUALITY:
            // A quality of -1 leaves the bar at the value it already has.
            if (viewInfo_.getQuality() != -1) bar->setValue(viewInfo_.getQuality());
            qualityBars_.push_back({bar, window});
            break;
        case SkinActionCode::VOLUME:
            bar->setValue(viewInfo_.getVolume());
            volumeBars_.push_back({bar, window});
            break;
        default:
            break;
        }
    }
    for (int i = 0; i < layer->getButtonCount(); ++i) {
        Button* button = layer->getButton(i);
        if (button->getName() == "PLAY_PAUSE") playPauseButtons_.push_back({button, window});
    }
}

// Rebuilds the view's pointers and widget records from skin_, then brings the new widgets up to
// the current play state, times and file. Returns false, before that second part, when no video
// window is found.
bool UIHandler::bindSkinObjects() {
    fullscreenControlWindow_ = nullptr;
    compactWindow_ = nullptr;
    videoWindow_ = nullptr;
    clearBindings();
    forEachWindow(skin_.get(), [this](UIWindow* window) {
        window->setHandler(windowInput());
        if (window->isFullscreenControl()) fullscreenControlWindow_ = window;
        if (window->isCompactWindow()) compactWindow_ = window;
        for (int l = 0; l < window->getLayerCount(); ++l) bindLayer(window, window->getLayer(l));
    });
    // The full-screen window outlives every skin: it hides the controls of
    // the skin bound now, never those of one already gone.
    if (fullscreenWindow_ != nullptr) fullscreenWindow_->setControlWindow(fullscreenControlWindow_);
    // This needs a pass of its own: the compact window may come after others in the registry, and
    // it is known only once the first pass is over. If several windows qualify, the last one wins.
    forEachWindow(skin_.get(), [this](UIWindow* window) {
        if (window->getPlaybackArea() != nullptr && window != compactWindow_) videoWindow_ = window;
    });
    if (videoWindow_ == nullptr) return false;
    forEachWindow(skin_.get(), [this](UIWindow* window) {
        // A skin bound while a file is open must show the labels that are meant to stay hidden
        // only without a video.
        if (!currentFile_.empty()) {
            for (int l = 0; l < window->getLayerCount(); ++l) {
                Layer* layer = window->getLayer(l);
                for (int k = 0; k < layer->getLabelCount(); ++k) {
                    if (layer->getLabel(k)->getDontShowWhenNoVideoLoaded()) layer->getLabel(k)->setVisible(true);
                }
            }
        }
        window->setAlwaysOnTop(alwaysOnTop_);
        window->setViewInfo(&viewInfo_);
    });
    skin_->setPlayState(playState_);
    // Play state 2 puts the buttons in state 1; other play states give 0.
    for (const auto& record : playPauseButtons_) record.widget->setState(playState_ == 2 ? 1 : 0);
    for (const auto& record : totalTimeLabels_) record.widget->setCaption(formatPlaybackTime(totalTime_));
    for (const auto& record : timeLabels_) record.widget->setCaption(formatPlaybackTime(currentTime_));
    // Keeps what follows the last slash: "/films/trip.mp4" becomes "trip.mp4", and a name without
    // a slash is used whole.
    const size_t slash = currentFile_.rfind('/');
    const std::string name = slash == std::string::npos ? currentFile_ : currentFile_.substr(slash + 1);
    if (!currentFile_.empty()) {
        for (const auto& record : fileNameLabels_) record.widget->setCaption(name);
    }
    return true;
}

// Does nothing without a skin or when the skin has no resize tracker.
void UIHandler::setResizeAspect(int32_t x, int32_t y) {
    if (skin_ != nullptr && skin_->getResizeTracker() != nullptr) skin_->getResizeTracker()->setAspectRatio(x, y);
}
