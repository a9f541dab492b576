/*
 * Shows the windows of a skin and stands in for the player behind them, reporting on standard
 * output what happens. The constructor makes the viewer the handler of the skin's windows and
 * gives them one shared view info. Pointer events are then wrapped and passed to the skin, and an
 * action that comes back from a release is carried out, which changes the play state, compact mode
 * or full screen. The full screen window exists only while that mode is on, so a null fullscreen_
 * is the test for it throughout. A timer beside this path reports changes of the idle state.
 */
#include "SkinViewer.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QTimer>

#include <cstdio>

#include "players/skin/Button.h"
#include "players/skin/Color.h"
#include "players/skin/DrawQueue.h"
#include "players/skin/FullscreenWindow.h"
#include "players/skin/Label.h"
#include "players/skin/Layer.h"
#include "players/skin/ObjectRegistry.h"
#include "players/skin/Point.h"
#include "players/skin/Skin.h"
#include "players/skin/SkinActionCode.h"
#include "players/skin/UIWindow.h"
#include "tools/ZembLock.h"

namespace {

// Flushes after each line because stdout is block buffered when it goes to a pipe or file; a
// program reading along would otherwise get the lines late.
void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// 32 characters are ample: a 64 bit id takes at most 16 digits, plus "0x" and the closing zero.
std::string hex(uint64_t id) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(id));
    return text;
}

// Visits the windows in registry order, hidden ones included, so callers filter for themselves.
template <class F>
void forEachWindow(const Skin& skin, F f) {
    const ObjectRegistry& registry = *skin.getObjectRegistry();
    for (int i = 0; i < registry.getWindowCount(); ++i) f(registry.getWindow(i));
}

// Hands over the layer along with the button, since a button's place in the window depends on its
// layer's position too.
template <class F>
void forEachButton(UIWindow* window, F f) {
    for (int l = 0; l < window->getLayerCount(); ++l) {
        Layer* layer = window->getLayer(l);
        for (int b = 0; b < layer->getButtonCount(); ++b) f(layer, layer->getButton(b));
    }
}

}  // namespace

SkinViewer::SkinViewer(std::unique_ptr<Skin> skin) : skin_(std::move(skin)) {
    viewInfo_.setColorKey(-1);
    viewInfo_.setVideoWidth(640);
    viewInfo_.setVideoHeight(360);
    // If several windows fit one of these roles, the last in registry order is kept; if none does,
    // the pointer is not set here, and its users test for null. The handler and view info are in
    // place before the draw queue starts.
    forEachWindow(*skin_, [this](UIWindow* window) {
        window->setHandler(this);
        window->setViewInfo(&viewInfo_);
        if (window->isFullscreenControl()) controlsWindow_ = window;
        if (window->isCompactWindow()) compactWindow_ = window;
        if (window->getPlaybackArea() != nullptr && !window->isCompactWindow()) videoWindow_ = window;
        window->getDrawQueue()->start();
    });
    idleWatch_ = new QTimer(this);
    connect(idleWatch_, &QTimer::timeout, this, &SkinViewer::reportIdle);
    // At 50 ms a change of the idle state is noticed by polling, soon after it happens.
    idleWatch_->start(50);
}

SkinViewer::~SkinViewer() {
    // The queues stop while the skin still exists, as skin_ is destroyed only after this body. The
    // full screen window goes here as well, since it was given pointers to viewInfo_, the controls
    // window and this viewer.
    forEachWindow(*skin_, [](UIWindow* window) { window->getDrawQueue()->stop(); });
    fullscreen_.reset();
}

// The order of the tests decides when a window fits more than one: a main window that is also
// compact is "MAIN". The result serves as the filter in showWindows, in the printed lines and as
// the file name in saveWindows.
std::string SkinViewer::roleOf(const UIWindow* window) {
    if (dynamic_cast<const FullscreenWindow*>(window) != nullptr) return "FULLSCREENWINDOW";
    if (window->isMainWindow()) return "MAIN";
    if (window->isCompactWindow()) return "COMPACT";
    if (window->isFullscreenControl()) return "FULLSCREEN";
    return window->getName();
}

// An empty name picks the windows the skin marks as shown, without controls and compact window;
// "all" picks every window, and anything else is matched against roleOf. Windows that don't match
// are left as they are, not hidden.
void SkinViewer::showWindows(const std::string& only) {
    forEachWindow(*skin_, [&](UIWindow* window) {
        const bool wanted = only.empty() ? window->isShown() && !window->isFullscreenControl() &&
                                               !window->isCompactWindow()
                                         : only == "all" || roleOf(window) == only;
        if (wanted) window->show();
    });
    // Keeps the mode in step with what is on screen, so that the next toggleCompact goes back to
    // the normal windows.
    compact_ = only == "COMPACT";
}

