#ifndef ZEMB_PLAYERS_MEDIA_SOURCEFILTEREXCEPTION_H
#define ZEMB_PLAYERS_MEDIA_SOURCEFILTEREXCEPTION_H

#include <string>

#include "framework/ZembException.h"

// A byte source's seek that cannot be done. The message is logged when the
// exception is made; the id tells callers what went wrong.
class SourceFilterException : public ZembException {
public:
    // The target lies outside the source, or positioning the stream failed.
    static const std::string seekOutOfRange;
    // The source cannot seek; SourceFilter::pushBack tolerates it.
    static const std::string seekNotSupported;
    static const std::string seekStreamFailed;

    SourceFilterException(const std::string& id, const std::string& message);
};

#endif
