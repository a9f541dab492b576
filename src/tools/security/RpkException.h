#ifndef ZEMB_TOOLS_SECURITY_RPKEXCEPTION_H
#define ZEMB_TOOLS_SECURITY_RPKEXCEPTION_H

#include <string>

#include "framework/ZembException.h"

// Failures of the cipher kit. They belong to the player's exception family, so
// the start-up code and the settings database catch them as `ZembException`.
// Their messages never carry key material or plain text.
namespace rpk {

class Exception : public ZembException {
public:
    static const std::string kitError;
    explicit Exception(const std::string& message);

protected:
    Exception(const std::string& id, const std::string& classType, const std::string& message);
};

// An algorithm name the kit does not know (only "SHARK" is known).
class BadEngineException : public Exception {
public:
    static const std::string badEngine;
    explicit BadEngineException(const std::string& message);
};

// A key text that holds no key, or a stream made for another key.
class BadKeyException : public Exception {
public:
    static const std::string badKey;
    explicit BadKeyException(const std::string& message);
};

// A text that holds no cipher stream: its stream-key header cannot be read.
class BadStreamException : public Exception {
public:
    static const std::string badStream;
    explicit BadStreamException(const std::string& message);
};

}  // namespace rpk

#endif
