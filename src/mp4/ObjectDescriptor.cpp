/*
 * Declares descriptor fields in stream order: constructors list those that are always present, and
 * addFields() those that depend on urlFlag.
 */
#include "mp4/ObjectDescriptor.h"

ObjectDescriptor::ObjectDescriptor() {
    setType("ObjectDescriptor");
    setHasDescriptors(true);
    addBits("objectDescriptorID", 10);
    addBits("urlFlag", 1);
}

void ObjectDescriptor::addFields() {
    // These 5 bits fill the 10-bit id and the flag up to 16 bits.
    addBits("reserved01", 5);
    if (getUnsigned("urlFlag") != 0) addUrl(false);
}

InitialObjectDescriptor::InitialObjectDescriptor() {
    // The base constructor has already added 11 bits; 1 and 4 more make 16.
    setType("InitialObjectDescriptor");
    addBits("includeInlineProfileLevelFlag", 1);
    addBits("reserved", 4);
}

void InitialObjectDescriptor::addFields() {
    if (getUnsigned("urlFlag") != 0) {
        addUrl(false);
        return;
    }
    addBits("odProfileLevelIndication", 8);
    addBits("sceneProfileLevelIndication", 8);
    addBits("audioProfileLevelIndication", 8);
    addBits("visualProfileLevelIndication", 8);
    addBits("graphicProfileLevelIndication", 8);
}

ES_ID_Inc::ES_ID_Inc() {
    setType("ES_ID_Inc");
    addUInt32("trackId");
}

ES_ID_Ref::ES_ID_Ref() {
    setType("ES_ID_Ref");
    addBits("refIndex", 16);
}
