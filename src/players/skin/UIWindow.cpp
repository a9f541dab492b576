#include "players/skin/UIWindow.h"

UIWindow::UIWindow(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags | Qt::Window | Qt::FramelessWindowHint) {
    if (name != nullptr) setObjectName(QString::fromUtf8(name));
}

UIWindow::~UIWindow() = default;
