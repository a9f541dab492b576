#include "SkinFuzzTargets.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ImageWriters.h"
#include "players/skin/Area.h"
#include "players/skin/BMPReader.h"
#include "players/skin/Bitmap.h"
#include "players/skin/BitmapFont.h"
#include "players/skin/Color.h"
#include "players/skin/ImageLimits.h"
#include "players/skin/PlayerOptionsInterface.h"
#include "players/skin/Point.h"
#include "players/skin/SkinProperties.h"
#include "players/skin/SkinReader.h"
#include "players/skin/UICursor.h"
#include "players/skin/ZipArchive.h"
#include "players/skin/ZipDirectory.h"

namespace skin_fuzz {

namespace {

// One folder per process for the files the targets write, removed at exit.
class Scratch {
public:
    Scratch() {
        char pattern[] = "/tmp/zemb-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        path_ = made != nullptr ? made : "/tmp";
    }
    ~Scratch() {
        std::error_code ignored;
        if (path_ != "/tmp") std::filesystem::remove_all(path_, ignored);
    }
    std::string write(const std::string& name, const uint8_t* data, size_t size) const {
        const std::string path = path_ + "/" + name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        return path;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

const Scratch& scratch() {
    static const Scratch folder;
    return folder;
}

class Folder : public PlayerOptionsInterface {
public:
    explicit Folder(std::string path) : path_(std::move(path)) {}
    std::string getSkinFileName() const override { return path_; }

private:
    std::string path_;
};

// What every loaded bitmap holds, whatever its file.
bool bitmapIsSound(const Bitmap& bitmap) {
    if (bitmap.getData() == nullptr) return false;
    if (!ImageLimits::accepts(bitmap.getWidth(), bitmap.getHeight())) return false;
    if (bitmap.getBytesPerPixel() != 3 && bitmap.getBytesPerPixel() != 4) return false;
    // Touch the last pixel: the memory must be as large as the picture.
    (void)bitmap.getPixel(bitmap.getWidth() - 1, bitmap.getHeight() - 1);
    return bitmap.getPixel(bitmap.getWidth(), 0) == 0 && bitmap.getPixel(-1, -1) == 0;
}

bool premultiplied(const Bitmap& bitmap) {
    const size_t count = static_cast<size_t>(bitmap.getWidth()) * static_cast<size_t>(bitmap.getHeight());
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = bitmap.getData()[i];
        const uint32_t a = p >> 24;
        if ((p >> 16 & 0xFF) > a || (p >> 8 & 0xFF) > a || (p & 0xFF) > a) return false;
    }
    return true;
}

bool loadsSoundly(const std::string& path) {
    Bitmap bitmap;
    if (!bitmap.load(path)) return bitmap.getData() == nullptr && !bitmap.getLoadError().empty();
    return bitmapIsSound(bitmap) && (bitmap.getBytesPerPixel() == 3 || premultiplied(bitmap));
}

}  // namespace

bool bmpFile(const uint8_t* data, size_t size) {
    return loadsSoundly(scratch().write("fuzz.bmp", data, size));
}

bool pngFile(const uint8_t* data, size_t size) {
    return loadsSoundly(scratch().write("fuzz.png", data, size));
}

bool zipArchive(const uint8_t* data, size_t size) {
    const std::string archive = scratch().write("fuzz.zip", data, size);
    const std::string out = scratch().path() + "/out";
    std::error_code ignored;
    std::filesystem::remove_all(out, ignored);
    std::filesystem::create_directory(out);
    ZipArchive zip;
    bool whole = false;
    if (zip.open(archive) == 0) whole = zip.extractAll(out) == 0;
    // Nothing beside the output folder, and only plain files of plain names in it.
    for (const auto& entry : std::filesystem::directory_iterator(scratch().path())) {
        const std::string name = entry.path().filename();
        if (name != "out" && name.rfind("fuzz.", 0) != 0) return false;
    }
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
        if (!entry.is_regular_file() || entry.is_symlink()) return false;
        if (!ZipDirectory::isPlainMemberName(entry.path().filename())) return false;
        ++files;
    }
    if (whole && files != zip.getDirectory().getEntryCount()) return false;
    std::filesystem::remove_all(out, ignored);
    return true;
}

bool skinDescription(const uint8_t* data, size_t size) {
    scratch().write("skin.zeml", data, size);
    const Folder options(scratch().path());
    SkinReader reader;
    if (!reader.open(scratch().path())) return false;
    while (reader.readLine()) {
        const std::string tag = reader.getTag();
        if (tag == "properties") {
            SkinProperties().parse(&reader);
        } else if (tag == "bitmap") {
            Bitmap().parse(&reader, &options);
        } else if (tag == "bitmapfont") {
            BitmapFont font;
            if (font.parse(&reader)) {
                Area glyph;
                for (char c : BitmapFont::characterOrder) font.getGlyphArea(BitmapFont::getCharacterIndex(c), glyph);
            }
        } else if (tag == "cursor") {
            UICursor().parse(&reader, &options);
        } else if (tag == "area") {
            Area().parse(&reader);
        } else if (tag == "position" || tag == "size") {
            Point().parse(&reader);
        } else if (tag == "color") {
            Color().parse(&reader);
        } else if (tag == "range") {
            const int first = reader.getRangeStart();
            const int last = reader.getRangeEnd();
            if (reader.checkRange(first, last)) {
                for (int i = first; i <= last && i < INT32_MAX; ++i) {
                    SkinReader::replaceRange("frame[1-9].bmp", SkinReader::getZeroPaddedNumber(i, last));
                }
            }
        }
        if (reader.getLineNumber() < 0) return false;
    }
    for (const std::string& error : reader.getErrors()) {
        if (error.rfind("Parse Error: Line ", 0) != 0) return false;
    }
    reader.close();
    return true;
}

std::map<std::string, std::vector<std::string>> seedCorpus() {
    using namespace skin_test;
    std::map<std::string, std::vector<std::string>> corpus;

    for (uint16_t bits : {16, 24, 32}) {
        for (int32_t height : {3, -3}) {
            BmpWriter bmp;
            bmp.width = 5;
            bmp.height = height;
            bmp.bits = bits;
            bmp.compression = bits == 24 ? 0 : 3;
            bmp.pixel = [](int x, int y) {
                return std::vector<uint8_t>{uint8_t(x * 40), uint8_t(y * 60), uint8_t(x ^ y), 0x80};
            };
            corpus["bmp"].push_back(bmp.bytes());
        }
    }

    const std::string rgb("\xff\x00\x00\x00\xff\x00\x00\x00\xff\x10\x20\x30", 12);
    corpus["png"].push_back(pngBytes(2, 2, 2, 8, rgb));
    corpus["png"].push_back(pngBytes(2, 1, 6, 8, std::string("\xff\x80\x00\x80\x01\x02\x03\xff", 8)));
    corpus["png"].push_back(pngBytes(4, 2, 0, 2, std::string("\x1b\xe4", 2)));
    corpus["png"].push_back(pngBytes(2, 2, 3, 8, std::string("\x00\x01\x01\x00", 4),
                                     pngChunk("PLTE", std::string("\xff\x00\x00\x00\x00\xff", 6)) +
                                         pngChunk("tRNS", std::string("\x80", 1))));
    corpus["png"].push_back(pngBytes(1, 1, 2, 16, std::string("\x12\x34\x56\x78\x9a\xbc", 6)));
    corpus["png"].push_back(pngBytes(2, 1, 4, 8, std::string("\x40\x80\xc0\xff", 4)));

    ZipWriter zip;
    zip.members.push_back({"skin.zeml", "<skin>\n</skin>\n", 8, 0, {}, {}, {}, {}, {}, {}, {}});
    zip.members.push_back({"main.bmp", std::string(300, 'x'), 0, 0, {}, {}, {}, {}, {}, "extra", {}});
    corpus["zip"].push_back(zip.bytes());
    zip.comment = "comment";
    zip.prefix = "stub";
    corpus["zip"].push_back(zip.bytes());
    corpus["zip"].push_back(ZipWriter().bytes());

    corpus["description"] = {
        "<skin>\n<properties>\n<skinName>Seed</skinName>\n<author>A</author>\n</properties>\n"
        "<bitmap>\n<name>main</name>\n<file>main.bmp</file>\n</bitmap>\n"
        "<bitmapfont>\n<name>f</name>\n<bitmap>main</bitmap>\n<offsets>0,5,9</offsets>\n<charheight>7</charheight>\n"
        "</bitmapfont>\n<cursor>\n<name>hand</name>\n<file>hand.png</file>\n</cursor>\n"
        "<area>\n<x>1</x>\n<dx>5</dx>\n<bitmap>main</bitmap>\n</area>\n<color>\n<r>255</r>\n</color>\n"
        "<position>\n<x>3</x>\n<y>4</y>\n</position>\n<range>[1-12]</range>\n</skin>\n",
        "# comment\n<bitmapfont>\n<charwidth>8</charwidth>\n<offsets>1,2,</offsets>\n</bitmapfont>\n"
        "<range>[0-2000000000]</range>\n<bitmap>\n<file>../x.bmp</file>\n</bitmap>\n",
    };
    return corpus;
}

}  // namespace skin_fuzz
