#include "players/media/Mp3LeadIn.h"

#include <algorithm>

int32_t Mp3LeadIn::unitsBefore(int32_t available, int32_t framesPerUnit,
                               const std::function<int64_t(int32_t)>& sizeBefore) {
    const int32_t limit = std::min(available, maximumUnits);
    if (limit <= 0) return 0;
    // The first unit before the point that holds anything holds the frame
    // before it; its main data is not counted, since that frame needs the
    // reservoir too. Empty units (a muxer's stand-ins for sound that starts
    // late) hold no frame.
    const int64_t overhead = frameOverheadBytes * std::max(framesPerUnit, 1);
    int32_t units = 0;
    bool frameBefore = false;
    int64_t mainData = 0;
    while (units < limit) {
        ++units;
        const int64_t size = sizeBefore(units);
        if (size <= 0) continue;
        if (!frameBefore) {
            frameBefore = true;
            continue;
        }
        mainData += std::max<int64_t>(size - overhead, 0);
        if (mainData >= reservoirBytes) break;
    }
    return units;
}
