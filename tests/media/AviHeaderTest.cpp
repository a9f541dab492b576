// The RIFF walk and the header list parse over hand-written headers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RiffWriter.h"
#include "players/media/AviAudioSourceFilter.h"
#include "players/media/AviHeaderParser.h"
#include "players/media/HeaderChunk.h"
#include "players/media/RiffBytes.h"
#include "tools/MemoryBuffer.h"

using namespace riff_test;

namespace {

// A header chunk over the bytes, as the chunk filter makes it, after the walk.
struct ParsedHeader {
    explicit ParsedHeader(const std::string& bytes) {
        buffer.set(bytes.data(), static_cast<uint32_t>(bytes.size()));
        header = std::make_unique<HeaderChunk>(&buffer, static_cast<int32_t>(bytes.size()));
        metMovi = AviHeaderParser().parseRiff(*header);
    }
    MemoryBuffer buffer;
    std::unique_ptr<HeaderChunk> header;
    bool metMovi = false;
};

std::string strh(const std::string& type, uint32_t scale, uint32_t rate, uint32_t length, uint32_t sampleSize = 0) {
    return chunk("strh", type + std::string(16, '\0') + le32(scale) + le32(rate) + le32(0) + le32(length) + le32(0) +
                             le32(0) + le32(sampleSize) + std::string(8, '\0'));
}

std::string riffWith(const std::string& headerList, const std::string& movi = "00dc" + le32(0)) {
    const std::string body = "AVI " + list("hdrl", headerList) + list("movi", movi);
    return "RIFF" + le32(static_cast<uint32_t>(body.size())) + body;
}

}  // namespace

TEST(AviHeader, StreamsInFileOrderWithTheirFormats) {
    AviLayout layout = plainMovie(3);
    layout.withAudio = true;
    layout.audio.channels = 1;
    layout.audio.sampleRate = 22050;
    layout.audio.bitsPerSample = 16;
    layout.video.fourCC = "ZEM3";
    layout.video.width = 200;
    layout.video.height = -120;
    const AviFile file = buildAvi(layout);
    ParsedHeader parsed(file.bytes);
    HeaderChunk& header = *parsed.header;
    EXPECT_TRUE(parsed.metMovi);
    // The total size is the movi data start; the walk stops at the "movi" FourCC.
    EXPECT_EQ(header.getTotalSize(), file.moviDataStart);
    EXPECT_EQ(header.getMoviSize(), static_cast<int64_t>(file.positions.size() * (8 + 24)));
    ASSERT_EQ(header.getVideoStreamCount(), 1);
    ASSERT_EQ(header.getAudioStreamCount(), 1);
    EXPECT_EQ(header.getVideoFourCC(0), riff::read32(reinterpret_cast<const unsigned char*>("ZEM3")));
    EXPECT_EQ(header.getVideoWidth(0), 200);
    EXPECT_EQ(header.getVideoHeight(0), -120);
    EXPECT_EQ(header.getVideoFrameCount(0), 3u);
    EXPECT_EQ(header.getVideoFrameRate(0), 25.0);
    EXPECT_EQ(header.getVideoFormatSize(0), 40);
    EXPECT_EQ(header.getAudioFormatTag(0), 0x55u);
    EXPECT_EQ(header.getAudioChannels(0), 1u);
    EXPECT_EQ(header.getAudioSampleRate(0), 22050u);
    EXPECT_EQ(header.getAudioBitsPerSample(0), 16u);
    EXPECT_EQ(header.getAudioFormatSize(0), 18);
    EXPECT_EQ(riff::read32(header.getAudioFormat(0) + 8), 8000u);
}

