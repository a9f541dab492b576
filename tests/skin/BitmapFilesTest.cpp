// BMP and PNG files as skins carry them: files written by ImageMagick
// against its own reading of them, files from the small BMP writer for
// what ImageMagick does not write, and damaged or hostile files.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "ImageWriters.h"
#include "support/PeakMemory.h"
#include "SkinTestSupport.h"
#include "players/skin/BMPReader.h"
#include "players/skin/Bitmap.h"
#include "players/skin/PNGReader.h"

using skin_test::BmpWriter;
using skin_test::commandOutput;

namespace {

// Gives each test a fresh folder with source.png in it, from which convert() derives the files
// under test. The width of 13 makes row padding matter: a 24-bit BMP row takes 39 bytes and is
// padded to 40.
class BitmapFiles : public testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so on a machine without ImageMagick
        // these tests are reported as skipped and do not fail.
        if (!skin_test::haveCommand("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
        // A deterministic 8-bit picture of odd size with every kind of colour.
        ASSERT_TRUE(skin_test::run("convert -size 13x7 -seed 4 plasma: -depth 8 " + folder.file("source.png")));
    }

    // Writes source.png into the folder under the given name, with ImageMagick's options applied.
    // For "BMP3:v3.bmp" the prefix "BMP3:" goes in front of the folder's path and "v3.bmp" behind
    // it. Without a colon, find answers npos and npos + 1 wraps to 0, so the prefix is empty and
    // the whole name is the file name.
    std::string convert(const std::string& options, const std::string& name) {
        // A name may carry ImageMagick's format prefix ("BMP3:name").
        EXPECT_TRUE(skin_test::run("convert " + folder.file("source.png") + " " + options + " " + name.substr(0, name.find(':') + 1) +
                                   folder.file(name.substr(name.find(':') + 1))));
        // The prefix stays on the answered path. ImageMagick understands it, but a Bitmap needs
        // the plain path.
        return name.substr(0, name.find(':') + 1) + folder.file(name.substr(name.find(':') + 1));
    }

    // ImageMagick's own reading of a file: 8-bit samples (or 16-bit, high
    // byte first) of the given channels.
    static std::string pixelsOf(const std::string& path, const std::string& channels, int depth = 8) {
        // The format name with ":-" sends bare samples without a header to standard output, row by
        // row from the top. The size of the answer is therefore width x height x channels x bytes
        // per sample, which the callers check before they index into it.
        bool ok = false;
        const std::string out = commandOutput("convert " + path + " -depth " + std::to_string(depth) +
                                                  " -endian MSB " + channels + ":-",
                                              &ok);
        EXPECT_TRUE(ok) << path;
        return out;
    }

    TempFolder folder;
};

// Red, green and blue of a pixel word.
struct Rgb {
    int r, g, b;
};

// The word has red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top byte is left
// out. 0x00F8FCF8 gives 248, 252, 248.
Rgb rgbOf(uint32_t word) {
    return {int(word >> 16 & 0xFF), int(word >> 8 & 0xFF), int(word & 0xFF)};
}

// Compares three header variants pixel by pixel with ImageMagick's reading, so a mistake in the
// row order, the padding or the order of the colours shows up at a numbered pixel.
TEST_F(BitmapFiles, TwentyFourAndThirtyTwoBitFilesEqualImageMagicksPixels) {
    // A long (version 5) information header, the 40-byte one, and 32 bits.
    const std::string files[] = {convert("-type TrueColor", "v5.bmp"), convert("-type TrueColor", "BMP3:v3.bmp"),
                                 convert("-alpha on -define bmp:format=bmp4", "alpha32.bmp")};
    for (std::string path : files) {
        // convert() answered this one with its format prefix, which is no part of the file's name
        // on disk.
        if (path.find("BMP3:") != std::string::npos) path = folder.file("v3.bmp");
        Bitmap bitmap;
        ASSERT_TRUE(bitmap.load(path)) << path << ": " << bitmap.getLoadError();
        EXPECT_EQ(bitmap.getWidth(), 13);
        EXPECT_EQ(bitmap.getHeight(), 7);
        // For a BMP the bits describe the 32-bit word each pixel is kept in and the bytes count
        // the colours. The two do not follow from each other, and a file of 32 bits gives the same
        // pair.
        EXPECT_EQ(bitmap.getBitsPerPixel(), 32);
        EXPECT_EQ(bitmap.getBytesPerPixel(), 3);
        const std::string expected = pixelsOf(path, "rgb");
        // 273 bytes; a shorter answer from ImageMagick would send the loop past its end.
        ASSERT_EQ(expected.size(), 13u * 7 * 3);
        for (int i = 0; i < 13 * 7; ++i) {
            const Rgb rgb = rgbOf(bitmap.getData()[i]);
            ASSERT_EQ(rgb.r, uint8_t(expected[3 * i])) << path << " pixel " << i;
            ASSERT_EQ(rgb.g, uint8_t(expected[3 * i + 1])) << path << " pixel " << i;
            ASSERT_EQ(rgb.b, uint8_t(expected[3 * i + 2])) << path << " pixel " << i;
        }
    }
}

TEST_F(BitmapFiles, SixteenBitFilesShiftTheirComponentsWithoutFillingTheLowBits) {
    const std::string path = convert("-type TrueColor -define bmp:subtype=RGB565", "rgb565.bmp");
    Bitmap bitmap;
    ASSERT_TRUE(bitmap.load(path)) << bitmap.getLoadError();
    const std::string expected = pixelsOf(path, "rgb");
    ASSERT_EQ(expected.size(), 13u * 7 * 3);
    for (int i = 0; i < 13 * 7; ++i) {
        const uint32_t word = bitmap.getData()[i];
        const Rgb rgb = rgbOf(word);
        ASSERT_EQ(word >> 24, 0u);
        // ImageMagick widens 5 and 6 bits by repeating them; the reader shifts.
        ASSERT_EQ(rgb.r, uint8_t(expected[3 * i]) & 0xF8) << i;
        // Masking takes the repeated bits off again. A 6-bit green of 0x21 is 0x84 when shifted
        // and 0x86 when widened by repetition; 0x86 & 0xFC is 0x84. Red and blue have 5 bits,
        // hence 0xF8.
        ASSERT_EQ(rgb.g, uint8_t(expected[3 * i + 1]) & 0xFC) << i;
        ASSERT_EQ(rgb.b, uint8_t(expected[3 * i + 2]) & 0xF8) << i;
    }

    BmpWriter words;
    words.width = 4;
    words.bits = 16;
    words.compression = 0;  // 5-6-5 whatever the compression field says
    // Full red, full green, full blue and white. They are written low byte first, so 0xF800 goes
    // into the file as 00 F8. Its five red bits, 31, shifted by 3 give 0xF8; the six green bits of
    // 0x07E0, 63, shifted by 2 give 0xFC. White therefore comes out as F8FCF8 and not as FFFFFF.
    const uint16_t values[] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    words.pixel = [&](int x, int) {
        return std::vector<uint8_t>{uint8_t(values[x] & 0xFF), uint8_t(values[x] >> 8)};
    };
    Bitmap written;
    ASSERT_TRUE(written.load(folder.write("words.bmp", words.bytes())));
    EXPECT_EQ(written.getPixel(0, 0), 0x00F80000u);
    EXPECT_EQ(written.getPixel(1, 0), 0x0000FC00u);
    EXPECT_EQ(written.getPixel(2, 0), 0x000000F8u);
    EXPECT_EQ(written.getPixel(3, 0), 0x00F8FCF8u);
}

TEST_F(BitmapFiles, WrittenFilesTopDownOddWidthsAndTheFourthByte) {
    // Three columns of 24 bits: rows of 9 bytes padded to 12.
    BmpWriter odd;
    odd.width = 3;
    odd.height = 2;
    // The bytes are in file order, blue, green, red, so the column lands in blue and the row in
    // green. The pixel at x = 2, y = 1 has to read 0x070102, which tells every position from every
    // other.
    odd.pixel = [](int x, int y) { return std::vector<uint8_t>{uint8_t(x), uint8_t(y), 7}; };
    ASSERT_EQ(odd.stride(), 12u);
    // A negative height marks a file whose rows are stored from the top down. Either sign must
    // give a height of 2 and the same picture.
    for (int32_t height : {2, -2}) {
        odd.height = height;
        Bitmap bitmap;
        ASSERT_TRUE(bitmap.load(folder.write("odd.bmp", odd.bytes())));
        EXPECT_EQ(bitmap.getHeight(), 2);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                EXPECT_EQ(bitmap.getPixel(x, y) & 0xFFFFFF, 0x070000u | uint32_t(y) << 8 | uint32_t(x)) << height;
            }
        }
    }
    // The file's first row is the picture's last.
    odd.height = 2;
    const std::string file = odd.bytes();
    // The pixels start after 54 bytes of headers. The green byte of the first stored row holds row
    // number 1, and that of the next row, 12 bytes on, holds 0.
    EXPECT_EQ(uint8_t(file[54 + 1]), 1);
    EXPECT_EQ(uint8_t(file[54 + 12 + 1]), 0);

    BmpWriter fourth;
    fourth.bits = 32;
    fourth.pixel = [](int, int) { return std::vector<uint8_t>{1, 2, 3, 0x99}; };
    Bitmap bitmap;
    ASSERT_TRUE(bitmap.load(folder.write("fourth.bmp", fourth.bytes())));
    // The four bytes are read as one little-endian word, so the fourth ends up on top. It is kept
    // there, yet the picture still counts as one of 3 bytes per pixel.
    EXPECT_EQ(bitmap.getPixel(0, 0), 0x99030201u);
    EXPECT_EQ(bitmap.getBytesPerPixel(), 3);
    // The picture is 1 x 1, so these coordinates are the nearest ones outside it. getPixel answers
    // 0 for them instead of reading beyond the data.
    EXPECT_EQ(bitmap.getPixel(1, 0), 0u);
    EXPECT_EQ(bitmap.getPixel(-1, 0), 0u);
    EXPECT_EQ(bitmap.getPixel(0, -1), 0u);
}

