#include "players/skin/VideoWindow.h"

#include <QPaintEvent>

#include "players/skin/X11Display.h"

VideoWindow::VideoWindow(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Mouse moves without a button pass to the skin window, which tracks them.
    setMouseTracking(false);
    X11Display().setBackgroundPixel(winId(), 0);
}

void VideoWindow::paintEvent(QPaintEvent* event) {
    // The renderer owns these pixels.
    event->accept();
}