// Rates from the stream headers: video rate over scale as a double (25.0
// when either is 0), audio rate over scale as whole numbers.
TEST(AviHeader, StreamHeaderRates) {
    struct Case {
        uint32_t scale;
        uint32_t rate;
        double frameRate;
        double audioRate;
    };
    for (const Case& c : {Case{0, 25, 25.0, 25.0}, Case{1001, 30000, 30000.0 / 1001.0, 29.0},
                          Case{1152, 44100, 44100.0 / 1152.0, 38.0}, Case{1, 0, 25.0, 0.0}, Case{0, 0, 25.0, 0.0}}) {
        SCOPED_TRACE(std::to_string(c.rate) + "/" + std::to_string(c.scale));
        ParsedHeader parsed(riffWith(list("strl", strh("vids", c.scale, c.rate, 10)) +
                                     list("strl", strh("auds", c.scale, c.rate, 7, 4))));
        HeaderChunk& header = *parsed.header;
        ASSERT_EQ(header.getVideoStreamCount(), 1);
        ASSERT_EQ(header.getAudioStreamCount(), 1);
        EXPECT_DOUBLE_EQ(header.getVideoFrameRate(0), c.frameRate);
        EXPECT_EQ(header.getAudioRate(0), c.audioRate);
        EXPECT_EQ(header.getAudioLength(0), 7u);
        EXPECT_EQ(header.getAudioScale(0), c.scale);
        EXPECT_EQ(header.getAudioStreamRate(0), c.rate);
        EXPECT_EQ(header.getAudioSampleSize(0), 4u);
        // Without a format the records keep zero fields and no copy.
        EXPECT_EQ(header.getVideoFourCC(0), 0u);
        EXPECT_EQ(header.getVideoFormat(0), nullptr);
        EXPECT_EQ(header.getAudioFormat(0), nullptr);
    }
}

TEST(AviHeader, WhatTheParseSkipsOrCopies) {
    const std::string waveFormat19 = le16(0x00FF) + le16(2) + le32(48000) + le32(0) + le16(4) + le16(16) + "abc";
    const std::string headerList = chunk("avih", std::string(56, 'h')) + chunk("JUNK", std::string(9, 'j')) +
                                   list("strl", strh("vids", 1, 25, 4) + chunk("strf", std::string(40, '\0'))) +
                                   list("strl", strh("auds", 1, 48000, 4) + chunk("strf", waveFormat19)) +
                                   list("strl", strh("txts", 1, 1, 1) + chunk("strf", "text")) +
                                   list("strl", strh("vids", 1, 30, 8));
    ParsedHeader parsed(riffWith(headerList));
    HeaderChunk& header = *parsed.header;
    ASSERT_EQ(header.getVideoStreamCount(), 2);  // a second "vids" stream is video record 1
    EXPECT_EQ(header.getVideoFrameRate(1), 30.0);
    EXPECT_EQ(header.getVideoFrameCount(1), 8u);
    ASSERT_EQ(header.getAudioStreamCount(), 1);
    EXPECT_EQ(header.getAudioFormatTag(0), 255u);   // a 16-bit tag field holding 0x00FF
    EXPECT_EQ(header.getAudioFormatSize(0), 20);    // 19 bytes advance and copy 20
    EXPECT_EQ(header.getAudioSampleRate(0), 48000u);
    EXPECT_EQ(header.getAudioBitsPerSample(0), 16u);
}

// A list other than "strl" or "odml" inside the header list ends the
// parse: its contents are taken as a chunk header with an impossible size.
TEST(AviHeader, AForeignListEndsTheHeaderList) {
    const std::string headerList = list("strl", strh("vids", 1, 25, 4)) + list("xlst", chunk("dmlh", le32(4))) +
                                   list("strl", strh("auds", 1, 8000, 4));
    ParsedHeader parsed(riffWith(headerList));
    EXPECT_EQ(parsed.header->getVideoStreamCount(), 1);
    EXPECT_EQ(parsed.header->getAudioStreamCount(), 0);
    EXPECT_EQ(parsed.header->getExtendedFrameCount(), 0u);
}