TEST_F(BitmapFiles, UnsupportedAndHostileBmpFilesAreRefused) {
    // change sets the writer's fields before the file is built. damage works on the finished
    // bytes, for files cut short and for headers that claim more than the pixel data holds. error
    // is the whole message expected, not a part of it.
    struct Hostile {
        const char* what;
        std::function<void(BmpWriter&)> change;
        std::function<std::string(std::string)> damage;
        const char* error;
    };
    const auto same = [](std::string bytes) { return bytes; };
    // Offsets 10, 18 and 22 of the header hold the data offset, the width and the height. The
    // lowest height, 0x80000000, has no positive counterpart in 32 bits. 65536 x 65536 is 2 to the
    // 32nd, which wraps to 0 in 32-bit arithmetic and would look small. 4096 x 4096 passes the
    // size check, so there the missing rows are what is refused. A row of 5 pixels takes 15 bytes
    // padded to 16, so the last row cut lacks just one byte of padding.
    const Hostile cases[] = {
        {"8 bits", [](BmpWriter& b) { b.bits = 8; }, same, "BMP files of 8 bits per pixel are not read"},
        {"4 bits", [](BmpWriter& b) { b.bits = 4; }, same, "BMP files of 4 bits per pixel are not read"},
        {"1 bit", [](BmpWriter& b) { b.bits = 1; }, same, "BMP files of 1 bits per pixel are not read"},
        {"BA", [](BmpWriter&) {}, [](std::string s) { s[1] = 'A'; return s; }, "not a BMP file"},
        {"RLE", [](BmpWriter& b) { b.compression = 1; }, same, "compressed BMP files are not read"},
        {"JPEG", [](BmpWriter& b) { b.compression = 4; }, same, "compressed BMP files are not read"},
        {"core header", [](BmpWriter& b) { b.infoSize = 12; }, same, "BMP information header is too short"},
        {"zero width", [](BmpWriter& b) { b.width = 0; }, same, "BMP picture size 0 x 1 is not accepted"},
        {"negative width", [](BmpWriter& b) { b.width = -4; }, same, "BMP picture size -4 x 1 is not accepted"},
        {"lowest height", [](BmpWriter& b) { b.width = 1; b.height = 1; },
         [](std::string s) { skin_test::setLe32(s, 22, 0x80000000u); return s; },
         "BMP picture size 1 x 2147483648 is not accepted"},
        {"wide", [](BmpWriter& b) { b.width = 1; },
         [](std::string s) { skin_test::setLe32(s, 18, 100000); return s; },
         "BMP picture size 100000 x 1 is not accepted"},
        {"overflowing", [](BmpWriter& b) { b.width = 1; },
         [](std::string s) { skin_test::setLe32(s, 18, 65536); skin_test::setLe32(s, 22, 65536); return s; },
         "BMP picture size 65536 x 65536 is not accepted"},
        {"rows missing", [](BmpWriter& b) { b.width = 1; },
         [](std::string s) { skin_test::setLe32(s, 18, 4096); skin_test::setLe32(s, 22, 4096); return s; },
         "BMP pixel data is cut short"},
        {"last row cut", [](BmpWriter& b) { b.width = 5; b.height = 5; },
         [](std::string s) { s.pop_back(); return s; }, "BMP pixel data is cut short"},
        {"data beyond", [](BmpWriter&) {},
         [](std::string s) { skin_test::setLe32(s, 10, 0xFFFFFFF0u); return s; }, "BMP pixel data is cut short"},
        {"header cut", [](BmpWriter&) {}, [](std::string s) { return s.substr(0, 30); }, "BMP header is cut short"},
        {"empty", [](BmpWriter&) {}, [](std::string) { return std::string(); }, "not a BMP file"},
    };
    // Loaded once and then made to load each refused file in turn.
    Bitmap keeps;
    BmpWriter good;
    ASSERT_TRUE(keeps.load(folder.write("good.bmp", good.bytes())));
    for (const Hostile& h : cases) {
        BmpWriter writer;
        h.change(writer);
        const std::string path = folder.write("hostile.bmp", h.damage(writer.bytes()));
        BMPReader reader;
        // Some files fail in open, others perhaps only in read. Either way the reader must have
        // the message ready and hold no data.
        EXPECT_FALSE(reader.open(path) && reader.read()) << h.what;
        EXPECT_EQ(reader.getError(), h.error) << h.what;
        EXPECT_EQ(reader.getData(), nullptr) << h.what;
        // A failed load leaves a loaded bitmap as it was.
        EXPECT_FALSE(keeps.load(path)) << h.what;
        EXPECT_EQ(keeps.getWidth(), 1) << h.what;
        EXPECT_NE(keeps.getData(), nullptr) << h.what;
    }
    EXPECT_FALSE(keeps.load(folder.file("missing.bmp")));
    EXPECT_EQ(keeps.getLoadError(), "cannot open the file");
}

