/*
 * Feeds small files built in memory to Mpeg4AtomFactory and checks the resulting tree, the log and
 * the error. Most tests go through readTree, whose result tells a reading that ended with an
 * exception (`failed`) from one that recovered and left its trace in the log alone. The cases
 * cover header sizes, boxes and descriptors that pass their parent's end, the caps on depth, count
 * and size, and the descriptor tags and sizes. Offsets and sizes are worked out by hand from the
 * built bytes, and messages are compared word for word, so a change to a box's content or to a
 * message's wording has to be followed here.
 */
#include <gtest/gtest.h>

#include "BoxWriter.h"
#include "MemorySource.h"
#include "Mp4TestSupport.h"
#include "framework/TypedNameValueElements.h"
#include "mp4/BaseDescriptor.h"
#include "mp4/Mpeg4AtomFactory.h"
#include "mp4/Mpeg4Exception.h"

namespace {

using namespace mp4_test;

// A space follows each type, the last one included, so the expected texts end in a space and a box
// without children gives an empty string.
std::string types(const Mpeg4Box& box) {
    std::string text;
    for (const Mpeg4Box* child : box.getChildList()) text += child->getType() + " ";
    return text;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Mpeg4AtomFactoryTest, UnknownTypesAreKeptAsRawBytes) {
    const std::string file = box("ftyp", "isom" + u32(512)) + box("moov", box("udta", box("meta", "xyz")));
    TreeRead read = readTree(file);
    ASSERT_FALSE(read.failed) << read.errorMessage;
    Mpeg4Box* fileType = read.root->getChild("ftyp");
    ASSERT_NE(fileType, nullptr);
    EXPECT_EQ(fileType->getClassName(), "UnknownAtom");
    // The cast also checks that the payload is held as a byte array and not as some other kind of
    // field.
    auto* raw = dynamic_cast<UnsignedCharArrayNameValueElement*>(fileType->getField("unknown"));
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw->getData()), raw->getSize()), "isom" + u32(512));
    // 8 bytes of header, 4 of "isom" and 4 of the number.
    EXPECT_EQ(fileType->getSize(), 16u);
    EXPECT_EQ(read.root->findAtom("meta")->getClassName(), "UnknownAtom");
    // Only the type outside "udta" is reported.
    EXPECT_EQ(read.log, "Mpeg4AtomFactory::getAtom() : unhandled atom type : ftyp using UnknownAtom for now.\n");
}

TEST(Mpeg4AtomFactoryTest, HeaderSizes) {
    // 1: a 64-bit size follows; 0: the box runs to the end of the file.
    const std::string wide = u32(1) + "free" + u64(4096) + zeros(4080);
    // 108 bytes in all, though its size field says 0.
    const std::string last = u32(0) + "mdat" + zeros(100);
    TreeRead read = readTree(box("moov", "") + wide + last);
    ASSERT_FALSE(read.failed) << read.errorMessage;
    EXPECT_EQ(types(*read.root), "moov free mdat ");
    Mpeg4Box* free = read.root->getChild("free");
    EXPECT_EQ(free->getHeaderSize(), 16u);
    EXPECT_EQ(free->getPayloadSize(), 4080u);
    // The empty "moov" takes the first 8 bytes. The size of 4096 counts the 16 header bytes, which
    // leaves 4080 for the payload and puts the end at 8 + 4096 = 4104.
    EXPECT_EQ(free->getOffset(), 8u);
    EXPECT_EQ(free->getEnd(), 4104u);
    EXPECT_EQ(free->getSize(), 4096u);
    Mpeg4Box* data = read.root->getChild("mdat");
    EXPECT_EQ(data->getPayloadSize(), 100u);
    EXPECT_EQ(data->getEnd(), 4104u + 108u);
    EXPECT_EQ(read.log, "Extended data size encountered. \n");
}