void SkinViewer::printWindows() const {
    int index = 0;
    forEachWindow(*skin_, [&](UIWindow* window) {
        const QPoint at = window->mapToGlobal(QPoint(0, 0));
        const QRect video = window->getVideoWindowRect();
        say("window " + std::to_string(index++) + " " + roleOf(window) + " id " + hex(window->winId()) + " video " +
            hex(window->getVideoWindowId()) + " at " + std::to_string(at.x()) + " " + std::to_string(at.y()) +
            " size " + std::to_string(window->width()) + " " + std::to_string(window->height()) + " videoRect " +
            std::to_string(video.x()) + " " + std::to_string(video.y()) + " " + std::to_string(video.width()) + " " +
            std::to_string(video.height()) + (window->isVisible() ? " shown" : " hidden"));
        forEachButton(window, [&](Layer* layer, Button* button) {
            // The button's own position, its offset and the layer's position add up: 10, 5 and 100
            // give x = 115. Unlike the window's "at", this is not mapped to the screen.
            const Point offset = window->getObjectOffset(button);
            const int x = button->getX() + offset.getX() + layer->getPosition()->getX();
            const int y = button->getY() + offset.getY() + layer->getPosition()->getY();
            say("button " + roleOf(window) + " " + button->getName() + " " + std::to_string(x) + " " +
                std::to_string(y) + " " + std::to_string(button->getDx()) + " " + std::to_string(button->getDy()) +
                " action " + std::to_string(button->getAction()));
        });
    });
}

// Hidden windows are skipped and don't count as failures, so the result is true when there was
// nothing to save.
bool SkinViewer::saveWindows(const std::string& folder) const {
    QDir().mkpath(QString::fromStdString(folder));
    bool saved = true;
    forEachWindow(*skin_, [&](UIWindow* window) {
        if (!window->isVisible()) return;
        const int w = window->getSize()->getX();
        const int h = window->getSize()->getY();
        QImage image(w, h, QImage::Format_ARGB32);
        const Color* mask = window->getMaskColor();
        // The mask colour is compared with red and blue exchanged, as the
        // window's shape does.
        const uint32_t v = mask != nullptr ? mask->getValue() : 0;
        // Swaps the outer two bytes and keeps green: 0x112233 becomes 0x332211.
        const uint32_t key = (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF);
        const VideoAreaState state = window->getVideoAreaState();
        window->compose(window->getViewInfo() != nullptr ? &state : nullptr);
        // Taken after compose and before the pixels are read, so the copy is made under the
        // window's drawing lock.
        ZembLock hold(&window->getDrawingLock());
        const std::vector<uint32_t>& pixels = window->getPixels();
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const uint32_t p = pixels[size_t(y) * w + x] & 0xFFFFFF;
                // A pixel equal to the key becomes 0, fully transparent; the others get alpha
                // 0xFF. The top byte of the source was cut off above, so it affects neither the
                // comparison nor the result. Without a mask colour the whole image is opaque.
                image.setPixel(x, y, mask != nullptr && p == key ? 0u : 0xFF000000u | p);
            }
        }
        const std::string path = folder + "/" + roleOf(window) + ".png";
        // save stands first so that it still runs after an earlier window has failed.
        saved = image.save(QString::fromStdString(path), "PNG") && saved;
        say("saved " + path);
    });
    return saved;
}

// True as soon as one window's draw queue holds an entry.
bool SkinViewer::isAnimating() const {
    bool animating = false;
    forEachWindow(*skin_, [&](UIWindow* window) { animating = animating || window->getDrawQueue()->count() > 0; });
    return animating;
}

void SkinViewer::repaintAll() {
    forEachWindow(*skin_, [](UIWindow* window) { window->getDrawQueue()->repaintWindow(); });
    // The full screen window is made by the viewer and not taken from the registry, so the loop
    // doesn't reach it.
    if (fullscreen_ != nullptr) fullscreen_->update();
}

// The states are 2 for playing, 1 for paused and 0 for stopped, as act passes them. PLAY_PAUSE
// buttons get state 1 only while playing, and the repaint comes last so that it shows the new
// states.
void SkinViewer::setPlayState(int32_t state) {
    playState_ = state;
    skin_->setPlayState(state);
    forEachWindow(*skin_, [state](UIWindow* window) {
        forEachButton(window, [state](Layer*, Button* button) {
            if (button->getName() == "PLAY_PAUSE") button->setState(state == 2 ? 1 : 0);
        });
    });
    repaintAll();
    say("state " + std::to_string(state));
}

void SkinViewer::hideSkinWindows() {
    forEachWindow(*skin_, [](UIWindow* window) { window->hide(); });
}