// Gray, palette, 16-bit and interlaced files all have to come out as the same kind of 8-bit colour
// words, so one comparison serves every kind.
TEST_F(BitmapFiles, PngFilesOfEveryKindEqualImageMagicksPixels) {
    struct Kind {
        const char* name;
        const char* options;
        int bytesPerPixel;
        int depth;  // of ImageMagick's reference
    };
    // None of these has transparency, so each gives 3 bytes per pixel. Unlike for a BMP, the bits
    // per pixel follow from that: 8 * 3 = 24.
    const Kind kinds[] = {
        {"gray.png", "-colorspace Gray -define png:color-type=0 -define png:bit-depth=8", 3, 8},
        {"gray4.png", "-colorspace Gray -depth 4 -define png:color-type=0 -define png:bit-depth=4", 3, 8},
        {"palette.png", "-colors 16 -define png:color-type=3", 3, 8},
        {"rgb.png", "-define png:color-type=2", 3, 8},
        {"rgb16.png", "-depth 16 -evaluate multiply 0.999 -define png:color-type=2", 3, 16},
        {"interlaced.png", "-interlace PNG -define png:color-type=2", 3, 8},
    };
    for (const Kind& kind : kinds) {
        const std::string path = convert(kind.options, kind.name);
        Bitmap bitmap;
        ASSERT_TRUE(bitmap.load(path)) << kind.name << ": " << bitmap.getLoadError();
        EXPECT_EQ(bitmap.getBytesPerPixel(), kind.bytesPerPixel) << kind.name;
        EXPECT_EQ(bitmap.getBitsPerPixel(), 8 * kind.bytesPerPixel) << kind.name;
        const std::string expected = pixelsOf(path, "rgb", kind.depth);
        // Bytes per sample in the reference. With 16 bits step is 2 and the high byte comes first,
        // so for pixel 2 red is at 12, green at 14 and blue at 16; the low bytes between them are
        // skipped.
        const int step = kind.depth / 8;
        ASSERT_EQ(expected.size(), 13u * 7 * 3 * step) << kind.name;
        for (int i = 0; i < 13 * 7; ++i) {
            const Rgb rgb = rgbOf(bitmap.getData()[i]);
            // 16-bit samples keep their high byte.
            ASSERT_EQ(rgb.r, uint8_t(expected[step * 3 * i])) << kind.name << " pixel " << i;
            ASSERT_EQ(rgb.g, uint8_t(expected[step * (3 * i + 1)])) << kind.name << " pixel " << i;
            ASSERT_EQ(rgb.b, uint8_t(expected[step * (3 * i + 2)])) << kind.name << " pixel " << i;
        }
    }
}

