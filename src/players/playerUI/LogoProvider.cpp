/*
 * Answers a logo lookup with a null pixmap, whatever the arguments.
 */
#include "players/playerUI/LogoProvider.h"

QPixmap findLogoImage(int32_t resourceHandle, int32_t pictureNumber) {
    (void)resourceHandle;
    (void)pictureNumber;
    return QPixmap();
}
