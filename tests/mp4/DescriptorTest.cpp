/*
 * Builds MPEG-4 descriptors byte by byte, has them read as part of a box tree, and compares the
 * resulting fields with values worked out by hand. The elementary stream, decoder, sync layer and
 * trailing data cases go through readDescriptors(), which wraps the bytes in an "esds" box, while
 * object descriptors are wrapped in "iods". Each test then looks up a descriptor in the tree by
 * its class name and checks its field names, its values and how many fields received data. Several
 * tests also compare the parser's log, so an unexpected message there is a failure.
 */
#include <gtest/gtest.h>

#include "BoxWriter.h"
#include "Mp4TestSupport.h"
#include "framework/TypedNameValueElements.h"
#include "mp4/ElementaryStreamDescriptor.h"
#include "mp4/Mpeg4TreeDump.h"

namespace {

using namespace mp4_test;

std::string text(const Mpeg4Box& box, const std::string& field) {
    NameValueElement* element = box.getField(field);
    return element == nullptr ? "<none>" : element->getValue();
}

// Lists the fields in the order they were added, whether or not data was decoded into them. Each
// name is followed by a space, which is why the expected strings end with one.
std::string fieldNames(const Mpeg4Box& box) {
    std::string names;
    for (const auto& field : box.getFields()) names += field->getName() + " ";
    return names;
}

// Reads descriptors as the payload of an "esds" box.
TreeRead readDescriptors(const std::string& descriptors) { return readTree(fullBox("esds", 0, 0, descriptors)); }

TEST(DescriptorTest, TheDescriptorsOfAVideoTrack) {
    // The length 14 has to be given: the bytes contain zeros, and a string made from the bare
    // literal would stop at the first one and be empty.
    const std::string info("\x00\x00\x01\xB0\x01\x00\x00\x01\xB5\x89\x13\x00\x00\x01", 14);
    // The second byte, 0x11, is 0001 0001 in bits: six bits of stream type (000100 = 4), one
    // upStream bit (0) and one reserved bit (1). The decoder checks below rely on this split.
    const std::string config = descriptor(0x04, std::string("\x20\x11", 2) + u24(4096) + u32(800000) + u32(700000) +
                                                    descriptor(0x05, info, 4));
    TreeRead read = readDescriptors(descriptor(0x03, u16(1) + u8(0) + config + descriptor(0x06, u8(2)), 4));
    ASSERT_FALSE(read.failed) << read.errorMessage;
    EXPECT_EQ(read.log, "");
    const Mpeg4Box& es = *read.root->findAtom("ElementaryStreamDescriptor");
    EXPECT_EQ(es.getClassName(), "ElementaryStreamDescriptor");
    // One tag byte and the four length bytes requested by the last argument of descriptor().
    EXPECT_EQ(es.getHeaderSize(), 5u);
    EXPECT_EQ(fieldNames(es), "esID streamDependencyFlag urlFlag ocrStreamFlag streamPriority ");
    EXPECT_EQ(text(es, "esID"), "1");
    // The static_cast relies on the lookup by class name giving an object of exactly that class.
    auto& decoder = static_cast<DecoderConfigDescriptor&>(*es.getDescriptor("DecoderConfigDescriptor"));
    EXPECT_EQ(decoder.getParent(), &es);
    EXPECT_EQ(text(decoder, "objectTypeIndication"), "32");
    EXPECT_EQ(text(decoder, "streamType"), "4");
    EXPECT_EQ(text(decoder, "upStream"), "0");
    EXPECT_EQ(text(decoder, "reserved"), "1");
    EXPECT_EQ(text(decoder, "bufferSizeDB"), "4096");
    EXPECT_EQ(text(decoder, "maxBitrate"), "800000");
    EXPECT_EQ(text(decoder, "avgBitrate"), "700000");
    EXPECT_EQ(decoder.getObjectTypeIndication(), 0x20u);
    EXPECT_EQ(decoder.getStreamType(), 4u);
    const Mpeg4Box& specific = *decoder.getDescriptor("DecoderSpecificDescriptor");
    auto* all = dynamic_cast<BitArrayNameValueElement*>(specific.getField("all"));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->getBitCount(), 14 * 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(all->getRawBytes()), 14), info);
    const Mpeg4Box& sync = *es.getDescriptor("SLConfigDescriptor");
    EXPECT_EQ(text(sync, "predefined"), "2");
    // The OCR group is appended but the one-byte payload holds none of it.
    EXPECT_EQ(fieldNames(sync), "predefined ocrStreamFlag ocrReserved ");
    // The index counts the fields that got data, not those in the list: three names are present,
    // but only "predefined" was filled.
    EXPECT_EQ(sync.getNextFieldIndex(), 1);
    // The 8 bytes are the size and type words of the box header. The equality shows that the
    // nested descriptors account for the whole payload.
    EXPECT_EQ(read.root->getChild("esds")->getSize(), read.root->getChild("esds")->getPayloadSize() + 8);
}

