/*
 * Sets up descriptors, two of which end in a bit field that addFields sizes from the payload bytes
 * left.
 */
#include "mp4/ExtensionDescriptor.h"

ExtensionDescriptor::ExtensionDescriptor() { setType("ExtensionDescriptor"); }

// Widened before the multiplication, so the bit count is worked out in 64 bits.
void ExtensionDescriptor::addFields() { addBits("all", static_cast<int64_t>(getRemainingBytes()) * 8); }

OCI_Descriptor::OCI_Descriptor() { setType("OCI_Descriptor"); }

ContentClassificationDescriptor::ContentClassificationDescriptor() {
    setType("ContentClassificationDescriptor");
    addBits("classificationEntity", 32);
    addBits("classificationTable", 16);
}

void ContentClassificationDescriptor::addFields() {
    addBits("classificationEntity", static_cast<int64_t>(getRemainingBytes()) * 8);
}
