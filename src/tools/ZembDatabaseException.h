#ifndef ZEMB_TOOLS_ZEMBDATABASEEXCEPTION_H
#define ZEMB_TOOLS_ZEMBDATABASEEXCEPTION_H

#include <string>

#include "framework/ZembException.h"

// Failures of the settings file itself (the named values' own failures are
// MvcNotFoundException and MvcInvalidTypeException).
class ZembDatabaseException : public ZembException {
public:
    // The file could not be replaced; the old file is as it was.
    static const std::string fileNotWritten;
    // The file exists but could not be read, deciphered or loaded.
    static const std::string fileNotRead;

    ZembDatabaseException(const std::string& type, const std::string& id, const std::string& message);
};

#endif