// The extended format's header: each stream's super index ("indx") names
// its standard index chunks, as many as it counts and its bytes hold (an
// index of another kind names none), and the extended header ("odml" list)
// gives the whole frame count; the streams after it are read.
TEST(AviHeader, TheExtendedFormatsIndexesAndFrameCount) {
    const auto superIndex = [](uint8_t type, uint32_t inUse, int held) {
        std::string bytes = le16(4) + std::string(1, '\0') + std::string(1, static_cast<char>(type)) + le32(inUse) +
                            "00dc" + std::string(12, '\0');
        for (int k = 0; k < held; ++k) {
            bytes += le32(static_cast<uint32_t>(1000 * (k + 1))) + le32(static_cast<uint32_t>(k)) + le32(40) + le32(7);
        }
        return chunk("indx", bytes);
    };
    const std::string headerList =
        list("strl", strh("vids", 1, 25, 4) + chunk("strf", std::string(40, '\0')) + superIndex(0, 2, 4)) +
        list("odml", chunk("dmlh", le32(5000) + std::string(244, '\0'))) +
        list("strl", strh("auds", 1, 8000, 4) + chunk("strf", std::string(18, '\0')) + superIndex(0, 9, 3)) +
        list("strl", strh("auds", 1, 8000, 4) + chunk("strf", std::string(18, '\0')) + superIndex(1, 1, 1));
    ParsedHeader parsed(riffWith(headerList));
    HeaderChunk& header = *parsed.header;
    EXPECT_EQ(header.getExtendedFrameCount(), 5000u);
    ASSERT_EQ(header.getVideoStreamCount(), 1);
    ASSERT_EQ(header.getAudioStreamCount(), 2);
    const std::vector<AviSuperIndexEntry>& video = header.getVideoStream(0).superIndex;
    ASSERT_EQ(video.size(), 2u);
    EXPECT_EQ(video[1].position, 2000 + (int64_t{1} << 32));
    EXPECT_EQ(video[1].size, 40u);
    EXPECT_EQ(video[1].duration, 7u);
    EXPECT_EQ(header.getAudioStream(0).superIndex.size(), 3u);  // counts 9, holds 3
    EXPECT_TRUE(header.getAudioStream(1).superIndex.empty());   // an index of chunks
}