// Colours are stored already multiplied by their alpha, so drawing code must not multiply them
// again.
TEST_F(BitmapFiles, AlphaIsPremultipliedRoundingDown) {
    // Three sources of transparency: a full alpha channel with a gradient in it, a gray file of
    // colour type 0, which has no alpha channel and can mark only one gray value as transparent,
    // and a single pixel with known numbers. Each must load with 4 bytes per pixel.
    ASSERT_TRUE(skin_test::run("convert " + folder.file("source.png") + " \\( -size 13x7 gradient: \\) -alpha off "
                               "-compose CopyOpacity -composite -define png:color-type=6 " + folder.file("rgba.png")));
    ASSERT_TRUE(skin_test::run("convert -size 5x3 xc:gray50 -fill black -draw 'point 1 1' -transparent black "
                               "-define png:color-type=0 -define png:bit-depth=8 " + folder.file("graytrns.png")));
    ASSERT_TRUE(skin_test::run("convert -size 1x1 xc:'rgba(255,128,0,0.50196)' " + folder.file("one.png")));
    for (const std::string name : {"rgba.png", "graytrns.png", "one.png"}) {
        Bitmap bitmap;
        const std::string path = folder.file(name);
        ASSERT_TRUE(bitmap.load(path)) << name << ": " << bitmap.getLoadError();
        EXPECT_EQ(bitmap.getBytesPerPixel(), 4) << name;
        EXPECT_EQ(bitmap.getBitsPerPixel(), 32) << name;
        const std::string expected = pixelsOf(path, "rgba");
        const size_t count = size_t(bitmap.getWidth()) * bitmap.getHeight();
        ASSERT_EQ(expected.size(), count * 4) << name;
        for (size_t i = 0; i < count; ++i) {
            const unsigned a = uint8_t(expected[4 * i + 3]);
            const uint32_t word = bitmap.getData()[i];
            ASSERT_EQ(word >> 24, a) << name << " pixel " << i;
            // Unsigned division drops the fraction: a green of 128 under an alpha of 128 is 16384
            // / 255 = 64.25, stored as 64. An alpha of 0 turns all three colours into 0.
            ASSERT_EQ(word >> 16 & 0xFF, uint8_t(expected[4 * i]) * a / 255) << name << " pixel " << i;
            ASSERT_EQ(word >> 8 & 0xFF, uint8_t(expected[4 * i + 1]) * a / 255) << name << " pixel " << i;
            ASSERT_EQ(word & 0xFF, uint8_t(expected[4 * i + 2]) * a / 255) << name << " pixel " << i;
        }
    }
    Bitmap one;
    ASSERT_TRUE(one.load(folder.file("one.png")));
    // Seen as bytes on a little-endian machine the word reads blue, green, red, alpha. An alpha of
    // 0.50196 is 128 of 255, so blue is 0, green 64 and red 255 * 128 / 255 = 128.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(one.getData());
    EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{0, 64, 128, 128}));
}

