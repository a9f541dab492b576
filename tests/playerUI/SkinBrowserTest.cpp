/*
 * Runs the skin browser on a temporary skin folder and checks what it lists, shows and applies.
 * The helpers write skins as folders or zip archives, and ZEMB_SKIN_DIR points the browser at them
 * for the life of the fixture. browse opens the dialog and, through the recorder's onExec hook,
 * hands it to the test's function, which clicks in it as a user would. The skins the browser
 * applies end up in RecordingHandler, which can also refuse them. A marker text in the comments of
 * the skins lets a test find unpacked copies of its own archives.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "TempFolder.h"
#include "players/playerUI/SkinBrowser.h"
#include "skin/ImageWriters.h"
#include "support/FifoGuard.h"
#include "support/ModalDialogRecorder.h"
#include "support/QtTestApplication.h"

using skin_test::BmpWriter;
using skin_test::ZipWriter;

namespace {

// The view as the browser sees it: every skin applied is recorded, and
// the names in `refused` do not load.
class RecordingHandler : public SkinBrowserHandler {
public:
    bool applySkin(const std::string& name) override {
        // A refused skin is recorded too, so the list shows attempts and not just successes.
        applied.push_back(name);
        return refused.count(name) == 0;
    }
    bool isAlwaysOnTop() const override { return false; }

    std::vector<std::string> applied;
    std::set<std::string> refused;
};

// The defaults let a test give just the name, as in {"Green"}. An empty string leaves that element
// out of the description, which is how the fallback texts are tested.
struct Description {
    Description(std::string n, std::string v = "2.1", std::string a = "Ada", std::string e = "ada@example.org",
                std::string c = "", std::string s = "")
        : name(std::move(n)), version(std::move(v)), author(std::move(a)), email(std::move(e)),
          comment(std::move(c)), screenshot(std::move(s)) {}

    std::string name;
    std::string version;
    std::string author;
    std::string email;
    std::string comment;
    std::string screenshot;
};

std::string descriptionText(const Description& d) {
    // The values are put in without escaping, so they must not contain markup characters. The skin
    // name is written even when it is empty.
    std::string text = "<skin>\n<properties>\n<skinName>" + d.name + "</skinName>\n";
    if (!d.version.empty()) text += "<version>" + d.version + "</version>\n";
    if (!d.author.empty()) text += "<author>" + d.author + "</author>\n";
    if (!d.email.empty()) text += "<authorEmail>" + d.email + "</authorEmail>\n";
    if (!d.comment.empty()) text += "<comment>" + d.comment + "</comment>\n";
    if (!d.screenshot.empty()) text += "<screenshot>" + d.screenshot + "</screenshot>\n";
    return text + "</properties>\n</skin>\n";
}

// A BMP of one colour (0xRRGGBB).
std::string bmpBytes(int width, int height, uint32_t colour) {
    BmpWriter writer;
    writer.width = width;
    writer.height = height;
    writer.pixel = [colour](int, int) {
        // The bytes go lowest first, as blue, green, red and a zero: 0x3366CC becomes CC, 66, 33,
        // 00.
        return std::vector<uint8_t>{uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), 0};
    };
    return writer.bytes();
}

skin_test::ZipMember member(const std::string& name, const std::string& data) {
    skin_test::ZipMember m;
    m.name = name;
    m.data = data;
    return m;
}

// The skin folder of a test, named by ZEMB_SKIN_DIR while it lives.
class SkinBrowserTest : public ::testing::Test {
protected:
    SkinBrowserTest() {
        const char* old = std::getenv("ZEMB_SKIN_DIR");
        // The optional keeps an unset variable apart from one set to an empty text, so the
        // destructor can restore either state exactly.
        if (old != nullptr) previousSkinDir_ = old;
        setenv("ZEMB_SKIN_DIR", skins.path().c_str(), 1);
        // Each skin's comment names this test's folder, so its unpacked
        // copies can be told from any other test's.
        marker = "made by " + skins.path();
    }
    ~SkinBrowserTest() override {
        if (previousSkinDir_) {
            setenv("ZEMB_SKIN_DIR", previousSkinDir_->c_str(), 1);
        } else {
            unsetenv("ZEMB_SKIN_DIR");
        }
    }

    void folderSkin(const std::string& folder, Description d, std::optional<uint32_t> shot = std::nullopt) {
        std::filesystem::create_directories(skins.file(folder));
        // A test that gives its own comment gives up the marker, and leftOverCopies would then not
        // count that skin.
        if (d.comment.empty()) d.comment = marker;
        skins.write(folder + "/skin.zeml", descriptionText(d));
        // The picture is stored under the name the description gives, so a colour needs a
        // screenshot name with it. At 400 x 300 it is larger than the 360 x 255 preview both ways.
        if (shot) skins.write(folder + "/" + d.screenshot, bmpBytes(400, 300, *shot));
    }

    void archiveSkin(const std::string& file, Description d, std::optional<uint32_t> shot = std::nullopt) {
        if (d.comment.empty()) d.comment = marker;
        ZipWriter zip;
        zip.members.push_back(member("skin.zeml", descriptionText(d)));
        // Here the picture is 100 x 80, smaller than the preview, so that the area around it can
        // be checked as well.
        if (shot) zip.members.push_back(member(d.screenshot, bmpBytes(100, 80, *shot)));
        skins.write(file, zip.bytes());
    }

    // Unpacked copies of this test's archives still under the temporary
    // folder.
    int leftOverCopies() const {
        int count = 0;
        std::error_code ignored;
        // With the error code, a folder that cannot be opened gives an empty loop instead of an
        // exception.
        for (const auto& entry : std::filesystem::directory_iterator("/tmp", ignored)) {
            // rfind from position 0 can match at the start alone, which makes this a test for the
            // prefix.
            if (entry.path().filename().string().rfind("zemb-skin-", 0) != 0) continue;
            // Tests running at the same time may have copies of their own here. The marker holds
            // this test's folder path, so those are not counted.
            if (TempFolder::read(entry.path().string() + "/skin.zeml").find(marker) != std::string::npos) ++count;
        }
        return count;
    }

    // Opens the browser on the skin in use and lets `user` act on it.
    int browse(const std::string& current, const std::function<void(SkinBrowser&)>& user) {
        SkinBrowser browser(&handler);
        browser.move(600, 500);  // away from other tests' windows on a shared X server
        int result = -1;
        modal.onExec = [&](QDialog& dialog) {
            // The hook is called for other dialogs as well. Without this check an error dialog
            // opened by a click would start the user function a second time.
            if (&dialog != &browser) return;  // a skin error dialog
            user(browser);
            result = browser.result();
        };
        browser.browse(current);
        return result;
    }

    // The names as the list shows them, which can differ from the file names that getSkinNames
    // gives.
    static std::vector<std::string> rows(const SkinBrowser& browser) {
        std::vector<std::string> out;
        for (int i = 0; i < browser.skinList->count(); ++i) out.push_back(browser.skinList->item(i)->text().toStdString());
        return out;
    }

    static std::vector<std::string> information(const SkinBrowser& browser) {
        // The order is name, version, author, email, comment, and the expected lists in the tests
        // follow it.
        return {browser.nameLabel->text().toStdString(), browser.versionLabel->text().toStdString(),
                browser.authorLabel->text().toStdString(), browser.authorEmailLabel->text().toStdString(),
                browser.commentLabel->text().toStdString()};
    }

    static void pick(SkinBrowser& browser, int row) {
        // The click goes to the viewport because item rectangles are in its coordinates. Rows
        // count from 0, and the row has to exist.
        const QRect place = browser.skinList->visualItemRect(browser.skinList->item(row));
        QTest::mouseClick(browser.skinList->viewport(), Qt::LeftButton, {}, place.center());
    }

    static QRgb shownPixel(SkinBrowser& browser, int x, int y) {
        // Grabbing renders the panel itself, so this checks what is painted and not the stored
        // preview. The mask drops the alpha byte, leaving 0xRRGGBB to compare.
        return browser.previewPanel->grab().toImage().pixel(x, y) & 0xFFFFFF;
    }

    // Declared first so that the application exists before any widget is made.
    QApplication& application = qtTestApplication();
    TempFolder skins;
    std::string marker;
    RecordingHandler handler;
    ModalDialogRecorder modal;

private:
    std::optional<std::string> previousSkinDir_;
};

TEST_F(SkinBrowserTest, ListsTheFoldersAndArchivesOfTheSkinFolder) {
    archiveSkin("Blue.vsk", {"Blue"});
    archiveSkin("red.zip", {"Red"});
    folderSkin("Green", {"Green"});
    folderSkin("Night.vsk", {"Night"});
    // This folder has a bitmap but no skin.zeml and is still listed, while the empty folder and
    // the text file are not.
    std::filesystem::create_directories(skins.file("Old"));
    skins.write("Old/Main.bmp", bmpBytes(4, 4, 0));
    std::filesystem::create_directories(skins.file("Empty"));
    skins.write("notes.txt", "not a skin");
    // An archive with a second dot in its name is left out of the list.
    archiveSkin("Cool.Skin.zip", {"Cool"});

    browse("Green", [&](SkinBrowser& browser) {
        // An archive loses its extension in the list, but a folder keeps its full name: "Blue.vsk"
        // is shown as "Blue", while the folder "Night.vsk" stays as it is.
        EXPECT_EQ(rows(browser), (std::vector<std::string>{"Blue", "Green", "Night.vsk", "Old", "red"}));
        EXPECT_EQ(browser.getSkinNames(),
                  (std::vector<std::string>{"Blue.vsk", "Green", "Night.vsk", "Old", "red.zip"}));
        EXPECT_EQ(browser.skinList->currentRow(), 1);
        EXPECT_EQ(browser.getSelectedSkin(), "Green");
    });

    // A skin folder that does not exist gives an empty list. The fixture's destructor puts the
    // variable back, so nothing has to be undone here.
    setenv("ZEMB_SKIN_DIR", skins.file("missing").c_str(), 1);
    browse("Green", [&](SkinBrowser& browser) { EXPECT_EQ(browser.skinList->count(), 0); });
    EXPECT_TRUE(handler.applied.empty());
}

// Every text of the form shows whole at the form's size, in the font the
// player sets and in the toolkit's own.
TEST_F(SkinBrowserTest, EveryTextShowsWhole) {
    folderSkin("Green", {"Green", "2.1", "Ada", "ada@example.org", "A green skin"});
    for (int pointSize : {8, 0}) {
        SCOPED_TRACE(pointSize);
        // The font is held for one round. Size 0 leaves the optional empty, and that round runs in
        // the toolkit's own font.
        std::optional<PlayerFont> font;
        if (pointSize > 0) font.emplace(pointSize);
        browse("Green", [&](SkinBrowser& browser) {
            QCoreApplication::processEvents();
            EXPECT_EQ(cutTexts(browser), std::vector<std::string>{});
            screenshot(browser, "skin-browser-" + std::to_string(pointSize));
        });
    }
}

// The skin in use is picked with its texts and screenshot; its archive's
// unpacked copy is gone as soon as they are read.
TEST_F(SkinBrowserTest, ShowsTheSkinInUseAndLeavesNoUnpackedCopy) {
    // The skin's name differs from its file name, which shows that the row is taken from the file
    // and the label from the description.
    archiveSkin("Blue.vsk", {"Blue Skies", "3.2", "Bob", "bob@example.org", "", "shot.bmp"}, 0x3366CC);
    folderSkin("Plain", {"Plain"});
    browse("Blue.vsk", [&](SkinBrowser& browser) {
        EXPECT_EQ(browser.skinList->currentItem()->text().toStdString(), "Blue");
        EXPECT_EQ(information(browser),
                  (std::vector<std::string>{"Blue Skies", "3.2", "Bob", "bob@example.org", marker}));
        // The preview holds 360 * 255 = 91800 pixels. The size is asserted before the first one is
        // read.
        ASSERT_EQ(browser.getPreview().size(), size_t{360 * 255});
        // The 100 x 80 screenshot at the top left, black beyond it.
        EXPECT_EQ(browser.getPreview()[0] & 0xFFFFFF, 0x3366CCu);
        // Columns and rows count from 0, so (99, 79) is the last pixel of the screenshot and (100,
        // 80) is the first one diagonally beyond it.
        EXPECT_EQ(shownPixel(browser, 99, 79), 0x3366CCu);
        EXPECT_EQ(shownPixel(browser, 100, 80), 0u);
        // Checked while the browser is still open: the copy is removed after reading, not when the
        // dialog closes.
        EXPECT_EQ(leftOverCopies(), 0);
    });
    EXPECT_EQ(leftOverCopies(), 0);
}

TEST_F(SkinBrowserTest, PickingARowShowsThatSkin) {
    folderSkin("A", {"Alpha", "", "", "", "", "shot.bmp"}, 0x00FF00);
    folderSkin("B", {"Beta", "1.0", "Bea", "", "", "missing.bmp"});
    // This file does exist, written for skin A above, so the preview is refused for its place and
    // not because the file is missing.
    folderSkin("C", {"Gamma", "1.1", "Cy", "c@example.org", "", "../A/shot.bmp"});
    folderSkin("D", {"Delta"});
    skins.write("E.zip", "not an archive");
    browse("A", [&](SkinBrowser& browser) {
        // Skin A gives no version, author or email, so the labels show "0.0" and twice "Not
        // Available".
        EXPECT_EQ(information(browser), (std::vector<std::string>{"Alpha", "0.0", "Not Available", "Not Available", marker}));
        EXPECT_EQ(shownPixel(browser, 10, 10), 0x00FF00u);

        // A screenshot that is missing, or outside the skin's folder, or
        // not named at all shows the black "Not Available" preview.
        for (int row : {1, 2, 3}) {
            pick(browser, row);
            EXPECT_EQ(browser.getSelectedSkin(), browser.getSkinNames()[row]);
            EXPECT_TRUE(browser.getPreview().empty()) << row;
            EXPECT_EQ(shownPixel(browser, 10, 10), 0u) << row;
        }
        // The loop ended on row 3, so the texts are those of D, which come from the defaults of
        // Description.
        EXPECT_EQ(information(browser), (std::vector<std::string>{"Delta", "2.1", "Ada", "ada@example.org", marker}));

        // An archive that cannot be read leaves what is shown.
        pick(browser, 4);
        EXPECT_EQ(browser.nameLabel->text(), "Delta");
    });
}

// FIFOs in the skin folder hold nothing up: a folder whose description is
// one is no skin, and an archive that is one (the skin in use, say) shows
// nothing.
TEST_F(SkinBrowserTest, FifosInTheSkinFolderHoldNothingUp) {
    folderSkin("Green", {"Green"});
    std::filesystem::create_directories(skins.file("Piped"));
    // Opening a FIFO for reading waits until something opens it for writing. A browser that read
    // these like plain files would hang here.
    test_support::FifoGuard description(skins.file("Piped/skin.zeml"));
    test_support::FifoGuard archive(skins.file("Pipe.vsk"));
    // If the FIFOs could not be made, the checks below would prove nothing, so the test stops.
    ASSERT_TRUE(description.made());
    ASSERT_TRUE(archive.made());
    browse("Pipe.vsk", [&](SkinBrowser& browser) {
        // Neither FIFO is listed, although one of them is passed to browse as the skin in use.
        EXPECT_EQ(browser.getSkinNames(), (std::vector<std::string>{"Green"}));
        pick(browser, 0);
        EXPECT_EQ(browser.nameLabel->text(), "Green");
    });
    EXPECT_EQ(modal.dialogs.size(), 1u) << "the browser alone, no skin error dialog";
}

TEST_F(SkinBrowserTest, ASkinWhoseDescriptionIsBrokenLeavesWhatIsShown) {
    folderSkin("Good", {"Good"});
    std::filesystem::create_directories(skins.file("Bad"));
    // The properties and skin elements are left open, so the description cannot be read to its
    // end.
    skins.write("Bad/skin.zeml", "<skin>\n<properties>\n<skinName>Bad</skinName>\n");
    browse("Good", [&](SkinBrowser& browser) {
        pick(browser, 0);  // Bad
        EXPECT_EQ(browser.nameLabel->text(), "Good");
    });
    // The loader told the user in its error dialog.
    ASSERT_EQ(modal.dialogs.size(), 2u);
}

TEST_F(SkinBrowserTest, ApplyOkAndCancel) {
    folderSkin("Green", {"Green"});
    folderSkin("Red", {"Red"});
    folderSkin("Blue", {"Blue"});
    // The list is sorted, so the rows are Blue 0, Green 1 and Red 2, and each case starts with
    // Blue in use. The applied list holds every call made to the handler, in order, including the
    // one that puts Blue back.
    const struct {
        const char* what;
        std::vector<std::string> refused;
        std::function<void(SkinBrowser&)> user;
        std::vector<std::string> applied;
        int result;
    } cases[] = {
        {"apply twice, then cancel", {},
         [](SkinBrowser& b) {
             // The second click on Apply finds Green already in use and makes no call. Cancel then
             // restores Blue, which gives Green, Blue.
             pick(b, 1);
             QTest::mouseClick(b.applyButton, Qt::LeftButton);
             QTest::mouseClick(b.applyButton, Qt::LeftButton);
             QTest::mouseClick(b.cancelButton, Qt::LeftButton);
         },
         {"Green", "Blue"}, QDialog::Rejected},
        {"cancel without applying", {},
         [](SkinBrowser& b) {
             // Picking a row shows a skin without applying it, so there is nothing for Cancel to
             // restore.
             pick(b, 2);
             QTest::mouseClick(b.cancelButton, Qt::LeftButton);
         },
         {}, QDialog::Rejected},
        {"ok", {},
         [](SkinBrowser& b) {
             pick(b, 2);
             // OK applies the picked skin when it is not yet in use. In the next case Blue is both
             // picked and in use, so OK applies nothing.
             QTest::mouseClick(b.okButton, Qt::LeftButton);
         },
         {"Red"}, QDialog::Accepted},
        {"ok on the skin in use", {},
         [](SkinBrowser& b) { QTest::mouseClick(b.okButton, Qt::LeftButton); }, {}, QDialog::Accepted},
        {"escape after applying", {},
         [](SkinBrowser& b) {
             pick(b, 2);
             QTest::mouseClick(b.applyButton, Qt::LeftButton);
             // Escape behaves as Cancel does and brings the skin from before back.
             QTest::keyClick(&b, Qt::Key_Escape);
         },
         {"Red", "Blue"}, QDialog::Rejected},
        {"a skin that does not load is tried again and not restored", {"Green"},
         [](SkinBrowser& b) {
             // Green is refused, so it does not count as in use and the second click tries it
             // again. Blue was not replaced, so Cancel has nothing to restore and the list is
             // Green, Green.
             pick(b, 1);
             QTest::mouseClick(b.applyButton, Qt::LeftButton);
             QTest::mouseClick(b.applyButton, Qt::LeftButton);
             QTest::mouseClick(b.cancelButton, Qt::LeftButton);
         },
         {"Green", "Green"}, QDialog::Rejected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All the cases share one handler, so its record and its refusals are set anew before each
        // run.
        handler.applied.clear();
        handler.refused = {c.refused.begin(), c.refused.end()};
        EXPECT_EQ(browse("Blue", c.user), c.result);
        EXPECT_EQ(handler.applied, c.applied);
    }
}

TEST_F(SkinBrowserTest, RefreshListsNewSkinsAndKeepsThePick) {
    folderSkin("B", {"Bee"});
    folderSkin("C", {"Sea"});
    browse("B", [&](SkinBrowser& browser) {
        pick(browser, 1);
        // The new skin is written while the browser is open, and its name puts it before the
        // others in the list.
        folderSkin("A", {"Ay"});
        QTest::mouseClick(browser.refreshButton, Qt::LeftButton);
        EXPECT_EQ(rows(browser), (std::vector<std::string>{"A", "B", "C"}));
        // The pick follows the skin and not the row number: C was on row 1 and is now on row 2.
        // Keeping the number would have selected B.
        EXPECT_EQ(browser.skinList->currentRow(), 2);
        EXPECT_EQ(browser.nameLabel->text(), "Sea");
    });
}

}  // namespace
