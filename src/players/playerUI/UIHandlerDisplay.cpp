// The view's display modes (normal, compact, full screen), video sizes and
// aspect ratios, and the view information that tells the control side where
// the picture goes.
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

#include "framework/EventSupport.h"
#include "players/control/PlayerEventId.h"
#include "players/media/PictureGeometry.h"
#include "players/playerUI/CustomAspectRatio.h"
#include "players/playerUI/DialogSupport.h"
#include "players/playerUI/PopupMenu.h"
#include "players/playerUI/UIHandler.h"
#include "players/skin/DrawQueue.h"
#include "players/skin/FullscreenWindow.h"
#include "players/skin/ObjectRegistry.h"
#include "players/skin/Point.h"
#include "players/skin/ScrollBar.h"
#include "players/skin/Skin.h"
#include "players/skin/UIWindow.h"

namespace {

// Menu ids of the aspect items.
constexpr int32_t originalAspectItem = 13;
constexpr int32_t tvAspectItem = 14;
constexpr int32_t wideAspectItem = 15;
constexpr int32_t customAspectItem = 16;
constexpr int32_t freeAspectItem = 17;

// The part of the screen windows may take (less panels and docks).
QRect workArea(const QWidget& window) {
    // A window that has no screen yet is measured against the primary one. With no screen at all
    // the rectangle is empty, which both callers take as "no limit known" and leave the window
    // alone.
    const QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

}  // namespace

// A window larger than the screen would push its controls off it: the
// video area shrinks, keeping its shape, until the window fits the work
// area.
void UIHandler::fitToWorkArea(const UIWindow& window, int32_t* width, int32_t* height) const {
    const QRect area = workArea(window);
    if (area.isEmpty() || *width <= 0 || *height <= 0) return;
    const auto [windowWidth, windowHeight] = window.windowSizeFor(*width, *height);
    if (windowWidth <= area.width() && windowHeight <= area.height()) return;
    // What the window needs beyond the video area, its skin border and controls, is the difference
    // between the two sizes. That part does not shrink, so it comes off the work area before the
    // scale is worked out.
    const double roomX = static_cast<double>(area.width() - (windowWidth - *width));
    const double roomY = static_cast<double>(area.height() - (windowHeight - *height));
    // The tighter direction decides for both sides, and 1.0 keeps the area from growing. A
    // 1600x1200 video in a 1700x1400 window on a 1300x800 work area has room for 1200x600: the
    // scales are 0.75 and 0.5, so the video becomes 800x600.
    const double scale = std::min({1.0, roomX / *width, roomY / *height});
    if (scale <= 0.0) return;  // a skin larger than the screen: nothing to gain
    *width = std::max<int32_t>(1, static_cast<int32_t>(std::floor(*width * scale)));
    *height = std::max<int32_t>(1, static_cast<int32_t>(std::floor(*height * scale)));
}

// Gives the window's video area that size, or the largest of its shape the
// work area holds, and keeps the window on the screen; answers the size it
// took.
std::pair<int32_t, int32_t> UIHandler::sizeVideoArea(UIWindow* window, int32_t width, int32_t height) {
    // The order matters: the size is cut first, and the window is moved last because the move is
    // worked out from the frame the new size gives. Callers must record the returned size, which
    // can be smaller than the one they asked for.
    fitToWorkArea(*window, &width, &height);
    window->setVideoSize(width, height);
    keepInWorkArea(window);
    return {width, height};
}

void UIHandler::keepInWorkArea(UIWindow* window) {
    const QRect area = workArea(*window);
    // A hidden window is not moved; its frame on the screen is not settled until it is shown.
    if (area.isEmpty() || !window->isVisible()) return;
    const QRect frame = window->frameGeometry();
    int x = frame.x();
    int y = frame.y();
    // QRect::right() is the last column inside the rectangle, hence the + 1. On a work area 1920
    // wide from 0, right() is 1919, and a frame 300 wide at 1800 moves to 1919 + 1 - 300 = 1620.
    if (frame.right() > area.right()) x = area.right() + 1 - frame.width();
    if (frame.bottom() > area.bottom()) y = area.bottom() + 1 - frame.height();
    // Applied after the right and bottom limits so that it wins: a frame larger than the work area
    // keeps its top left corner in view and runs over at the other side.
    x = std::max(x, area.left());
    y = std::max(y, area.top());
    if (x == frame.x() && y == frame.y()) return;
    // The limits were worked out for the outer frame, but the position handed on is that of the
    // client area. The distance between the two corners, the title bar and border, is added back
    // so that the window does not creep by that much.
    const QPoint inside = window->mapToGlobal(QPoint(0, 0));
    window->setPosition(x + inside.x() - frame.x(), y + inside.y() - frame.y());
}

// Null in full screen, and also when the skin has no window for the mode. The size and aspect
// commands depend on this: they stop at null, so they resize nothing in full screen.
UIWindow* UIHandler::modeWindow() const {
    if (displayMode_ == 0) return videoWindow_;
    if (displayMode_ == 1) return compactWindow_;
    return nullptr;
}

// The renderer draws into the window's video window, so the display
// rectangle is given in that window's coordinates.
void UIHandler::placeDisplay(UIWindow* window, int32_t width, int32_t height) {
    if (window == nullptr) return;
    // Only the position is written here; width and height are the caller's to record. Set the
    // window's size first, since its layout is read now. A picture at (20, 50) in a video window
    // at (20, 30) is recorded as (0, 20).
    const Point at = window->getVideoPosition(width, height);
    const QRect video = window->getVideoWindowRect();
    viewInfo_.setDisplayX(at.getX() - video.x());
    viewInfo_.setDisplayY(at.getY() - video.y());
}

void UIHandler::useWindow(UIWindow* window) {
    // A null window leaves the previous id in the record.
    if (window != nullptr) viewInfo_.setWindowId(static_cast<int32_t>(window->getVideoWindowId()));
}

// The mode and the menu's idea of it change together here: 0 is normal, 1 compact, 2 full screen.
// The menu may not exist yet, and then only the mode is kept.
void UIHandler::setPopupMode(int32_t mode) {
    displayMode_ = mode;
    if (popupMenu_ != nullptr) popupMenu_->setPlaybackMode(mode);
}

// The record is turned into text at the call, so every field of a change must be set before this;
// a later change needs another send.
void UIHandler::sendViewInfo() { fire(playEventSupport_, VIEW_TO_CONTROL_VIEW_INFO, viewInfo_.toText()); }

void UIHandler::setVolume(int32_t volume) {
    viewInfo_.setVolume(volume);
    // The bar under the pointer already shows the value it gave.
    for (const auto& record : volumeBars_) {
        // Bars that already show the value are skipped, which saves their repaint. The new volume
        // still goes out below, whether or not a bar changed.
        if (record.widget->getValue() == volume) continue;
        record.widget->setValue(volume);
        repaintObject(record.window, record.widget);
    }
    sendViewInfo();
}

void UIHandler::sendViewInfoIfActive() {
    // In play state 0 nothing is sent; the record keeps its changes for the next send.
    if (playState_ != 0) sendViewInfo();
}

void UIHandler::repaintWindows() {
    if (skin_ != nullptr) {
        const ObjectRegistry& registry = *skin_->getObjectRegistry();
        for (int i = 0; i < registry.getWindowCount(); ++i) {
            DrawQueue* queue = registry.getWindow(i)->getDrawQueue();
            // A window may have no draw queue, and is then passed over.
            if (queue != nullptr) queue->repaintWindow();
        }
    }
    // The full-screen window is made by the view and not by the skin, so the loop over the skin's
    // registry does not reach it.
    if (fullscreenWindow_ != nullptr) fullscreenWindow_->update();
}

// A paint of a window brings its video window in step with the play state
// too, but the full-screen window's video window covers all of it, so that
// window may never be painted while the last picture stands: no window
// waits for a paint.
void UIHandler::followPlayState() {
    if (skin_ != nullptr) {
        const ObjectRegistry& registry = *skin_->getObjectRegistry();
        for (int i = 0; i < registry.getWindowCount(); ++i) registry.getWindow(i)->updateVideoWindow();
    }
    if (fullscreenWindow_ != nullptr) fullscreenWindow_->updateVideoWindow();
}

void UIHandler::repaintWindow(UIWindow* window) {
    if (skin_ != nullptr) skin_->repaintWindow(window);
}

// ---- modes

void UIHandler::showCompact() {
    // Does nothing when the skin has no compact window or the mode is on already. From normal mode
    // the compact window takes over the video window's place and video size; from full screen it
    // takes the size saved on the way in. Either way the view information is sent once, at the
    // end, when window id, position and full-screen flag agree.
    if (compactWindow_ == nullptr || displayMode_ == 1) return;
    if (displayMode_ == 0) {
        hideSkinWindows();
        startDrawQueues();
        const Point* at = videoWindow_ != nullptr ? videoWindow_->getPosition() : nullptr;
        if (at != nullptr) compactWindow_->setPosition(at->getX(), at->getY());
        // The size is read once and used twice: to size the compact window, then to place the
        // picture in it. Without a video window both steps are left out.
        std::unique_ptr<Point> size = videoWindow_ != nullptr ? videoWindow_->getVideoSize() : nullptr;
        if (size != nullptr) compactWindow_->setVideoSize(size->getX(), size->getY());
        compactWindow_->show();
        setPopupMode(1);
        useWindow(compactWindow_);
        if (size != nullptr) placeDisplay(compactWindow_, size->getX(), size->getY());
    } else {
        if (fullscreenWindow_ != nullptr) fullscreenWindow_->hide();
        viewInfo_.setFullScreen(false);
        if (fullscreenControlWindow_ != nullptr) fullscreenControlWindow_->hide();
        // showFullScreen saved this size from the window it left, so the picture comes back as
        // large as it was.
        if (savedVideoSize_ != nullptr) compactWindow_->setVideoSize(savedVideoSize_->getX(), savedVideoSize_->getY());
        compactWindow_->show();
        useWindow(compactWindow_);
        if (savedVideoSize_ != nullptr) placeDisplay(compactWindow_, savedVideoSize_->getX(), savedVideoSize_->getY());
        setPopupMode(1);
    }
    sendViewInfo();
}

void UIHandler::showNormal() {
    // The counterpart of showCompact: coming from compact mode the video window takes the compact
    // window's video size, but not its position; coming from full screen it takes the saved size.
    if (displayMode_ == 0 || videoWindow_ == nullptr) return;
    if (displayMode_ == 1) {
        showNormalWindows();
        if (compactWindow_ != nullptr) compactWindow_->hide();
        setPopupMode(0);
        useWindow(videoWindow_);
        std::unique_ptr<Point> size = compactWindow_ != nullptr ? compactWindow_->getVideoSize() : nullptr;
        if (size != nullptr) {
            videoWindow_->setVideoSize(size->getX(), size->getY());
            placeDisplay(videoWindow_, size->getX(), size->getY());
        }
    } else {
        if (fullscreenWindow_ != nullptr) fullscreenWindow_->hide();
        viewInfo_.setFullScreen(false);
        if (fullscreenControlWindow_ != nullptr) fullscreenControlWindow_->hide();
        if (savedVideoSize_ != nullptr) videoWindow_->setVideoSize(savedVideoSize_->getX(), savedVideoSize_->getY());
        showNormalWindows();
        useWindow(videoWindow_);
        if (savedVideoSize_ != nullptr) placeDisplay(videoWindow_, savedVideoSize_->getX(), savedVideoSize_->getY());
        setPopupMode(0);
    }
    sendViewInfo();
}

void UIHandler::showFullScreen() {
    if (displayMode_ == 2) return;
    // Made at the first use and kept, only hidden, between uses. It is given the address of the
    // view's own record, not a copy.
    if (fullscreenWindow_ == nullptr) {
        fullscreenWindow_ = std::make_unique<FullscreenWindow>();
        fullscreenWindow_->setViewInfo(&viewInfo_);
        fullscreenWindow_->setControlWindow(fullscreenControlWindow_);
        fullscreenWindow_->setHandler(windowInput());
    }
    // Chosen while displayMode_ still holds the mode being left; setPopupMode(2) below overwrites
    // it.
    UIWindow* from = displayMode_ == 1 ? compactWindow_ : videoWindow_;
    if (displayMode_ == 1) {
        if (compactWindow_ != nullptr) compactWindow_->hide();
        modeBeforeFullScreen_ = 1;
    } else {
        hideSkinWindows();
        startDrawQueues();
        modeBeforeFullScreen_ = 0;
    }
    // Kept for the way back, and also offered by setCustomAspect as a starting ratio. When there
    // is no window to leave, the earlier value stays.
    if (from != nullptr) savedVideoSize_ = from->getVideoSize();
    fullscreenWindow_->showFullScreen();
    fullscreenWindow_->raise();
    viewInfo_.setFullScreen(true);
    useWindow(fullscreenWindow_.get());
    setPopupMode(2);
    sendViewInfo();
}

void UIHandler::leaveFullScreen() {
    // Both calls find displayMode_ at 2 and so take their full-screen branch, which hides the
    // full-screen windows and restores the saved size.
    if (modeBeforeFullScreen_ == 1) {
        showCompact();
    } else {
        showNormal();
    }
}

// ---- sizes

void UIHandler::setSize(int32_t numerator, int32_t denominator) {
    if (videoWindow_ == nullptr || videoWindow_->getPlaybackArea() == nullptr) return;
    if (viewInfo_.getVideoWidth() <= 0 || viewInfo_.getVideoHeight() <= 0) return;
    UIWindow* window = modeWindow();
    if (window == nullptr) return;
    // Multiplied in 64 bits before dividing, so doubling a large picture cannot overflow; a result
    // beyond 32 bits is refused below. The division drops the fraction: half of 721 is 360.
    const int64_t w64 = int64_t{viewInfo_.getVideoWidth()} * numerator / denominator;
    const int64_t h64 = int64_t{viewInfo_.getVideoHeight()} * numerator / denominator;
    if (w64 > INT32_MAX || h64 > INT32_MAX) return;
    const int32_t wanted = static_cast<int32_t>(w64);
    // The width is the fixed side; the height follows from the aspect ratio on record, so a chosen
    // ratio survives a change of size.
    const int32_t wantedHeight =
        heightForAspect(wanted, static_cast<int32_t>(h64), viewInfo_.getAspectX(), viewInfo_.getAspectY());
    // Half of a picture one pixel wide is 0, for example, and leaves the window as it is.
    if (wanted <= 0 || wantedHeight <= 0) return;
    const auto [width, height] = sizeVideoArea(window, wanted, wantedHeight);
    // The size the window took is recorded, not the wanted one, which the work area may have cut.
    viewInfo_.setDisplayWidth(width);
    viewInfo_.setDisplayHeight(height);
    placeDisplay(window, width, height);
    sendViewInfo();
}

void UIHandler::setHalfSize() { setSize(1, 2); }

void UIHandler::setNormalSize() { setSize(1, 1); }

void UIHandler::setDoubleSize() { setSize(2, 1); }

// ---- aspect ratios

void UIHandler::setAspectRatio(int32_t x, int32_t y) { resizeToAspect(x, y, x, y); }

// The ratio x:y shapes the window now and while it is dragged; keptX:keptY is what the control
// side is told. They differ only for the original aspect. Without a movie, or in full screen, it
// returns before changing or sending anything.
void UIHandler::resizeToAspect(int32_t x, int32_t y, int32_t keptX, int32_t keptY) {
    if (viewInfo_.getVideoWidth() <= 0 || viewInfo_.getVideoHeight() <= 0) return;
    UIWindow* window = modeWindow();
    if (window == nullptr) return;
    const std::unique_ptr<Point> size = window->getVideoSize();
    if (size == nullptr) return;
    // Starts from the width the video area has now, not the movie's, so a change of ratio keeps
    // the zoom and alters the height.
    const int32_t wanted = size->getX();
    const int32_t wantedHeight = heightForAspect(wanted, size->getY(), x, y);
    if (wanted <= 0 || wantedHeight <= 0) return;
    const auto [width, height] = sizeVideoArea(window, wanted, wantedHeight);
    viewInfo_.setDisplayWidth(width);
    viewInfo_.setDisplayHeight(height);
    viewInfo_.setAspectX(keptX);
    viewInfo_.setAspectY(keptY);
    setResizeAspect(x, y);
    placeDisplay(window, width, height);
    sendViewInfo();
}

void UIHandler::setAspectCommand(int32_t menuId, int32_t x, int32_t y) {
    // Recorded before the resize is tried, because resizeToAspect may return early. The choice and
    // its menu tick then still stand, and a later setSize uses them.
    viewInfo_.setAspectX(x);
    viewInfo_.setAspectY(y);
    if (popupMenu_ != nullptr) popupMenu_->setAspectChecks(menuId);
}

void UIHandler::setOriginalAspect() {
    // The record keeps 0:0 (the movie's own, whatever it is) when it goes
    // out; the window keeps the movie's ratio while it is dragged.
    setAspectCommand(originalAspectItem, 0, 0);
    resizeToAspect(viewInfo_.getVideoWidth(), viewInfo_.getVideoHeight(), 0, 0);
}

void UIHandler::setTvAspect() {
    setAspectCommand(tvAspectItem, 4, 3);
    setAspectRatio(4, 3);
}

void UIHandler::setWideAspect() {
    setAspectCommand(wideAspectItem, 16, 9);
    setAspectRatio(16, 9);
}

void UIHandler::setFreeAspect() {
    // The pair -1:-1 stands for no fixed ratio; setCustomAspect tests for it as well.
    setAspectCommand(freeAspectItem, -1, -1);
    setAspectRatio(-1, -1);
}

void UIHandler::setCustomAspect() {
    if (customAspectDialog_ != nullptr) return;  // one is open already
    // The member doubles as the mark that a dialog is open, so it is set before the user is asked
    // and reset as the last step, with or without an answer.
    customAspectDialog_ = std::make_unique<CustomAspectRatio>(videoWindow_, nullptr, false, playerDialogFlags);
    int32_t x = viewInfo_.getAspectX();
    int32_t y = viewInfo_.getAspectY();
    // Neither pair is a real ratio to show in the dialog. The size saved by the last full screen
    // is offered first; failing that, 0:0 becomes the movie's own size, such as 720:576, and -1:-1
    // becomes 0:0.
    if ((x == -1 && y == -1) || (x == 0 && y == 0)) {
        if (savedVideoSize_ != nullptr) {
            x = savedVideoSize_->getX();
            y = savedVideoSize_->getY();
        } else if (x == 0) {
            x = viewInfo_.getVideoWidth();
            y = viewInfo_.getVideoHeight();
        } else {
            x = 0;
            y = 0;
        }
    }
    std::unique_ptr<Point> ratio = customAspectDialog_->getAspectRatio(x, y);
    activateCurrentWindow();
    // Without an answer the recorded ratio, the menu ticks and the window all stay as they were.
    if (ratio != nullptr) {
        viewInfo_.setAspectX(ratio->getX());
        viewInfo_.setAspectY(ratio->getY());
        if (popupMenu_ != nullptr) popupMenu_->setAspectChecks(customAspectItem);
        setAspectRatio(ratio->getX(), ratio->getY());
    }
    customAspectDialog_.reset();
}