void SkinViewer::showNormalWindows() {
    forEachWindow(*skin_, [](UIWindow* window) {
        if (window->isShown() && !window->isFullscreenControl() && !window->isCompactWindow()) window->show();
    });
}

// Does nothing without a compact window or during full screen, so compact_ keeps its value there
// and leaveFullScreen can return to the same mode.
void SkinViewer::toggleCompact() {
    if (compactWindow_ == nullptr || fullscreen_ != nullptr) return;
    compact_ = !compact_;
    if (compact_) {
        const Point* at = videoWindow_ != nullptr ? videoWindow_->getPosition() : nullptr;
        hideSkinWindows();
        // The compact window opens where the video window stands; the way back carries no position
        // over.
        if (at != nullptr) compactWindow_->setPosition(at->getX(), at->getY());
        compactWindow_->show();
    } else {
        compactWindow_->hide();
        showNormalWindows();
    }
    say(std::string("compact ") + (compact_ ? "on" : "off"));
}

// Idle interval, view info, controls and handler are set before the window is shown. Hiding the
// skin's windows includes the controls, which come back with a press.
void SkinViewer::showFullScreen() {
    if (fullscreen_ != nullptr) return;
    fullscreen_ = std::make_unique<FullscreenWindow>();
    fullscreen_->setIdleInterval(idleInterval_);
    fullscreen_->setViewInfo(&viewInfo_);
    fullscreen_->setControlWindow(controlsWindow_);
    fullscreen_->setHandler(this);
    hideSkinWindows();
    fullscreen_->showFullScreen();
    fullscreen_->raise();
    viewInfo_.setFullScreen(true);
    const QPoint at = fullscreen_->mapToGlobal(QPoint(0, 0));
    say("fullscreen on id " + hex(fullscreen_->winId()) + " video " + hex(fullscreen_->getVideoWindowId()) + " at " +
        std::to_string(at.x()) + " " + std::to_string(at.y()) + " size " + std::to_string(fullscreen_->width()) + " " +
        std::to_string(fullscreen_->height()) +
        (controlsWindow_ != nullptr ? " controls " + hex(controlsWindow_->winId()) : std::string()));
}

void SkinViewer::leaveFullScreen() {
    if (fullscreen_ == nullptr) return;
    fullscreen_->hide();
    if (controlsWindow_ != nullptr) controlsWindow_->hide();
    fullscreen_.reset();
    viewInfo_.setFullScreen(false);
    // Forgetting the last report makes the first tick of the next full screen print a line,
    // whichever state it finds.
    lastIdle_.reset();
    if (compact_ && compactWindow_ != nullptr) {
        compactWindow_->show();
    } else {
        showNormalWindows();
    }
    say("fullscreen off");
}

void SkinViewer::reportIdle() {
    if (fullscreen_ == nullptr) return;
    // The blank cursor of the full screen window is taken as the sign of idleness.
    const bool idle = fullscreen_->cursor().shape() == Qt::BlankCursor;
    if (lastIdle_ == idle) return;
    lastIdle_ = idle;
    const bool controls = controlsWindow_ != nullptr && controlsWindow_->isVisible();
    say(std::string("idle ") + (idle ? "on" : "off") + " cursor " + (idle ? "blank" : "arrow") + " controls " +
        (controls ? "shown" : "hidden"));
}

// ---- input, as the player view takes it

void SkinViewer::mousePressEvent(UIWindow* window, int32_t x, int32_t y, int32_t button) {
    // In full screen, a press on the controls marks the menu as open until the release, while a
    // press elsewhere shows or hides them. Either way the press still goes on to the skin below.
    if (fullscreen_ != nullptr && controlsWindow_ != nullptr && button == 0) {
        if (window == controlsWindow_) {
            fullscreen_->setMenuOpen(true);
        } else if (controlsWindow_->isVisible()) {
            controlsWindow_->hide();
        } else {
            // The controls come back near the pointer.
            const QPoint at = window->mapToGlobal(QPoint(x, y));
            // A press at screen point 500, 300 puts the window's corner at 480, 260, so the
            // pointer lies inside it if it is large enough.
            controlsWindow_->setPosition(at.x() - 20, at.y() - 40);
            controlsWindow_->show();
            controlsWindow_->raise();
            say("controls shown");
        }
    }
    if (button != 0) return;
    auto event = std::make_unique<PointerEvent>();
    event->window = window;
    event->kind = PointerKind::POINTER_PRESS;
    event->x = static_cast<int16_t>(x);
    event->y = static_cast<int16_t>(y);
    std::unique_ptr<SkinAction> action = skin_->handlePointerEvent(std::move(event));
    // An action from a press is only printed; carrying it out is left to the release.
    if (action != nullptr) say("press " + std::to_string(action->action) + " " + std::to_string(action->value));
}

