// Loading skin folders: the order and kinds of elements, numbered bitmap
// lists, older skins, the failures with the messages the error dialog lists,
// and reading only the properties.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <functional>

#include "WrittenSkin.h"
#include "support/FifoGuard.h"
#include "support/PeakMemory.h"
#include "players/skin/Bitmap.h"
#include "players/skin/BitmapFont.h"
#include "players/skin/Layer.h"
#include "players/skin/ObjectRegistry.h"
#include "players/skin/Sequence.h"
#include "players/skin/SkinBudget.h"
#include "players/skin/SkinFile.h"
#include "players/skin/SkinProperties.h"
#include "players/skin/UICursor.h"
#include "players/skin/UIWindow.h"

using namespace skin_test;

namespace {

std::string properties(const std::string& skinName) {
    return "<properties>\n<skinName>" + skinName + "</skinName>\n<author>A. Skinner</author>\n</properties>\n";
}

std::string window(const std::string& name, int width = 40, int height = 30) {
    return "<window>\n<name>" + name + "</name>\n" + point("size", width, height) + "</window>\n";
}

std::string bitmapList(const std::string& range, const std::string& files, const std::string& names) {
    std::string text = "<bitmaps>\n";
    if (!range.empty()) text += "<range>" + range + "</range>\n";
    return text + "<files>" + files + "</files>\n<names>" + names + "</names>\n</bitmaps>\n";
}

std::vector<std::string> bitmapNames(const ObjectRegistry& registry, const std::vector<std::string>& candidates) {
    std::vector<std::string> found;
    for (const std::string& name : candidates) {
        if (registry.findBitmap(name) != nullptr) found.push_back(name);
    }
    return found;
}

TEST(SkinLoader, ElementsLoadInTheOrderTheDescriptionNamesThem) {
    WrittenSkin w;
    w.bmp("bg.bmp", 4, 4);
    w.png("font.png", 16, 8, 0xFF000000);
    w.bmp("pointer.bmp", 8, 8);
    w.describe("<skin>\n# a comment\n\n" + properties("First") + bitmapElement("bg", "bg.bmp") +
               window("MAIN", 60, 50) +
               // Unknown elements are passed over; their lines are read as
               // top-level lines, so a bitmap inside one still counts.
               "<decoration>\n<colour>red</colour>\n" + bitmapElement("inner", "bg.bmp") + "</decoration>\n" +
               "<cursor>\n<name>hand</name>\n<file>pointer.bmp</file>\n</cursor>\n" +
               "<sequence>\n<name>spin</name>\n</sequence>\n" +
               "<bitmapfont>\n<name>digits</name>\n<bitmap>font</bitmap>\n<charwidth>2</charwidth>\n"
               "<charheight>8</charheight>\n</bitmapfont>\n" +
               bitmapElement("font", "font.png") + window("COMPACT") + properties("Second") + window("EXTRA") +
               "</skin>\n" +
               // Never read: a broken element after the end.
               "<window>\n");
    std::unique_ptr<Skin> skin = w.load();
    ASSERT_NE(skin, nullptr) << (w.lastDialog().empty() ? "" : w.lastDialog().back());
    EXPECT_TRUE(w.dialogs.empty());
    ASSERT_NE(skin->getProperties(), nullptr);
    EXPECT_EQ(skin->getProperties()->getSkinName(), "Second");
    const ObjectRegistry& registry = *skin->getObjectRegistry();
    EXPECT_EQ(bitmapNames(registry, {"bg", "inner", "font"}), (std::vector<std::string>{"bg", "inner", "font"}));
    ASSERT_EQ(registry.getWindowCount(), 3);
    EXPECT_TRUE(registry.getWindow(0)->isMainWindow());
    EXPECT_TRUE(registry.getWindow(1)->isCompactWindow());
    EXPECT_EQ(registry.getWindow(2)->getName(), "EXTRA");
    // Each window was placed and sized as it was read.
    EXPECT_EQ(registry.getWindow(0)->size(), QSize(60, 50));
    EXPECT_EQ(registry.getWindow(0)->objectName(), "Zemb Player");
    EXPECT_NE(registry.findCursor("hand"), nullptr);
    EXPECT_NE(registry.findSequence("spin"), nullptr);
    EXPECT_NE(registry.findBitmapFont("digits"), nullptr);

    // A description without properties loads without them.
    w.describe("<skin>\n</skin>\n");
    skin = w.load();
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->getProperties(), nullptr);
    EXPECT_EQ(skin->getObjectRegistry()->getWindowCount(), 0);
}

