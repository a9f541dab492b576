#ifndef ZEMB_FRAMEWORK_DOMERRORHANDLER_H
#define ZEMB_FRAMEWORK_DOMERRORHANDLER_H

#include <string>

#include <xercesc/sax/ErrorHandler.hpp>

// Keeps the last report of one DOM parse. The text names the kind, line,
// column and the parser's message, never the input itself (which may be a
// deciphered configuration). Prints nothing and throws nothing.
class DOMErrorHandler : public xercesc::ErrorHandler {
public:
    DOMErrorHandler() = default;
    ~DOMErrorHandler() override = default;

    // Warnings replace the text but never make a parse fail.
    void warning(const xercesc::SAXParseException& exception) override;
    void error(const xercesc::SAXParseException& exception) override;
    void fatalError(const xercesc::SAXParseException& exception) override;
    void resetErrors() override;

    bool getErrorsSeen() const { return errorsSeen_; }
    const std::string& getErrorText() const { return errorText_; }
    void setErrorText(const std::string& text) { errorText_ = text; }

private:
    void record(const char* kind, const xercesc::SAXParseException& exception);

    bool errorsSeen_ = false;
    std::string errorText_;
};

#endif
