// The names the note on sound left out gives each kind of sound: by the MP4
// sample entry where the movie has one, else by the wave format tag, with
// the layer of MPEG audio and the sub-format of an extensible format read
// from the format's extra bytes.
#include <gtest/gtest.h>

#include <string>

#include "players/media/AudioFormat.h"
#include "players/media/SoundKind.h"

TEST(SoundKindTest, NamesEachKindOfSound) {
    // MPEG-1 wave format: the layer in the first two extra bytes. Extensible:
    // the sub-format's tag six bytes in.
    const unsigned char layer1[] = {1, 0};
    const unsigned char layer2[] = {2, 0};
    const unsigned char extensibleAc3[] = {16, 0, 3, 0, 0, 0, 0x00, 0x20};
    // ffmpeg's E-AC-3 in an AVI file: its own sub-format.
    const unsigned char extensibleEac3[] = {16, 0, 3, 0, 0, 0, 0xaf, 0x87, 0xfb, 0xa7, 0x02, 0x2d};
    struct Case {
        uint16_t tag;
        const unsigned char* extra;
        uint16_t extraSize;
        const char* entry;
        const char* name;
    };
    const Case cases[] = {
        {0x0001, nullptr, 0, "", "PCM"},
        {0x00FF, nullptr, 0, "", "AAC"},
        {0x2000, nullptr, 0, "", "AC-3"},
        {0x0050, layer2, 2, "", "MPEG Layer II"},
        {0x0050, layer1, 2, "", "MPEG Layer I"},
        {0x0050, nullptr, 0, "", "MPEG Layer I or II"},
        {0xFFFE, extensibleAc3, 8, "", "AC-3"},
        {0xFFFE, extensibleEac3, 12, "", "E-AC-3"},
        // Vorbis as ffmpeg writes it into AVI files.
        {0x566F, nullptr, 0, "", "Vorbis"},
        // A kind without a name has none: a number tells a user nothing.
        {0xFFFE, nullptr, 0, "", ""},
        {0x1234, nullptr, 0, "", ""},
        // MP4: the entry decides, whatever the tag.
        {AudioFormat::mpeg4Audio, nullptr, 0, "mp4a.40", "AAC"},
        {0, nullptr, 0, "mp4a.67", "AAC"},
        {0, nullptr, 0, "ac-3", "AC-3"},
        {0, nullptr, 0, "sowt", "PCM"},
        {0, nullptr, 0, "mp4a.f0", ""},
        {0, nullptr, 0, "q\x01zz", ""},
    };
    for (const Case& c : cases) {
        AudioFormat format;
        format.setFormatTag(c.tag);
        format.setExtraBytes(c.extra, c.extraSize);
        format.setSampleEntry(c.entry);
        EXPECT_EQ(SoundKind::of(format), c.name) << std::hex << c.tag << " " << c.entry;
    }
}

// The note's clause names the kind, or says it is unknown; the log gets the
// tag or entry.
TEST(SoundKindTest, TheNoteSaysWhatTheSoundIsInTheUsersWords) {
    AudioFormat vorbis;
    vorbis.setFormatTag(0x566F);
    EXPECT_EQ(SoundKind::notPlayed(vorbis), "its sound is Vorbis, which this player does not play");
    AudioFormat unknown;
    unknown.setFormatTag(0x1234);
    EXPECT_EQ(SoundKind::notPlayed(unknown), "its sound is of a kind this player does not know");
    EXPECT_EQ(SoundKind::detail(unknown), "wave format 0x1234");
    AudioFormat entry;
    entry.setSampleEntry("q\x01zz");
    EXPECT_EQ(SoundKind::notPlayed(entry), "its sound is of a kind this player does not know");
    EXPECT_EQ(SoundKind::detail(entry), "MP4 sample entry \"q?zz\"");
}
