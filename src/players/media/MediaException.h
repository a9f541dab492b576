#ifndef ZEMB_PLAYERS_MEDIA_MEDIAEXCEPTION_H
#define ZEMB_PLAYERS_MEDIA_MEDIAEXCEPTION_H

#include <string>

#include "framework/ZembException.h"

// The exception of the media side: a ZembException of class type
// "MediaException". Thrown by value, caught as const ZembException&.
class MediaException : public ZembException {
public:
    static const std::string fileTypeNotSupported;

    // Logs "message\ttype\tid" as every three-text ZembException does.
    MediaException(const std::string& type, const std::string& id, const std::string& message);
};

#endif
