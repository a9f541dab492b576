/*
 * Links a decoder to the filter it pulls from and refuses every other link name by an exception. A
 * link of the wrong type throws before the stored filter is replaced.
 */
#include "players/media/DecoderInterface.h"

#include "framework/ZembException.h"
#include "players/media/Filter.h"

DecoderInterface::DecoderInterface() { setClassType("DecoderInterface"); }

void DecoderInterface::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    // This call does not return, so the code below handles the input filter alone.
    if (linkName != "inputFilter") unhandledLink(linkName);
    auto* filter = dynamic_cast<Filter*>(object);
    // A null object passes the check and unlinks the input.
    if (object != nullptr && filter == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                                     getName() + " ::addObjectPointer() :" + getClassType() +
                                         " inputFilter is not a filter: " + object->getName());
    }
    inputFilter_ = filter;
}

void DecoderInterface::unhandledLink(const std::string& linkName) {
    throw ZembException(getName() + " ::addObjectPointer() :" + getClassType() + " Unhandled object: " + linkName);
}