// Headers cut short or claiming more than was read: the walk and the parse
// stay inside the bytes held, fields beyond them read as 0, and a walk that
// meets no movi list leaves no streams and the size as read.
TEST(AviHeader, DamagedHeadersStayInsideTheBytes) {
    const std::string good = riffWith(list("strl", strh("vids", 1, 25, 4)));
    struct Case {
        const char* what;
        std::string bytes;
        bool metMovi;
        int videoStreams;
    };
    const std::string shortStrh = chunk("strh", "vids" + std::string(20, '\0') + le32(12));  // no rate, no length
    const Case cases[] = {
        {"no movi list", "RIFF" + le32(100) + "AVI " + list("hdrl", list("strl", strh("vids", 1, 25, 4))), false, 0},
        {"no header list", "RIFF" + le32(16) + "AVI " + list("movi", ""), true, 0},
        {"an hdrl claiming more than the file", "RIFF" + le32(100) + "AVI LIST" + le32(0x7FFFFFFF) + "hdrl" +
                                                    list("strl", strh("vids", 1, 25, 4)), false, 0},
        {"a list size below its type", "RIFF" + le32(100) + "AVI LIST" + le32(2) + "hdrlLIST" + le32(2) + "movi",
         true, 0},
        {"a chunk size near 4 GiB", "RIFF" + le32(100) + "AVI JUNK" + le32(0xFFFFFFFE) + good, false, 0},
        {"a stream header cut short", riffWith(list("strl", shortStrh)), true, 1},
        {"a stream format claiming 4 GiB",
         riffWith(list("strl", strh("vids", 1, 25, 4) + chunkHeader("strf", 0xFFFFFFF0) + "ZZ")), true, 1},
        {"only a RIFF header", "RIFF" + le32(4), false, 0},
        {"nothing", "", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParsedHeader parsed(c.bytes);
        EXPECT_EQ(parsed.metMovi, c.metMovi);
        EXPECT_EQ(parsed.header->getVideoStreamCount(), c.videoStreams);
        EXPECT_EQ(parsed.header->getAudioStreamCount(), 0);
        if (!c.metMovi) {
            EXPECT_EQ(parsed.header->getSize(), static_cast<int32_t>(c.bytes.size()));
        }
    }
    // Fields beyond a short stream header read as 0; the frame rate falls back to 25.
    ParsedHeader cut(riffWith(list("strl", shortStrh)));
    EXPECT_EQ(cut.header->getVideoFrameRate(0), 25.0);
    EXPECT_EQ(cut.header->getVideoFrameCount(0), 0u);
    // A format copy holds what the file holds, padded to the fixed record.
    ParsedHeader big(riffWith(list("strl", strh("vids", 1, 25, 4) + chunkHeader("strf", 0xFFFFFFF0) + "ZZ")));
    EXPECT_GE(big.header->getVideoFormatSize(0), 40);
    EXPECT_LT(big.header->getVideoFormatSize(0), 200);
}

namespace {

std::string avih(uint32_t microseconds) { return chunk("avih", le32(microseconds) + std::string(52, '\0')); }
// The same with the main header's picture count.
std::string avih(uint32_t microseconds, uint32_t frames) {
    return chunk("avih", le32(microseconds) + std::string(12, '\0') + le32(frames) + std::string(36, '\0'));
}

}  // namespace

// Damage ffmpeg reads past is read past where the file's own structure says
// what it is: a first form typed "AVIX", a header list whose size is too
// small (20: its stream lists were lost, "no video stream") or runs past
// the movi list, and stream lists that follow a header list cut short at a
// part's end. A header list of the right size followed by padding is left
// as it is.
TEST(AviHeader, DamagedFormAndHeaderListSizesAreReadPast) {
    const std::string streams = list("strl", strh("vids", 1, 25, 4) + chunk("strf", std::string(40, '\0'))) +
                                list("strl", strh("auds", 1, 44100, 4) + chunk("strf", std::string(18, '\0')));
    const std::string headerList = avih(40000) + streams;
    const std::string movi = list("movi", "00dc" + le32(0));
    const auto riff = [](const std::string& form, const std::string& body) {
        return "RIFF" + le32(static_cast<uint32_t>(body.size() + 4)) + form + body;
    };
    const auto sized = [](uint32_t size, const std::string& contents) {
        return "LIST" + le32(size) + "hdrl" + contents;
    };
    const uint32_t whole = static_cast<uint32_t>(headerList.size() + 4);
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"a first form typed AVIX", riff("AVIX", list("hdrl", headerList) + movi)},
        {"a header list size of 20", riff("AVI ", sized(20, headerList) + movi)},
        {"a header list size of 4", riff("AVI ", sized(4, headerList) + movi)},
        {"a header list ending after its main header", riff("AVI ", sized(4 + 64, headerList) + movi)},
        {"a header list size past the movi list", riff("AVI ", sized(whole + 1000, headerList) + movi)},
        {"a header list size of 0x7FFFFFF0", riff("AVI ", sized(0x7FFFFFF0, headerList) + movi)},
        {"padding after the header list", riff("AVI ", list("hdrl", headerList) + chunk("JUNK", std::string(30, 'j')) +
                                                           list("INFO", chunk("ISFT", "x")) + movi)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParsedHeader parsed(c.bytes);
        EXPECT_TRUE(parsed.metMovi);
        ASSERT_EQ(parsed.header->getVideoStreamCount(), 1);
        EXPECT_EQ(parsed.header->getAudioStreamCount(), 1);
        EXPECT_EQ(parsed.header->getVideoFrameRate(0), 25.0);
        EXPECT_EQ(parsed.header->getTotalSize(), static_cast<int32_t>(c.bytes.size() - 8));
    }
}

// The padding between the header list and the movi list, as mencoder lays
// a movie out, with its name or its size damaged: renamed as a sound chunk
// (its size leading to the movi list made it the movie data's first chunk,
// and the movi list was passed as one chunk: no picture), its size two
// bytes short or long, over padding of letters (the walk landed inside the
// movi list's header and read on past 8 MB: refused) or of zeros. The movi
// list is found where it stands, with its size.
TEST(AviHeader, DamagedPaddingBeforeTheMoviListIsToldByWhereTheListStands) {
    AviLayout layout = plainMovie(4, 24, 12, 1, 16);
    layout.moviJunk = 1000;
    const AviFile file = buildAvi(layout);
    const size_t junk = file.bytes.find("JUNK", file.bytes.find("hdrl"));
    ASSERT_NE(junk, std::string::npos);
    const auto changed = [&](const std::string& name, int sizeBy, char fill) {
        std::string bytes = file.bytes;
        bytes.replace(junk, 4, name);
        bytes.replace(junk + 4, 4, le32(static_cast<uint32_t>(static_cast<int>(layout.moviJunk) + sizeBy)));
        bytes.replace(junk + 8, layout.moviJunk, std::string(layout.moviJunk, fill));
        return bytes;
    };
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"renamed 01wb", changed("01wb", 0, 'J')},
        {"renamed 00dc, zeros", changed("00dc", 0, '\0')},
        {"two bytes short", changed("JUNK", -2, 'J')},
        {"two bytes short, zeros", changed("JUNK", -2, '\0')},
        {"two bytes long", changed("JUNK", 2, 'J')},
        {"renamed 01wb and two bytes short", changed("01wb", -2, 'J')},
    };
    const int64_t moviSize = static_cast<int64_t>(file.positions.empty() ? 0 : file.bytes.rfind("idx1")) -
                             file.moviDataStart;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ParsedHeader parsed(c.bytes);
        EXPECT_TRUE(parsed.metMovi);
        EXPECT_EQ(parsed.header->getVideoStreamCount(), 1);
        EXPECT_EQ(parsed.header->getAudioStreamCount(), 1);
        EXPECT_EQ(parsed.header->getTotalSize(), file.moviDataStart);
        EXPECT_EQ(parsed.header->getMoviSize(), moviSize);
    }
}

