/*
 * Formats parser reports into one text, each replacing the one before, and notes whether an error
 * was among them.
 */
#include "framework/DOMErrorHandler.h"

#include <xercesc/sax/SAXParseException.hpp>

#include "framework/XmlText.h"

void DOMErrorHandler::record(const char* kind, const xercesc::SAXParseException& exception) {
    // The message is converted from the parser's own string type before it is joined to the text.
    errorText_ = std::string("SAXParseException : ") + kind + " at line " +
                 std::to_string(exception.getLineNumber()) + ", char " +
                 std::to_string(exception.getColumnNumber()) + ": " + XmlText::fromXml(exception.getMessage()) +
                 "\n";
}

void DOMErrorHandler::warning(const xercesc::SAXParseException& exception) { record("Warning", exception); }

void DOMErrorHandler::error(const xercesc::SAXParseException& exception) {
    // Stays set through later warnings until resetErrors, even though they replace the text.
    errorsSeen_ = true;
    record("Error", exception);
}

void DOMErrorHandler::fatalError(const xercesc::SAXParseException& exception) {
    errorsSeen_ = true;
    record("Fatal Error", exception);
}

void DOMErrorHandler::resetErrors() {
    errorsSeen_ = false;
    errorText_.clear();
}
