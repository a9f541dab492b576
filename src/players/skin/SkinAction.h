#ifndef ZEMB_PLAYERS_SKIN_SKINACTION_H
#define ZEMB_PLAYERS_SKIN_SKINACTION_H

#include <cstdint>

// What a pointer event means to the view: an action code (SkinActionCode)
// and, for the scroll-bar codes VOLUME, PROGRESS and QUALITY, the bar's
// value as the view uses it.
struct SkinAction {
    int32_t action = 0;
    double value = 0.0;
};

#endif