// A video stream header whose rate and scale give no rate a movie can have
// gives way to the main header's picture time (25 over 0x7FFFFFFF put the
// pictures 85899346 seconds apart, and the movie was refused). Without a
// main header's time the rate is as ever: 25 for none or one above 1000 a
// second, the stream header's own for one below one a day.
TEST(AviHeader, TheMainHeadersPictureTimeStandsInForADamagedRate) {
    struct Case {
        uint32_t scale;
        uint32_t rate;
        uint32_t microseconds;
        double frameRate;
    };
    const Case cases[] = {
        {0x7FFFFFFF, 25, 40000, 25.0},
        {1, 0xFFFFFFFF, 33367, 1e6 / 33367},
        {0, 25, 50000, 20.0},
        {1001, 30000, 40000, 30000.0 / 1001.0},  // a rate a movie can have: the stream header's
        {0x7FFFFFFF, 25, 0, 25.0 / 0x7FFFFFFF},
        {1, 0xFFFFFFFF, 0, 25.0},
        {1, 0xFFFFFFFF, 100, 25.0},  // 10000 a second: no help
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " over " + std::to_string(c.scale) + ", " +
                     std::to_string(c.microseconds) + " us");
        ParsedHeader parsed(riffWith(avih(c.microseconds) + list("strl", strh("vids", c.scale, c.rate, 10))));
        ASSERT_EQ(parsed.header->getVideoStreamCount(), 1);
        EXPECT_DOUBLE_EQ(parsed.header->getVideoFrameRate(0), c.frameRate);
        EXPECT_EQ(parsed.header->getMainPictureMicroseconds(), c.microseconds);
    }
}

