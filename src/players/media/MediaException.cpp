#include "players/media/MediaException.h"

const std::string MediaException::fileTypeNotSupported = "fileTypeNotSupported";

MediaException::MediaException(const std::string& type, const std::string& id, const std::string& message)
    : ZembException(type, id, message) {
    setClassType("MediaException");
}
