/*
 * Defines the ids of the MP4 exceptions and their two constructors, which pass severity, code and
 * message to ZembException and then set the class type.
 */
#include "mp4/Mpeg4Exception.h"

// These strings are built during static initialisation, so another source file's static
// initialisers cannot count on them.
const std::string Mpeg4Exception::mpeg4UnhandledObjectTypeIndication = "mpeg4UnhandledObjectTypeIndication";
const std::string Mpeg4Exception::AtomNotFound = "AtomNotFound";
const std::string Mpeg4Exception::mpeg4DOutOfRangeFieldValue = "mpeg4DOutOfRangeFieldValue";
const std::string Mpeg4Exception::mpeg4IndexOutOfRange = "mpeg4IndexOutOfRange";
const std::string Mpeg4Exception::mpeg4DataAlignmentError = "mpeg4DataAlignmentError";
const std::string Mpeg4Exception::mpeg4DataTypeNotSupported = "mpeg4DataTypeNotSupported";
const std::string Mpeg4Exception::mpeg4UnhandledAtomType = "mpeg4UnhandledAtomType";
const std::string Mpeg4Exception::mpeg4MethodNotImplemented = "mpeg4MethodNotImplemented";

// Leaves the cause at unreadable and the held text empty, which is what a handler sees when the
// thrower names no cause.
Mpeg4Exception::Mpeg4Exception(const std::string& severity, const std::string& code, const std::string& message)
    : ZembException(severity, code, message) {
    setClassType("Mpeg4Exception");
}

Mpeg4Exception::Mpeg4Exception(Cause cause, const std::string& severity, const std::string& code,
                               const std::string& message, const std::string& held)
    : ZembException(severity, code, message), cause_(cause), held_(held) {
    setClassType("Mpeg4Exception");
}