TEST(DescriptorTest, ElementaryStreamFlagsDecideTheOptionalFields) {
    // The flag byte starts with the dependency, URL and OCR bits, followed by five bits of
    // priority. So 0xA0 (101 00000) brings dependsOnEsId and ocrEsId, 0x40 (010 00000) brings the
    // URL pair, and 0x60 (011 00000) brings the URL pair and then ocrEsId.
    struct Case {
        std::string payload;
        std::string fields;
        std::string url;
    } cases[] = {
        {u16(1) + u8(0xA0) + u16(7) + u16(9),
         "esID streamDependencyFlag urlFlag ocrStreamFlag streamPriority dependsOnEsId ocrEsId ", ""},
        {u16(1) + u8(0x40) + u8(0),
         "esID streamDependencyFlag urlFlag ocrStreamFlag streamPriority urlLength urlString ", ""},
        {u16(1) + u8(0x60) + u8(3) + "abc" + u16(9),
         "esID streamDependencyFlag urlFlag ocrStreamFlag streamPriority urlLength urlString ocrEsId ", "abc"},
        // Too short for the flags: nothing optional, nothing nested.
        {u16(5), "esID streamDependencyFlag urlFlag ocrStreamFlag streamPriority ", ""},
    };
    for (const Case& c : cases) {
        TreeRead read = readDescriptors(descriptor(0x03, c.payload));
        ASSERT_FALSE(read.failed) << read.errorMessage;
        const Mpeg4Box& es = *read.root->findAtom("ElementaryStreamDescriptor");
        EXPECT_EQ(fieldNames(es), c.fields);
        // An empty url means that there is no text to compare: the case has no URL field, or one
        // of length 0.
        if (!c.url.empty()) {
            EXPECT_EQ(text(es, "urlString"), c.url);
        }
        EXPECT_TRUE(es.getDescriptors("").empty());
    }
    // Reads the first case again for its values. The different numbers 7 and 9 show that the two
    // ids are not swapped.
    TreeRead read = readDescriptors(descriptor(0x03, u16(1) + u8(0xA0) + u16(7) + u16(9)));
    const Mpeg4Box& es = *read.root->findAtom("ElementaryStreamDescriptor");
    EXPECT_EQ(text(es, "dependsOnEsId"), "7");
    EXPECT_EQ(text(es, "ocrEsId"), "9");
    EXPECT_EQ(read.log, "");
}

TEST(DescriptorTest, ObjectDescriptorsOfIods) {
    // urlFlag 0: flags and id, five profile levels, then the tracks.
    const std::string initial =
        descriptor(0x10, u16(0x004F) + "\xFF\xFF\x01\x03\xFF" + descriptor(0x0E, u32(1)) + descriptor(0x0E, u32(2)));
    // In 0x004F the upper ten bits are the id (1), the next two are urlFlag and
    // includeInlineProfileLevelFlag (both 0), and the last four are reserved ones. The fourth of
    // the five level bytes, 0x03, is the visual one checked below.
    TreeRead read = readTree(fullBox("iods", 0, 0, initial));
    ASSERT_FALSE(read.failed) << read.errorMessage;
    EXPECT_EQ(read.log, "");
    const Mpeg4Box& od = *read.root->findAtom("InitialObjectDescriptor");
    EXPECT_EQ(fieldNames(od), "objectDescriptorID urlFlag includeInlineProfileLevelFlag reserved "
                              "odProfileLevelIndication sceneProfileLevelIndication audioProfileLevelIndication "
                              "visualProfileLevelIndication graphicProfileLevelIndication ");
    EXPECT_EQ(text(od, "objectDescriptorID"), "1");
    EXPECT_EQ(text(od, "visualProfileLevelIndication"), "3");
    Mpeg4Box::BoxList tracks = od.getDescriptors("ES_ID_Inc");
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(text(*tracks[1], "trackId"), "2");

    // urlFlag 1 on an object descriptor: reserved bits, the length and the URL.
    read = readTree(fullBox("iods", 0, 0, descriptor(0x01, u16(0x0060) + u8(3) + "a:b")));
    ASSERT_FALSE(read.failed);
    const Mpeg4Box& object = *read.root->findAtom("ObjectDescriptor");
    EXPECT_EQ(fieldNames(object), "objectDescriptorID urlFlag reserved01 urlLength urlString ");
    EXPECT_EQ(text(object, "urlString"), "a:b");
    EXPECT_EQ(read.log, "");

    // 0x1234 is 4660 in decimal, the form in which the field value is printed.
    read = readTree(fullBox("iods", 0, 0, descriptor(0x0F, u16(0x1234))));
    EXPECT_EQ(text(*read.root->findAtom("ES_ID_Ref"), "refIndex"), "4660");
}

