/*
 * Builds the player's dialogs and compares them with a table of expected names, classes, texts,
 * titles, sizes and tab labels. The table's rows hold factories instead of dialogs, so the test
 * loop creates a dialog, checks it against its row and destroys it before moving on. Two smaller
 * tests cover constructor arguments and the messages of placeholder slots. The latter gathers Qt's
 * warnings in a namespace-level vector, through a message handler that has to be installed and put
 * back around the actions under test.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "players/playerUI/AboutBox.h"
#include "players/playerUI/CustomAspectRatio.h"
#include "players/playerUI/OptionsDialog.h"
#include "players/playerUI/eastereggbox.h"
#include "players/playerUI/registrationbox.h"
#include "players/playerUI/tabbedaboutbox.h"
#include "players/playerUI/version.h"

namespace {

// A named widget of a form: its toolkit class and the text it shows (a
// label's or button's text, a group box's title).
struct Child {
    const char* name;
    // Checked with inherits(), which also accepts derived classes: "QWidget" for a tab page passes
    // whatever widget class the page really has.
    const char* className;
    // Compared with the result of shownText. For a slider, line edit, combo box or tab widget that
    // is empty whatever the widget holds; for a label or check box, "" demands that no text is
    // set.
    QString text;
};

// One row of the table: how to make a dialog and what it must look like straight after
// construction, before it is shown.
struct Form {
    const char* label;
    std::function<std::unique_ptr<QDialog>()> make;
    const char* objectName;
    QString title;
    // QSize() makes the test skip the size checks; it does not prove that the form can be resized.
    QSize fixedSize;  // invalid: resizable
    std::vector<Child> children;
    std::vector<QString> tabs;  // the tab labels of its tab widget, in order
};

// Wraps construction in a callable, so a row can name a dialog type without creating a widget. The
// type must be constructible without arguments; its unique_ptr converts to one to QDialog on
// return.
template <typename Dialog>
std::function<std::unique_ptr<QDialog>()> maker() {
    return [] { return std::make_unique<Dialog>(); };
}

// QAbstractButton covers push buttons and check boxes alike. Button texts keep their mnemonic
// mark, hence "&OK" in the small about row. The null string returned for other kinds compares
// equal to the table's "".
QString shownText(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title();
    return QString();
}

// A QString, so that + can join it to the literals around it; two plain literals cannot be added.
const QString trademark = QString::fromUtf8("\u2122");

// Widgets are looked up by name within their own dialog, so the order of a row's children is free
// and a name such as TextLabel1 may recur in several forms. Tab labels are compared in order. A
// widget that its row leaves out goes unnoticed, so a new one needs an entry here to be covered.
std::vector<Form> forms() {
    return {
        {"options",
         maker<OptionsDialog>(),
         "OptionsDialogBase",
         "Options",
         QSize(440, 340),
         {{"closeButton", "QPushButton", "Close"},
          {"imageTab", "QTabWidget", ""},
          {"GroupBox2", "QGroupBox", "Playback Quality"},
          {"TextLabel1", "QLabel",
           "The playback quality setting allows you to increase or decrease the visual quality of your Zemb "
           "videos.  Decreasing quality may allow Zemb videos to playback on slower computers."},
          {"qualitySlider", "QSlider", ""},
          {"TextLabel2", "QLabel", "Minimum Quality"},
          {"TextLabel3", "QLabel", "(For slower computers)"},
          {"TextLabel4", "QLabel", "Maximum Quality"},
          {"TextLabel5", "QLabel", "(For faster computers)"},
          {"GroupBox8", "QGroupBox", "Playback Options"},
          {"alwaysOnTopCheckbox", "QCheckBox", "Always display the Zemb Player on top of other applications"},
          {"disableScreenSaverCheckbox", "QCheckBox", "Disable screen saver while playing"},
          {"GroupBox7", "QGroupBox", "Image Settings"},
          {"TextLabel1_3", "QLabel", "Brightness"},
          {"TextLabel2_3", "QLabel", "Min"},
          {"brightnessSlider", "QSlider", ""},
          {"TextLabel3_2", "QLabel", "Max"},
          {"TextLabel1_3_2", "QLabel", "Contrast"},
          {"TextLabel2_3_2", "QLabel", "Min"},
          {"contrastSlider", "QSlider", ""},
          {"TextLabel3_2_2", "QLabel", "Max"},
          {"TextLabel1_3_3", "QLabel", "Saturation"},
          {"TextLabel2_3_3", "QLabel", "Min"},
          {"saturationSlider", "QSlider", ""},
          {"TextLabel3_2_3", "QLabel", "Max"},
          {"defaultImageSettingsButton", "QPushButton", "Reset to default"},
          {"GroupBox3", "QGroupBox", "Product Updates"},
          {"versionCheckEnabledCheckBox", "QCheckBox", "Check for new application versions at startup"},
          {"GroupBox3_2", "QGroupBox", "Startup"},
          {"TextLabel1_2", "QLabel", "Open file in"},
          {"modeComboBox", "QComboBox", ""},
          {"TextLabel2_2", "QLabel", "mode when double-clicking or dragging a file"},
          {"splashScreenCheckBox", "QCheckBox", "Display splash screen when the Zemb Player starts"}},
         {"Playback", "Image Settings", "General"}},
        {"sign-up",
         maker<registrationbox>(),
         "registrationboxBase",
         "Sign up for the Zemb News",
         QSize(429, 265),
         {{"TextLabel2", "QLabel", "Sign up for the Zemb newsletter"},
          {"TextLabel3", "QLabel",
           "Signing up for the Zemb newsletter means you will always be up to date on the latest news in the Zemb "
           "universe, and you will receive notifications about all new Zemb" +
               trademark + " video and Zemb Player releases."},
          {"TextLabel4", "QLabel", "First Name:"},
          {"firstNameTextField", "QLineEdit", ""},
          {"TextLabel5", "QLabel", "Last Name:"},
          {"lastNameTextField", "QLineEdit", ""},
          {"TextLabel6", "QLabel", "Email address:"},
          {"emailTextField", "QLineEdit", ""},
          {"spamCheckBox", "QCheckBox", ""},
          {"TextLabel7", "QLabel",
           "I would also like to receive offers and information from selected Zemb partners."},
          {"doNotAskCheckBox", "QCheckBox", "Don't ask me again"},
          {"signUpButton", "QPushButton", "Sign Up"},
          {"signUpLaterButton", "QPushButton", "Sign Up Later"}},
         {}},
        {"new version",
         maker<version>(),
         "versionBase",
         "A new version of the Zemb Player is available",
         QSize(408, 177),
         {{"TextLabel4", "QLabel", "A new version of the Zemb Player is available."},
          {"TextLabel1_2", "QLabel",
           QString::fromUtf8("There is a new version of the Zemb Player available. You can download the latest "
                             "version by pressing the \u2018Download\u2019 button below. This will shut down the "
                             "Zemb Player and launch a web browser to download the new version.")},
          {"notifyNewVersionCheckBox", "QCheckBox", "Do not notify me about new versions in the future"},
          {"downloadButton", "QPushButton", "Download"},
          {"doNotDownloadButton", "QPushButton", "Do Not Download"}},
         {}},
        {"about",
         maker<tabbedaboutbox>(),
         "tabbedaboutboxBase",
         "About the Zemb Player",
         QSize(435, 265),
         {{"okButton", "QPushButton", "OK"},
          {"TabWidget5", "QTabWidget", ""},
          {"generalTab", "QWidget", ""},
          {"aboutPanel", "QFrame", ""},
          {"shortcutTab", "QWidget", ""},
          {"GroupBox3", "QGroupBox", "Keyboard Shortcuts"}},
         {"General", "Shortcuts"}},
        {"small about",
         maker<AboutBox>(),
         "AboutBoxBase",
         "About \"Zemb Player\"",
         QSize(),
         {{"versionLabel", "QLabel", ""},
          {"compileDateLabel", "QLabel", ""},
          {"Layout1", "QWidget", ""},
          {"buttonOk", "QPushButton", "&OK"}},
         {}},
        {"credits", maker<eastereggbox>(), "eastereggboxBase", "Zemb Player Credits", QSize(519, 285),
         {{"PushButton1", "QPushButton", "OK"}}, {}},
        {"custom aspect",
         maker<CustomAspectRatio>(),
         "CustomAspectRatio",
         "Choose custom aspect ratio",
         QSize(),
         {{"Frame3", "QFrame", ""},
          {"currentlabel", "QLabel", "The window currently has a 16:9 aspect ratio"},
          {"errorLabel", "QLabel",
           "You must enter positive integers for each value in the new\naspect ratio. Please try again."},
          {"TextLabel1", "QLabel", "New aspect ratio:"},
          {"xEdit", "QLineEdit", ""},
          {"TextLabel2", "QLabel", ":"},
          {"yEdit", "QLineEdit", ""},
          {"cancelButton", "QPushButton", "Cancel"},
          {"okButton", "QPushButton", "OK"}},
         {}},
    };
}

class FormsTest : public DialogTest {};

// Object names, classes, texts, captions and fixed sizes are what the rest
// of the player and its users rely on.
TEST_F(FormsTest, EveryFormHasItsNamesTextsCaptionAndSize) {
    for (const Form& form : forms()) {
        SCOPED_TRACE(form.label);
        std::unique_ptr<QDialog> dialog = form.make();
        EXPECT_EQ(dialog->objectName(), form.objectName);
        EXPECT_EQ(dialog->windowTitle(), form.title);
        if (form.fixedSize.isValid()) {
            // Qt fixes a window's size by making its minimum and maximum equal, so both must
            // match, 408 by 177 for the new version form.
            EXPECT_EQ(dialog->minimumSize(), form.fixedSize);
            EXPECT_EQ(dialog->maximumSize(), form.fixedSize);
        }
        for (const Child& child : form.children) {
            SCOPED_TRACE(child.name);
            // The search is recursive, so widgets inside group boxes and tab pages are found from
            // the dialog too.
            auto* widget = dialog->findChild<QWidget*>(child.name);
            // Ends the whole test on a missing widget, since the next lines dereference the
            // pointer; later rows are then not checked.
            ASSERT_NE(widget, nullptr);
            EXPECT_TRUE(widget->inherits(child.className)) << widget->metaObject()->className();
            EXPECT_EQ(shownText(widget), child.text);
        }
        if (!form.tabs.empty()) {
            // Searched by type alone, which is unambiguous as long as a form has a single tab
            // widget.
            auto* tabs = dialog->findChild<QTabWidget*>();
            ASSERT_NE(tabs, nullptr);
            std::vector<QString> labels;
            for (int i = 0; i < tabs->count(); ++i) labels.push_back(tabs->tabText(i));
            EXPECT_EQ(labels, form.tabs);
        }
    }
}

// A name given to the constructor replaces the default "versionBase" that the table expects, and
// the modal flag is taken over. A form built without arguments is not modal.
TEST_F(FormsTest, GivenNameAndModalityAreKept) {
    version dialog(nullptr, "named", true);
    EXPECT_EQ(dialog.objectName(), "named");
    EXPECT_TRUE(dialog.isModal());
    registrationbox box;
    EXPECT_FALSE(box.isModal());
}

// At namespace level because a Qt message handler is a plain function pointer and cannot carry
// captured state.
std::vector<QString> warnings;

void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtWarningMsg) warnings.push_back(message);
}

// The placeholder slots of a form say that they do nothing.
TEST_F(FormsTest, FormSlotsWarnThatTheyAreNotImplemented) {
    OptionsDialogBase form;
    // Emptied after the form is built and just before the handler goes in, so the list holds what
    // the two actions below cause and nothing older.
    warnings.clear();
    QtMessageHandler previous = qInstallMessageHandler(keepWarning);
    // A slider emits valueChanged only on a real change, so 20 must differ from the value the form
    // starts with.
    form.brightnessSlider->setValue(20);
    form.closeButton->click();
    // Put back before the comparison, so that later messages reach the earlier handler again.
    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings, (std::vector<QString>{
                            "OptionsDialogBase::brightnessSlider_valueChanged(int): Not implemented yet!",
                            "OptionsDialogBase::closeButton_clicked(): Not implemented yet!"}));
}

}  // namespace
