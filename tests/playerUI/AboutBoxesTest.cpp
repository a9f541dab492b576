/*
 * Drives the about boxes and the splash screen as real widgets and checks what they paint, how
 * their parts are laid out and how they close. Painted content is judged on images grabbed from
 * the widgets, by single pixels, by a count of light ones or by comparing two whole grabs. The
 * boxes are closed by a click on their own button, after which the tests look at visibility and,
 * for the small box, at the dialog's result.
 */
#include <gtest/gtest.h>

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

#include <string>
#include <utility>
#include <vector>

#include "DialogTestSupport.h"
#include "players/playerUI/AboutBox.h"
#include "players/playerUI/SplashScreen.h"
#include "players/playerUI/eastereggbox.h"
#include "players/playerUI/tabbedaboutbox.h"

namespace {

class AboutBoxesTest : public DialogTest {};

// Grabbing renders the panel anew into a pixmap, so the image shows what its painting yields now,
// whatever the screen holds.
QImage panelImage(tabbedaboutbox& box) { return box.aboutPanel->grab().toImage(); }

// Light pixels of the "Not Available" text, right of its start and above
// its baseline (the glyphs are antialiased).
int lightPixelsOfText(const QImage& panel) {
    // Counts over 22 rows of 110 columns, 2420 pixels in all; a half-lit edge pixel counts only
    // when its lightness is above 128.
    int light = 0;
    for (int y = 100; y < 122; ++y) {
        for (int x = 150; x < 260; ++x) light += panel.pixelColor(x, y).lightness() > 128;
    }
    return light;
}

TEST_F(AboutBoxesTest, GeneralTabShowsTheNotAvailablePanelAndRepaintsItAfterSwitching) {
    tabbedaboutbox box;
    box.setResourceHandle(7);
    box.show();
    ASSERT_EQ(box.TabWidget5->currentWidget(), box.generalTab);
    EXPECT_EQ(box.aboutPanel->geometry(), QRect(-3, -5, 420, 190));

    const QImage first = panelImage(box);
    // The panel is 420 by 190, so x runs to 419 and y to 189: (418, 189) lies on the last row, one
    // column short of the right edge.
    for (QPoint black : {QPoint(0, 0), QPoint(418, 189), QPoint(10, 150), QPoint(400, 10)}) {
        EXPECT_EQ(first.pixelColor(black), QColor(Qt::black)) << black.x() << "," << black.y();
    }
    // A lower bound instead of an exact count, as the number of light pixels varies with the font
    // and its smoothing.
    EXPECT_GT(lightPixelsOfText(first), 20);
    // Nothing of the text above its line or left of its start.
    for (int x = 0; x < 150; ++x) EXPECT_EQ(first.pixelColor(x, 115), QColor(Qt::black));

    // Leaving the tab hides the panel and coming back shows it again; the second grab must equal
    // the first pixel for pixel.
    box.TabWidget5->setCurrentWidget(box.shortcutTab);
    box.TabWidget5->setCurrentWidget(box.generalTab);
    EXPECT_EQ(panelImage(box), first);
}

TEST_F(AboutBoxesTest, ShortcutsTabListsTheTwelvePairsInTwoColumns) {
    tabbedaboutbox box;
    const std::vector<std::pair<const char*, const char*>> pairs = {
        {"Play/Pause", "SPACE"},          {"Rewind", "Ctrl-Left"},       {"Fast Forward", "Ctrl-Right"},
        {"Stop", "Ctrl-SPACE"},           {"Open a File", "Ctrl-O"},     {"Playback Properties", "Ctrl-P"},
        {"Normal/Compact", "Alt-C"},      {"Fullscreen Mode", "Alt-ENTER"}, {"Normal Size", "Alt-1"},
        {"Half Size", "Alt-2"},           {"Double Size", "Alt-3"},      {"Exit", "Alt-F4"},
    };
    auto* grid = qobject_cast<QGridLayout*>(box.GroupBox3->layout());
    ASSERT_NE(grid, nullptr);
    // An empty cell or one without a label gives "(none)", so a gap in the grid fails the
    // comparison with a readable text instead of crashing.
    auto textAt = [&](int row, int column) {
        QLayoutItem* item = grid->itemAtPosition(row, column);
        auto* label = item != nullptr ? qobject_cast<QLabel*>(item->widget()) : nullptr;
        return label != nullptr ? label->text().toStdString() : std::string("(none)");
    };
    for (size_t i = 0; i < pairs.size(); ++i) {
        // Each pair takes two neighbouring cells, six pairs to a column. For i = 7 the row is 1
        // and the column 2, so "Fullscreen Mode" is expected at (1, 2) and "Alt-ENTER" at (1, 3).
        const int row = static_cast<int>(i % 6);
        const int column = static_cast<int>(i / 6) * 2;
        EXPECT_EQ(textAt(row, column), pairs[i].first);
        EXPECT_EQ(textAt(row, column + 1), pairs[i].second);
    }
    EXPECT_EQ(box.TextLabel3_13->text(), "Play/Pause");
    EXPECT_EQ(box.TextLabel4_10_2->text(), "Alt-F4");
}

TEST_F(AboutBoxesTest, OkClosesTheAboutBoxAndTheViewsRunReturns) {
    tabbedaboutbox box;
    // Set before the box is run, because the click has to come while the dialog is executing.
    modal.onExec = [&](QDialog&) { click(box.okButton); };
    runModal(box);
    EXPECT_EQ(modal.dialogs.size(), 1u);
    EXPECT_FALSE(box.isVisible());
}

TEST_F(AboutBoxesTest, SmallAboutBoxHasNoSizeGripAndOkAccepts) {
    AboutBox box;
    EXPECT_FALSE(box.isSizeGripEnabled());
    EXPECT_TRUE(box.buttonOk->isDefault());
    // The mnemonic comes from the ampersand in the button's text, so this fails if the text loses
    // it or marks another letter.
    EXPECT_EQ(QKeySequence::mnemonic(box.buttonOk->text()), QKeySequence(Qt::ALT | Qt::Key_O));
    box.show();
    click(box.buttonOk);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Accepted);
}