TEST(Mpeg4AtomFactoryTest, TypeBytesEndAtAZeroByte) {
    // The explicit length of 4 keeps the zero byte and the "d" after it; a plain literal would end
    // at "ab" and leave the header two bytes short.
    TreeRead read = readTree(u32(8) + std::string("ab\0d", 4));
    ASSERT_FALSE(read.failed);
    EXPECT_EQ(read.root->getChildList()[0]->getType(), "ab");
    EXPECT_EQ(read.root->getChildList()[0]->getClassName(), "UnknownAtom");
}

TEST(Mpeg4AtomFactoryTest, MediaDataIsNeverRead) {
    const std::string file = box("moov", fullBox("mvhd", 0, 0, zeros(96))) + box("mdat", std::string(100000, 'x'));
    // Built by hand instead of through readTree, because the test needs the source's count of
    // bytes read.
    MemorySource source(file);
    Mpeg4AtomFactory factory;
    std::ostringstream log;
    factory.setLogStream(&log);
    factory.setSource(&source);
    auto root = factory.getAtom("root", nullptr);
    factory.parseFile(static_cast<RootAtom&>(*root), file.size());
    // The boxes before the media data take 116 bytes and its header 8, so 124 are needed. The
    // limit leaves some room but is far below the 100000 bytes of payload.
    EXPECT_LT(source.getBytesRead(), 200u);
    // The size counts the header alone, as the payload was neither read nor counted as skipped.
    // Where the box ends is told by getEnd().
    EXPECT_EQ(root->getChild("mdat")->getSize(), 8u);
    EXPECT_EQ(log.str(), "");
}

TEST(Mpeg4AtomFactoryTest, AnEmptyPayloadIsNotDecoded) {
    TreeRead read = readTree(box("mvhd", "") + box("moov", ""));
    ASSERT_FALSE(read.failed);
    Mpeg4Box* header = read.root->getChild("mvhd");
    // No field was taken from the box, so its fields exist but hold no value.
    EXPECT_EQ(header->getNextFieldIndex(), 0);
    EXPECT_EQ(header->getField("version")->getValue(), "VALUE NOT SET");
    EXPECT_TRUE(read.root->getChild("moov")->getChildList().empty());
}

TEST(Mpeg4AtomFactoryTest, ShortReadsGiveTheSameTree) {
    TrackSpec track;
    const std::string file = box("ftyp", "isom") + movieBox({track});
    TreeRead whole = readTree(file);
    // Pieces of 3 bytes are shorter than one 32-bit word, so even a size field needs more than one
    // read.
    TreeRead pieces = readTree(file, 3);
    ASSERT_FALSE(whole.failed);
    ASSERT_FALSE(pieces.failed);
    // This descriptor lies deep in the tree, so a byte lost or read twice on the way there would
    // shift its offset.
    EXPECT_EQ(pieces.root->findAtom("DecoderSpecificDescriptor")->getOffset(),
              whole.root->findAtom("DecoderSpecificDescriptor")->getOffset());
    EXPECT_EQ(pieces.root->findAtom("stsz")->getSize(), whole.root->findAtom("stsz")->getSize());
    EXPECT_EQ(pieces.log, whole.log);
}