// A PNG file from chunks, with correct CRCs unless told otherwise.
std::string pngChunk(const std::string& type, const std::string& data) {
    std::string out;
    // The length counts the data alone, while the CRC covers type and data but not the length. PNG
    // stores both with the high byte first, hence the loops running down from 3.
    const uint32_t length = uint32_t(data.size());
    for (int i = 3; i >= 0; --i) out.push_back(char(length >> (8 * i)));
    const std::string body = type + data;
    out += body;
    const uint32_t crc = skin_test::crcOf(body);
    for (int i = 3; i >= 0; --i) out.push_back(char(crc >> (8 * i)));
    return out;
}

// The signature and the header chunk of a picture that need not exist: 8 bytes and then 4 + 4 + 13
// + 4 = 25, together 33. Tests add whatever chunks they like behind it.
std::string pngHeader(uint32_t width, uint32_t height) {
    std::string ihdr;
    for (uint32_t v : {width, height}) {
        for (int i = 3; i >= 0; --i) ihdr.push_back(char(v >> (8 * i)));
    }
    // The length has to be given, as the text holds zero bytes and would otherwise end at the
    // first of them.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr);
}

TEST_F(BitmapFiles, DamagedAndHostilePngFilesAreRefused) {
    const std::string good = TempFolder::read(convert("-define png:color-type=2", "good.png"));
    std::string badCrc = good;
    // The type name takes 4 bytes, so this hits the seventh byte of the image data. The stored CRC
    // stays as it was and no longer matches.
    badCrc[good.find("IDAT") + 10] ^= 0x55;
    // Four bytes of zlib data for a picture of 100000 x 100000 would inflate
    // to 30 GB; the header is refused first.
    const std::string huge = pngHeader(100000, 100000) + pngChunk("IDAT", std::string("\x78\x9c\x03\x00", 4)) +
                             pngChunk("IEND", "");
    // Within the side limit, beyond the pixel count.
    const std::string many = pngHeader(16384, 16384) + pngChunk("IDAT", std::string("\x78\x9c\x03\x00", 4)) +
                             pngChunk("IEND", "");
    // The cut at 33 leaves the signature and the whole header chunk, the one at 8 the signature
    // alone. 16384 x 16384 comes to 268,435,456 pixels.
    const std::pair<const char*, std::string> cases[] = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"header only", good.substr(0, 33)},
        {"signature only", good.substr(0, 8)},
        {"bad CRC", badCrc},
        {"huge", huge},
        {"many pixels", many},
        {"no PNG", std::string("GIF89a") + std::string(100, '\0')},
    };
    for (const auto& [what, bytes] : cases) {
        const std::string path = folder.write("hostile.png", bytes);
        Bitmap bitmap;
        EXPECT_FALSE(bitmap.load(path)) << what;
        EXPECT_FALSE(bitmap.getLoadError().empty()) << what;
        EXPECT_EQ(bitmap.getData(), nullptr) << what;
    }
    PNGReader reader;
    // open tells the kinds of failure apart. A file that is missing and one with the wrong
    // signature both answer notPng; a proper PNG whose size is not accepted answers headerError.
    EXPECT_EQ(reader.open(folder.write("x.png", "not a png")), PNGReader::notPng);
    EXPECT_EQ(reader.open(folder.file("missing.png")), PNGReader::notPng);
    EXPECT_EQ(reader.open(folder.write("huge.png", huge)), PNGReader::headerError);
    EXPECT_EQ(reader.open(folder.write("good.png", good)), PNGReader::success);
    // The size is known as soon as open succeeds. The pixels are there only after read.
    EXPECT_EQ(reader.getWidth(), 13u);
    reader.read();
    EXPECT_NE(reader.getData(), nullptr);
    EXPECT_EQ(reader.getChannels(), 3);
}

