#include "players/media/Mp3LeadIn.h"

#include <algorithm>

int32_t Mp3LeadIn::unitsBefore(int32_t available, int32_t framesPerUnit,
                               const std::function<int64_t(int32_t)>& sizeBefore) {
    const int32_t limit = std::min(available, maximumUnits);
    if (limit <= 0) return 0;
    // The unit right before the point holds the frame before it; its main
    // data is not counted, since that frame needs the reservoir too.
    int32_t units = 1;
    const int64_t overhead = frameOverheadBytes * std::max(framesPerUnit, 1);
    int64_t mainData = 0;
    while (mainData < reservoirBytes && units < limit) {
        ++units;
        mainData += std::max<int64_t>(sizeBefore(units) - overhead, 0);
    }
    return units;
}
