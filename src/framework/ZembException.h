#ifndef ZEMB_FRAMEWORK_ZEMBEXCEPTION_H
#define ZEMB_FRAMEWORK_ZEMBEXCEPTION_H

#include <exception>
#include <iosfwd>
#include <string>

// The one exception family of the player. An exception carries four texts
// (message, id, type, class type) and logs itself when it is made. Members are
// thrown by value and caught as `const ZembException&` (or their own class),
// so nothing leaks and a single handler catches the whole family.

struct ExceptionType {
    static const std::string errorStop;
    static const std::string errorWarning;
    static const std::string badUserInput;
    static const std::string okException;
    static const std::string unknownSystemExceptionType;
};

class ZembException : public std::exception {
public:
    static const std::string Unknown;

    // Empty texts, nothing logged: used to read an exception back from text.
    ZembException();
    // Class type "ZembException", type "errorStop", id "Unknown"; logs the message.
    explicit ZembException(const std::string& message);
    // Class type empty; logs "message\ttype\tid" unless the type is "okException".
    ZembException(const std::string& type, const std::string& id, const std::string& message);

    std::string getMessage() const { return message_; }
    const std::string& getId() const { return id_; }
    const std::string& getType() const { return type_; }
    const std::string& getClassType() const { return classType_; }
    void setMessage(const std::string& message) { message_ = message; }
    void setId(const std::string& id) { id_ = id; }
    void setType(const std::string& type) { type_ = type; }
    void setClassType(const std::string& classType) { classType_ = classType; }

    const char* what() const noexcept override { return message_.c_str(); }

    // The one-line text form: class type (or "NoClassTypeSet"), id, type and
    // message with blanks as "^", each followed by a blank.
    std::string toText() const;

private:
    std::string message_;
    std::string id_;
    std::string type_;
    std::string classType_;
};

std::ostream& operator<<(std::ostream& out, const ZembException& e);
std::istream& operator>>(std::istream& in, ZembException& e);

class ConfigurationException : public ZembException {
public:
    static const std::string addAttributeError;
    static const std::string fileNotFound;
    static const std::string unhandledClassType;
    static const std::string addObjectPointerError;

    explicit ConfigurationException(const std::string& message);
    ConfigurationException(const std::string& type, const std::string& id, const std::string& message);

protected:
    ConfigurationException() = default;
};

class EventConfigurationException : public ConfigurationException {
public:
    static const std::string factoryNotDefined;
    EventConfigurationException(const std::string& type, const std::string& id, const std::string& message);
};

class EnvironmentException : public ZembException {
public:
    static const std::string environmentIsNotInstantiated;
    // Filled field by field, so making it is never logged.
    EnvironmentException(const std::string& type, const std::string& id, const std::string& message);
};

class ExecutionException : public ZembException {
public:
    static const std::string arrayBoundsError;
    static const std::string nullPointerError;
    explicit ExecutionException(const std::string& message);
    ExecutionException(const std::string& type, const std::string& id, const std::string& message);
};

class FieldParseException : public ConfigurationException {
public:
    static const std::string unhandledFieldParameter;
    FieldParseException(const std::string& type, const std::string& id, const std::string& message);
};

class MvcNotFoundException : public ZembException {
public:
    static const std::string ClassNotInstantiatedByFactories;
    explicit MvcNotFoundException(const std::string& message);
    MvcNotFoundException(const std::string& type, const std::string& id, const std::string& message);
};

class MvcInvalidTypeException : public ZembException {
public:
    explicit MvcInvalidTypeException(const std::string& message);
};

class NameValueException : public ZembException {
public:
    static const std::string metaDataFieldNotFound;
    NameValueException(const std::string& type, const std::string& id, const std::string& message);
};

class VisitorConfigurationException : public ConfigurationException {
public:
    static const std::string visitorMethodNotImplemented;
    static const std::string visitorSucceeded;
    VisitorConfigurationException(const std::string& type, const std::string& id, const std::string& message);
};

class XmlException : public ZembException {
public:
    static const std::string nonInformationalNodeFound;
    explicit XmlException(const std::string& message);
    XmlException(const std::string& type, const std::string& id, const std::string& message);
};

// Thrown by operations that a base class declares but does not implement.
[[noreturn]] void throwMethodNotImplemented();

#endif
