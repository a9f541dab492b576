/*
 * Holds the ids that tell settings file failures apart and hands the caller's details to the base
 * exception.
 */
#include "tools/ZembDatabaseException.h"

const std::string ZembDatabaseException::fileNotWritten = "settingsFileNotWritten";
const std::string ZembDatabaseException::fileNotRead = "settingsFileNotRead";

ZembDatabaseException::ZembDatabaseException(const std::string& type, const std::string& id,
                                             const std::string& message)
    : ZembException(type, id, message) {
    // Set after the base constructor has run, so that it cannot overwrite this name.
    setClassType("ZembDatabaseException");
}