TEST_F(BitmapFiles, ChunksBeyondTheLimitFailThePictureWithoutTakingTheirMemory) {
    // 58 bytes: a text chunk that declares 2,000,000,000 bytes and holds 17.
    std::string declared = pngHeader(1, 1);
    for (int i = 3; i >= 0; --i) declared.push_back(char(uint32_t{2000000000} >> (8 * i)));
    declared += "tEXtComment\0hello, pic";
    declared.resize(58, '!');
    // A sound 1 x 1 picture with the given chunks added, so that nothing but those chunks can
    // decide whether it loads.
    const auto picture = [](const std::string& chunks) {
        return skin_test::pngBytes(1, 1, 2, 8, std::string("\x10\x20\x30", 3), chunks);
    };
    // The limit lies between the 7 MiB that must pass and these 9 MiB that must fail.
    const std::string big(9 << 20, 'x');
    struct Case {
        const char* what;
        std::string bytes;
        bool loads;
    };
    // Text, compressed text and an unknown private chunk are all tried, so the limit must hold
    // whatever the chunk's type. zTXt needs two zero bytes after the keyword: one ends it, the
    // other names the compression method.
    const Case cases[] = {
        {"declared 2 GB", declared, false},
        {"9 MiB text", picture(pngChunk("tEXt", "Comment" + std::string(1, '\0') + big)), false},
        {"9 MiB compressed text", picture(pngChunk("zTXt", "Comment" + std::string(2, '\0') + big)), false},
        {"9 MiB private chunk", picture(pngChunk("prVt", big)), false},
        // Within the limit: passed over unread.
        {"7 MiB text", picture(pngChunk("tEXt", "Comment" + std::string(1, '\0') + big.substr(0, 7 << 20))), true},
        {"short text and time", picture(pngChunk("tEXt", std::string("Title\0Skin", 10)) +
                                        pngChunk("tIME", std::string("\x07\xea\x0c\x0e\x01\x02\x03", 7))),
         true},
    };
    for (const Case& c : cases) {
        const std::string path = folder.write("chunks.png", c.bytes);
        Bitmap bitmap;
        bool loaded = false;
        // Only the load runs inside the measured call; the file has been written before it. The
        // result comes back through the captured variable.
        const long rise = test_support::peakRiseKib([&] { loaded = bitmap.load(path); });
        EXPECT_EQ(loaded, c.loads) << c.what << ": " << bitmap.getLoadError();
        if (c.loads) {
            EXPECT_EQ(bitmap.getPixel(0, 0), 0x102030u) << c.what;
        } else {
            EXPECT_NE(bitmap.getLoadError().find("too large"), std::string::npos) << c.what << ": " << bitmap.getLoadError();
            EXPECT_EQ(bitmap.getData(), nullptr) << c.what;
        }
        // libpng zero-fills a chunk buffer before reading into it, so a buffer
        // taken for a chunk would show in the peak in full.
        if (rise < 0) continue;  // no resettable peak on this kernel
        // 2048 KiB is far below the 7168 KiB of the largest chunk that is accepted, so this also
        // fails when a chunk that may pass is held in memory instead of being skipped. The factor
        // makes room for what sanitizer builds add.
        EXPECT_LT(rise, 2048 * test_support::sanitizerPeakFactor) << c.what << ": the load held " << rise << " KiB at its peak";
    }
}

