/*
 * Checks the dialog that asks for an aspect ratio by calling getAspectRatio and playing the user
 * from inside the modal run. Each test hands run a function that types, clicks or closes; the
 * modal recorder's hook calls it while the dialog is open. The outcome is then read from the
 * returned point, which is null when no ratio was confirmed. Refusals do not end the call, so they
 * are checked within that function, through the dialog's own fields and labels.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <memory>
#include <string>

#include "DialogTestSupport.h"
#include "players/playerUI/CustomAspectRatio.h"
#include "players/skin/Point.h"

namespace {

class CustomAspectRatioTest : public DialogTest {
protected:
    // Runs the dialog through the view's call with what the user does.
    std::unique_ptr<Point> run(const std::function<void()>& user, int32_t x = 16, int32_t y = 9) {
        // Set anew for each run, as the hook refers to the function passed to this call.
        modal.onExec = [&](QDialog&) { user(); };
        return dialog.getAspectRatio(x, y);
    }

    // Typing adds to what a field holds, so both fields must be empty beforehand; the dialog
    // empties them at the start of a run and after a refusal.
    void enter(const QString& x, const QString& y) {
        type(dialog.xEdit, x);
        type(dialog.yEdit, y);
        click(dialog.okButton);
    }

    // The test library types only ASCII keys; other letters are pasted.
    static void type(QLineEdit* field, const QString& text) {
        // A single character beyond ASCII sends the whole text down the insert path.
        bool ascii = true;
        for (QChar c : text) ascii = ascii && c.unicode() < 128;
        if (ascii) {
            QTest::keyClicks(field, text);
        } else {
            field->insert(text);
        }
    }

    // One dialog serves a whole test, so repeated runs also show whether something is left over
    // from the run before.
    CustomAspectRatio dialog;
};

TEST_F(CustomAspectRatioTest, OkIsEnabledOnlyWhileBothFieldsHoldSomething) {
    run([&] {
        EXPECT_FALSE(dialog.okButton->isEnabled());
        QTest::keyClicks(dialog.xEdit, "4");
        EXPECT_FALSE(dialog.okButton->isEnabled());
        QTest::keyClicks(dialog.yEdit, "3");
        EXPECT_TRUE(dialog.okButton->isEnabled());
        QTest::keyClick(dialog.xEdit, Qt::Key_Backspace);
        EXPECT_FALSE(dialog.okButton->isEnabled());
        // A lone space is enough to enable the button: only emptiness is tested here, and whether
        // the text is a number is decided when OK is pressed.
        QTest::keyClicks(dialog.xEdit, " ");
        EXPECT_TRUE(dialog.okButton->isEnabled());
        dialog.yEdit->clear();
        EXPECT_FALSE(dialog.okButton->isEnabled());
    });
}

TEST_F(CustomAspectRatioTest, RunShowsTheRatioInUseAndStartsClean) {
    EXPECT_EQ(dialog.currentlabel->text(), "The window currently has a 16:9 aspect ratio");
    // Leftovers that the run below has to clear away.
    dialog.xEdit->setText("1");
    dialog.yEdit->setText("2");
    run([&] {
        EXPECT_EQ(dialog.currentlabel->text(), "The window currently has a 4:3 aspect ratio.");
        EXPECT_TRUE(dialog.errorLabel->isHidden());
        EXPECT_TRUE(dialog.xEdit->text().isEmpty());
        EXPECT_TRUE(dialog.yEdit->text().isEmpty());
        EXPECT_FALSE(dialog.okButton->isEnabled());
    }, 4, 3);
    run([&] { EXPECT_EQ(dialog.currentlabel->text(), "The window currently has a 16:9 aspect ratio."); });
}

TEST_F(CustomAspectRatioTest, AcceptedRatiosAreReadAsLeadingNumbers) {
    struct Case {
        const char* x;
        const char* y;
        QPoint ratio;
    };
    // Leading blanks, a plus sign and leading zeros are accepted, and reading stops at the first
    // character that is no digit: "4a" gives 4 and "3.5" gives 3. The limit of 10000 is itself
    // allowed.
    const Case cases[] = {
        {" 5", "4a", {5, 4}},
        {"16", "9", {16, 9}},
        {"+2", "1", {2, 1}},
        {"1", "10000", {1, 10000}},
        {"10000", "10000", {10000, 10000}},
        {"0007", "3.5", {7, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.x) + ":" + c.y);
        const std::unique_ptr<Point> ratio = run([&] { enter(c.x, c.y); });
        ASSERT_NE(ratio, nullptr);
        EXPECT_EQ(QPoint(ratio->getX(), ratio->getY()), c.ratio);
        EXPECT_FALSE(dialog.isVisible());
    }
}

// Refused ratios show the red text, empty both fields and keep the dialog
// open; terms beyond 10000 are refused, so the picture height computed from
// them cannot overflow.
TEST_F(CustomAspectRatioTest, RefusedRatiosKeepTheDialogOpen) {
    const char* const notPositive =
        "You must enter positive integers for each value in the new\naspect ratio. Please try again.";
    struct Case {
        const char* x;
        const char* y;
        bool tooLarge;
    };
    // The Arabic digit one is refused, as only ASCII digits count. The twenty-digit number exceeds
    // even 64 bits, yet it must be reported as too large and not as no positive number.
    const Case cases[] = {
        {"0", "9", false},      {"16", "0", false},          {"-4", "3", false},      {"a5", "3", false},
        {"4", " ", false},      {"\u0661", "1", false},       {"10001", "1", true},    {"1", "20000", true},
        {"99999999999999999999", "1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.x) + ":" + c.y);
        // Refusal and retry happen inside one run, because getAspectRatio returns only when the
        // dialog closes.
        const std::unique_ptr<Point> ratio = run([&] {
            enter(QString::fromUtf8(c.x), QString::fromUtf8(c.y));
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_FALSE(dialog.errorLabel->isHidden());
            if (c.tooLarge) {
                EXPECT_NE(dialog.errorLabel->text(), notPositive);
                EXPECT_TRUE(dialog.errorLabel->text().contains("10000"));
            } else {
                EXPECT_EQ(dialog.errorLabel->text(), notPositive);
            }
            // The retry below depends on this: with "16" left in the field, typing 3 would give
            // 163.
            EXPECT_TRUE(dialog.xEdit->text().isEmpty());
            EXPECT_TRUE(dialog.yEdit->text().isEmpty());
            EXPECT_FALSE(dialog.okButton->isEnabled());
            // After a refusal a good ratio is taken.
            enter("3", "2");
        });
        ASSERT_NE(ratio, nullptr);
        EXPECT_EQ(QPoint(ratio->getX(), ratio->getY()), QPoint(3, 2));
    }
}

TEST_F(CustomAspectRatioTest, CancelEscapeAndClosingAnswerNothing) {
    EXPECT_TRUE(run([&] { click(dialog.cancelButton); }) == nullptr);
    EXPECT_TRUE(run([&] {
                     QTest::keyClicks(dialog.xEdit, "4");
                     // Escape goes to the dialog itself, not to the field being typed in.
                     QTest::keyClick(&dialog, Qt::Key_Escape);
                 }) == nullptr);
    EXPECT_TRUE(run([&] {
                     // A refused ratio must leave no answer behind for the closing to return.
                     enter("0", "0");
                     dialog.close();
                 }) == nullptr);
    // A good ratio typed but never confirmed is not taken either.
    EXPECT_TRUE(run([&] {
                     // Both fields are filled and OK could be pressed, but closing the dialog
                     // still counts as cancelling.
                     QTest::keyClicks(dialog.xEdit, "4");
                     QTest::keyClicks(dialog.yEdit, "3");
                     dialog.close();
                 }) == nullptr);
}

}  // namespace
