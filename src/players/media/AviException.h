#ifndef ZEMB_PLAYERS_MEDIA_AVIEXCEPTION_H
#define ZEMB_PLAYERS_MEDIA_AVIEXCEPTION_H

#include <string>

#include "framework/ZembException.h"

// A failure of the AVI integrity check: class type "AviException".
class AviException : public ZembException {
public:
    static const std::string frameSeekError;
    static const std::string headerChunkNotFound;

    AviException(const std::string& type, const std::string& id, const std::string& message);
};

#endif
