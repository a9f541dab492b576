/*
 * Keeps the list of receivers and calls them in turn, on the thread of the caller.
 */
#include "tools/http/NetworkAdapter.h"

#include <algorithm>

#include "tools/http/XmlEventListener.h"

void NetworkAdapter::addReceiver(XmlEventListener* receiver) { receivers_.push_back(receiver); }

bool NetworkAdapter::removeReceiver(XmlEventListener* receiver) {
    auto end = std::remove(receivers_.begin(), receivers_.end(), receiver);
    // Taken before `erase`, which invalidates `end`.
    bool found = end != receivers_.end();
    receivers_.erase(end, receivers_.end());
    return found;
}

void NetworkAdapter::notifyReceivers(const std::string& text) {
    // An exception from a receiver ends the loop and reaches the caller, unlike in
    // `HttpAdapter::deliver`.
    for (XmlEventListener* receiver : getReceivers()) {
        if (receiver != nullptr) receiver->processXmlEvent(text.c_str(), text.size());
    }
}

void NetworkAdapter::notifyFailure() {
    for (XmlEventListener* receiver : getReceivers()) {
        if (receiver != nullptr) receiver->processXmlFailure();
    }
}
