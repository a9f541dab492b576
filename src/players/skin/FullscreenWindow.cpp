/*
 * Paints the black surroundings of a full-screen picture and counts idle time. The constructor
 * sizes the window to the primary screen and starts the timer; its events reach idleStep, which
 * shares idleTicks_ with resetIdle and menuOpen_ with setMenuOpen. paintEvent takes one snapshot
 * of the video state, paints from it, and hands the same snapshot to followPlayState as its last
 * act, with or without a ViewInfo.
 */
#include "players/skin/FullscreenWindow.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>

#include "players/media/PictureGeometry.h"
#include "players/media/ViewInfo.h"
#include "players/skin/UIHandlerInterface.h"

FullscreenWindow::FullscreenWindow(QWidget* parent) : UIWindow(parent, "Zemb Fullscreen UIWindow", Qt::WindowFlags()) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the window still gets a size, 640 by 480.
    const QSize desktop = screen != nullptr ? screen->geometry().size() : QSize(640, 480);
    resize(desktop);
    setMouseTracking(true);
    // Every paint covers the whole window.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMask(QRegion(0, 0, desktop.width(), desktop.height()));
    // The inside starts at the screen's corner, whatever frame there is.
    setPosition(0, 0);
    setWindowTitle(QStringLiteral("Zemb Fullscreen Window"));
    placeVideoWindow(getVideoWindowRect());
    removeDecorations();
    setIdleInterval(defaultIdleInterval);
}

FullscreenWindow::~FullscreenWindow() {
    setIdleInterval(0);
}

QRect FullscreenWindow::getVideoWindowRect() const {
    return rect();
}

void FullscreenWindow::setIdleInterval(int milliseconds) {
    // The old timer goes first, so at most one idle timer runs and timerId_ names it; 0 stands for
    // none.
    if (timerId_ != 0) killTimer(timerId_);
    timerId_ = milliseconds > 0 ? startTimer(milliseconds) : 0;
}

void FullscreenWindow::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timerId_) {
        UIWindow::timerEvent(event);
        return;
    }
    idleStep();
}

void FullscreenWindow::idleStep() {
    // The count stays at the limit, so the cursor and the controls window are dealt with once per
    // idle spell and not again at later ticks. At the default interval that is about 6 * 500 ms =
    // 3 seconds after the last reset.
    if (idleTicks_ >= idleLimit || !isVisible() || menuOpen_) return;
    ++idleTicks_;
    if (idleTicks_ < idleLimit) return;
    setCursor(Qt::BlankCursor);
    if (controlWindow_ != nullptr) controlWindow_->hide();
}

void FullscreenWindow::resetIdle() {
    idleTicks_ = 0;
    setCursor(Qt::ArrowCursor);
}

void FullscreenWindow::setMenuOpen(bool open) {
    menuOpen_ = open;
    if (!open) activateWindow();
}

void FullscreenWindow::paintEvent(QPaintEvent*) {
    const VideoAreaState video = getVideoAreaState();
    QPainter painter(this);
    const ViewInfo* info = getViewInfo();
    if (info == nullptr) {
        painter.fillRect(rect(), Qt::black);
        followPlayState(video);
        return;
    }
    const int32_t w = width();
    const int32_t h = height();
    const int32_t pw = info->getVideoWidth();
    const int32_t ph = info->getVideoHeight();
    const int32_t ax = info->getAspectX();
    const int32_t ay = info->getAspectY();
    const PictureRect leading = leadingBorderRect(pw, ph, w, h, ax, ay);
    painter.fillRect(QRect(leading.x, leading.y, leading.width, leading.height), Qt::black);
    // The trailing bar reaches one pixel into the picture's side.
    const PictureRect trailing = trailingBorderRect(pw, ph, w, h, ax, ay);
    painter.fillRect(QRect(trailing.x - 1, trailing.y - 1, trailing.width + 1, trailing.height + 1), Qt::black);
    const PictureRect picture = centeredPictureRect(pw, ph, w, h, ax, ay);
    const QRect pictureRect(picture.x, picture.y, picture.width, picture.height);
    if (video.playState != 0) {
        // The renderer paints the picture itself without a colour key.
        const int32_t key = video.colourKey;
        // The key holds red in its lowest byte, the reverse of Color's layout: a key of 255 fills
        // with pure red.
        if (key != -1) painter.fillRect(pictureRect, QColor(key & 0xFF, (key >> 8) & 0xFF, (key >> 16) & 0xFF));
    } else {
        painter.fillRect(pictureRect, Qt::black);
    }
    followPlayState(video);
}
