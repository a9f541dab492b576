#ifndef ZEMB_TOOLS_HTTP_XMLEVENTLISTENER_H
#define ZEMB_TOOLS_HTTP_XMLEVENTLISTENER_H

#include <cstddef>

// Receives a text that arrived from elsewhere (a server's reply), as
// characters and their length.
class XmlEventListener {
public:
    virtual ~XmlEventListener() = default;
    virtual void processXmlEvent(const char* data, std::size_t length) {
        (void)data;
        (void)length;
    }
    // The exchange brought no usable reply (no connection, a time-out, an
    // error status, a reply too large or not to be deciphered). A receiver
    // that does not tell failures apart gets the empty text, as before.
    virtual void processXmlFailure() { processXmlEvent("", 0); }
};

#endif
