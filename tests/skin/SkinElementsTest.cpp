// The small elements of a skin description: points, colours, areas, the
// skin's properties, cursors and bitmap fonts, each read under the
// element-reader convention (own closing tag, errors into the reader's list).
#include <gtest/gtest.h>

#include <QCursor>

#include "ImageWriters.h"
#include "SkinTestSupport.h"
#include "support/QtTestApplication.h"
#include "players/skin/Area.h"
#include "players/skin/Bitmap.h"
#include "players/skin/BitmapFont.h"
#include "players/skin/Color.h"
#include "players/skin/Point.h"
#include "players/skin/SkinProperties.h"
#include "players/skin/UICursor.h"

using skin_test::DescriptionReader;
using skin_test::SkinFolder;

namespace {

std::vector<std::string> errorsOf(DescriptionReader& d) {
    return d.reader.getErrors();
}

TEST(SkinElements, PointsAndColoursCloseOnTheTagTheirParentGave) {
    // The repeated <x> shows that the last value wins, and the blank line is passed over.
    DescriptionReader point("<size>\n  <x>300</x>\n\n  <y>-20</y>\n  <x>310</x>\n</size>\n");
    Point p(1, 2);
    ASSERT_TRUE(p.parse(&point.atFirstTag().reader));
    EXPECT_EQ(p.getX(), 310);
    EXPECT_EQ(p.getY(), -20);
    // The reader is left on the element's closing tag, which is where a parent continues. That tag
    // follows the one the reader stood on at the start, so the same class reads <size> and
    // <position>.
    EXPECT_EQ(point.reader.getTag(), "/size");

    struct ColourCase {
        const char* text;
        bool ok;
        uint32_t value;
    };
    // Components are combined without being cut to a byte: a blue of 256 gives 0x100 and so
    // reaches into green. A complete but empty element sets 0, whereas a failed one keeps the
    // earlier value 7, even though <r> had already been read.
    const ColourCase colours[] = {
        {"<maskColor>\n<r>255</r>\n<g>0</g>\n<b>255</b>\n</maskColor>\n", true, 0x00FF00FF},
        {"<color>\n</color>\n", true, 0},
        {"<color>\n<b>256</b>\n</color>\n", true, 0x100},
        {"<color>\n<r>1</r>\n<z>3</z>\n</color>\n", false, 7},
        {"<color>\n<r>1</r>\n", false, 7},
    };
    for (const ColourCase& c : colours) {
        DescriptionReader d(c.text);
        Color colour(7);
        EXPECT_EQ(colour.parse(&d.atFirstTag().reader), c.ok) << c.text;
        EXPECT_EQ(colour.getValue(), c.value) << c.text;
    }

    DescriptionReader bad("<position>\n<x>1</x>\n<z>2</z>\n</position>\n");
    EXPECT_FALSE(p.parse(&bad.atFirstTag().reader));
    EXPECT_EQ(errorsOf(bad), (std::vector<std::string>{"Parse Error: Line 2: Unexpected tag <z> in <position>!"}));
    DescriptionReader cut("<position>\n<x>1</x>\n");
    EXPECT_FALSE(p.parse(&cut.atFirstTag().reader));
    EXPECT_EQ(errorsOf(cut).back(), "Parse Error: Line 2: Unexpected end of file while parsing point (x, y) object");
    DescriptionReader cutColour("<color>\n");
    Color colour;
    EXPECT_FALSE(colour.parse(&cutColour.atFirstTag().reader));
    EXPECT_EQ(errorsOf(cutColour).back(), "Parse Error: Line 1: Unexpected end of file while parsing color object");
}

TEST(SkinElements, AreasKeepTheirFieldsAndDefaults) {
    // The <alpha> line is accepted without failing the element, and the fields around it keep
    // their values.
    DescriptionReader d("<normalArea>\n<x>4</x>\n<y>5</y>\n<dx>6</dx>\n<dy>7</dy>\n<alpha>9</alpha>\n"
                        "<bitmap>controls</bitmap>\n</normalArea>\n");
    Area area;
    ASSERT_TRUE(area.parse(&d.atFirstTag().reader));
    EXPECT_EQ(area.getX(), 4);
    EXPECT_EQ(area.getY(), 5);
    EXPECT_EQ(area.getDx(), 6);
    EXPECT_EQ(area.getDy(), 7);
    EXPECT_EQ(area.getBitmapName(), "controls");

    DescriptionReader noBitmap("<layerArea>\n<dx>6</dx>\n</layerArea>\n");
    Area plain;
    ASSERT_TRUE(plain.parse(&noBitmap.atFirstTag().reader));
    EXPECT_EQ(plain.getBitmapName(), "");
    EXPECT_EQ(plain.getX(), 0);

    // The closing tag must repeat the name the area was opened with; another area's closing tag is
    // an unexpected tag like any other.
    DescriptionReader wrong("<layerArea>\n<dx>6</dx>\n</normalArea>\n");
    EXPECT_FALSE(plain.parse(&wrong.atFirstTag().reader));
    EXPECT_EQ(errorsOf(wrong).back(), "Parse Error: Line 2: Unexpected tag </normalArea> in <layerArea>!");
    DescriptionReader cut("<layerArea>\n");
    EXPECT_FALSE(plain.parse(&cut.atFirstTag().reader));
    EXPECT_EQ(errorsOf(cut).back(), "Parse Error: Line 1: Unexpected end of file while parsing area object");
}

TEST(SkinElements, PropertiesReportUnknownTagsAndReadOn) {
    // Unlike in points and areas, an unknown tag here is reported but does not fail the element,
    // so a typing error costs one entry only. The repeated <skinName> replaces the first, and the
    // spaces inside <comment> are kept.
    DescriptionReader d("<properties>\n<skinName>First</skinName>\n<autor>Typo</autor>\n"
                        "<author>Ann</author>\n<authorEmail>ann@example.org</authorEmail>\n"
                        "<comment> spaced </comment>\n<screenshot>shot.png</screenshot>\n"
                        "<skinName>Second</skinName>\n</properties>\n");
    SkinProperties properties;
    ASSERT_TRUE(properties.parse(&d.atFirstTag().reader));
    EXPECT_EQ(properties.getSkinName(), "Second");
    EXPECT_EQ(properties.getAuthor(), "Ann");
    EXPECT_EQ(properties.getAuthorEmail(), "ann@example.org");
    EXPECT_EQ(properties.getVersion(), "");
    EXPECT_EQ(properties.getComment(), " spaced ");
    EXPECT_EQ(properties.getScreenshot(), "shot.png");
    // The path is not taken from the description; it stays empty until setPath is called.
    EXPECT_EQ(properties.getPath(), "");
    properties.setPath("/skins/x");
    EXPECT_EQ(properties.getPath(), "/skins/x");
    EXPECT_EQ(errorsOf(d), (std::vector<std::string>{"Parse Error: Line 2: Unexpected tag <autor> in skin <properties>!"}));
    EXPECT_EQ(d.reader.getTag(), "/properties");

    DescriptionReader cut("<properties>\n<version>1</version>\n");
    EXPECT_FALSE(SkinProperties().parse(&cut.atFirstTag().reader));
    EXPECT_EQ(errorsOf(cut).back(),
              "Parse Error: Line 2: Unexpected end of file while parsing object properties for skin properties");
}

TEST(SkinElements, CursorsReadOnPastAMissingImageAndMakeAShapeFromAnImage) {
    qtTestApplication();
    DescriptionReader d("<cursor>\n<name>hand</name>\n<file>missing.png</file>\n<size>3</size>\n</cursor>\n");
    const SkinFolder options(d.folder.path());
    UICursor missing;
    // Neither the missing image nor the unknown tag fails the element, so success does not mean
    // that there is a shape: getCursor may still be null and has to be checked.
    ASSERT_TRUE(missing.parse(&d.atFirstTag().reader, &options));
    EXPECT_EQ(missing.getName(), "hand");
    EXPECT_EQ(missing.getCursor(), nullptr);
    EXPECT_EQ(errorsOf(d), (std::vector<std::string>{"Parse Error: Line 2: Couldn't load cursor file! (wrong filename?)",
                                                     "Parse Error: Line 3: Unexpected tag <size> in <cursor>!"}));

    DescriptionReader named("<cursor>\n<name>plain</name>\n</cursor>\n");
    UICursor plain;
    EXPECT_TRUE(plain.parse(&named.atFirstTag().reader, &options));
    EXPECT_TRUE(errorsOf(named).empty());

    DescriptionReader image("<cursor>\n<file>arrow.bmp</file>\n</cursor>\n");
    skin_test::BmpWriter bmp;
    bmp.width = 16;
    bmp.height = 16;
    // The image must be on disk before parsing, because the shape is made while the element is
    // read.
    image.folder.write("arrow.bmp", bmp.bytes());
    const SkinFolder imageFolder(image.folder.path());
    UICursor arrow;
    ASSERT_TRUE(arrow.parse(&image.atFirstTag().reader, &imageFolder));
    ASSERT_NE(arrow.getCursor(), nullptr);
    EXPECT_EQ(arrow.getCursor()->pixmap().width(), 16);
    EXPECT_EQ(arrow.getCursor()->hotSpot(), QPoint(0, 0));

    // A name that leaves the skin folder gives no shape, but the element itself still succeeds.
    DescriptionReader outside("<cursor>\n<file>../arrow.bmp</file>\n</cursor>\n");
    UICursor escaped;
    EXPECT_TRUE(escaped.parse(&outside.atFirstTag().reader, &imageFolder));
    EXPECT_EQ(escaped.getCursor(), nullptr);

    DescriptionReader cut("<cursor>\n<name>x</name>\n");
    EXPECT_FALSE(UICursor().parse(&cut.atFirstTag().reader, &options));
    EXPECT_EQ(errorsOf(cut).back(), "Parse Error: Line 2: Unexpected end of file while parsing cursor object");
}

TEST(BitmapFonts, OffsetsAppendAndTheLastWidthLineDecidesTheKind) {
    struct FontCase {
        const char* lines;
        bool fixed;
        std::vector<int32_t> offsets;
    };
    // Offsets lines append to each other, and text that is not a number, or nothing after a comma,
    // becomes 0. Whichever of <offsets> and <charwidth> comes last decides the kind, and a font
    // with neither is fixed. The offsets read earlier stay in place even when a later <charwidth>
    // makes the font fixed.
    const FontCase cases[] = {
        {"<offsets>0,7,14,20</offsets>\n", false, {0, 7, 14, 20}},
        {"<offsets>0,7,</offsets>\n", false, {0, 7, 0}},
        {"<offsets>0,5</offsets>\n<offsets>10,15</offsets>\n", false, {0, 5, 10, 15}},
        {"<offsets>0,x,-3</offsets>\n", false, {0, 0, -3}},
        {"<offsets>0,5</offsets>\n<charwidth>8</charwidth>\n", true, {0, 5}},
        {"<charwidth>8</charwidth>\n<offsets>0,5</offsets>\n", false, {0, 5}},
        {"", true, {}},
    };
    for (const FontCase& c : cases) {
        DescriptionReader d(std::string("<bitmapfont>\n<name>digits</name>\n<bitmap>font</bitmap>\n") + c.lines +
                            "</bitmapfont>\n");
        BitmapFont font;
        ASSERT_TRUE(font.parse(&d.atFirstTag().reader)) << c.lines;
        EXPECT_EQ(font.isFixedWidth(), c.fixed) << c.lines;
        std::vector<int32_t> offsets;
        // The list is rebuilt through getOffset, so this also checks that the count and the index
        // agree.
        for (int i = 0; i < font.getOffsetCount(); ++i) offsets.push_back(font.getOffset(i));
        EXPECT_EQ(offsets, c.offsets) << c.lines;
        EXPECT_EQ(font.getName(), "digits");
        EXPECT_EQ(font.getBitmapName(), "font");
    }
}

TEST(BitmapFonts, GlyphsOfFixedAndProportionalFonts) {
    DescriptionReader d("<bitmapfont>\n<offsets>0,7,14,20</offsets>\n<charheight>9</charheight>\n"
                        "<bitmap>glyphs</bitmap>\n</bitmapfont>\n");
    BitmapFont proportional;
    ASSERT_TRUE(proportional.parse(&d.atFirstTag().reader));
    EXPECT_EQ(proportional.getOffset(3), 20);
    // Indexes outside the list answer -1, which is not an error report: a description can hold
    // negative offsets too.
    EXPECT_EQ(proportional.getOffset(4), -1);
    EXPECT_EQ(proportional.getOffset(-1), -1);
    struct Glyph {
        int index;
        bool present;
        int x;
        int width;
    };
    // A proportional glyph runs from its own offset to the next one, so four offsets describe
    // three glyphs. Glyph 2 starts at 14 and is 20 - 14 = 6 wide; glyph 3 has a start but no end
    // and is therefore absent.
    for (const Glyph& g : {Glyph{0, true, 0, 7}, Glyph{1, true, 7, 7}, Glyph{2, true, 14, 6}, Glyph{3, false, 0, 0},
                           Glyph{-1, false, 0, 0}}) {
        Area area;
        EXPECT_EQ(proportional.getGlyphArea(g.index, area), g.present) << g.index;
        if (!g.present) continue;
        EXPECT_EQ(area.getX(), g.x);
        EXPECT_EQ(area.getDx(), g.width);
        EXPECT_EQ(area.getY(), 0);
        EXPECT_EQ(area.getDy(), 9);
        EXPECT_EQ(area.getBitmapName(), "glyphs");
    }

    DescriptionReader f("<bitmapfont>\n<charwidth>8</charwidth>\n</bitmapfont>\n");
    BitmapFont fixed;
    ASSERT_TRUE(fixed.parse(&f.atFirstTag().reader));
    Area glyph;
    // A fixed font needs no offsets: glyph 10 starts at 10 * 8 = 80.
    ASSERT_TRUE(fixed.getGlyphArea(10, glyph));
    EXPECT_EQ(glyph.getX(), 80);
    EXPECT_EQ(glyph.getDx(), 8);

    DescriptionReader huge("<bitmapfont>\n<charwidth>2000000000</charwidth>\n</bitmapfont>\n");
    BitmapFont wide;
    ASSERT_TRUE(wide.parse(&huge.atFirstTag().reader));
    // Glyph 1 starts at 2000000000, which still fits into 32 bits. Glyph 92 would start at
    // 184000000000, so it is refused instead of wrapping to a wrong column.
    EXPECT_TRUE(wide.getGlyphArea(1, glyph));
    EXPECT_FALSE(wide.getGlyphArea(92, glyph));
}

TEST(BitmapFonts, TheCharacterOrderAndTheParseFaults) {
    // Capital and small letters alternate, as the numbers show: 'A' is 11, 'a' is 12, and 'z'
    // comes 50 places later at 62. Characters without a glyph give -1, among them the zero byte,
    // which a search in a C string could mistake for its end, and a byte above 127, which is
    // negative where char is signed.
    const std::pair<char, int> characters[] = {{'0', 0},  {'9', 9},   {':', 10},  {'A', 11}, {'a', 12}, {'z', 62},
                                               {'(', 63}, {'_', 65},  {' ', 66},  {'.', 67}, {'\\', 68}, {'/', 69},
                                               {';', 89}, {'\'', 90}, {'"', 91},  {'~', 92}, {'\t', -1}, {'@', -1},
                                               {'\0', -1}, {'\xe9', -1}};
    for (const auto& [c, index] : characters) EXPECT_EQ(BitmapFont::getCharacterIndex(c), index) << int(c);
    // 93 entries match the highest index 92 found above for '~', so changing the order's length
    // shifts or loses glyphs.
    EXPECT_EQ(BitmapFont::characterOrder.size(), 93u);
    EXPECT_EQ(BitmapFont::characterOrder[BitmapFont::ellipsisIndex], '.');

    DescriptionReader wrong("<bitmapfont>\n<name>n</name>\n<width>3</width>\n</bitmapfont>\n");
    EXPECT_FALSE(BitmapFont().parse(&wrong.atFirstTag().reader));
    EXPECT_EQ(wrong.reader.getErrors().back(), "Parse Error: Line 2: Unexpected tag <width> in <bitmapfont>!");
    DescriptionReader cut("<bitmapfont>\n<name>n</name>\n");
    EXPECT_FALSE(BitmapFont().parse(&cut.atFirstTag().reader));
    EXPECT_EQ(cut.reader.getErrors().back(),
              "Parse Error: Line 2: Unexpected end of file while parsing bitmap font object");
}

TEST(BitmapElements, TheFileLineLoadsFromTheSkinFolderAndFaultsFailTheElement) {
    skin_test::BmpWriter bmp;
    bmp.width = 2;
    bmp.height = 2;
    DescriptionReader d("<bitmap>\n<file>images/main.bmp</file>\n<name>main</name>\n</bitmap>\n");
    // The subfolder must exist before the image is written into it, and the image before the
    // element is parsed.
    std::filesystem::create_directory(d.folder.file("images"));
    d.folder.write("images/main.bmp", bmp.bytes());
    const SkinFolder options(d.folder.path());
    Bitmap bitmap;
    ASSERT_TRUE(bitmap.parse(&d.atFirstTag().reader, &options));
    EXPECT_EQ(bitmap.getName(), "main");
    // The stored file is the full path, the skin folder joined with the name from the description.
    EXPECT_EQ(bitmap.getFile(), d.folder.path() + "/images/main.bmp");
    EXPECT_EQ(bitmap.getWidth(), 2);
    EXPECT_TRUE(d.reader.getErrors().empty());

    struct Fault {
        const char* lines;
        std::vector<std::string> errors;
    };
    const Fault faults[] = {
        {"<file>missing.bmp</file>\n",
         {"Parse Error: Line 1: Couldn't load bitmap file (wrong filename?)",
          "Parse Error: Line 1: missing.bmp: cannot open the file"}},
        {"<file>../outside.bmp</file>\n",
         {"Parse Error: Line 1: File name \"../outside.bmp\" leaves the skin folder!"}},
        {"<file>/etc/passwd.bmp</file>\n",
         {"Parse Error: Line 1: File name \"/etc/passwd.bmp\" leaves the skin folder!"}},
        {"<name>x</name>\n<size>1</size>\n", {"Parse Error: Line 2: Unexpected tag <size> in <bitmap>!"}},
        {"<name>x</name>\n", {"Parse Error: Line 2: Unexpected end of file while parsing bitmap object"}},
    };
    for (const Fault& f : faults) {
        const bool complete = std::string(f.lines).find("size") != std::string::npos ||
                              std::string(f.lines).find("file") != std::string::npos;
        DescriptionReader bad(std::string("<bitmap>\n") + f.lines + (complete ? "</bitmap>\n" : ""));
        const SkinFolder badOptions(bad.folder.path());
        EXPECT_FALSE(Bitmap().parse(&bad.atFirstTag().reader, &badOptions)) << f.lines;
        // The whole list is compared, so an additional message after the first fault would fail
        // the test.
        EXPECT_EQ(bad.reader.getErrors(), f.errors) << f.lines;
    }
}

}  // namespace