void SkinViewer::mouseReleaseEvent(UIWindow* window, int32_t x, int32_t y, int32_t button) {
    if (button != 0) return;
    // Must come before act, which may leave full screen and destroy the window.
    if (fullscreen_ != nullptr && window == controlsWindow_) fullscreen_->setMenuOpen(false);
    auto event = std::make_unique<PointerEvent>();
    event->window = window;
    event->kind = PointerKind::POINTER_RELEASE;
    event->x = static_cast<int16_t>(x);
    event->y = static_cast<int16_t>(y);
    std::unique_ptr<SkinAction> action = skin_->handlePointerEvent(std::move(event));
    if (action != nullptr) act(window, action->action, action->value);
}

void SkinViewer::mouseMoveEvent(UIWindow* window, int32_t x, int32_t y) {
    // Movement over any window counts as activity, but moves over the full screen window itself
    // end here and don't reach the skin.
    if (fullscreen_ != nullptr) fullscreen_->resetIdle();
    if (window == fullscreen_.get()) return;
    auto event = std::make_unique<PointerEvent>();
    event->window = window;
    event->kind = PointerKind::POINTER_MOVE;
    event->x = static_cast<int16_t>(x);
    event->y = static_cast<int16_t>(y);
    std::unique_ptr<SkinAction> action = skin_->handlePointerEvent(std::move(event));
    if (action == nullptr) return;
    // Codes below VOLUME are dropped without a line; those from VOLUME up are printed but not
    // carried out.
    if (action->action >= SkinActionCode::VOLUME) {
        say("slide " + std::to_string(action->action) + " " + std::to_string(action->value));
    }
}

void SkinViewer::act(UIWindow* window, int32_t code, double value) {
    // Printed before the switch, so codes without a case leave a line too. The value has six
    // decimals: 0.5 reads 0.500000.
    say("action " + std::to_string(code) + " " + std::to_string(value) + " " + roleOf(window));
    switch (code) {
        case SkinActionCode::CLOSE:
            exit();
            break;
        case SkinActionCode::MINIMIZE:
            window->showMinimized();
            break;
        case SkinActionCode::PLAY:
            setPlayState(2);
            break;
        case SkinActionCode::PAUSE:
            setPlayState(1);
            break;
        case SkinActionCode::STOP:
            setPlayState(0);
            break;
        case SkinActionCode::FULLSCREEN:
            if (fullscreen_ != nullptr) {
                leaveFullScreen();
            } else {
                showFullScreen();
            }
            break;
        case SkinActionCode::COMPACT:
            toggleCompact();
            break;
        case SkinActionCode::WINDOW_MOVED:
            if (const Point* at = window->getPosition()) {
                say("moved " + roleOf(window) + " " + std::to_string(at->getX()) + " " + std::to_string(at->getY()));
            }
            break;
        case SkinActionCode::WINDOW_RESIZED: {
            // Released before the rectangle is read, so the line gives the video size as it stands
            // afterwards.
            window->setVideoSizeHeld(false);
            const QRect video = window->getVideoWindowRect();
            say("resized " + roleOf(window) + " " + std::to_string(window->width()) + " " +
                std::to_string(window->height()) + " video " + std::to_string(video.width()) + " " +
                std::to_string(video.height()));
            break;
        }
        default:
            break;
    }
}

bool SkinViewer::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            // Returns false even when this ends full screen, so the caller can't tell it from a
            // key without a case.
            leaveFullScreen();
            return false;
        case Qt::Key_Q:
            exit();
            return true;
        case Qt::Key_Space:
            // Playing turns to paused; paused and stopped both turn to playing.
            setPlayState(playState_ == 2 ? 1 : 2);
            return true;
        default:
            return false;
    }
}

// Plays nothing: the name goes into the FILENAME labels and the path to the output.
void SkinViewer::openRequestedFile(const std::string& path) {
    say("open " + path);
    // Without a slash find_last_of gives npos, and adding 1 wraps to 0, so the whole path is the
    // name. "/a/b.mp4" gives "b.mp4".
    const std::string name = path.substr(path.find_last_of('/') + 1);
    forEachWindow(*skin_, [&](UIWindow* window) {
        for (int l = 0; l < window->getLayerCount(); ++l) {
            Layer* layer = window->getLayer(l);
            for (int i = 0; i < layer->getLabelCount(); ++i) {
                if (layer->getLabel(i)->getName() == "FILENAME") layer->getLabel(i)->setCaption(name);
            }
        }
    });
    repaintAll();
}

void SkinViewer::exit() {
    say("exit");
    // Only asks the event loop to end; control returns to the caller, and the rest of the current
    // event still runs.
    QApplication::exit(0);
}
