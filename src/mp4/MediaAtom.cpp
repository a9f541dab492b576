#include "mp4/MediaAtom.h"

void MediaHeaderAtom::addFields() {
    addVersionedField("creationTime");
    addVersionedField("modificationTime");
    addUInt32("timeScale");
    addVersionedField("duration");
    addUInt16("language");
    addUInt16("reserved2");
}

// Each letter is 0x60 plus its 5-bit code, so none is ever 0; the pad bit on
// top has no effect.
std::string MediaHeaderAtom::getLanguage() const {
    const uint32_t packed = static_cast<uint32_t>(getUnsigned("language"));
    std::string letters(3, '\0');
    letters[0] = static_cast<char>((0x60 | (packed >> 10)) & 0xFF);
    letters[1] = static_cast<char>((0x60 | (packed >> 5)) & 0x7F);
    letters[2] = static_cast<char>((0x60 | packed) & 0x7F);
    return letters;
}

HandlerAtom::HandlerAtom() {
    addUInt32("reserved01");
    addBytes("handlerType", 4);
    addBytes("reserved02", 12);
}

// The handler's name takes what is left, its terminating zero included.
void HandlerAtom::addFields() { addBytes("name", getRemainingBytes()); }

VideoMediaHeaderAtom::VideoMediaHeaderAtom() { addUInt64("reserved"); }

SoundMediaHeaderAtom::SoundMediaHeaderAtom() { addUInt32("reserved"); }

void HintMediaHeaderAtom::addFields() {
    addUInt16("maxPDUsize");
    addUInt16("avgPDUsize");
    addUInt32("maxBitRate");
    addUInt32("avgBitRate");
    addUInt32("slidingAvgBitRate");
}