TEST(SkinLoader, NumberedBitmapListsLoadWhatExists) {
    WrittenSkin w;
    for (int i = 1; i <= 12; ++i) w.bmp("frame" + std::string(i < 10 ? "0" : "") + num(i) + ".bmp", 2, 2);
    for (int i : {8, 9, 10, 99, 100}) w.bmp("big" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + num(i) + ".bmp", 1, 1);
    w.bmp("odd5.bmp", 1, 1);
    w.bmp("frame010.bmp", 1, 1);
    w.describe("<skin>\n" + bitmapList("[1-12]", "frame[nnn].bmp", "frame[nnn]") +
               bitmapList("[8-100]", "big[nnn].bmp", "big[nnn]") +
               // No range: the previous list's range, 8 to 100 (three digits).
               bitmapList("", "frame[nnn].bmp", "again[nnn]") +
               // Last below first: nothing.
               bitmapList("[5-4]", "odd[nnn].bmp", "odd[nnn]") +
               // A file pattern without "[" names no file.
               bitmapList("[5-5]", "odd5.bmp", "plain[nnn]") +
               // A name pattern without "[" gives every member the empty name.
               bitmapList("[5-5]", "odd[nnn].bmp", "nameless") +
               // A pattern reaching outside the skin folder is not followed.
               bitmapList("[1-1]", "../frame0[nnn].bmp", "outside[nnn]") + "</skin>\n");
    std::unique_ptr<Skin> skin = w.load();
    ASSERT_NE(skin, nullptr);
    const ObjectRegistry& registry = *skin->getObjectRegistry();
    std::vector<std::string> frames;
    for (int i = 1; i <= 12; ++i) frames.push_back("frame" + std::string(i < 10 ? "0" : "") + num(i));
    EXPECT_EQ(bitmapNames(registry, frames), frames);
    EXPECT_EQ(bitmapNames(registry, {"big008", "big009", "big010", "big011", "big099", "big100", "big8"}),
              (std::vector<std::string>{"big008", "big009", "big010", "big099", "big100"}));
    EXPECT_EQ(bitmapNames(registry, {"again010", "again012", "again013"}), (std::vector<std::string>{"again010"}));
    EXPECT_TRUE(bitmapNames(registry, {"odd4", "odd5", "plain5", "outside1"}).empty());
    EXPECT_NE(registry.findBitmap(""), nullptr) << "odd5.bmp under the empty name";
    EXPECT_TRUE(w.dialogs.empty());
}

struct Failure {
    std::string description;
    std::vector<std::string> messages;
};

TEST(SkinLoader, FailuresListTheirMessagesAndHandBackNothing) {
    const std::string ok = window("MAIN");
    const Failure failures[] = {
        {"", {"Parse Error: Line 0: Skin file is not starting with the <skin> tag!"}},
        {"# skin\n<skin>\n</skin>\n", {"Parse Error: Line 0: Skin file is not starting with the <skin> tag!"}},
        {"\n<skin>\n</skin>\n", {"Parse Error: Line 0: Skin file is not starting with the <skin> tag!"}},
        {properties("x") + "<skin>\n</skin>\n", {"Parse Error: Line 0: Skin file is not starting with the <skin> tag!"}},
        // Every element read, but no end.
        {"<skin>\n" + ok, {"Parse Error: Line 8: Unexpected end of file!"}},
        {"<skin>\n<bitmaps>\n<range>[1-2]</range>\n", {"Parse Error: Line 3: Couldn't load bitmap list! Unexpected en of file."}},
        {"<skin>\n<bitmaps>\n<range>[1-20000]</range>\n</bitmaps>\n</skin>\n",
         {"Parse Error: Line 2: Range [1-20000] names more than 10000 entries!"}},
        {"<skin>\n" + bitmapElement("bg", "missing.bmp") + "</skin>\n",
         {"Parse Error: Line 3: Couldn't load bitmap file (wrong filename?)"}},
        // A window that fails takes the windows read before it along.
        {"<skin>\n" + ok + "<window>\n<colour>1</colour>\n</window>\n</skin>\n",
         {"Parse Error: Line 9: Unexpected tag <colour> in <window>!"}},
        {"<skin>\n<window>\n<layer>\n", {"Parse Error: Line 3: Unexpected end of file while parsing layer object"}},
        {"<skin>\n<bitmapfont>\n", {"Parse Error: Line 2: Unexpected end of file while parsing bitmap font object"}},
    };
    for (const Failure& f : failures) {
        WrittenSkin w;
        w.describe(f.description);
        EXPECT_EQ(w.load(), nullptr) << f.description;
        ASSERT_EQ(w.dialogs.size(), 1u) << f.description;
        const std::vector<std::string> shown = w.lastDialog();
        // The first messages are the ones that matter; an element may add
        // its reason after them.
        ASSERT_GE(shown.size(), f.messages.size()) << f.description;
        EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + long(f.messages.size())), f.messages)
            << f.description;
    }
}

