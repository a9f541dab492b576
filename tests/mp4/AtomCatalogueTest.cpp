/*
 * Feeds hand-built boxes to readTree and checks the tree that comes back: field values, field
 * names, sizes, class names and child counts. The bytes come from the writers in BoxWriter.h, so a
 * test spells out a layout and then states the size and values it should give. Many cases also
 * compare the parse log as exact text, where an empty string means that nothing was logged. Counts
 * too large for their box are checked through the failed flag and the error message instead. Tests
 * share only the small text helpers and no state.
 */
#include <gtest/gtest.h>

#include "BoxWriter.h"
#include "Mp4TestSupport.h"
#include "framework/TypedNameValueElements.h"
#include "mp4/EditListAtom.h"
#include "mp4/MediaAtom.h"
#include "mp4/MovieAtom.h"
#include "mp4/Mpeg4Exception.h"

namespace {

using namespace mp4_test;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string text(const Mpeg4Box& box, const std::string& field) {
    NameValueElement* element = box.getField(field);
    return element == nullptr ? "<none>" : element->getValue();
}

// Each name is followed by a space, the last one too, so expected texts end in a space: "version
// flags ".
std::string fieldNames(const Mpeg4Box& box) {
    std::string names;
    for (const auto& field : box.getFields()) names += field->getName() + " ";
    return names;
}

TEST(AtomCatalogueTest, MovieHeaderTimesAreSixtyFourBitsInVersionOneOnly) {
    // The part with the same layout in each version: 4 + 2 + 10 + 36 + 7 * 4 = 80 bytes. The rate
    // is 16.16 fixed point (0x00018000 / 65536 = 1.5) and the volume 8.8 (0x0180 / 256 = 1.5). The
    // last seven words count from 11 to 17, so a field read from the wrong place shows a wrong
    // number.
    const std::string tail = u32(0x00018000) + u16(0x0180) + zeros(10) + zeros(36) + u32(11) + u32(12) + u32(13) +
                             u32(14) + u32(15) + u32(16) + u32(17);
    // The version 1 values have a bit above the low 32: 0x100000001 cut to 32 bits would read as
    // 1, not 4294967297. Version 2 is laid out like version 0, which catches a parser that widens
    // the times for every nonzero version.
    struct Case {
        uint8_t version;
        std::string times;
        std::string creation;
        std::string duration;
    } cases[] = {
        {0, u32(1) + u32(2) + u32(600) + u32(3), "1", "3"},
        {1, u64(0x100000001) + u64(2) + u32(600) + u64(0x200000003), "4294967297", "8589934595"},
        {2, u32(1) + u32(2) + u32(600) + u32(3), "1", "3"},
    };
    for (const Case& c : cases) {
        TreeRead read = readTree(fullBox("mvhd", c.version, 0, c.times + tail));
        ASSERT_FALSE(read.failed) << read.errorMessage;
        EXPECT_EQ(read.log, "") << int(c.version);
        const Mpeg4Box& header = *read.root->getChild("mvhd");
        // Version and flags take 4 bytes, the times 16 or 28 and the tail 80: 100 or 112 in all,
        // without the 8 bytes of box header.
        EXPECT_EQ(header.getPayloadSize(), c.version == 1 ? 112u : 100u);
        EXPECT_EQ(text(header, "creationTime"), c.creation);
        EXPECT_EQ(text(header, "duration"), c.duration);
        EXPECT_EQ(text(header, "timeScale"), "600");
        EXPECT_EQ(text(header, "rate"), "1.500000");
        EXPECT_EQ(text(header, "volume"), "1.500000");
        EXPECT_EQ(text(header, "previewTime"), "11");
        EXPECT_EQ(text(header, "nextTrackId"), "17");
        EXPECT_EQ(header.getFields().size(), 17u);
    }
}

TEST(AtomCatalogueTest, TrackHeaderSizesAreFixedPoint) {
    // Width and height are 16.16 fixed point: 0x01400000 is 320 << 16, and 0x00F08000 is 240 << 16
    // plus 0x8000, a half. The half shows that the fraction is kept.
    const std::string tail = u32(7) + u32(0) + u32(900) + zeros(8) + u16(0) + u16(0) + u16(0x0100) + u16(0) +
                             zeros(36) + u32(0x01400000) + u32(0x00F08000);
    TreeRead read = readTree(fullBox("tkhd", 0, 3, u32(0) + u32(0) + tail));
    ASSERT_FALSE(read.failed);
    EXPECT_EQ(read.log, "");
    const Mpeg4Box& header = *read.root->getChild("tkhd");
    EXPECT_EQ(header.getPayloadSize(), 84u);
    EXPECT_EQ(text(header, "trackId"), "7");
    EXPECT_EQ(text(header, "duration"), "900");
    EXPECT_EQ(text(header, "volume"), "1.000000");
    EXPECT_EQ(text(header, "trackWidth"), "320.000000");
    EXPECT_EQ(text(header, "trackHeight"), "240.500000");
    // Version 1 widens two times and the duration by 4 bytes each, so 84 becomes 96. The 60 zeros
    // cover the 16 bytes before the matrix, its 36 bytes and the two sizes.
    read = readTree(fullBox("tkhd", 1, 3, u64(0) + u64(0) + u32(7) + u32(0) + u64(900) + zeros(60)));
    EXPECT_EQ(read.root->getChild("tkhd")->getPayloadSize(), 96u);
    EXPECT_EQ(read.log, "");
}

TEST(AtomCatalogueTest, MediaHeaderLanguage) {
    // Three letters of 5 bits each, highest first, with 0x60 added to each. 0x15C7 splits into 5,
    // 14 and 7, which give 0x65, 0x6E and 0x67, "eng". Zero gives three times 0x60, the backquote,
    // and 0xFFFF gives three times 0x7F, the top bit being ignored.
    struct Case {
        uint16_t packed;
        std::string letters;
    } cases[] = {{0x15C7, "eng"}, {0x55C4, "und"}, {0, "```"}, {0xFFFF, "\x7F\x7F\x7F"}};
    for (const Case& c : cases) {
        TreeRead read = readTree(fullBox("mdhd", 0, 0, u32(0) + u32(0) + u32(25000) + u32(250000) + u16(c.packed) + u16(0)));
        ASSERT_FALSE(read.failed);
        // The cast is unchecked and holds only while "mdhd" is read as a MediaHeaderAtom.
        auto& header = static_cast<MediaHeaderAtom&>(*read.root->getChild("mdhd"));
        EXPECT_EQ(header.getLanguage(), c.letters);
        EXPECT_EQ(text(header, "timeScale"), "25000");
    }
    // 1 << 33 comes back whole only if the duration is read as 8 bytes. The payload is 4 + 8 + 8 +
    // 4 + 8 + 2 + 2 = 36 bytes.
    TreeRead read = readTree(fullBox("mdhd", 1, 0, u64(0) + u64(0) + u32(25000) + u64(1ull << 33) + u16(0) + u16(0)));
    EXPECT_EQ(read.root->getChild("mdhd")->getPayloadSize(), 36u);
    EXPECT_EQ(read.root->getChild("mdhd")->getUnsigned("duration"), 1ull << 33);
    EXPECT_EQ(read.log, "");
}

TEST(AtomCatalogueTest, HandlerNameTakesTheRest) {
    const std::string head = u32(0) + "vide" + zeros(12);
    // The size counts the terminating zero but the value stops before it: 13 bytes for 12 letters.
    // A lone zero is a name of size 1 with empty text, unlike the absent name further down, whose
    // size is 0.
    struct Case {
        std::string name;
        uint32_t size;
        std::string text;
    } cases[] = {{std::string(1, '\0'), 1, ""}, {std::string("VideoHandler\0", 13), 13, "VideoHandler"}};
    for (const Case& c : cases) {
        TreeRead read = readTree(fullBox("hdlr", 0, 0, head + c.name));
        const Mpeg4Box& handler = *read.root->getChild("hdlr");
        EXPECT_EQ(text(handler, "handlerType"), "vide");
        auto* name = dynamic_cast<UnsignedCharArrayNameValueElement*>(handler.getField("name"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->getSize(), c.size);
        EXPECT_EQ(name->getValue(), c.text);
        EXPECT_EQ(read.log, "");
    }
    // Nothing is left for the name, which stays undecoded.
    TreeRead read = readTree(fullBox("hdlr", 0, 0, head));
    const Mpeg4Box& handler = *read.root->getChild("hdlr");
    EXPECT_EQ(static_cast<UnsignedCharArrayNameValueElement*>(handler.getField("name"))->getSize(), 0u);
    // Decoding stopped before field 5, counted from 0. The log stays empty because no byte of the
    // box is left over.
    EXPECT_EQ(handler.getNextFieldIndex(), 5);
    EXPECT_EQ(read.log, "");
}

TEST(AtomCatalogueTest, TrackReferenceListsHaveOneFieldPerWord) {
    std::string ids;
    // Eleven ids take the index to two digits. The expected names are "trackID0" followed by the
    // plain index, so index 10 gives "trackID010", and id 109 sits at index 9.
    for (uint32_t i = 0; i < 11; ++i) ids += u32(100 + i);
    // The "hint" payload is 10 bytes: two whole words and two bytes over. Its box is thus 18 bytes
    // of which 16 are read, and the shortfall shows again in the parent: 8 + 52 + 16 = 76 read of
    // 78.
    TreeRead read = readTree(box("tref", box("sync", ids) + box("hint", u32(5) + u32(6) + u16(0))));
    ASSERT_FALSE(read.failed);
    const Mpeg4Box& sync = *read.root->findAtom("sync");
    EXPECT_EQ(sync.getClassName(), "TrackReferenceTypeAtom");
    ASSERT_EQ(sync.getFields().size(), 11u);
    EXPECT_EQ(sync.getFields()[10]->getName(), "trackID010");
    EXPECT_EQ(text(sync, "trackID09"), "109");
    const Mpeg4Box& hint = *read.root->findAtom("hint");
    EXPECT_EQ(fieldNames(hint), "trackID00 trackID01 ");
    // The two bytes after the last whole word stay undecoded.
    EXPECT_EQ(read.log,
              "FullAtom::validateParse() hint read : 16 header: 8 fields: 8/0 expected : 18\n\n"
              "FullAtom::validateParse() tref read : 76 header: 8 fields: 0/0 children: 68 expected : 78\n\n");
}

TEST(AtomCatalogueTest, EditListEntriesAreReadAndNotKept) {
    const std::string entry = u32(1000) + u32(0) + u16(1) + u16(0);
    TreeRead read = readTree(box("edts", fullBox("elst", 0, 0, u32(2) + entry + entry)));
    ASSERT_FALSE(read.failed);
    const Mpeg4Box& edits = *read.root->findAtom("elst");
    EXPECT_EQ(fieldNames(edits), "version flags entryCount ");
    // Box header 8, version, flags and count 8, two entries of 12: 40 bytes. The size covers the
    // entries although no field is made for them.
    EXPECT_EQ(edits.getSize(), 8u + 8u + 24u);
    EXPECT_EQ(read.log, "");

    // A count of 0 with nothing after it is a valid list.
    read = readTree(fullBox("elst", 1, 0, u32(0)));
    EXPECT_FALSE(read.failed);
    // Version 1: 64-bit duration and media time, 20 bytes an entry.
    const std::string wideEntry = u64(1000) + u64(0) + u32(0x00010000);
    read = readTree(fullBox("elst", 1, 0, u32(2) + wideEntry + wideEntry));
    ASSERT_FALSE(read.failed) << read.errorMessage;
    EXPECT_EQ(read.root->findAtom("elst")->getSize(), 8u + 8u + 40u);
    EXPECT_EQ(read.log, "");
    // More entries than the payload holds.
    read = readTree(box("moov", box("edts", fullBox("elst", 0, 0, u32(3) + entry + entry))));
    EXPECT_TRUE(read.failed);
    EXPECT_EQ(read.errorType, "errorStop");
    // Offset 16 is where "elst" itself begins, after the 8-byte headers of "moov" and "edts".
    EXPECT_TRUE(contains(read.errorMessage, "entryCount 3 of 12 bytes each exceeds the 24 bytes left in \"elst\" at offset 16"))
        << read.errorMessage;
    // One wide and one narrow entry make 32 bytes. That would hold two entries of 12 but not two
    // of 20, so the read fails only if the entry size follows the version.
    read = readTree(box("moov", box("edts", fullBox("elst", 1, 0, u32(2) + wideEntry + entry))));
    EXPECT_TRUE(read.failed);
    EXPECT_TRUE(contains(read.errorMessage, "entryCount 2 of 20 bytes each exceeds the 32 bytes left in \"elst\""))
        << read.errorMessage;
}

// Where the track begins: the empty edits before the first segment and the
// media time of that segment; later segments and the rate are not kept.
TEST(AtomCatalogueTest, AnEditListKeepsTheStartOfItsFirstSegment) {
    // A media time of -1 marks an empty edit. The cast to unsigned writes it as 32 one bits, which
    // the parser must read back as signed.
    const auto entry = [](uint32_t duration, int32_t mediaTime, uint16_t rate = 1) {
        return u32(duration) + u32(static_cast<uint32_t>(mediaTime)) + u16(rate) + u16(0);
    };
    // Here -1 is 64 one bits, so a media time read as 32 bits would be told apart by the
    // 0x300000001 case.
    const auto wideEntry = [](uint64_t duration, int64_t mediaTime) {
        return u64(duration) + u64(static_cast<uint64_t>(mediaTime)) + u16(1) + u16(0);
    };
    // The version comes last and has a default, so the 32-bit cases can leave it out.
    struct Case {
        const char* what;
        uint32_t count;
        std::string entries;
        uint64_t leadingEmpty;
        int64_t firstMediaTime;
        uint8_t version = 0;
    };
    // Durations of empty edits add up until the first real segment: 100 + 200 = 300, then media
    // time 7, and the 99 after it is ignored. The sum stops at the largest 64-bit value instead of
    // wrapping, as two edits of ~0 show. With no real segment the media time stays 0, and an empty
    // edit after the segment adds nothing.
    const Case cases[] = {
        {"64-bit: a late start", 2, wideEntry(474, -1) + wideEntry(1526, 0), 474, 0, 1},
        {"64-bit: times past 32 bits", 3,
         wideEntry(0x100000000ull, -1) + wideEntry(5, -1) + wideEntry(0x200000000ull, 0x300000001ll), 0x100000005ull,
         0x300000001ll, 1},
        {"64-bit: empty edits past 64 bits", 3,
         wideEntry(~0ull, -1) + wideEntry(~0ull, -1) + wideEntry(1, 1105), ~0ull, 1105, 1},
        {"no entry", 0, "", 0, 0},
        {"the encoder's delay", 1, entry(2000, 1105), 0, 1105},
        {"a late start", 2, entry(474, -1) + entry(1526, 0), 474, 0},
        {"empty edits, then two segments", 4, entry(100, -1) + entry(200, -1) + entry(500, 7) + entry(9, 99), 300, 7},
        {"an empty edit alone", 1, entry(500, -1), 500, 0},
        {"a rate of 2", 1, entry(1000, 50, 2), 0, 50},
        {"an empty edit after the segment", 2, entry(1000, 3840) + entry(600, -1), 0, 3840},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TreeRead read = readTree(box("edts", fullBox("elst", c.version, 0, u32(c.count) + c.entries)));
        ASSERT_FALSE(read.failed) << read.errorMessage;
        const auto* list = dynamic_cast<const EditListAtom*>(read.root->findAtom("elst"));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->getLeadingEmpty(), c.leadingEmpty);
        EXPECT_EQ(list->getFirstMediaTime(), c.firstMediaTime);
    }
}

TEST(AtomCatalogueTest, DataReferenceEntries) {
    // A "url " box gets a location only when its flags are exactly 1 and bytes are left. With
    // flags 0 or 0x101 the rest stays unread and is logged: 12 bytes read, of 12 + 16 = 28 or 12 +
    // 3 = 15. A "urn " box lists nameLocation even when nothing is left for it.
    struct Case {
        std::string type;
        uint32_t flags;
        std::string rest;
        std::string fields;
        std::string log;
    } cases[] = {
        {"url ", 1, "", "version flags ", ""},
        {"url ", 1, std::string("http://a\0", 9), "version flags location ", ""},
        {"url ", 0, zeros(16), "version flags ", "FullAtom::validateParse() url  read : 12 header: 8 fields: 4/0 expected : 28\n\n"},
        {"url ", 0x101, "abc", "version flags ", "FullAtom::validateParse() url  read : 12 header: 8 fields: 4/0 expected : 15\n\n"},
        {"urn ", 1, "", "version flags nameLocation ", ""},
        {"urn ", 1, "name", "version flags nameLocation ", ""},
    };
    for (const Case& c : cases) {
        TreeRead read = readTree(fullBox(c.type, 0, c.flags, c.rest));
        const Mpeg4Box& entry = *read.root->getChildList()[0];
        EXPECT_EQ(fieldNames(entry), c.fields) << c.type << c.flags << c.rest;
        EXPECT_EQ(read.log, c.log);
    }
    // No terminating zero here: the end of the box ends the text.
    TreeRead read = readTree(fullBox("url ", 0, 1, "http://a"));
    EXPECT_EQ(text(*read.root->getChild("url "), "location"), "http://a");
}

TEST(AtomCatalogueTest, SampleDescriptionsHoldTheEntriesPresent) {
    const std::string entry = box("mp4s", zeros(6) + u16(1));
    // The count field is reported as written, while the children are those the bytes hold. Counts
    // of 1, 2 and 5 over two entries thus each give two children, with no failure and no log line.
    for (uint32_t count : {1u, 2u, 5u}) {
        TreeRead read = readTree(fullBox("stsd", 0, 0, u32(count) + entry + entry));
        const Mpeg4Box& description = *read.root->getChild("stsd");
        EXPECT_EQ(description.getChildren("mp4s").size(), 2u);
        EXPECT_EQ(text(description, "entryCount"), std::to_string(count));
        EXPECT_EQ(read.log, "");
    }
    // The same rule for "dref": a count of 2 over one entry gives one child.
    TreeRead read = readTree(fullBox("dref", 0, 0, u32(2) + fullBox("url ", 0, 1, "")));
    EXPECT_EQ(read.root->getChild("dref")->getChildren("url ").size(), 1u);
}

TEST(AtomCatalogueTest, TableBoxesCheckTheirEntryCounts) {
    // Entries take 8 bytes in "stts" and "ctts", 12 in "stsc", and 4 in "stss", "stco" and "stsz".
    // Two "stsc" entries need 24 bytes and only 16 are there. The "ctts" count times 8 is exactly
    // 2^32, which would wrap to 0 in 32-bit arithmetic and seem to fit.
    struct Case {
        std::string box;
        bool fits;
    } cases[] = {
        {fullBox("stts", 0, 0, u32(2) + zeros(16)), true},
        {fullBox("stts", 0, 0, u32(3) + zeros(16)), false},
        {fullBox("ctts", 0, 0, u32(0x20000000) + zeros(16)), false},
        {fullBox("stss", 0, 0, u32(4) + zeros(16)), true},
        {fullBox("stsc", 0, 0, u32(2) + zeros(16)), false},
        {fullBox("stco", 0, 0, u32(0xFFFFFFFF) + zeros(16)), false},
        {fullBox("stsz", 0, 0, u32(0) + u32(3) + zeros(12)), true},
        {fullBox("stsz", 0, 0, u32(0) + u32(4) + zeros(12)), false},
        // One size for every sample: no entries follow.
        {fullBox("stsz", 0, 0, u32(1000) + u32(0xFFFFFFFF)), true},
    };
    // Bytes 4 to 7 of the box hold its type, which labels a failed check and must appear in the
    // error message. The offset is 0 because the box opens the file.
    for (const Case& c : cases) {
        TreeRead read = readTree(c.box);
        EXPECT_EQ(read.failed, !c.fits) << c.box.substr(4, 4);
        if (c.fits) {
            EXPECT_EQ(read.log, "") << c.box.substr(4, 4);
        } else {
            EXPECT_TRUE(contains(read.errorMessage, "entryCount")) << read.errorMessage;
            EXPECT_TRUE(contains(read.errorMessage, "\"" + c.box.substr(4, 4) + "\" at offset 0")) << read.errorMessage;
        }
    }
}

TEST(AtomCatalogueTest, ClassNamesOfTheCatalogue) {
    const std::pair<const char*, const char*> classes[] = {
        {"moov", "MovieAtom"}, {"mvhd", "MovieHeaderAtom"}, {"tref", "TrackReferenceAtom"},
        {"dpnd", "TrackReferenceTypeAtom"}, {"edts", "EditAtom"}, {"mdia", "MediaAtom"},
        {"minf", "MediaInformationAtom"}, {"vmhd", "VideoMediaHeaderAtom"}, {"smhd", "SoundMediaHeaderAtom"},
        {"hmhd", "HintMediaHeaderAtom"}, {"nmhd", "Mpeg4MediaHeaderAtom"}, {"dinf", "DataInformationAtom"},
        {"stbl", "SampleTableAtom"}, {"stdp", "DegradationPriorityAtom"}, {"stsh", "ShadowSyncSampleAtom"},
        {"skip", "FreeSpaceAtom"}, {"iods", "InitialObjectDescriptorAtom"}, {"esds", "ESDAtom"},
        {"udta", "UserDataAtom"}, {"mdat", "MediaDataAtom"}, {"mp4s", "MpegSampleEntry"}, {"uuid", "UnknownAtom"},
    };
    // Each box is a bare 8-byte header, so this also shows that a box without its fields does not
    // fail the read. The log is not compared here.
    std::string file;
    for (const auto& entry : classes) file += box(entry.first, "");
    TreeRead read = readTree(file);
    ASSERT_FALSE(read.failed) << read.errorMessage;
    // The loop below pairs children with expected names by position, so the counts must match
    // before it indexes the list.
    ASSERT_EQ(read.root->getChildList().size(), std::size(classes));
    for (size_t i = 0; i < std::size(classes); ++i) {
        EXPECT_EQ(read.root->getChildList()[i]->getClassName(), classes[i].second) << classes[i].first;
    }
}

}  // namespace