// A top-level box a few bytes short (no more than a header) is read as far
// as the file goes; one that needs more is refused with a message that says
// the file is cut short, but for the media data, which keeps what is there.
TEST(Mpeg4AtomFactoryTest, ATopLevelBoxPastTheFileIsReadAsFarAsItGoesOrRefused) {
    // The second box starts at 8 and has 16 bytes in the file, which ends at 24. It claims up to 8
    // bytes more here, and its end is drawn back to 24.
    for (uint32_t over : {1u, 7u, 8u}) {
        TreeRead read = readTree(box("moov", "") + u32(16 + over) + "free" + zeros(8));
        ASSERT_FALSE(read.failed) << over << read.errorMessage;
        EXPECT_EQ(types(*read.root), "moov free ");
        EXPECT_EQ(read.root->getChild("free")->getEnd(), 24u);
        EXPECT_TRUE(contains(read.log, "\"free\" at offset 8 ends " + std::to_string(over) + " bytes past the end"))
            << read.log;
    }
    // With 9 bytes missing, one more than a header, the box is refused and not attached, while the
    // "moov" before it stays.
    for (uint32_t over : {9u, 1000u}) {
        TreeRead read = readTree(box("moov", "") + u32(16 + over) + "free" + zeros(8));
        EXPECT_TRUE(read.failed) << over;
        EXPECT_EQ(read.errorId, Mpeg4Exception::mpeg4DataAlignmentError);
        EXPECT_TRUE(contains(read.errorMessage, "Mpeg4AtomFactory::parseAtom() dataSize " + std::to_string(16 + over) +
                                                    " exceeds parents size limit 24"))
            << read.errorMessage;
        EXPECT_TRUE(contains(read.errorMessage, "\"free\" at offset 8 needs " + std::to_string(over) +
                                                    " bytes more than the file holds: the file is cut short"))
            << read.errorMessage;
        EXPECT_EQ(types(*read.root), "moov ");
    }
    // A movie box cut in the middle.
    const std::string movie = box("moov", box("udta", zeros(400)));
    // "ftyp" takes 12 bytes and the whole movie box 416. Only 200 of these are kept, so 216 are
    // missing.
    TreeRead cut = readTree(box("ftyp", "isom") + movie.substr(0, 200));
    EXPECT_TRUE(cut.failed);
    EXPECT_TRUE(contains(cut.errorMessage, "\"moov\" at offset 12 needs 216 bytes more than the file holds: the "
                                           "file is cut short"))
        << cut.errorMessage;
    // Media data cut anywhere.
    TreeRead download = readTree(movie + u32(100000) + "mdat" + zeros(1000));
    ASSERT_FALSE(download.failed) << download.errorMessage;
    EXPECT_EQ(types(*download.root), "moov mdat ");
    // The end is that of the bytes present, 8 of header and 1000 of data, not the 100000 claimed.
    EXPECT_EQ(download.root->getChild("mdat")->getEnd(), movie.size() + 1008);
    EXPECT_TRUE(download.root->isCut());
}

TEST(Mpeg4AtomFactoryTest, AChildPastItsParentGivesUpTheRestOfTheGrandparent) {
    // A child of "moov" one byte too long: the root gives up the rest of the file.
    const std::string longChild = u32(13) + "free" + zeros(4);
    // "moov" runs from 0 to 28; the child starts at 16 and claims to end at 29.
    TreeRead read = readTree(box("moov", box("udta", "") + longChild) + box("free", ""));
    // Giving up the rest is not a failure: no exception reaches the caller, and the log alone
    // tells of the loss.
    EXPECT_FALSE(read.failed) << read.errorMessage;
    EXPECT_EQ(types(*read.root), "moov ");
    EXPECT_EQ(types(*read.root->getChild("moov")), "udta ");
    EXPECT_TRUE(contains(read.log, "skipping child data and attempting to recover parent root\n")) << read.log;
    // The bytes given up still count in the root's size, so it adds up to header and payload.
    EXPECT_EQ(read.root->getSize(), 8u + read.root->getPayloadSize());
    // Read as the player reads a damaged file: the last child is read as
    // far as its parent goes, and nothing after it is given up.
    read = readTree(box("moov", box("udta", "") + longChild) + box("free", ""), 0,
                    [](Mpeg4AtomFactory& factory) { factory.setReadsDamage(true); });
    EXPECT_FALSE(read.failed) << read.errorMessage;
    EXPECT_EQ(types(*read.root), "moov free ");
    EXPECT_EQ(types(*read.root->getChild("moov")), "udta free ");
    EXPECT_TRUE(contains(read.log, "\"free\" at offset 16 ends 1 bytes past \"moov\" at offset 0")) << read.log;

    // A child of "udta" past "udta": "moov" is given up, the root goes on.
    const std::string movie = box("moov", box("udta", u32(9) + "free") + fullBox("mvhd", 0, 0, ""));
    // The child in "udta" starts at 16 and claims 9 bytes where "udta" ends at 24. "mvhd" is lost
    // with the rest of "moov", but the box after "moov" is read.
    read = readTree(movie + box("free", "after"));
    EXPECT_FALSE(read.failed) << read.errorMessage;
    EXPECT_EQ(types(*read.root), "moov free ");
    EXPECT_EQ(types(*read.root->getChild("moov")), "udta ");
    // The bytes given up are counted, so the size matches the declared one and validateParse() has
    // nothing to report.
    EXPECT_EQ(read.root->getChild("moov")->getSize(), movie.size());
    EXPECT_TRUE(contains(read.log, "recover parent moov\n")) << read.log;
    EXPECT_FALSE(contains(read.log, "validateParse() moov")) << read.log;

    // Stopping on errors: no recovery, and the error is an "errorStop".
    read = readTree(movie + box("free", "after"), 0, [](Mpeg4AtomFactory& factory) { factory.setStopOnError(true); });
    EXPECT_TRUE(read.failed);
    EXPECT_EQ(read.errorType, "errorStop");
    EXPECT_FALSE(contains(read.log, "recover parent")) << read.log;
}

