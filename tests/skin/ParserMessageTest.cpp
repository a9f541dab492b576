/*
 * Builds the skin error dialog and checks its fixed geometry and texts, the error list and a modal
 * run. Child widgets are reached through their object names, so renaming one breaks these tests as
 * surely as moving it. The list is read back as plain strings by one helper, and the modal test
 * replaces the waiting loop with a recorder whose callback reads the dialog and clicks OK.
 */
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "support/ModalDialogRecorder.h"
#include "support/QtTestApplication.h"
#include "players/skin/ModalDialogSeam.h"
#include "players/skin/ParserMessage.h"

namespace {

// A dialog without the named list gives an empty result instead of a null access; that the list
// exists is asserted by the layout test.
std::vector<std::string> linesOf(const ParserMessage& dialog) {
    const QListWidget* list = dialog.findChild<QListWidget*>("errorsEdit");
    std::vector<std::string> lines;
    for (int i = 0; list != nullptr && i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
    return lines;
}

TEST(ParserMessage, TheFormHasItsFixedLayoutAndTexts) {
    qtTestApplication();
    ParserMessage dialog;
    EXPECT_EQ(dialog.objectName(), "ParserMessage");
    EXPECT_EQ(dialog.windowTitle(), "Skin File Error:");
    EXPECT_EQ(dialog.size(), QSize(550, 304));
    const QGroupBox* group = dialog.findChild<QGroupBox*>("GroupBox1");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->geometry(), QRect(10, 10, 530, 250));
    EXPECT_EQ(group->title(), " Warning: ");
    // Label and list are searched from the group box, so they are found only as its descendants,
    // while the OK button is searched from the dialog.
    const QLabel* label = group->findChild<QLabel*>("TextLabel1");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->geometry(), QRect(81, 10, 440, 50));
    EXPECT_TRUE(label->wordWrap());
    EXPECT_EQ(label->text(), "The skin file parser has encountered the following errors. Please fix them before "
                             "continuing. Click OK to close the player.");
    const QListWidget* list = group->findChild<QListWidget*>("errorsEdit");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->geometry(), QRect(10, 60, 510, 170));
    const QPushButton* ok = dialog.findChild<QPushButton*>("okButton");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->geometry(), QRect(450, 270, 90, 30));
    EXPECT_EQ(ok->text(), "OK");

    ParserMessage named(nullptr, "skinErrors", true);
    EXPECT_EQ(named.objectName(), "skinErrors");
    EXPECT_TRUE(named.isModal());
}

TEST(ParserMessage, ErrorsAreListedInOrderAndReplacedBySecondList) {
    qtTestApplication();
    ParserMessage dialog;
    // The empty message must keep a row of its own, and the two bytes of the accented letter must
    // survive the way into Qt's string and back as UTF-8.
    dialog.setErrors({"Parse Error: Line 0: one", "", "Parse Error: Line 4: three \xc3\xa9"});
    EXPECT_EQ(linesOf(dialog), (std::vector<std::string>{"Parse Error: Line 0: one", "",
                                                          "Parse Error: Line 4: three \xc3\xa9"}));
    // A second call replaces the rows: one line remains here, not four.
    dialog.setErrors({"only"});
    EXPECT_EQ(linesOf(dialog), (std::vector<std::string>{"only"}));
    dialog.setErrors({});
    EXPECT_TRUE(linesOf(dialog).empty());
}

TEST(ParserMessage, RunsThroughTheModalSeamAndOkAcceptsIt) {
    qtTestApplication();
    ModalDialogRecorder recorder;
    std::vector<std::string> shown;
    // The lines are captured while the dialog is being run. The click then ends it as accepted, so
    // the result checked below comes from the button.
    recorder.onExec = [&](QDialog& dialog) {
        shown = linesOf(static_cast<ParserMessage&>(dialog));
        dialog.findChild<QPushButton*>("okButton")->click();
    };
    auto dialog = std::make_unique<ParserMessage>(nullptr, nullptr, true);
    dialog->setErrors({"a", "b", "c"});
    EXPECT_EQ(runModal(*dialog), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_EQ(recorder.dialogs.size(), 1u);
    // The recorded dialog is dereferenced after the run, which is why the test keeps it alive on
    // the heap until here.
    EXPECT_EQ(recorder.dialogs[0]->windowTitle(), "Skin File Error:");
    EXPECT_EQ(shown, (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
