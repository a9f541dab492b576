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
        {0xFFFE, nullptr, 0, "", "format 0xfffe"},
        {0x1234, nullptr, 0, "", "format 0x1234"},
        // MP4: the entry decides, whatever the tag.
        {AudioFormat::mpeg4Audio, nullptr, 0, "mp4a.40", "AAC"},
        {0, nullptr, 0, "mp4a.67", "AAC"},
        {0, nullptr, 0, "ac-3", "AC-3"},
        {0, nullptr, 0, "sowt", "PCM"},
        {0, nullptr, 0, "mp4a.f0", "of kind \"mp4a.f0\""},
        {0, nullptr, 0, "q\x01zz", "of kind \"q?zz\""},
    };
    for (const Case& c : cases) {
        AudioFormat format;
        format.setFormatTag(c.tag);
        format.setExtraBytes(c.extra, c.extraSize);
        format.setSampleEntry(c.entry);
        EXPECT_EQ(SoundKind::of(format), c.name) << std::hex << c.tag << " " << c.entry;
    }
}
