/*
 * Hands type, id and message unchanged to ZembException, then sets the class type once the base is
 * built.
 */
#include "players/media/AviException.h"

const std::string AviException::frameSeekError = "frameSeekError";
const std::string AviException::headerChunkNotFound = "headerChunkNotFound";

AviException::AviException(const std::string& type, const std::string& id, const std::string& message)
    : ZembException(type, id, message) {
    setClassType("AviException");
}
