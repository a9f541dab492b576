/*
 * Provides the attribute elements in two forms: a plain one holding its name and value as strings,
 * and a text one that keeps them in plain sub-elements. Both send visitors through acceptGuarded,
 * which decides which exceptions reach the caller.
 */
#include "framework/NameValueElement.h"

#include "framework/NameValueElementVisitor.h"
#include "framework/ZembException.h"

NameValueElement::NameValueElement() { setClassType("NameValueElement"); }

NameValueElement::NameValueElement(const std::string& name, const std::string& value)
    : name_(name), value_(value) {
    setClassType("NameValueElement");
}

// A visitor may report success by throwing, and that signal becomes a normal return here. The
// specific handler must come before the ZembException one to be reached. Rethrowing with a bare
// throw keeps the exception's type and id; anything foreign is replaced, leaving only
// unknownMessage to tell which accept it came from.
void NameValueElement::acceptGuarded(NameValueElementVisitor& visitor, const char* unknownMessage) {
    try {
        visitor.visitStringNameValueElement(*this);
    } catch (const VisitorConfigurationException& e) {
        if (e.getId() == VisitorConfigurationException::visitorSucceeded) return;
        throw;
    } catch (const ZembException&) {
        throw;
    } catch (...) {
        throw ZembException(ExceptionType::errorStop, ExceptionType::unknownSystemExceptionType, unknownMessage);
    }
}

void NameValueElement::accept(NameValueElementVisitor& visitor) {
    acceptGuarded(visitor, "Unknown Exception caught by NameValueElement::accept");
}

// Any other operator, "!=" included, gives false rather than an error.
bool NameValueElement::compare(NameValueElement& other, const std::string& op) {
    return op == "==" && getValue() == other.getValue();
}

StringNameValueElement::StringNameValueElement() {
    setClassType("StringNameValueElement");
    // The parts must be plain elements: a StringNameValueElement here would construct three more
    // of itself without end.
    nameNvp = new NameValueElement("name", "NAME NOT SET");
    addSubElement(nameNvp);
    nameSpaceNvp = new NameValueElement("nameSpace", "NAMESPACE NOT SET");
    addSubElement(nameSpaceNvp);
    valueNvp = new NameValueElement("value", "VALUE NOT SET");
    addSubElement(valueNvp);
}

// Delegates first, because setName and setValue write through sub-elements that the default
// constructor creates.
StringNameValueElement::StringNameValueElement(const std::string& name, const std::string& value)
    : StringNameValueElement() {
    setName(name);
    setValue(value);
}

void StringNameValueElement::accept(NameValueElementVisitor& visitor) {
    acceptGuarded(visitor, "Unknown Exception caught by StringNameValueElement::accept");
}
