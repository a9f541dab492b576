#ifndef ZEMB_PLAYERS_PLAYERUI_LOGOPROVIDER_H
#define ZEMB_PLAYERS_PLAYERUI_LOGOPROVIDER_H

#include <QPixmap>

#include <cstdint>

// The picture number of the about box's logo.
constexpr int32_t aboutLogoPictureNumber = 103;

// The picture of that number among the view's resources (the resource
// handle the view hands its dialogs), or a null pixmap. The player ships no
// pictures: the answer is always null, and the about box and the splash
// screen show what they show without one.
QPixmap findLogoImage(int32_t resourceHandle, int32_t pictureNumber);

#endif
