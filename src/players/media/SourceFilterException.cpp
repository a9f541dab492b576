/*
 * Gives a failed seek an id that callers compare, as SourceFilter::pushBack does to tell
 * seekNotSupported from failures it passes on.
 */
#include "players/media/SourceFilterException.h"

const std::string SourceFilterException::seekOutOfRange = "seekOutOfRange";
const std::string SourceFilterException::seekNotSupported = "seekNotSupported";
const std::string SourceFilterException::seekStreamFailed = "seekStreamFailed";

SourceFilterException::SourceFilterException(const std::string& id, const std::string& message)
    : ZembException(message) {
    setId(id);
    setClassType("SourceFilterException");
}