TEST_F(BitmapFiles, TheReaderIsChosenByTheLastThreeLettersOfTheName) {
    BmpWriter bmp;
    const std::string bytes = bmp.bytes();
    // All six files hold the same BMP bytes. The three letters count in all small or all capital
    // form but not mixed, and no dot is asked for, so "abmp" loads. "a.png" goes to the PNG
    // reader, which refuses the bytes.
    const std::pair<const char*, bool> names[] = {{"a.bmp", true}, {"a.BMP", true}, {"abmp", true},
                                                  {"a.Bmp", false}, {"a.png", false}, {"a.bm", false}};
    for (const auto& [name, loads] : names) {
        Bitmap bitmap;
        EXPECT_EQ(bitmap.load(folder.write(name, bytes)), loads) << name;
    }
    convert("", "picture.Png");
    Bitmap png;
    EXPECT_FALSE(png.load(folder.file("picture.Png")));
    EXPECT_EQ(png.getLoadError(), "the file name ends neither in bmp nor in png");
    // The same bytes under another name load, so it was the name alone that was refused above.
    std::filesystem::copy_file(folder.file("picture.Png"), folder.file("picture.PNG"));
    EXPECT_TRUE(png.load(folder.file("picture.PNG")));
    Bitmap tiny;
    // A name of two letters is too short to have a last three, and must be refused without reading
    // in front of it.
    EXPECT_FALSE(tiny.load("ab"));
}

