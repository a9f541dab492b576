/*
 * Checks that the registry owns the objects handed to it and finds them by exact name, the first
 * one added winning among equals. One test counts bitmap destructions through a counter that
 * outlives the registry. The other fills it with a font, a cursor, a sequence and windows, partly
 * read from a small description, and compares each lookup with an address taken before ownership
 * moved away.
 */
#include <gtest/gtest.h>

#include "SkinTestSupport.h"
#include "support/QtTestApplication.h"
#include "players/skin/Bitmap.h"
#include "players/skin/BitmapFont.h"
#include "players/skin/ObjectRegistry.h"
#include "players/skin/Sequence.h"
#include "players/skin/UICursor.h"
#include "players/skin/UIWindow.h"

namespace {

// A bitmap that counts its own destruction.
class CountedBitmap : public Bitmap {
public:
    CountedBitmap(const std::string& name, int* deleted) : deleted_(deleted) { setName(name); }
    ~CountedBitmap() override { ++*deleted_; }

private:
    // Points at the test's own counter, which must outlive each bitmap because the destructor
    // writes through it.
    int* deleted_;
};

TEST(ObjectRegistry, FindsTheFirstOfEqualNamesExactlyAndOwnsAll) {
    int deleted = 0;
    {
        // The inner scope ends the registry's life before the count is read: 2 means both bitmaps
        // went with it, the shadowed duplicate included.
        ObjectRegistry registry;
        auto first = std::make_unique<CountedBitmap>("main", &deleted);
        Bitmap* firstAddress = first.get();
        registry.addBitmap(std::move(first));
        registry.addBitmap(std::make_unique<CountedBitmap>("main", &deleted));
        // A null entry must not disturb the lookups by name that follow.
        registry.addBitmap(nullptr);
        // Asking three times shows that a lookup neither removes the object nor changes which
        // duplicate wins.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(registry.findBitmap("main"), firstAddress);
        EXPECT_EQ(registry.findBitmap("Main"), nullptr);
        EXPECT_EQ(registry.findBitmap("main "), nullptr);
        EXPECT_EQ(registry.findBitmap(""), nullptr);
    }
    EXPECT_EQ(deleted, 2);
}

TEST(ObjectRegistry, EveryKindIsFoundByItsName) {
    qtTestApplication();
    ObjectRegistry registry;
    EXPECT_EQ(registry.getWindowCount(), 0);
    EXPECT_EQ(registry.findWindow("MAIN"), nullptr);
    EXPECT_EQ(registry.getWindow(0), nullptr);

    skin_test::DescriptionReader d("<bitmapfont>\n<name>digits</name>\n</bitmapfont>\n"
                                   "<cursor>\n<name>hand</name>\n</cursor>\n");
    auto font = std::make_unique<BitmapFont>();
    // Font and cursor share one reader: the font stops at its own closing tag, so the next
    // atFirstTag call goes on to <cursor>.
    ASSERT_TRUE(font->parse(&d.atFirstTag().reader));
    BitmapFont* fontAddress = font.get();
    registry.addBitmapFont(std::move(font));
    auto cursor = std::make_unique<UICursor>();
    ASSERT_TRUE(cursor->parse(&d.atFirstTag().reader, nullptr));
    UICursor* cursorAddress = cursor.get();
    registry.addCursor(std::move(cursor));
    auto sequence = std::make_unique<Sequence>();
    sequence->setName("spin");
    Sequence* sequenceAddress = sequence.get();
    registry.addSequence(std::move(sequence));
    // The second MAIN is hidden from findWindow, which returns index 0, but it still counts and
    // stays reachable as index 2.
    for (const char* name : {"MAIN", "COMPACT", "MAIN"}) {
        auto window = std::make_unique<UIWindow>(nullptr, "Zemb Player", Qt::WindowFlags());
        window->setName(name);
        registry.addWindow(std::move(window));
    }

    EXPECT_EQ(registry.findBitmapFont("digits"), fontAddress);
    EXPECT_EQ(registry.findCursor("hand"), cursorAddress);
    EXPECT_EQ(registry.findSequence("spin"), sequenceAddress);
    EXPECT_EQ(registry.findBitmapFont("hand"), nullptr);
    ASSERT_EQ(registry.getWindowCount(), 3);
    EXPECT_EQ(registry.findWindow("MAIN"), registry.getWindow(0));
    EXPECT_EQ(registry.findWindow("COMPACT"), registry.getWindow(1));
    EXPECT_EQ(registry.getWindow(2)->getName(), "MAIN");
    EXPECT_EQ(registry.getWindow(3), nullptr);
    EXPECT_EQ(registry.getWindow(-1), nullptr);
    // The window was made with empty flags, yet it must end up frameless.
    EXPECT_TRUE(registry.getWindow(0)->windowFlags() & Qt::FramelessWindowHint);
}

}  // namespace