TEST(DescriptorTest, SyncLayerLayouts) {
    // Predefined 0 means that the whole layout is spelled out. The flag byte 0x05 sets
    // useTimeStampsFlag (bit 2) and durationFlag (bit 0), and these two decide which optional
    // fields follow the sixteen bytes here.
    const std::string custom = u8(0) + u8(0x05) + u32(90000) + u32(0) + u8(32) + u8(0) + u8(0) + u8(0) + u16(0);
    struct Case {
        std::string payload;
        std::string lastField;
        // Number of fields that received data. For the first case: predefined 1, flags 8,
        // resolutions 2, one-byte lengths 4, the last 16 bits 4, durations 3 and the OCR pair 2,
        // which makes 24.
        int32_t decoded;
        std::string log;
    } cases[] = {
        // durationFlag and useTimeStampsFlag: the durations, no start stamps.
        {custom + u32(90000) + u16(3600) + u16(3600) + u8(0), "ocrReserved", 24, ""},
        // Predefined 1: 32-bit start stamps.
        {u8(1) + u32(5) + u32(6) + u8(0x80) + u16(3), "OCR_ES_id", 6, ""},
        {u8(3), "remaining", 1,
         "SLConfigDescriptor::parseHeader() predefined 3 is out of range 0-2 \nSkipping remaining data: 0 bits\n"},
        {u8(0xAB) + u16(0), "remaining", 2,
         "SLConfigDescriptor::parseHeader() predefined ab is out of range 0-2 \nSkipping remaining data: 16 bits\n"},
    };
    for (const Case& c : cases) {
        TreeRead read = readDescriptors(descriptor(0x06, c.payload));
        ASSERT_FALSE(read.failed) << read.errorMessage;
        const Mpeg4Box& sync = *read.root->findAtom("SLConfigDescriptor");
        EXPECT_EQ(sync.getFields().back()->getName(), c.lastField);
        // With predefined 3 nothing is left to read, so "remaining" is listed but not counted and
        // the index stays 1. With 0xAB the 16 leftover bits fill it and the index is 2.
        EXPECT_EQ(sync.getNextFieldIndex(), c.decoded) << c.lastField;
        // The 2 is the tag byte and a one-byte length.
        EXPECT_EQ(sync.getSize(), 2 + c.payload.size());
        EXPECT_EQ(read.log, c.log);
    }
    // Unlike the case in the table, the two durations differ (3600 and 1800), so reading the wrong
    // one as compositionUnitDuration would show.
    TreeRead read = readDescriptors(descriptor(0x06, custom + u32(90000) + u16(3600) + u16(1800) + u8(0)));
    const Mpeg4Box& sync = *read.root->findAtom("SLConfigDescriptor");
    EXPECT_EQ(text(sync, "timeScale"), "90000");
    EXPECT_EQ(text(sync, "compositionUnitDuration"), "1800");
    EXPECT_EQ(sync.getField("startDecodingTimeStamp"), nullptr);
}

TEST(DescriptorTest, TrailingDataFields) {
    // Six bytes fill the four-byte entity and the two-byte table, and leave nothing for the
    // trailing field. That field is still listed, under the same name as the first.
    TreeRead read = readDescriptors(descriptor(0x40, u32(0x11223344) + u16(7)));
    const Mpeg4Box& six = *read.root->findAtom("ContentClassificationDescriptor");
    EXPECT_EQ(fieldNames(six), "classificationEntity classificationTable classificationEntity ");
    // Two fields share this name, and the lookup gives the first: 0x11223344 is 287454020.
    EXPECT_EQ(text(six, "classificationEntity"), "287454020");
    EXPECT_EQ(six.getNextFieldIndex(), 2);
    read = readDescriptors(descriptor(0x40, u32(1) + u16(7) + "abc"));
    const Mpeg4Box& nine = *read.root->findAtom("ContentClassificationDescriptor");
    // The trailing field has to be reached by its position, since its name finds the first field.
    // It takes the three bytes "abc", 24 bits.
    EXPECT_EQ(static_cast<BitArrayNameValueElement&>(*nine.getFields()[2]).getBitCount(), 24);
    EXPECT_EQ(nine.getNextFieldIndex(), 3);

    read = readDescriptors(descriptor(0xC0, "extension data"));
    const Mpeg4Box& extension = *read.root->findAtom("ExtensionDescriptor");
    // The whole payload is one raw field, dumped as two hex digits per byte: "65" is the letter e,
    // "78" is x, and so on.
    EXPECT_EQ(Mpeg4TreeDump::fieldText(extension, 0), "657874656e73696f6e2064617461");
    EXPECT_EQ(read.log, "");
}

TEST(DescriptorTest, AnUndecodedConfigurationKeepsZero) {
    // An empty payload is not a read error: the descriptor exists, no field is decoded, and the
    // typed getters give 0.
    TreeRead read = readDescriptors(descriptor(0x04, ""));
    ASSERT_FALSE(read.failed);
    auto& decoder = static_cast<DecoderConfigDescriptor&>(*read.root->findAtom("DecoderConfigDescriptor"));
    EXPECT_EQ(decoder.getObjectTypeIndication(), 0u);
    EXPECT_EQ(decoder.getNextFieldIndex(), 0);
}

}  // namespace