TEST(Mpeg4AtomFactoryTest, ABoxSmallerThanItsHeaderIsRefused) {
    // 4 is less than the 8 bytes of a plain header, and 12 less than the 16 of a header with a
    // 64-bit size. Taking the header from such a size would leave a negative payload.
    for (const std::string& header : {u32(4) + "free", u32(1) + "free" + u64(12)}) {
        TreeRead read = readTree(header + zeros(8));
        // At the top level there is no container to give up, so the reading fails.
        EXPECT_TRUE(read.failed);
        EXPECT_TRUE(contains(read.errorMessage, "is smaller than its header")) << read.errorMessage;
        // Inside a container the container is given up.
        read = readTree(box("moov", box("udta", header + zeros(8))) + box("free", ""));
        EXPECT_FALSE(read.failed) << read.errorMessage;
        EXPECT_EQ(types(*read.root), "moov free ");
    }
}

TEST(Mpeg4AtomFactoryTest, BytesTooFewForAHeaderArePadding) {
    // Some writers end "udta" with a zero word.
    const std::string movie = box("moov", box("udta", box("name", "x") + u32(0)) + fullBox("mvhd", 0, 0, ""));
    TreeRead read = readTree(movie);
    ASSERT_FALSE(read.failed) << read.errorMessage;
    Mpeg4Box* userData = read.root->findAtom("udta");
    EXPECT_EQ(types(*userData), "name ");
    // Four bytes are left after "name", fewer than the 8 of the shortest header, so they are
    // counted as skipped and not read as a box.
    EXPECT_EQ(userData->getSkippedBytes(), 4u);
    EXPECT_EQ(types(*read.root->getChild("moov")), "udta mvhd ");
    EXPECT_EQ(read.log, "Mpeg4AtomFactory::parseAtom() 4 bytes after the last child of \"udta\" at offset 8 skipped\n");
}

TEST(Mpeg4AtomFactoryTest, NestingIsCapped) {
    std::string nested = box("free", "");
    // Each round wraps one more "udta" around the last, five more than the limit allows.
    for (int i = 0; i < Mpeg4AtomFactory::maxDepth + 5; ++i) nested = box("udta", nested);
    TreeRead read = readTree(nested);
    EXPECT_TRUE(read.failed);
    // An "errorStop" is not recovered from, so none of the enclosing boxes swallows the error. The
    // message below has the limit of 32 written out and must change with maxDepth.
    EXPECT_EQ(read.errorType, "errorStop");
    EXPECT_TRUE(contains(read.errorMessage, "nest deeper than 32 levels at \"udta\"")) << read.errorMessage;
}