TEST(SkinLoader, EachLoadListsOnlyItsOwnMessages) {
    WrittenSkin w;
    w.bmp("pointer.bmp", 8, 8);
    // A cursor whose image is missing is noted but does not fail the load,
    // and its note is not shown.
    w.describe("<skin>\n<cursor>\n<name>c</name>\n<file>none.bmp</file>\n</cursor>\n</skin>\n");
    ASSERT_NE(w.load(), nullptr);
    EXPECT_FALSE(w.loader.getErrors().empty());
    EXPECT_TRUE(w.dialogs.empty());

    w.describe("<skin>\n");
    EXPECT_EQ(w.load(), nullptr);
    EXPECT_EQ(w.lastDialog(), (std::vector<std::string>{"Parse Error: Line 1: Unexpected end of file!"}));
    w.describe("<skin>\n<bitmaps>\n");
    EXPECT_EQ(w.load(), nullptr);
    EXPECT_EQ(w.lastDialog(),
              (std::vector<std::string>{"Parse Error: Line 2: Couldn't load bitmap list! Unexpected en of file."}));
}

TEST(SkinLoader, FoldersWithoutDescription) {
    WrittenSkin w;
    std::unique_ptr<Skin> none = w.load();
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(w.lastDialog(), (std::vector<std::string>{"Parse Error: Line -1: Could not open skin file 'skin.zeml' "
                                                        "nor open a VORTA skin. Configuration error."}));
    EXPECT_EQ(w.loader.loadProperties(w.folder.path()), nullptr);
    EXPECT_EQ(w.lastDialog(), (std::vector<std::string>{"Parse Error: Line -1: Could not open skin file 'skin.zeml' "
                                                        "nor open a VORTA skin. Corrupted or missing skin."}));

    // An older skin is recognised by its three images; no description of
    // its own is defined, so loading it stops at the first line.
    w.bmp("Main.bmp", 4, 4);
    w.bmp("Controls.bmp", 4, 4);
    EXPECT_EQ(w.loader.loadProperties(w.folder.path()), nullptr) << "two of the three images are no older skin";
    w.bmp("Logo.bmp", 4, 4);
    std::unique_ptr<SkinProperties> older = w.loader.loadProperties(w.folder.path());
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(older->getSkinName(), "");
    EXPECT_EQ(older->getAuthor(), "");
    const size_t shownBefore = w.dialogs.size();
    EXPECT_EQ(w.load(), nullptr);
    ASSERT_EQ(w.dialogs.size(), shownBefore + 1);
    ASSERT_FALSE(w.lastDialog().empty());
    EXPECT_EQ(w.lastDialog().back(), "Parse Error: Line -1: Skin file is not starting with the <skin> tag!");
}

TEST(SkinLoader, PropertiesAloneStopAtTheFirstClosingLine) {
    struct Case {
        std::string description;
        bool read;
        std::string skinName;
        std::string message;
    };
    const Case cases[] = {
        {"<skin>\n" + window("MAIN") + properties("One") + properties("Two") + "</skin>\n", true, "One", ""},
        // A closing line before any properties element ends the search.
        {"<skin>\n</properties>\n" + properties("Late") + "</skin>\n", true, "", ""},
        // The search goes on past the end of the skin.
        {"<skin>\n</skin>\n" + properties("After"), true, "After", ""},
        {"<skin>\n" + window("MAIN") + "</skin>\n", false, "",
         "Parse Error: Line 9: Unexpected end of skin file while loading skin properties!"},
        {"<properties>\n", false, "", "Parse Error: Line 0: Skin file is not starting with the <skin> tag!"},
    };
    for (const Case& c : cases) {
        WrittenSkin w;
        w.describe(c.description);
        std::unique_ptr<SkinProperties> read = w.loader.loadProperties(w.folder.path());
        EXPECT_EQ(read != nullptr, c.read) << c.description;
        if (read != nullptr) {
            EXPECT_EQ(read->getSkinName(), c.skinName);
            EXPECT_EQ(read->getPath(), "") << "the caller records the folder";
            EXPECT_TRUE(w.dialogs.empty());
        } else {
            EXPECT_EQ(w.lastDialog(), (std::vector<std::string>{c.message})) << c.description;
        }
    }
}

