#include "players/skin/VideoWindow.h"

#include <QPaintEvent>

#include "players/skin/UIWindow.h"
#include "players/skin/X11Display.h"

VideoWindow::VideoWindow(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The toolkit drops moves without a button at a widget that does not
    // track them, so the video window tracks them and, taking none itself,
    // passes them on to the skin window beneath.
    setMouseTracking(true);
    X11Display().setBackgroundPixel(winId(), 0);
}

void VideoWindow::paintEvent(QPaintEvent* event) {
    // The renderer owns these pixels; the X server has just cleared what
    // was exposed.
    event->accept();
    if (auto* owner = dynamic_cast<UIWindow*>(parentWidget())) owner->videoAreaExposed();
}
