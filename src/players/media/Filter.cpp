/*
 * Gives the filters of a chain their default behaviour: link handling for the input filter, and
 * neutral answers for reading, pushing back, resetting and positions. Seeking is the exception and
 * throws, so a filter that can be positioned has to override both seeks.
 */
#include "players/media/Filter.h"

#include "framework/ZembException.h"
#include "players/media/ReadRequest.h"

Filter::Filter() { setClassType("Filter"); }

Filter::Filter(Filter* inputFilter) : Filter() { inputFilter_ = inputFilter; }

void Filter::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkName == "inputFilter") {
        // The owner's name only serves to begin the error message.
        linkInputFilter("Filter", object);
        return;
    }
    GraphNode::addObjectPointer(linkName, object);
}

void Filter::linkInputFilter(const std::string& owner, GraphNodePattern* object) {
    auto* filter = dynamic_cast<Filter*>(object);
    // Null is accepted and unlinks the input; an object of another type throws and leaves the
    // earlier link in place.
    if (object != nullptr && filter == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                                     owner + "::addObjectPointer inputFilter is not a filter: " + object->getName());
    }
    inputFilter_ = filter;
}

int32_t Filter::pushBack(int32_t) { return 0; }

void Filter::read(ReadRequest&) {}

void Filter::reset() {}

int64_t Filter::seekFromBeginning(int64_t) { throwMethodNotImplemented(); }

int64_t Filter::seekRelative(int64_t) { throwMethodNotImplemented(); }

int32_t Filter::getCurrentFrame() { return 0; }

void Filter::setCurrentFrame(int32_t, int32_t) {}

int64_t Filter::getAudioPosition() { return 0; }

void Filter::setAudioPosition(int64_t, int32_t) {}
