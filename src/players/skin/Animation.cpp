/*
 * Reads an animation element line by line, storing each known tag's value until "/animation" ends
 * it; values stored before an error stay set.
 */
#include "players/skin/Animation.h"

#include "players/skin/SkinReader.h"

bool Animation::parse(SkinReader* reader) {
    if (reader == nullptr) return false;
    for (;;) {
        if (!reader->readLine()) {
            reader->addError("Unexpected end of file: Couldn't load animation!");
            return false;
        }
        const std::string tag = reader->getTag();
        if (tag == "sequence") {
            sequenceName_ = reader->getValue();
        } else if (tag == "properties") {
            if (!parseProperties(reader)) return false;
        } else if (tag == "loop") {
            loop_ = reader->getBoolValue();
        } else if (tag == "enabled") {
            enabled_ = reader->getBoolValue();
        } else if (tag == "/animation") {
            return true;
        } else if (!tag.empty() && tag != "/properties") {
            // Lines without a tag and a "/properties" are passed over; any other unknown tag fails
            // the whole element.
            reader->addError("Unexpected tag <" + tag + "> in <animation>!");
            return false;
        }
    }
}