// A stream header's rate apart from the main header's picture time gives
// way to it where the sound's length agrees with the main header (closely,
// for rates less than twice or half of each other), or, far from it and
// without a sound that tells, where it puts the
// pictures more than a second apart: a flipped bit of the scale (1 to
// 2097153) put them 23 hours apart, and the movie seemed to hang. A main
// header's time that the sound contradicts, or that nothing backs while
// the stated rate is an ordinary one, is the damaged one.
TEST(AviHeader, ARateTheRestOfTheHeaderContradictsGivesWay) {
    struct Case {
        const char* what;
        uint32_t scale;
        uint32_t rate;
        uint32_t microseconds;
        bool sound;  // 10 s of sound besides the 250 pictures
        double frameRate;
        // The main header's picture count; 0 for none.
        uint32_t mainFrames = 0;
        // The sound's MP3 frames: 10 s by default.
        uint32_t soundFrames = 383;
    };
    const Case cases[] = {
        {"scale bit 21", 2097153, 25, 40000, true, 25.0},
        {"scale bit 21, silent", 2097153, 25, 40000, false, 25.0},
        {"scale bit 5", 33, 25, 40000, true, 25.0},
        {"scale bit 5, silent", 33, 25, 40000, false, 25.0},
        {"rate bit 6", 1, 25 ^ 64, 40000, true, 25.0},
        {"rate bit 6, silent: nothing tells", 1, 25 ^ 64, 40000, false, 89.0},
        // The main header whole (its picture count the stream's): a rate a
        // flipped bit from its own is the damaged one, a picture time a
        // flipped bit from the stream's rate is not.
        {"rate bit 6, silent, the main header whole", 1, 25 ^ 64, 40000, false, 25.0, 250},
        {"rate bit 4, silent, the main header whole", 1, 25 ^ 16, 40000, false, 25.0, 250},
        {"scale bit 10, silent, the main header whole", 1001 ^ 1024, 30000, 33367, false, 1e6 / 33367, 250},
        {"main header bit 16, silent, whole", 1, 25, 40000 ^ (1u << 16), false, 25.0, 250},
        {"main header bit 15, silent, whole", 1, 25, 40000 ^ (1u << 15), false, 25.0, 250},
        {"a rate the main header's count does not back", 1, 25 ^ 64, 40000, false, 89.0, 249},
        {"main header bit 20", 1, 25, 40000 ^ (1u << 20), true, 25.0},
        {"main header bit 20, silent", 1, 25, 40000 ^ (1u << 20), false, 25.0},
        {"a slow movie", 2, 1, 2000000, false, 0.5},
        // Two rates a few per cent or more apart: the sound's length decides
        // (a bit flipped from 25 to 17 played the pictures 1.5 times slow).
        {"rate bit 3: 17 for 25", 1, 17, 40000, true, 25.0},
        {"rate bit 3, silent: nothing tells", 1, 17, 40000, false, 17.0},
        {"a rate near the main header's, the sound as long as at the main header's", 1001, 30000, 40000, true, 25.0},
        {"a rate near the main header's, the sound as long as at it", 1001, 30000, 40000, true, 30000.0 / 1001.0, 0,
         319},
        {"two roundings of one rate", 1001, 30000, 33367, true, 30000.0 / 1001.0, 0, 319},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string sound = c.sound ? list("strl", strh("auds", 1152, 44100, c.soundFrames)) : std::string();
        ParsedHeader parsed(
            riffWith(avih(c.microseconds, c.mainFrames) + list("strl", strh("vids", c.scale, c.rate, 250)) + sound));
        ASSERT_EQ(parsed.header->getVideoStreamCount(), 1);
        EXPECT_DOUBLE_EQ(parsed.header->getVideoFrameRate(0), c.frameRate);
    }
}

TEST(AviHeader, CopyHasItsOwnBufferAndNoStreams) {
    ParsedHeader parsed(buildAvi(plainMovie(2)).bytes);
    parsed.header->setMoviPosition(4242);
    {
        HeaderChunk copy(*parsed.header);
        EXPECT_NE(copy.getMemoryBuffer(), &parsed.buffer);
        EXPECT_EQ(copy.getSize(), parsed.header->getSize());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.getData()), static_cast<size_t>(copy.getSize())),
                  std::string(reinterpret_cast<const char*>(parsed.buffer.getData()),
                              static_cast<size_t>(copy.getSize())));
        EXPECT_EQ(copy.getVideoStreamCount(), 0);
        EXPECT_EQ(copy.getType(), AVIChunk::headerChunk);
        EXPECT_EQ(copy.getMoviPosition(), 4242);
    }
    // The sound source takes its movi position from the header.
    AviAudioSourceFilter sound;
    sound.setHeaderChunk(parsed.header.get());
    EXPECT_EQ(sound.getMoviPosition(), 4242);
    // Released like any chunk, the copy's buffer is deleted exactly once.
    auto* copy = new HeaderChunk(*parsed.header);
    releaseChunk(copy, nullptr);
}

TEST(AviHeader, DeriveAudioRates) {
    HeaderChunk header;
    header.addAudioStream();
    header.setAudioLength(0, 100);
    header.deriveAudioRates();  // no video stream: nothing
    EXPECT_EQ(header.getAudioRate(0), 0.0);
    header.addVideoStream();
    header.setVideoFrameRate(0, 25.0);
    header.deriveAudioRates();  // a frame count of 0: nothing
    EXPECT_EQ(header.getAudioRate(0), 0.0);
    header.setVideoFrameCount(0, 50);
    header.deriveAudioRates();
    EXPECT_EQ(header.getAudioRate(0), 50.0);
    header.clearVideoStreams();
    header.clearAudioStreams();
    EXPECT_EQ(header.getVideoStreamCount() + header.getAudioStreamCount(), 0);
}
