#ifndef ZEMB_FRAMEWORK_COMMUNICATIONMODEL_H
#define ZEMB_FRAMEWORK_COMMUNICATIONMODEL_H

#include "framework/Model.h"
#include "tools/http/HttpRequestSettings.h"
#include "tools/http/XmlEventListener.h"

class CallThread;

// A model that talks to a server: it receives requests as events, hands
// replies on as events, and keeps the record of the last request. Both
// handlers do nothing here.
class CommunicationModel : public Model, public XmlEventListener {
public:
    CommunicationModel() = default;

    void propertyChange(Event event) override { (void)event; }
    void processXmlEvent(const char* data, std::size_t length) override {
        (void)data;
        (void)length;
    }

    // Registers a listener on the model's event source; a call thread (owned
    // by the source from then on) makes the source deliver asynchronously.
    // Throws ExecutionException when the model has no event source.
    void addListener(Listener* listener, CallThread* callThread);

    const HttpRequestSettings& getSettings() const { return settings; }

protected:
    HttpRequestSettings settings;
};

#endif