TEST(Mpeg4AtomFactoryTest, BoxCountAndPayloadSizeAreCapped) {
    std::string many;
    for (int i = 0; i < 20; ++i) many += box("free", "");
    TreeRead read = readTree(many, 0, [](Mpeg4AtomFactory& factory) { factory.setMaxBoxCount(10); });
    EXPECT_TRUE(read.failed);
    EXPECT_TRUE(contains(read.errorMessage, "more than 10 boxes")) << read.errorMessage;
    std::string ids;
    for (int i = 0; i < 40; ++i) ids += u32(i);
    read = readTree(box("tref", box("hint", ids) + box("hint", ids)), 0,
                    [](Mpeg4AtomFactory& factory) { factory.setMaxFieldCount(50); });
    EXPECT_TRUE(read.failed);
    // Each "hint" has 40 ids, which is under the cap of 50, so the error shows that fields are
    // counted over the whole file. The second one starts at 8 + 168 = 176.
    EXPECT_TRUE(contains(read.errorMessage, "more than 50 fields in the file at \"hint\" at offset 176"))
        << read.errorMessage;

    // Raw bytes beyond the cap are passed over; a box with fields is refused.
    auto small = [](Mpeg4AtomFactory& factory) { factory.setMaxPayloadSize(64); };
    read = readTree(box("free", zeros(100)) + box("moov", ""), 0, small);
    EXPECT_FALSE(read.failed) << read.errorMessage;
    EXPECT_EQ(types(*read.root), "free moov ");
    // Skipped bytes count in the size: 8 + 100 = 108.
    EXPECT_EQ(read.root->getChild("free")->getSkippedBytes(), 100u);
    EXPECT_EQ(read.root->getChild("free")->getSize(), 108u);
    read = readTree(fullBox("stsz", 0, 0, u32(0) + u32(25) + zeros(100)), 0, small);
    EXPECT_TRUE(read.failed);
    // 4 bytes of version and flags, two words of 4 and 100 bytes of entries make 112, over the cap
    // of 64.
    EXPECT_TRUE(contains(read.errorMessage, "payload of 112 bytes is more than a box may hold: \"stsz\" at offset 0"))
        << read.errorMessage;
}

TEST(Mpeg4AtomFactoryTest, ExpandableSizes) {
    struct Case {
        std::string bytes;
        uint32_t size;
        int used;
    } cases[] = {
        {std::string("\x22\x00\x00\x00", 4), 34, 1},
        {std::string("\x80\x80\x80\x22", 4), 34, 4},
        {std::string("\x81\x10\x00\x00", 4), 144, 2},
        {std::string("\x82\x10\x00\x00", 4), 272, 2},
        {std::string("\xFF\xFF\xFF\xFF", 4), 268435455, 4},
    };
    // Each byte gives 7 bits, highest first, and its top bit says that another follows: 81 10 is 1
    // * 128 + 16 = 144 in two bytes. The reading stops after four bytes even when the fourth has
    // its top bit set, so four times FF gives 2^28 - 1. The bytes after a short size are filler
    // and must not be counted in `used`.
    for (const Case& c : cases) {
        int used = 0;
        EXPECT_EQ(BaseDescriptor::readExpandableSize(reinterpret_cast<const unsigned char*>(c.bytes.data()), &used),
                  c.size);
        EXPECT_EQ(used, c.used);
    }
}

