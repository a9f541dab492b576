/*
 * Shows a frameless window, as large as its picture, in the middle of the primary screen.
 * setPicture has to come first: without a picture, or with a null one, showing, hiding and
 * painting do nothing.
 */
#include "players/playerUI/SplashScreen.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRegion>
#include <QScreen>

SplashScreen::SplashScreen(int32_t resourceHandle)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
    (void)resourceHandle;  // the player ships no splash picture
    setObjectName("Zemb Player");
}

SplashScreen::~SplashScreen() = default;

void SplashScreen::setPicture(const QPixmap& picture) {
    picture_ = picture;
    hasPicture_ = !picture.isNull();
    pictureWidth_ = picture.width();
    pictureHeight_ = picture.height();
}

void SplashScreen::showCentered() {
    if (!hasPicture_) return;
    const QRect desktop = QGuiApplication::primaryScreen()->geometry();
    resize(pictureWidth_, pictureHeight_);
    // Half the space left over goes on each side: a 400 x 300 picture on a 1920 x 1080 screen is
    // placed at 760, 390.
    move((desktop.width() - pictureWidth_) / 2, (desktop.height() - pictureHeight_) / 2);
    // Shaped to the picture, so nothing around it shows.
    setMask(QRegion(0, 0, pictureWidth_ + 1, pictureHeight_ + 1));
    show();
}

void SplashScreen::hideSplash() {
    if (hasPicture_) hide();
}

void SplashScreen::paintEvent(QPaintEvent* event) {
    (void)event;
    if (!hasPicture_) return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture_);
}
