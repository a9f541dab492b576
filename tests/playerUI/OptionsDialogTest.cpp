/*
 * Drives the options dialog through its setters, its widgets, key presses and a modal run, and
 * checks what it shows, stores and sends. Once linked, a changed slider value is written into the
 * fixture's view info, and the whole view info then goes out as the text of one event, which the
 * tests find in the sent list. Tests that leave out the view info or the event source show that
 * the dialog works without either.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "players/control/PlayerEventId.h"
#include "players/media/ViewInfo.h"
#include "players/playerUI/OptionsDialog.h"

namespace {

// Holds one dialog and the view info it may be linked to. Linking is left to the tests, because
// several of them need a dialog that is unlinked or linked by half.
class OptionsDialogTest : public DialogTest {
protected:
    // The view's order: link first, then fill.
    void link() {
        dialog.setEventSupport(&source);
        dialog.setViewInfo(&viewInfo);
    }

    // Gives the event text expected for three picture values. It starts from a copy of the current
    // view info, so other fields, such as a quality set earlier, appear in the text as they stand
    // at the call.
    std::string viewInfoWith(int32_t brightness, int32_t contrast, int32_t saturation) {
        ViewInfo expected = viewInfo;
        expected.setBrightness(brightness);
        expected.setContrast(contrast);
        expected.setSaturation(saturation);
        return expected.toText();
    }

    // Declared before the dialog, so it is destroyed after the dialog that was given its address.
    ViewInfo viewInfo;
    OptionsDialog dialog;
};

TEST_F(OptionsDialogTest, NewDialogShowsTheDefaults) {
    EXPECT_EQ(dialog.getQuality(), 4);
    EXPECT_EQ(dialog.qualitySlider->value(), 4);
    for (QSlider* slider : {dialog.brightnessSlider, dialog.contrastSlider, dialog.saturationSlider}) {
        EXPECT_EQ(slider->value(), 0);
    }
    EXPECT_EQ(dialog.getBrightness(), 0);
    EXPECT_EQ(dialog.getContrast(), 0);
    EXPECT_EQ(dialog.getSaturation(), 0);
    ASSERT_EQ(dialog.modeComboBox->count(), 3);
    EXPECT_EQ(dialog.modeComboBox->itemText(0), "Normal");
    EXPECT_EQ(dialog.modeComboBox->itemText(1), "Compact");
    EXPECT_EQ(dialog.modeComboBox->itemText(2), "Fullscreen");
    EXPECT_EQ(dialog.getStartUpMode(), 0);
    EXPECT_TRUE(dialog.versionCheckEnabledCheckBox->isChecked());
    EXPECT_TRUE(dialog.splashScreenCheckBox->isChecked());
    // The getter is the inverse of the check box: checked means that the user does want to be
    // notified.
    EXPECT_FALSE(dialog.getDoNotNotifyNewVersion());
    EXPECT_TRUE(dialog.getSplashScreenFlag());
    EXPECT_FALSE(dialog.getAlwaysOnTop());
    EXPECT_FALSE(dialog.getDisableScreenSaver());
    EXPECT_TRUE(sent.events.empty());
}

// Every text of every page shows whole in the fixed window, in the font
// the player sets.
TEST_F(OptionsDialogTest, EveryTextShowsWhole) {
    // Must exist before the dialog is built, which is why this test makes its own dialog instead
    // of using the fixture's.
    const PlayerFont font;
    OptionsDialog shown;
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    for (int page = 0; page < shown.imageTab->count(); ++page) {
        // A tab widget shows one page at a time, so each page is brought to the front and its
        // pending events handled before its texts are measured.
        shown.imageTab->setCurrentIndex(page);
        QCoreApplication::processEvents();
        EXPECT_EQ(cutTexts(shown), std::vector<std::string>{}) << shown.imageTab->tabText(page).toStdString();
        screenshot(shown, "options-" + std::to_string(page));
    }
}

TEST_F(OptionsDialogTest, SettersShowTheValuesAndGettersReadTheWidgets) {
    dialog.setDoNotNotifyNewVersion(true);
    EXPECT_FALSE(dialog.versionCheckEnabledCheckBox->isChecked());
    EXPECT_TRUE(dialog.getDoNotNotifyNewVersion());
    dialog.setDoNotNotifyNewVersion(false);
    EXPECT_TRUE(dialog.versionCheckEnabledCheckBox->isChecked());
    EXPECT_FALSE(dialog.getDoNotNotifyNewVersion());

    dialog.setAlwaysOnTop(true);
    dialog.setDisableScreenSaver(true);
    dialog.setSplashScreenFlag(false);
    EXPECT_TRUE(dialog.alwaysOnTopCheckbox->isChecked());
    EXPECT_TRUE(dialog.disableScreenSaverCheckbox->isChecked());
    EXPECT_FALSE(dialog.splashScreenCheckBox->isChecked());

    // A mode outside the list keeps the mode shown.
    for (auto [mode, shown] : {std::pair{2, 2}, {1, 1}, {3, 1}, {-1, 1}, {0, 0}}) {
        // The rows build on each other: 3 and -1 come while mode 1 is shown, so clamping to 2 or
        // falling back to 0 would be noticed.
        dialog.setStartUpMode(mode);
        EXPECT_EQ(dialog.getStartUpMode(), shown) << mode;
        EXPECT_EQ(dialog.modeComboBox->currentIndex(), shown) << mode;
    }
}

// The sliders keep their ranges, -127 to 128 for the picture and 0 to 6
// for the quality; the stored values follow the sliders.
TEST_F(OptionsDialogTest, SlidersKeepTheirRanges) {
    // Pairs a setter with its getter through member pointers, so that one loop can cover the four
    // sliders.
    struct Case {
        void (OptionsDialog::*set)(int32_t);
        int32_t (OptionsDialog::*get)() const;
        int32_t given;
        int32_t kept;
    };
    // Values out of range are clamped, not refused: brightness -128 follows 128 and gives -127,
    // where a refusal would leave 128. Likewise quality -1 follows 6 and gives 0.
    const Case cases[] = {
        {&OptionsDialog::setBrightness, &OptionsDialog::getBrightness, -127, -127},
        {&OptionsDialog::setBrightness, &OptionsDialog::getBrightness, 128, 128},
        {&OptionsDialog::setBrightness, &OptionsDialog::getBrightness, -128, -127},
        {&OptionsDialog::setContrast, &OptionsDialog::getContrast, 129, 128},
        {&OptionsDialog::setSaturation, &OptionsDialog::getSaturation, -500, -127},
        {&OptionsDialog::setQuality, &OptionsDialog::getQuality, 0, 0},
        {&OptionsDialog::setQuality, &OptionsDialog::getQuality, 6, 6},
        {&OptionsDialog::setQuality, &OptionsDialog::getQuality, 7, 6},
        {&OptionsDialog::setQuality, &OptionsDialog::getQuality, -1, 0},
    };
    for (const Case& c : cases) {
        (dialog.*c.set)(c.given);
        EXPECT_EQ((dialog.*c.get)(), c.kept) << c.given;
    }
}

TEST_F(OptionsDialogTest, EveryPictureValueIsWrittenIntoTheViewInfoAndSent) {
    link();
    dialog.show();
    dialog.brightnessSlider->setValue(30);
    EXPECT_EQ(viewInfo.getBrightness(), 30);
    EXPECT_EQ(sent.events, (Sent{{VIEW_TO_CONTROL_VIEW_INFO, viewInfoWith(30, 0, 0)}}));

    // Stepping with the keys sends each value the slider takes.
    dialog.contrastSlider->setFocus();
    // One press moves the slider by a single step of ten, so two presses give 10 and then 20.
    QTest::keyClick(dialog.contrastSlider, Qt::Key_Right);
    QTest::keyClick(dialog.contrastSlider, Qt::Key_Right);
    // The first event is still in the list, and brightness 30 recurs in the later ones because
    // each carries the whole view info.
    EXPECT_EQ(sent.events, (Sent{{VIEW_TO_CONTROL_VIEW_INFO, viewInfoWith(30, 0, 0)},
                                 {VIEW_TO_CONTROL_VIEW_INFO, viewInfoWith(30, 10, 0)},
                                 {VIEW_TO_CONTROL_VIEW_INFO, viewInfoWith(30, 20, 0)}}));

    // The quality goes the same way; a value the slider has already sends nothing.
    sent.events.clear();
    // The slider starts at 4, so the first call is a change and the second is not, which leaves
    // one event.
    dialog.setQuality(2);
    dialog.setQuality(2);
    EXPECT_EQ(viewInfo.getQuality(), 2);
    ASSERT_EQ(sent.events.size(), 1u);
    EXPECT_EQ(sent.events[0].second, viewInfo.toText());
}

TEST_F(OptionsDialogTest, ResetSendsOneEventPerPictureValueThatChangesAndKeepsTheQuality) {
    link();
    dialog.setQuality(2);
    dialog.setBrightness(30);
    dialog.setSaturation(-20);
    // Drops the events caused by the preparation, leaving those of the reset.
    sent.events.clear();
    dialog.show();
    click(dialog.defaultImageSettingsButton);
    // Contrast is at 0 already and sends nothing. Brightness is reset first, so its event still
    // carries saturation -20; the second event has all three at 0.
    EXPECT_EQ(sent.events, (Sent{{VIEW_TO_CONTROL_VIEW_INFO, viewInfoWith(0, 0, -20)},
                                 {VIEW_TO_CONTROL_VIEW_INFO, viewInfoWith(0, 0, 0)}}));
    EXPECT_EQ(dialog.getQuality(), 2);
    EXPECT_EQ(viewInfo.getQuality(), 2);
}

TEST_F(OptionsDialogTest, WithoutViewInfoSlidersChangeOnlyTheDialog) {
    dialog.setEventSupport(&source);
    dialog.setBrightness(50);
    dialog.qualitySlider->setValue(1);
    // Even an explicit request to send does nothing while no view info is set.
    dialog.sendViewInfo();
    EXPECT_EQ(dialog.getBrightness(), 50);
    EXPECT_EQ(dialog.getQuality(), 1);
    EXPECT_EQ(viewInfo, ViewInfo());
    EXPECT_TRUE(sent.events.empty());
}

// Without an event source the view info still changes; nothing is sent and
// nothing fails.
TEST_F(OptionsDialogTest, WithoutEventSourceNothingIsSent) {
    dialog.setViewInfo(&viewInfo);
    dialog.setBrightness(40);
    EXPECT_EQ(viewInfo.getBrightness(), 40);
    EXPECT_TRUE(sent.events.empty());
}

// The view runs the dialog modally and reads the settings back whether the
// user pressed "Close" or closed the window.
TEST_F(OptionsDialogTest, ClosingTheWindowKeepsTheSettingsAsCloseDoes) {
    for (bool closeButton : {true, false}) {
        SCOPED_TRACE(closeButton ? "Close" : "window closed");
        // A new dialog for each pass, because the clicks below toggle: on a reused one the second
        // pass would switch the settings back.
        OptionsDialog options;
        // Plays the user's part while the dialog runs, so it has to be in place before runModal is
        // called.
        modal.onExec = [&](QDialog&) {
            click(options.alwaysOnTopCheckbox);
            click(options.versionCheckEnabledCheckBox);
            options.modeComboBox->setCurrentIndex(2);
            if (closeButton) {
                click(options.closeButton);
            } else {
                options.close();
            }
        };
        const int result = runModal(options);
        // The result tells the two ways of closing apart, but the settings checked below are the
        // same for both.
        EXPECT_EQ(result, closeButton ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_FALSE(options.isVisible());
        EXPECT_TRUE(options.getAlwaysOnTop());
        EXPECT_TRUE(options.getDoNotNotifyNewVersion());
        EXPECT_EQ(options.getStartUpMode(), 2);
    }
}

// A listener that fails does not take the dialog down: the user is told.
TEST_F(OptionsDialogTest, FailingListenerIsReportedNotThrown) {
    class Failing : public Listener {
    public:
        void propertyChange(Event) override { throw ZembException("the player model is gone"); }
    } failing;
    EventSupport failingSource;
    failingSource.addListener(&failing);
    dialog.setEventSupport(&failingSource);
    dialog.setViewInfo(&viewInfo);
    dialog.show();
    // The slider moves from 0 to 10, which sends one event and so gives one message box. The
    // exception has to be caught inside the dialog, as Qt does not support exceptions passing
    // through its signal calls.
    EXPECT_NO_THROW(dialog.brightnessSlider->setValue(10));
    ASSERT_EQ(modal.messageBoxes.size(), 1u);
    EXPECT_EQ(modal.messageBoxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(modal.messageBoxes[0].title, "Zemb Player: Error.");
    EXPECT_EQ(modal.messageBoxes[0].text, "the player model is gone");
}

}  // namespace
