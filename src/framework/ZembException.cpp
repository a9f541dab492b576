/*
 * Builds the exceptions that the framework throws and logs them as they are made. A base
 * constructor stores message, id and type and hands a line to the environment's logger; the
 * derived constructors mostly pass their arguments down and then set their class type. The stream
 * operators turn an exception into one line of four words and read it back, and toText gives that
 * same line as a string.
 */
#include "framework/ZembException.h"

#include <istream>
#include <ostream>
#include <sstream>

#include "framework/EnvironmentInterface.h"
#include "framework/LoggerContextInterface.h"

// The types are plain strings compared by value. These constants are built during static
// initialisation, whose order across source files is not fixed, so an exception raised by another
// file's static initialiser may meet them before they exist.
const std::string ExceptionType::errorStop = "errorStop";
const std::string ExceptionType::errorWarning = "errorWarning";
const std::string ExceptionType::badUserInput = "badUserInput";
const std::string ExceptionType::okException = "okException";
const std::string ExceptionType::unknownSystemExceptionType = "unknownSystemExceptionType";

const std::string ZembException::Unknown = "Unknown";
const std::string ConfigurationException::addAttributeError = "addAttributeError";
const std::string ConfigurationException::fileNotFound = "fileNotFound";
const std::string ConfigurationException::unhandledClassType = "unhandledClassType";
const std::string ConfigurationException::addObjectPointerError = "addObjectPointerError";
const std::string EventConfigurationException::factoryNotDefined = "factoryNotDefined";
const std::string EnvironmentException::environmentIsNotInstantiated = "environmentIsNotInstantiated";
const std::string ExecutionException::arrayBoundsError = "arrayBoundsError";
const std::string ExecutionException::nullPointerError = "nullPointerError";
const std::string FieldParseException::unhandledFieldParameter = "unhandledFieldParameter";
const std::string MvcNotFoundException::ClassNotInstantiatedByFactories = "ClassNotInstantiatedByFactories";
const std::string NameValueException::metaDataFieldNotFound = "metaDataFieldNotFound";
const std::string VisitorConfigurationException::visitorMethodNotImplemented = "visitorMethodNotImplemented";
const std::string VisitorConfigurationException::visitorSucceeded = "visitorSucceeded";
const std::string XmlException::nonInformationalNodeFound = "nonInformationalNodeFound";

namespace {

// Does nothing while there is no environment or it has no logger, so exceptions can be made that
// early. It runs inside the constructors: anything that log throws would leave in place of the
// exception being built.
void logThroughEnvironment(const std::string& text) {
    EnvironmentInterface* environment = EnvironmentInterface::getInstance();
    if (environment == nullptr) return;
    LoggerContextInterface* logger = environment->getLoggerContext();
    if (logger == nullptr) return;
    logger->log(text);
}

// Works on its own copy, so the caller's message stays as it was.
std::string replaceAll(std::string text, char from, char to) {
    for (char& c : text) {
        if (c == from) c = to;
    }
    return text;
}

}  // namespace

// Logs nothing, unlike the other two constructors.
ZembException::ZembException() = default;

// With only a message given, the id becomes "Unknown" and the type errorStop, and the bare message
// is logged.
ZembException::ZembException(const std::string& message)
    : message_(message), id_(Unknown), type_(ExceptionType::errorStop), classType_("ZembException") {
    logThroughEnvironment(message_);
}

ZembException::ZembException(const std::string& type, const std::string& id, const std::string& message)
    : message_(message), id_(id), type_(type) {
    // An okException is raised without a log entry, such as the one for a text or comment node in
    // firstNonInformationalNode. The entry holds no class type, because derived constructors set
    // theirs only after this body has run.
    if (type_ != ExceptionType::okException) {
        logThroughEnvironment(message_ + "\t" + type_ + "\t" + id_);
    }
}

std::string ZembException::toText() const {
    std::ostringstream out;
    out << *this;
    return out.str();
}

// Fields are separated by spaces, so spaces in the message become '^' and an empty class type gets
// a placeholder word, which keeps the field count at four. An XmlException with message "bad node"
// gives "XmlException nonInformationalNodeFound okException bad^node ". Id and type are written as
// they are and must be single words.
std::ostream& operator<<(std::ostream& out, const ZembException& e) {
    out << (e.getClassType().empty() ? std::string("NoClassTypeSet") : e.getClassType()) << ' '
        << e.getId() << ' ' << e.getType() << ' ' << replaceAll(e.getMessage(), ' ', '^') << ' '
        << std::endl;
    return out;
}

std::istream& operator>>(std::istream& in, ZembException& e) {
    std::string classType, id, type, message;
    in >> classType >> id >> type >> message;
    // The setters run even when the input ends early: fields that could not be read become empty,
    // and only the stream's state tells the caller.
    e.setClassType(classType);
    e.setId(id);
    e.setType(type);
    // Every '^' becomes a space, including one that stood in the message before it was written.
    e.setMessage(replaceAll(message, '^', ' '));
    return in;
}

ConfigurationException::ConfigurationException(const std::string& message) : ZembException(message) {
    setClassType("ConfigurationException");
}
ConfigurationException::ConfigurationException(const std::string& type, const std::string& id,
                                               const std::string& message)
    : ZembException(type, id, message) {}

EventConfigurationException::EventConfigurationException(const std::string& type, const std::string& id,
                                                         const std::string& message)
    : ConfigurationException(type, id, message) {
    // Bodies run from base to derived, so the class type set by the most derived constructor is
    // the one that stays.
    setClassType("EventConfigurationException");
}

// Uses the silent default constructor of the base and fills the fields by setters, so raising this
// exception never asks for the environment or its logger.
EnvironmentException::EnvironmentException(const std::string& type, const std::string& id,
                                           const std::string& message) {
    setMessage(message);
    setType(type);
    setId(id);
    setClassType("EnvironmentException");
}

ExecutionException::ExecutionException(const std::string& message) : ZembException(message) {}
ExecutionException::ExecutionException(const std::string& type, const std::string& id,
                                       const std::string& message)
    : ZembException(type, id, message) {}

FieldParseException::FieldParseException(const std::string& type, const std::string& id,
                                         const std::string& message)
    : ConfigurationException(type, id, message) {
    setClassType("FieldParseException");
}

MvcNotFoundException::MvcNotFoundException(const std::string& message) : ZembException(message) {
    setClassType("MvcNotFoundException");
}
MvcNotFoundException::MvcNotFoundException(const std::string& type, const std::string& id,
                                           const std::string& message)
    : ZembException(type, id, message) {
    setClassType("MvcNotFoundException");
}

MvcInvalidTypeException::MvcInvalidTypeException(const std::string& message) : ZembException(message) {}

NameValueException::NameValueException(const std::string& type, const std::string& id,
                                       const std::string& message)
    : ZembException(type, id, message) {
    setClassType("NameValueException");
}

VisitorConfigurationException::VisitorConfigurationException(const std::string& type, const std::string& id,
                                                             const std::string& message)
    : ConfigurationException(type, id, message) {
    setClassType("VisitorConfigurationException");
}

XmlException::XmlException(const std::string& message) : ZembException(message) {}
XmlException::XmlException(const std::string& type, const std::string& id, const std::string& message)
    : ZembException(type, id, message) {
    setClassType("XmlException");
}

// The message-only constructor logs the text before the throw, and the exception carries type
// errorStop and id "Unknown".
void throwMethodNotImplemented() { throw ExecutionException("Method Not Implemented"); }
