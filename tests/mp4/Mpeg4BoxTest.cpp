/*
 * Checks how MP4 boxes are decoded, looked up, measured, printed and written back, using small
 * boxes built in memory. The field tests size a hand-made atom with setPayloadSize, then hand
 * parse the same number of bytes. The tree tests send assembled boxes through readTree and examine
 * the resulting root and log. One case builds its tree by hand from the factory, to reach a size
 * mismatch directly.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "BoxWriter.h"
#include "Mp4TestSupport.h"
#include "framework/TypedNameValueElements.h"
#include "mp4/Mpeg4AtomFactory.h"
#include "mp4/Mpeg4TreeDump.h"

namespace {

using namespace mp4_test;

// An atom of three 32-bit fields, one of them twice.
class ThreeWords : public Mpeg4Atom {
public:
    // The order of these calls is the byte layout: "a" at 0, "b" at 4, the second "a" at 8, with
    // field indexes 0, 1 and 2.
    ThreeWords() {
        setType("test");
        setClassName("ThreeWords");
        addUInt32("a");
        addUInt32("b");
        addUInt32("a");
    }
};

// The pointer is valid only while the string lives unchanged, so pass a named string, not a
// temporary.
const unsigned char* bytes(const std::string& text) { return reinterpret_cast<const unsigned char*>(text.data()); }

TEST(Mpeg4BoxTest, FieldsThatStartPastThePayloadStayUndecoded) {
    const std::string payload = u32(7) + u32(8) + u32(9);
    struct Case {
        uint64_t payloadSize;
        int32_t decoded;
        uint64_t size;
    } cases[] = {{0, 0, 8}, {4, 1, 12}, {5, 2, 16}, {8, 2, 16}, {12, 3, 20}};
    // A field counts as decoded when its first byte lies inside the payload. With 5 bytes the
    // second word starts at 4 and counts, giving 8 + 2 * 4 = 16; with 8 bytes the third would
    // start at 8, so the count stays 2.
    for (const Case& c : cases) {
        ThreeWords box;
        box.setPayloadSize(c.payloadSize);
        box.parse(bytes(payload), static_cast<size_t>(c.payloadSize), nullptr);
        EXPECT_EQ(box.getNextFieldIndex(), c.decoded) << c.payloadSize;
        EXPECT_EQ(box.getSize(), c.size) << c.payloadSize;
    }
    ThreeWords box;
    box.setPayloadSize(5);
    box.parse(bytes(payload), 5, nullptr);
    // The second word runs three bytes past the payload: they read as zero.
    EXPECT_EQ(box.getUnsigned("b"), 0u);
    EXPECT_EQ(Mpeg4TreeDump::fieldText(box, 2), "(not decoded)");
}

TEST(Mpeg4BoxTest, GetFieldFindsTheFirstOfAnExactName) {
    ThreeWords box;
    const std::string payload = u32(7) + u32(8) + u32(9);
    box.setPayloadSize(12);
    box.parse(bytes(payload), 12, nullptr);
    // The two "a" fields hold 7 and 9, so 7 proves that the first one wins.
    EXPECT_EQ(box.getField("a")->getValue(), "7");
    EXPECT_EQ(box.getUnsigned("a"), 7u);
    EXPECT_EQ(box.getField("A"), nullptr);
    EXPECT_EQ(box.getField("c"), nullptr);
    // An absent name reads as 0, just like a field holding zero; only getField tells them apart.
    EXPECT_EQ(box.getUnsigned("c"), 0u);
}

TEST(Mpeg4BoxTest, ChildrenAreLookedUpByTypeInTypeOrderAndListedInFileOrder) {
    TrackSpec first;
    first.trackId = 1;
    TrackSpec second;
    second.trackId = 2;
    const std::string track1 = trackBox(first);
    const std::string track2 = trackBox(second);
    const std::string movie = box("moov", box("udta", "") + track1 + fullBox("mvhd", 0, 0, "") + track2);
    TreeRead read = readTree(movie);
    EXPECT_FALSE(read.failed) << read.errorMessage;
    EXPECT_EQ(withoutSizeTrace(read.log), "");
    Mpeg4Box* moov = read.root->getChild("moov");
    ASSERT_NE(moov, nullptr);
    std::string byType;
    // An empty type selects every child.
    for (Mpeg4Box* child : moov->getChildren("")) byType += child->getType() + " ";
    EXPECT_EQ(byType, "mvhd trak trak udta ");
    std::string inFile;
    for (Mpeg4Box* child : moov->getChildList()) inFile += child->getType() + " ";
    EXPECT_EQ(inFile, "udta trak mvhd trak ");
    EXPECT_EQ(moov->getChild("trak"), moov->getChildList()[1]);
    EXPECT_EQ(moov->getChildren("trak").size(), 2u);
    EXPECT_TRUE(moov->getChildren("mdia").empty());
    EXPECT_EQ(moov->getChild("mdia"), nullptr);
    // Unlike getChild, findAtom also searches below the direct children: "tkhd" lies inside a
    // "trak".
    Mpeg4Box* header = moov->findAtom("tkhd");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->getUnsigned("trackId"), 1u);
    EXPECT_EQ(header->getParent(), moov->getChildList()[1]);
    EXPECT_EQ(moov->findAtom("ctts"), nullptr);
}

TEST(Mpeg4BoxTest, SizeMismatchIsReportedOnTheLogStream) {
    // "stdp" decodes version and flags only; its 8 priority bytes stay undecoded.
    TreeRead read = readTree(fullBox("stdp", 0, 0, zeros(8)));
    EXPECT_FALSE(read.failed);
    // Read is 8 header bytes plus 4 of version and flags; expected adds the 8 undecoded bytes. The
    // mismatch is only logged, and the read does not fail.
    EXPECT_EQ(read.log, "FullAtom::validateParse() stdp read : 12 header: 8 fields: 4/0 expected : 20\n\n");
    // A container whose children leave bytes over names their sum.
    std::ostringstream log;
    Mpeg4AtomFactory factory;
    std::unique_ptr<Mpeg4Box> moov = factory.getAtom("moov", nullptr);
    moov->setLogStream(&log);
    moov->setPayloadSize(20);
    std::unique_ptr<Mpeg4Box> header = factory.getAtom("mvhd", moov.get());
    header->setHeaderSize(8);
    moov->addChild(std::move(header));
    moov->validateParse();
    // 8 of its own header plus 8 for the child makes 16, against 8 + 20 = 28.
    EXPECT_EQ(log.str(), "FullAtom::validateParse() moov read : 16 header: 8 fields: 0/0 children: 8 expected : 28\n\n");
}

TEST(Mpeg4BoxTest, PrintListsTheFieldsWithTheirWidths) {
    // The second word starts inside a 5-byte payload and runs past it.
    ThreeWords box;
    const std::string payload = u32(7) + u32(8);
    box.setPayloadSize(5);
    box.parse(bytes(payload), 5, nullptr);
    box.setSkippedBytes(3);
    std::ostringstream out;
    box.print(out, 1);
    // "b" prints as skipped although parsing counts it as decoded, because its four bytes are not
    // all there.
    EXPECT_EQ(out.str(),
              "  ThreeWords.a 7 bits: 32\n"
              "  ThreeWords.bSkipped, no data\n"
              "  ThreeWords.aSkipped, no data\n"
              "Bytes skipped: 3\n");
}

TEST(Mpeg4BoxTest, WriteGivesSizesAndTypesOfTheTree) {
    // Field values are not written, so "mvhd" comes out as 8 bytes that
    // claim 12.
    const std::string file = box("moov", fullBox("mvhd", 0, 0, "") + box("udta", ""));
    TreeRead read = readTree(file);
    std::ostringstream out;
    Mpeg4AtomFactory writer;
    read.root->write(out, writer);
    // The "moov" size still counts the claimed 12: 8 + 12 + 8 = 28, though only 24 bytes come out.
    EXPECT_EQ(out.str(), u32(28) + "moov" + u32(12) + "mvhd" + u32(8) + "udta");
}

}  // namespace
