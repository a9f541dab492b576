/*
 * Gives each of the kit's exceptions an id, a class type and a message. The constructors all end
 * in the protected one of Exception, which passes id and message to ZembException as errorStop.
 */
#include "tools/security/RpkException.h"

namespace rpk {

const std::string Exception::kitError = "kitError";
const std::string BadEngineException::badEngine = "badEngine";
const std::string BadKeyException::badKey = "badKey";
const std::string BadStreamException::badStream = "badStream";

Exception::Exception(const std::string& message) : Exception(kitError, "rpk::Exception", message) {}

Exception::Exception(const std::string& id, const std::string& classType, const std::string& message)
    : ZembException(ExceptionType::errorStop, id, message) {
    // Set in the body because the ZembException constructor used here takes no class type.
    setClassType(classType);
}

BadEngineException::BadEngineException(const std::string& message)
    : Exception(badEngine, "rpk::BadEngineException", message) {}

BadKeyException::BadKeyException(const std::string& message)
    : Exception(badKey, "rpk::BadKeyException", message) {}

BadStreamException::BadStreamException(const std::string& message)
    : Exception(badStream, "rpk::BadStreamException", message) {}

}  // namespace rpk
