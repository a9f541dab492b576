/*
 * Defines the media exceptions' identifiers and constructors, which pass their texts on to the
 * framework's exception classes.
 */
#include "players/media/MediaException.h"

const std::string MediaException::fileTypeNotSupported = "fileTypeNotSupported";
const std::string MediaException::movieRefused = "movieRefused";

MediaException::MediaException(const std::string& type, const std::string& id, const std::string& message)
    : ZembException(type, id, message) {
    setClassType("MediaException");
}

// The one text serves both bases, as the exception's message and as what getUserReason returns.
MediaRefusal::MediaRefusal(const std::string& reason)
    : ExecutionException(ExceptionType::errorStop, MediaException::movieRefused, reason), UserReason(reason) {}

MediaMemoryException::MediaMemoryException(const std::string& message) : ExecutionException(message) {}