TEST_F(AboutBoxesTest, CreditsBoxHasFifteenLinesAndItsButtonClosesIt) {
    eastereggbox box;
    EXPECT_TRUE(box.isSizeGripEnabled());
    for (int i = 1; i <= 15; ++i) {
        EXPECT_NE(box.findChild<QLabel*>(QString("TextLabel%1").arg(i)), nullptr) << i;
    }
    box.show();
    click(box.PushButton1);
    EXPECT_FALSE(box.isVisible());
}

TEST_F(AboutBoxesTest, SplashScreenWithoutPictureNeitherMovesNorShows) {
    SplashScreen splash(0);
    EXPECT_EQ(splash.objectName(), "Zemb Player");
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(splash.hasPicture());
    const QPoint before = splash.pos();
    splash.showCentered();
    EXPECT_FALSE(splash.isVisible());
    EXPECT_EQ(splash.pos(), before);
    splash.hideSplash();
    EXPECT_FALSE(splash.isVisible());
    EXPECT_EQ(SplashScreen::displayMilliseconds, 1000);
}

TEST_F(AboutBoxesTest, SplashScreenWithPictureIsCentredShapedAndPainted) {
    QPixmap picture(201, 101);
    picture.fill(Qt::red);
    SplashScreen splash(0);
    splash.setPicture(picture);
    splash.showCentered();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(splash.isVisible());
    // Both sizes are odd, so the halving may drop a half pixel: on a screen 1024 wide, (1024 -
    // 201) / 2 gives 411.
    EXPECT_EQ(splash.pos(), QPoint((screen.width() - 201) / 2, (screen.height() - 101) / 2));
    EXPECT_EQ(splash.size(), QSize(201, 101));
    // The shape reaches one pixel beyond the picture each way.
    EXPECT_EQ(splash.mask().boundingRect(), QRect(0, 0, 202, 102));
    // Column 100 and row 50 are the exact middle of a 201 by 101 picture.
    EXPECT_EQ(splash.grab().toImage().pixelColor(100, 50), QColor(Qt::red));
    splash.hideSplash();
    EXPECT_FALSE(splash.isVisible());
}

}  // namespace