// A size check sees the width and height of the file's header before any
// pixel is decoded: a refused picture leaves the bitmap empty, and one whose
// data is broken is weighed all the same.
TEST_F(BitmapFiles, ASizeCheckWeighsThePictureByItsHeaderBeforeDecoding) {
    BmpWriter bmp;
    bmp.width = 5;
    // Rows stored from the top down. The check must still be told 3, not -3.
    bmp.height = -3;
    const std::string png = skin_test::pngBytes(5, 3, 2, 8, std::string(45, '\x40'));
    struct Case {
        const char* name;
        std::string bytes;
        bool decodes;
    };
    const Case cases[] = {
        {"a.bmp", bmp.bytes(), true},
        {"a.png", png, true},
        // The image data and the end cut away, the header whole.
        {"cut.png", png.substr(0, png.size() - 20), false},
    };
    for (const Case& c : cases) {
        const std::string path = folder.write(c.name, c.bytes);
        // Collects every call of the check. Comparing the whole list with one pair shows that it
        // was called exactly once and with the header's numbers.
        std::vector<std::pair<int32_t, int32_t>> weighed;
        Bitmap refused;
        EXPECT_FALSE(refused.load(path, [&](int32_t w, int32_t h) {
            weighed.emplace_back(w, h);
            return false;
        })) << c.name;
        EXPECT_EQ(weighed, (std::vector<std::pair<int32_t, int32_t>>{{5, 3}})) << c.name;
        EXPECT_EQ(refused.getData(), nullptr) << c.name;
        EXPECT_EQ(refused.getWidth(), 0) << c.name;
        // This message is expected for cut.png as well, where decoding would have failed with
        // another one; the refusal has to come first.
        EXPECT_EQ(refused.getLoadError(), "a picture of 5 x 3 is not taken here") << c.name;
        Bitmap taken;
        // With a check that agrees, decoding goes ahead and the cut file fails after all. Its
        // bitmap must then stay at width 0, although the size was already known when the check was
        // asked.
        EXPECT_EQ(taken.load(path, [](int32_t, int32_t) { return true; }), c.decodes) << c.name;
        EXPECT_EQ(taken.getWidth(), c.decodes ? 5 : 0) << c.name;
    }
}

}  // namespace
