/*
 * Decodes a configuration whose layout depends on values read along the way. parseHeader()
 * therefore works in steps: it adds some fields, calls parseFields() to decode them, and looks at
 * the results before it adds the next ones. readCustomConfiguration() supplies the flags and
 * lengths for setting 0, and skipOutOfRange() swallows the payload of an unknown setting.
 */
#include "mp4/SLConfigDescriptor.h"

#include <ostream>

SLConfigDescriptor::SLConfigDescriptor() {
    setType("SLConfigDescriptor");
    addUInt8("predefined");
}

void SLConfigDescriptor::parseHeader(const unsigned char* payload, size_t size) {
    startDecoding(payload, size);
    parseFields();
    const uint64_t predefined = getUnsigned("predefined");
    uint64_t durationFlag = 0;
    // The defaults for the predefined settings: 2 uses time stamps, so no start stamps follow; 1
    // does not, so two start stamps of 32 bits each are read below.
    uint64_t useTimeStampsFlag = predefined == 2 ? 1 : 0;
    // Predefined setting 1 has 32-bit time stamps (ISO/IEC 14496-1).
    uint64_t timeStampLength = 32;
    if (predefined == 0) {
        readCustomConfiguration();
        // These values replace the defaults, which is possible only after
        // readCustomConfiguration() has decoded its fields.
        durationFlag = getUnsigned("durationFlag");
        useTimeStampsFlag = getUnsigned("useTimeStampsFlag");
        timeStampLength = getUnsigned("timeStampLength");
    } else if (predefined > 2) {
        skipOutOfRange(predefined);
        return;
    }
    if (durationFlag == 1) {
        addBits("timeScale", 32);
        addBits("accessUnitDuration", 16);
        addBits("compositionUnitDuration", 16);
        parseFields();
    }
    if (useTimeStampsFlag == 0) {
        // The width of both stamps comes from the stream for setting 0: a timeStampLength of 33
        // makes two fields of 33 bits.
        addBits("startDecodingTimeStamp", static_cast<int64_t>(timeStampLength));
        addBits("startCompositionTimeStamp", static_cast<int64_t>(timeStampLength));
        parseFields();
    }
    addBits("ocrStreamFlag", 1);
    addBits("ocrReserved", 7);
    // The flag must be decoded before it can decide whether OCR_ES_id follows.
    parseFields();
    if ((getUnsigned("ocrStreamFlag") & 0xFFFFFFFFu) != 0) {
        addBits("OCR_ES_id", 16);
        parseFields();
    }
}

// The widths add up to 120 bits (8 flags, two 32-bit and four 8-bit fields, then 4 + 5 + 5 + 2),
// so what follows starts on a whole byte.
void SLConfigDescriptor::readCustomConfiguration() {
    addBits("useAccessUnitStartFlag", 1);
    addBits("useAccessUnitEndFlag", 1);
    addBits("useRandomAccessPointFlag", 1);
    addBits("hasRandomAccessUnitsOnlyFlag", 1);
    addBits("usePaddingFlag", 1);
    addBits("useTimeStampsFlag", 1);
    addBits("useIdleFlag", 1);
    addBits("durationFlag", 1);
    addBits("timeStampResolution", 32);
    addBits("OCRResolution", 32);
    addBits("timeStampLength", 8);
    addBits("OCRLength", 8);
    addBits("AU_Length", 8);
    addBits("instantBitrateLength", 8);
    addBits("degradationPriorityLength", 4);
    addBits("AU_seqNumLength", 5);
    addBits("packetSeqNumLength", 5);
    addBits("reserved", 2);
    parseFields();
}

void SLConfigDescriptor::skipOutOfRange(uint64_t predefined) {
    // What is left is counted in bits: a payload of 10 bytes with the first one consumed leaves 80
    // - 8 = 72.
    const int64_t width = static_cast<int64_t>(getPayloadSize()) * 8 - getBitsConsumed();
    addBits("remaining", width);
    parseFields();
    getLogStream() << "SLConfigDescriptor::parseHeader() predefined " << std::hex << predefined << std::dec
                   << " is out of range 0-2 \n"
                   << "Skipping remaining data: " << width << " bits\n";
}
