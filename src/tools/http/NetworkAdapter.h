#ifndef ZEMB_TOOLS_HTTP_NETWORKADAPTER_H
#define ZEMB_TOOLS_HTTP_NETWORKADAPTER_H

#include <string>
#include <vector>

class XmlEventListener;

// A transport that hands each reply to its receivers. Receivers are not
// owned; one may be registered more than once and then hears each reply as
// often.
class NetworkAdapter {
public:
    NetworkAdapter() = default;
    virtual ~NetworkAdapter() = default;
    NetworkAdapter(const NetworkAdapter&) = delete;
    NetworkAdapter& operator=(const NetworkAdapter&) = delete;

    virtual void sendRequest(const std::string& query) = 0;
    virtual std::vector<XmlEventListener*> getReceivers() { return receivers_; }
    virtual void setFlag(bool flag) { flag_ = flag; }
    virtual bool getFlag() { return flag_; }

    void addReceiver(XmlEventListener* receiver);
    // Removes every entry of the receiver; false when there was none.
    bool removeReceiver(XmlEventListener* receiver);
    // Calls every receiver's processXmlEvent with the text, in list order.
    void notifyReceivers(const std::string& text);
    // Calls every receiver's processXmlFailure, in list order.
    void notifyFailure();

private:
    std::vector<XmlEventListener*> receivers_;
    bool flag_ = false;
};

#endif