TEST(SkinLoader, ThousandsOfWidgetsLoad) {
    WrittenSkin w;
    w.bmp("bg.bmp", 8, 8);
    std::string buttons;
    for (int i = 0; i < 3000; ++i) {
        buttons += "<button>\n" + widgetProperties("b" + num(i), i % 100, i / 100, 1, 1) + "<state>\n<action>STOP</action>\n" +
                   area("normalArea", 0, 0, 1, 1, "bg") + "</state>\n</button>\n";
    }
    w.describe("<skin>\n" + bitmapElement("bg", "bg.bmp") + "<window>\n<name>MAIN</name>\n" + point("size", 100, 40) +
               "<playbackArea>\n</playbackArea>\n<layer>\n<name>all</name>\n" + point("position", 0, 0) +
               area("layerArea", 0, 0, 8, 8, "bg") + buttons + "</layer>\n</window>\n</skin>\n");
    std::unique_ptr<Skin> skin = w.load();
    ASSERT_NE(skin, nullptr);
    UIWindow* main = skin->getObjectRegistry()->getWindow(0);
    EXPECT_EQ(main->getLayer(0)->getButtonCount(), 3000);
    EXPECT_TRUE(skin->validate());
    EXPECT_TRUE(main->compose(nullptr));
}

// A small description can name a great deal: each shape below stays within
// the caps of its elements but goes beyond what one skin may take, and is
// refused with the budget's message as the last line of the error list.
TEST(SkinLoader, ASkinBeyondItsBudgetIsRefused) {
    struct Case {
        const char* name;
        std::function<void(WrittenSkin&)> write;
    };
    const std::string largest = num(4096);
    const Case cases[] = {
        {"one PNG named a hundred times",
         [](WrittenSkin& w) {
             // Grey rows compress to a few kilobytes.
             w.folder.write("big.png", pngBytes(4096, 4096, 0, 8, std::string(size_t{4096} * 4096, '\0')));
             std::string text = "<skin>\n";
             for (int i = 0; i < 100; ++i) text += bitmapElement("big" + num(i), "big.png");
             w.describe(text + "</skin>\n");
         }},
        {"twenty windows of 4096 x 4096",
         [](WrittenSkin& w) {
             std::string text = "<skin>\n";
             for (int i = 0; i < 20; ++i) text += window("W" + num(i), 4096, 4096);
             w.describe(text + "</skin>\n");
         }},
        {"two hundred sequences of 10,000 frames",
         [](WrittenSkin& w) {
             std::string text = "<skin>\n";
             for (int i = 0; i < 200; ++i) {
                 text += "<sequence>\n<name>s" + num(i) +
                         "</name>\n<frames>\n<range>[1-10000]</range>\n<bitmaps>f[nnnn]</bitmaps>\n"
                         "<dx>1</dx>\n<dy>1</dy>\n</frames>\n</sequence>\n";
             }
             w.describe(text + "</skin>\n");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WrittenSkin w;
        c.write(w);
        EXPECT_EQ(w.load(), nullptr);
        ASSERT_EQ(w.dialogs.size(), 1u);
        const std::vector<std::string> lines = w.lastDialog();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find(SkinBudget::refusal()), std::string::npos) << lines.back();
        EXPECT_EQ(lines.size(), 1u) << "only the refusal is listed";
    }
}

// Right at the budget a skin still loads: three pictures of the largest
// size, then a window of its own.
TEST(SkinLoader, ASkinWithinItsBudgetLoads) {
    WrittenSkin w;
    w.folder.write("big.png", pngBytes(4096, 4096, 0, 8, std::string(size_t{4096} * 4096, '\0')));
    w.bmp("small.bmp", 8, 8);
    w.describe("<skin>\n" + bitmapElement("a", "big.png") + bitmapElement("b", "big.png") +
               bitmapElement("small", "small.bmp") + window("MAIN", 400, 300) + "</skin>\n");
    std::unique_ptr<Skin> skin = w.load();
    ASSERT_NE(skin, nullptr) << (w.lastDialog().empty() ? "" : w.lastDialog().back());
    EXPECT_NE(skin->getObjectRegistry()->findBitmap("b"), nullptr);
    EXPECT_TRUE(w.dialogs.empty());
}

// A picture is weighed by its file's header: one that would pass the budget
// is refused before its pixels are decoded. Two windows of the largest size
// hold two thirds of the budget as pixel memory; a third, small one leaves
// less than the picture needs. Decoding that picture would take its rows
// (48 MiB) and its pixels (64 MiB) on top of the windows' 128 MiB.
TEST(SkinLoader, APictureBeyondTheBudgetIsRefusedBeforeItIsDecoded) {
    WrittenSkin w;
    w.folder.write("big.png", pngBytes(4096, 4096, 0, 8, std::string(size_t{4096} * 4096, '\0')));
    w.describe("<skin>\n" + window("A", 4096, 4096) + window("B", 4096, 4096) + window("C", 64, 64) +
               bitmapElement("big", "big.png") + "</skin>\n");
    std::unique_ptr<Skin> skin;
    const long rise = test_support::peakRiseKib([&] { skin = w.load(); });
    EXPECT_EQ(skin, nullptr);
    EXPECT_EQ(w.lastDialog(), (std::vector<std::string>{"Parse Error: Line 24: " + SkinBudget::refusal()}));
    if (rise >= 0) {
        EXPECT_LT(rise, 176 * 1024 * test_support::sanitizerPeakFactor) << "the load held " << rise << " KiB at its peak";
    }
}

// A bitmap list's member is weighed the same way; one that does not load
// is left out and gives back what it was charged, so a list of broken
// pictures does not use the budget up.
TEST(SkinLoader, ListMembersThatDoNotLoadGiveBackWhatTheyWereCharged) {
    WrittenSkin w;
    const std::string grey = pngBytes(4096, 4096, 0, 8, std::string(size_t{4096} * 4096, '\0'));
    // A whole header and the data cut short: charged, then not decoded.
    for (int i = 1; i <= 5; ++i) w.folder.write("cut" + num(i) + ".png", grey.substr(0, grey.size() / 2));
    w.folder.write("big1.png", grey);
    w.describe("<skin>\n" + bitmapList("[1-5]", "cut[nnn].png", "cut[nnn]") +
               bitmapList("[1-1]", "big[nnn].png", "big[nnn]") + "</skin>\n");
    std::unique_ptr<Skin> skin = w.load();
    ASSERT_NE(skin, nullptr) << (w.lastDialog().empty() ? "" : w.lastDialog().back());
    EXPECT_EQ(skin->getObjectRegistry()->findBitmap("cut1"), nullptr);
    EXPECT_NE(skin->getObjectRegistry()->findBitmap("big1"), nullptr);
}

// A skin shows a few windows. Every window element makes a top-level window
// of the desktop, so a description of thousands of empty ones is refused at
// the first one beyond the cap, before it is made and before the rest of
// the description is read.
TEST(SkinLoader, ASkinOfMoreWindowsThanTheCapIsRefusedAtTheFirstOneBeyond) {
    for (const int count : {SkinBudget::maxWindows, SkinBudget::maxWindows + 1, 50000}) {
        SCOPED_TRACE(count);
        WrittenSkin w;
        std::string text = "<skin>\n";
        for (int i = 0; i < count; ++i) text += "<window>\n</window>\n";
        w.describe(text + "</skin>\n");
        std::unique_ptr<Skin> skin = w.load();
        if (count <= SkinBudget::maxWindows) {
            ASSERT_NE(skin, nullptr);
            EXPECT_EQ(skin->getObjectRegistry()->getWindowCount(), count);
            EXPECT_TRUE(w.dialogs.empty());
            continue;
        }
        EXPECT_EQ(skin, nullptr);
        // The first line is 0 and each window takes two.
        const std::string line = num(1 + 2 * SkinBudget::maxWindows);
        EXPECT_EQ(w.lastDialog(), (std::vector<std::string>{"Parse Error: Line " + line + ": " +
                                                            SkinBudget::tooManyWindows()}));
    }
}

// A FIFO or a device where a skin has a file is refused without being read:
// opening a FIFO for reading waits for a writer, and nothing would ever
// come. The loader says which file it is; a cursor or a list member is
// passed over as when its file is missing.
TEST(SkinLoader, FilesThatAreNoRegularFilesAreRefusedWithoutWaiting) {
    using Lines = std::vector<std::string>;
    const std::string cannotOpen = "Could not open skin file 'skin.zeml' nor open a VORTA skin. Configuration error.";
    struct Case {
        const char* what;
        std::vector<std::string> fifos;
        std::string description;  // none: the description is one of the FIFOs
        bool loads;
        Lines lines;
    };
    const Case cases[] = {
        {"a BMP bitmap", {"a.bmp"}, "<skin>\n" + bitmapElement("a", "a.bmp") + "</skin>\n", false,
         {"Parse Error: Line 3: Couldn't load bitmap file (wrong filename?)", "Parse Error: Line 3: a.bmp: not a regular file"}},
        {"a PNG bitmap", {"a.png"}, "<skin>\n" + bitmapElement("a", "a.png") + "</skin>\n", false,
         {"Parse Error: Line 3: Couldn't load bitmap file (wrong filename?)", "Parse Error: Line 3: a.png: not a regular file"}},
        {"the description", {"skin.zeml"}, "", false,
         {"Parse Error: Line -1: " + cannotOpen, "Parse Error: Line -1: skin.zeml: not a regular file"}},
        {"the pictures of an older skin", {"Main.bmp", "Controls.bmp", "Logo.bmp"}, "", false,
         {"Parse Error: Line -1: " + cannotOpen}},
        {"a list member", {"f1.bmp"}, "<skin>\n" + bitmapList("[1-1]", "f[nnn].bmp", "f[nnn]") + "</skin>\n", true, {}},
        {"a cursor", {"c.png"}, "<skin>\n<cursor>\n<name>c</name>\n<file>c.png</file>\n</cursor>\n</skin>\n", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WrittenSkin w;
        if (!c.description.empty()) w.describe(c.description);
        std::vector<std::unique_ptr<test_support::FifoGuard>> fifos;
        for (const std::string& name : c.fifos) {
            fifos.push_back(std::make_unique<test_support::FifoGuard>(w.folder.file(name)));
            ASSERT_TRUE(fifos.back()->made());
        }
        std::unique_ptr<Skin> skin = w.load();
        EXPECT_EQ(skin != nullptr, c.loads);
        EXPECT_EQ(w.lastDialog(), c.lines);
        if (skin == nullptr) continue;
        const ObjectRegistry& registry = *skin->getObjectRegistry();
        EXPECT_EQ(registry.findBitmap("f1"), nullptr);
        if (UICursor* cursor = registry.findCursor("c")) {
            EXPECT_EQ(cursor->getCursor(), nullptr);
        }
    }
}

#ifndef ZEMB_SANITIZED
// Memory that runs out while a skin loads is a refusal like any other, not
// the end of the player. In a child process of its own, with its address
// space held to a little more than it uses (sanitizers reserve far more, so
// this runs in plain builds only).
TEST(SkinLoaderDeathTest, RunningOutOfMemoryRefusesTheSkin) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto loadWithLittleMemory = [] {
        WrittenSkin w;
        w.folder.write("big.png", pngBytes(4096, 4096, 0, 8, std::string(size_t{4096} * 4096, '\0')));
        w.describe("<skin>\n" + bitmapElement("a", "big.png") + bitmapElement("b", "big.png") + "</skin>\n");
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
        const rlimit limit{used + (rlim_t{96} << 20), used + (rlim_t{96} << 20)};
        setrlimit(RLIMIT_AS, &limit);
        const bool refused = w.load() == nullptr;
        const std::vector<std::string> lines = w.lastDialog();
        const bool told = !lines.empty() && lines.back().find(SkinLoader::outOfMemory) != std::string::npos;
        // Straight out: the toolkit is not for tearing down in a death test.
        std::_Exit(refused && told ? 0 : 1);
    };
    EXPECT_EXIT(loadWithLittleMemory(), ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
