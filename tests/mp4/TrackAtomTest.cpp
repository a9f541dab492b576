/*
 * Builds MP4 boxes as byte strings, reads them with readTree() and checks what the resulting track
 * answers about its handler, size, duration, codec and decoder bytes. The small builders nest from
 * the inside out: a sample entry goes into "stbl", that into the media, and the media with a track
 * header into "trak", which the tests wrap in "moov". A reading that fails does not throw here;
 * its outcome is in the failed, errorId and errorMessage fields. Those must be checked before the
 * track is used.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "BoxWriter.h"
#include "Mp4TestSupport.h"
#include "mp4/MovieAtom.h"
#include "mp4/Mpeg4Exception.h"
#include "mp4/SampleTable.h"
#include "mp4/TrackAtom.h"
#include "tools/MemoryBuffer.h"

namespace {

using namespace mp4_test;

// Width and height are 16.16 fixed point: 0x01400000 is 320 and 0x00F00000 is 240. They differ
// from the sizes in the sample entries, so a test can tell which of the two a track reports.
std::string trackHeader(uint32_t trackId) {
    return fullBox("tkhd", 0, 3, u32(0) + u32(0) + u32(trackId) + u32(0) + u32(10000) + zeros(8) + zeros(8) +
                                     zeros(36) + u32(0x01400000) + u32(0x00F00000));
}

// The language is three letters of five bits, each counted from 0x60: 0x15C7 holds 5, 14 and 7,
// which is "eng".
std::string mediaHeader(uint32_t timeScale, uint32_t duration) {
    return fullBox("mdhd", 0, 0, u32(0) + u32(0) + u32(timeScale) + u32(duration) + u16(0x15C7) + u16(0));
}

// The type is pasted in as it is, so it must be exactly four characters or the fields after it
// shift.
std::string handler(const std::string& type) { return fullBox("hdlr", 0, 0, u32(0) + type + zeros(12) + u8(0)); }

// The fixed part is 78 bytes long, with width and height at byte 24. The child boxes start right
// after it, so the zero runs must keep their lengths.
std::string videoEntry(uint16_t width, uint16_t height, const std::string& esds) {
    return box("mp4v", zeros(6) + u16(1) + zeros(16) + u16(width) + u16(height) + zeros(50) + esds);
}

// The fixed part is 28 bytes: two channels, 16 bits, and a 16.16 sample rate whose whole part is
// 44100.
std::string audioEntry(const std::string& esds) {
    return box("mp4a", zeros(6) + u16(1) + zeros(8) + u16(2) + u16(16) + u32(0) + u16(44100) + u16(0) + esds);
}

// Holds the sample description and nothing else, so the track ends up without samples or chunks.
// AudioCodecs relies on that for its failing case.
std::string sampleTable(const std::string& entry) { return box("stbl", fullBox("stsd", 0, 0, u32(1) + entry)); }

std::string track(const std::string& header, const std::string& media) { return box("trak", header + box("mdia", media)); }

std::string standardMedia(const std::string& type, const std::string& entry) {
    // 250000 units at 25000 per second make ten seconds.
    return mediaHeader(25000, 250000) + handler(type) + box("minf", sampleTable(entry));
}

// Null when the tree has no movie or the movie has no tracks, so a test can stop on its own
// assertion instead of indexing an empty list.
TrackAtom* firstTrack(const TreeRead& read) {
    auto* movie = dynamic_cast<MovieAtom*>(read.root->getChild("moov"));
    if (movie == nullptr || movie->getTracks().empty()) return nullptr;
    return movie->getTracks()[0];
}

TEST(TrackAtomTest, AVideoTrack) {
    const std::string info = "0123456789abcd";
    const std::string media = standardMedia("vide", videoEntry(352, 288, esdsBox(0x20, 4, 900000, info)));
    TreeRead read = readTree(box("moov", track(trackHeader(7), media)));
    ASSERT_FALSE(read.failed) << read.errorMessage;
    TrackAtom* video = firstTrack(read);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->getHandlerType(), "vide");
    EXPECT_EQ(video->getTrackId(), 7u);
    EXPECT_EQ(video->getLanguage(), "eng");
    // The sample entry's size replaces the track header's.
    EXPECT_FLOAT_EQ(video->getWidth(), 352.0f);
    EXPECT_FLOAT_EQ(video->getHeight(), 288.0f);
    EXPECT_EQ(video->getTimeScale(), 25000u);
    EXPECT_EQ(video->getDuration(), 250000);
    EXPECT_EQ(video->getObjectTypeIndication(), 0x20u);
    EXPECT_EQ(video->getAudioFormatTag(), 0u);
    // The descriptor gives a bitrate of 900000, but a video track does not pass it on.
    EXPECT_EQ(video->getAvgBitrate(), 0u);
    ASSERT_NE(video->getSampleTable(), nullptr);
    MemoryBuffer* decoderInfo = video->getDecoderSpecificInfo();
    ASSERT_NE(decoderInfo, nullptr);
    // The buffer is 8 bytes larger than the 14 bytes of data, and the extra bytes are zero.
    // getLength() counts the data alone, getSize() the padding too.
    EXPECT_EQ(decoderInfo->getSize(), 22u);
    EXPECT_EQ(decoderInfo->getLength(), 14u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(decoderInfo->getData()), 22), info + zeros(8));
}

TEST(TrackAtomTest, AudioCodecs) {
    struct Case {
        uint8_t objectType;
        uint32_t formatTag;
    } cases[] = {{0x6B, 0x55}, {0x69, 0x55}};
    // Both object types must lead to the same format tag, and everything else about the track is
    // equal.
    for (const Case& c : cases) {
        const std::string media = standardMedia("soun", audioEntry(esdsBox(c.objectType, 5, 128000, "\x12\x10")));
        TreeRead read = readTree(box("moov", track(trackHeader(2), media)));
        ASSERT_FALSE(read.failed) << read.errorMessage;
        TrackAtom* audio = firstTrack(read);
        EXPECT_EQ(audio->getHandlerType(), "soun");
        EXPECT_EQ(audio->getObjectTypeIndication(), c.objectType);
        EXPECT_EQ(audio->getAudioFormatTag(), c.formatTag);
        // The descriptor counts bits per second and the track answers bytes: 128000 / 8 = 16000.
        EXPECT_EQ(audio->getAvgBitrate(), 16000u);
        // Two bytes of decoder data plus the 8 bytes of padding.
        EXPECT_EQ(audio->getDecoderSpecificInfo()->getSize(), 10u);
        // No sample entry size for sound: the track header's stays.
        EXPECT_FLOAT_EQ(audio->getWidth(), 320.0f);
    }
    // MPEG-4 audio asks for the first chunk, which a track without chunks lacks.
    const std::string aac = standardMedia("soun", audioEntry(esdsBox(0x40, 5, 128000, "\x12\x10")));
    TreeRead read = readTree(box("moov", track(trackHeader(2), aac)));
    EXPECT_TRUE(read.failed);
    EXPECT_EQ(read.errorId, Mpeg4Exception::mpeg4IndexOutOfRange);
    // The message is the sample table's own, so its exception reaches the reader's result
    // unchanged.
    EXPECT_EQ(read.errorMessage, "SampleTable::getChunkRow() chunkTable is empty ");

    // Sound of another kind no longer ends the reading (the pictures play
    // without it): it keeps its objectTypeIndication and no format tag.
    const std::string other = standardMedia("soun", audioEntry(esdsBox(0x6A, 5, 128000, "")));
    read = readTree(box("moov", track(trackHeader(2), other)));
    ASSERT_FALSE(read.failed) << read.errorMessage;
    EXPECT_EQ(firstTrack(read)->getObjectTypeIndication(), 0x6Au);
    EXPECT_EQ(firstTrack(read)->getAudioFormatTag(), 0u);
    EXPECT_EQ(firstTrack(read)->getSampleEntryType(), "mp4a");
}

TEST(TrackAtomTest, MissingBoxesEndTheReading) {
    const std::string entry = videoEntry(176, 144, esdsBox(0x20, 4, 0, "x"));
    const std::string mediaInfo = box("minf", sampleTable(entry));
    // A whole "trak" box and the name expected in the message. A missing container is not named
    // itself: without "minf" the box reported is "stbl", the first one needed from inside it.
    struct Case {
        std::string track;
        std::string missing;
    } cases[] = {
        {box("trak", box("mdia", standardMedia("vide", entry))), "tkhd"},
        {box("trak", trackHeader(1)), "mdia"},
        {track(trackHeader(1), handler("vide") + mediaInfo), "mdhd"},
        {track(trackHeader(1), mediaHeader(600, 60) + mediaInfo), "hdlr"},
        {track(trackHeader(1), mediaHeader(600, 60) + handler("vide")), "stbl"},
        {track(trackHeader(1), mediaHeader(600, 60) + handler("vide") + box("minf", box("stbl", ""))), "stsd"},
        // The first missing box is named, though the later steps run.
        {track(trackHeader(1), mediaHeader(600, 60) + box("minf", box("stbl", ""))), "hdlr"},
    };
    for (const Case& c : cases) {
        TreeRead read = readTree(box("moov", c.track));
        EXPECT_TRUE(read.failed) << c.missing;
        EXPECT_EQ(read.errorId, Mpeg4Exception::AtomNotFound);
        EXPECT_EQ(read.errorMessage, "TrackAtom::populateAttributes() parent: TrackAtom child: " + c.missing);
    }
    // Without "hdlr" sound of a kind the player does not decode is no fault:
    // the missing box is the one reported.
    const std::string unhandled = mediaHeader(600, 60) + box("minf", sampleTable(audioEntry(esdsBox(0x6A, 5, 0, ""))));
    TreeRead read = readTree(box("moov", track(trackHeader(1), unhandled)));
    EXPECT_EQ(read.errorId, Mpeg4Exception::AtomNotFound);
    EXPECT_EQ(read.errorMessage, "TrackAtom::populateAttributes() parent: TrackAtom child: hdlr");
}

TEST(TrackAtomTest, LessCommonLayouts) {
    // "stbl" directly under "mdia" is found; no decoder specific information
    // gives an empty buffer; an "mp4v" entry without decoder configuration
    // holds MPEG-4 video.
    const std::string entry = videoEntry(176, 144, fullBox("esds", 0, 0, descriptor(0x03, u16(1) + u8(0))));
    TreeRead read = readTree(box("moov", track(trackHeader(1), mediaHeader(600, 0) + handler("vide") + sampleTable(entry))));
    ASSERT_FALSE(read.failed) << read.errorMessage;
    TrackAtom* video = firstTrack(read);
    EXPECT_NE(video->getSampleTable(), nullptr);
    EXPECT_EQ(video->getObjectTypeIndication(), 0x20u);
    // Without decoder data there is no padding either; the buffer exists but is empty.
    EXPECT_EQ(video->getDecoderSpecificInfo()->getSize(), 0u);
    // The duration is 0 and there are no samples; the rate must come out as 0 and not as the
    // result of a division by zero.
    EXPECT_EQ(video->getFrameRate(), 0.0);

    // An MPEG-4 systems entry: no codec attributes, but its descriptor's bytes.
    const std::string systems = box("mp4s", zeros(6) + u16(1) + esdsBox(0x01, 1, 0, "sys"));
    read = readTree(box("moov", track(trackHeader(1), standardMedia("odsm", systems))));
    ASSERT_FALSE(read.failed) << read.errorMessage;
    TrackAtom* system = firstTrack(read);
    EXPECT_EQ(system->getObjectTypeIndication(), 0u);
    EXPECT_EQ(system->getAvgBitrate(), 0u);
    EXPECT_EQ(system->getAudioFormatTag(), 0u);
    // The three bytes "sys" plus 8 bytes of padding.
    EXPECT_EQ(system->getDecoderSpecificInfo()->getSize(), 11u);

    // Durations are unsigned, 64 bits wide in a version-1 header.
    const std::string wideHeader = fullBox("mdhd", 1, 0, u64(0) + u64(0) + u32(1000) + u64(0x1FFFFFFFFull) + u32(0));
    read = readTree(box("moov", track(trackHeader(1), wideHeader + handler("vide") + box("minf", sampleTable(entry)))));
    ASSERT_FALSE(read.failed) << read.errorMessage;
    EXPECT_EQ(firstTrack(read)->getDuration(), 0x1FFFFFFFFull);
    // The same check for a 32-bit header: 0x80000000 would turn negative if it were read as a
    // signed number.
    read = readTree(box("moov", track(trackHeader(1), mediaHeader(600, 0x80000000u) + handler("vide") +
                                                          box("minf", sampleTable(entry)))));
    ASSERT_FALSE(read.failed) << read.errorMessage;
    EXPECT_EQ(firstTrack(read)->getDuration(), 0x80000000u);
}

TEST(TrackAtomTest, TracksOfAMovie) {
    TrackSpec video;
    TrackSpec audio;
    audio.video = false;
    audio.trackId = 2;
    audio.objectTypeIndication = 0x6B;
    // The empty "udta" box follows the movie at the top level and must not disturb the reading.
    TreeRead read = readTree(movieBox({video, audio}) + box("udta", ""));
    ASSERT_FALSE(read.failed) << read.errorMessage;
    auto* movie = dynamic_cast<MovieAtom*>(read.root->getChild("moov"));
    ASSERT_NE(movie, nullptr);
    ASSERT_EQ(movie->getTracks().size(), 2u);
    // Tracks keep the order they have in the file, so the video comes first.
    EXPECT_EQ(movie->getTracks()[0]->getHandlerType(), "vide");
    EXPECT_EQ(movie->getTracks()[1]->getHandlerType(), "soun");
    EXPECT_EQ(movie->getTracks()[1]->getTrackId(), 2u);
    // Apart from what withoutSizeTrace() takes out, reading this movie must log nothing.
    EXPECT_EQ(withoutSizeTrace(read.log), "");
}

}  // namespace