TEST(Mpeg4AtomFactoryTest, DescriptorTags) {
    Mpeg4AtomFactory factory;
    for (int tag : {0x80, 0xC0, 0xFE}) {
        auto descriptor = factory.getDescriptor(static_cast<uint8_t>(tag));
        EXPECT_EQ(descriptor->getClassName(), "ExtensionDescriptor");
        // One class stands for several tags, so the descriptor has to keep the tag it was made
        // from.
        EXPECT_EQ(static_cast<BaseDescriptor&>(*descriptor).getTag(), tag);
    }
    EXPECT_EQ(factory.getDescriptor(0x0E)->getType(), "ES_ID_Inc");
    for (int tag : {0x00, 0x02, 0x07, 0x3F, 0x41, 0x7F, 0xFF}) {
        try {
            factory.getDescriptor(static_cast<uint8_t>(tag));
            // Reached when no exception came.
            ADD_FAILURE() << tag;
        } catch (const Mpeg4Exception& e) {
            EXPECT_EQ(e.getType(), "errorStop");
            EXPECT_EQ(e.getId(), Mpeg4Exception::mpeg4UnhandledAtomType);
            std::ostringstream hex;
            // Written without leading zeros, so tag 0x02 appears as "0x2" in the message.
            hex << std::hex << tag;
            EXPECT_EQ(e.getMessage(), "Mpeg4AtomFactory::getDescriptor() : unhandled descriptor type : 0x" + hex.str());
        }
    }
}

TEST(Mpeg4AtomFactoryTest, AnUnhandledDescriptorTagEndsTheReading) {
    const std::string esds = fullBox("esds", 0, 0, descriptor(0x03, u16(1) + u8(0) + descriptor(0x02, "")));
    TreeRead read = readTree(box("moov", esds) + box("free", ""));
    // Unlike a child that is too long, an unknown tag is not recovered from, even though "moov"
    // and "esds" enclose it.
    EXPECT_TRUE(read.failed);
    EXPECT_EQ(read.errorId, Mpeg4Exception::mpeg4UnhandledAtomType);
}

TEST(Mpeg4AtomFactoryTest, ADescriptorPastItsParentGivesUpTheParentsParent) {
    // The decoder configuration claims 40 bytes where the ES descriptor has 13.
    const std::string es = descriptor(0x03, u16(1) + u8(0) + u8(0x04) + u8(40) + zeros(8));
    const std::string entry = box("mp4a", zeros(6) + u16(1) + zeros(20) + fullBox("esds", 0, 0, es));
    const std::string description = fullBox("stsd", 0, 0, u32(1) + entry);
    TreeRead read = readTree(box("moov", description + box("udta", "")));
    EXPECT_FALSE(read.failed) << read.errorMessage;
    EXPECT_TRUE(contains(read.log, "DecoderConfigDescriptor at offset")) << read.log;
    // The damage costs the rest of "stsd" but goes no higher, so "moov" still reads the "udta"
    // after it.
    EXPECT_TRUE(contains(read.log, "recover parent stsd")) << read.log;
    EXPECT_EQ(types(*read.root->getChild("moov")), "stsd udta ");
    // The descriptor that was too long is not attached to the tree.
    EXPECT_EQ(read.root->findAtom("DecoderConfigDescriptor"), nullptr);
}

TEST(Mpeg4AtomFactoryTest, TheNextDescriptorStartsAtTheDeclaredEndOfTheLast) {
    // An ES_ID_Inc two bytes longer than its one field, then a second one.
    const std::string od = descriptor(0x10, u16(0x004F) + zeros(5) + descriptor(0x0E, u32(1) + u16(0xFFFF)) +
                                                descriptor(0x0E, u32(2)));
    TreeRead read = readTree(box("moov", fullBox("iods", 0, 0, od)));
    ASSERT_FALSE(read.failed) << read.errorMessage;
    Mpeg4Box::BoxList ids = read.root->findAtom("InitialObjectDescriptor")->getDescriptors("ES_ID_Inc");
    // Each ES_ID_Inc has 2 bytes of header and 4 of track id. The first declares 8 bytes in all,
    // so the second must be looked for at 8 and not at 6, where the extra FF would be taken for a
    // tag and end the reading.
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0]->getUnsigned("trackId"), 1u);
    EXPECT_EQ(ids[1]->getUnsigned("trackId"), 2u);
    // The surplus is reported but does no harm: 6 bytes were read, 2 of header and 4 of fields,
    // where 8 were declared.
    EXPECT_TRUE(contains(read.log, "FullAtom::validateParse() ES_ID_Inc read : 6 header: 2 fields: 4/0 expected : 8"))
        << read.log;
}

}  // namespace
