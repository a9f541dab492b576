/*
 * Fills in the sign-up dialog as a user would and checks the single answer it sends. The fixture
 * links the box to an event source and shows it. The tests then type, click or close, and read the
 * events in sent, the message boxes in modal and the lines of the logger. An accepted form goes
 * out as one register event whose text is read back field by field, and the other ways out send
 * one decline event. Once an answer is given, closing the dialog again must add nothing.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <string>

#include "DialogTestSupport.h"
#include "framework/GraphFactoryHolder.h"
#include "framework/ParameterFactory.h"
#include "players/control/PlayerEventId.h"
#include "players/playerUI/registrationbox.h"

namespace {

class RegistrationBoxTest : public DialogTest {
protected:
    RegistrationBoxTest() {
        // The box is linked before it is shown, because its answer goes to whatever source is
        // linked at that moment.
        box.addObjectPointer("eventSupport", &source);
        box.show();
    }

    // A form field as the control side's sign-up model reads it.
    static std::string field(const std::string& form, const std::string& name) {
        GraphFactoryHolder holder;
        ParameterFactory parameters;
        return holder.findParameterValue(form, &parameters, name);
    }

    void type(QLineEdit* field, const QString& text) { QTest::keyClicks(field, text); }

    // As a member of the derived fixture, the box is destroyed before anything that DialogTest
    // holds.
    registrationbox box;
};

TEST_F(RegistrationBoxTest, SignUpSendsTheTrimmedFormOnceAndCloses) {
    type(box.firstNameTextField, "  Ann  ");
    type(box.emailTextField, "ann@example.org");
    click(box.spamCheckBox);
    click(box.signUpButton);

    // The count is asserted, not just expected, because the next lines index into the list.
    ASSERT_EQ(sent.events.size(), 1u);
    EXPECT_EQ(sent.events[0].first, VIEW_TO_CONTROL_REGISTER);
    const std::string form = sent.events[0].second;
    // The blanks around the name are gone from the form: "  Ann  " is sent as "Ann". A field left
    // empty is still sent, with an empty value.
    EXPECT_EQ(field(form, "fname"), "Ann");
    EXPECT_EQ(field(form, "lname"), "");
    EXPECT_EQ(field(form, "email"), "ann@example.org");
    EXPECT_EQ(field(form, "join"), "yes");
    EXPECT_FALSE(box.isVisible());

    // Nothing more, however the window is dismissed afterwards.
    box.close();
    // close and reject are separate ways to dismiss a dialog, and both are tried after the answer
    // has gone out.
    box.reject();
    EXPECT_EQ(sent.events.size(), 1u);
    EXPECT_TRUE(modal.messageBoxes.empty());
}

// Names and addresses keep every letter, also those outside Latin-1.
TEST_F(RegistrationBoxTest, FormKeepsLettersOutsideLatin1) {
    const QString first = QString::fromUtf8("Zo\u00eb \u0141ucja");
    // The last character lies beyond the first 65536 code points, so a QString holds it as two
    // units and UTF-8 as four bytes. Code that converts unit by unit would break it.
    const QString last = QString::fromUtf8("\u5c71\u7530 \u041f\u0435\u0442\u0440\u043e\u0432\u0430 \U0001F3AC");
    const QString email = QString::fromUtf8("\u0142ucja@example.org");
    box.firstNameTextField->setText(first);
    box.lastNameTextField->setText(last);
    box.emailTextField->setText(email);
    click(box.signUpButton);
    ASSERT_EQ(sent.events.size(), 1u);
    const std::string form = sent.events[0].second;
    EXPECT_EQ(field(form, "fname"), first.toStdString());
    EXPECT_EQ(field(form, "lname"), last.toStdString());
    EXPECT_EQ(field(form, "email"), email.toStdString());
    EXPECT_EQ(field(form, "join"), "no");
}

TEST_F(RegistrationBoxTest, EmptyEmailIsRefusedWithAWarningAndTheDialogStaysOpen) {
    type(box.firstNameTextField, "Ann");
    click(box.signUpButton);
    ASSERT_EQ(modal.messageBoxes.size(), 1u);
    EXPECT_EQ(modal.messageBoxes[0].icon, QMessageBox::Warning);
    EXPECT_EQ(modal.messageBoxes[0].parent, &box);
    EXPECT_EQ(modal.messageBoxes[0].title, "Zemb Player: Error.");
    EXPECT_EQ(modal.messageBoxes[0].text, "The email field is required.");
    EXPECT_EQ(modal.messageBoxes[0].buttons, QMessageBox::Ok);
    EXPECT_TRUE(sent.events.empty());
    EXPECT_TRUE(box.isVisible());
    // The refusal keeps what was typed, so the user has only the email to add.
    EXPECT_EQ(box.firstNameTextField->text(), "Ann");

    click(box.signUpLaterButton);
    // The dialog can still be answered after the refusal. The box "Don't ask me again" was not
    // ticked, hence the payload "false".
    EXPECT_EQ(sent.events, (Sent{{VIEW_TO_CONTROL_DO_NOT_REGISTER, "false"}}));
}

// A field of blanks is not empty: only no character at all is refused.
TEST_F(RegistrationBoxTest, BlankEmailIsNotEmpty) {
    type(box.emailTextField, "   ");
    click(box.signUpButton);
    EXPECT_TRUE(modal.messageBoxes.empty());
    ASSERT_EQ(sent.events.size(), 1u);
    EXPECT_EQ(sent.events[0].first, VIEW_TO_CONTROL_REGISTER);
    // The emptiness check sees the untrimmed text and the form carries the trimmed one, so three
    // blanks pass the check and arrive as an empty value.
    EXPECT_EQ(field(sent.events[0].second, "email"), "");
}

// Every way out answers exactly once; only "Sign Up Later" reads "Don't ask
// me again".
TEST_F(RegistrationBoxTest, EveryWayOutDeclinesExactlyOnce) {
    struct Case {
        const char* way;
        bool doNotAsk;
        const char* payload;
    };
    // The payload is "true" in one case alone: the box is ticked and "Sign Up Later" is clicked.
    // With the box ticked, closing the window or pressing Escape still sends "false".
    const Case cases[] = {
        {"later", true, "true"},   {"later", false, "false"}, {"close", true, "false"},
        {"close", false, "false"}, {"escape", true, "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.way) + (c.doNotAsk ? " checked" : " unchecked"));
        // Each case has its own log, source and dialog, since one dialog answers only once. The
        // dialog is declared last and so is destroyed before the source it points to.
        EventLog log;
        EventSupport events;
        events.addListener(&log);
        registrationbox dialog;
        dialog.addObjectPointer("eventSupport", &events);
        dialog.show();
        if (c.doNotAsk) click(dialog.doNotAskCheckBox);
        const std::string way = c.way;
        if (way == "later") click(dialog.signUpLaterButton);
        if (way == "close") dialog.close();
        if (way == "escape") QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
        // Whatever follows sends nothing more.
        dialog.close();
        dialog.reject();
        click(dialog.signUpLaterButton);
        // The whole list is compared after the further attempts, so a second event would fail here
        // as much as a wrong payload.
        EXPECT_EQ(log.events, (Sent{{VIEW_TO_CONTROL_DO_NOT_REGISTER, c.payload}}));
    }
}

TEST_F(RegistrationBoxTest, FieldsStopAtTheirMaximumLengths) {
    // Each text is longer than its limit: of 150 letters typed 100 stay, and of 300 in the email
    // field 255 stay.
    type(box.firstNameTextField, QString(150, 'a'));
    type(box.lastNameTextField, QString(150, 'b'));
    type(box.emailTextField, QString(300, 'c'));
    EXPECT_EQ(box.firstNameTextField->text().size(), 100);
    EXPECT_EQ(box.lastNameTextField->text().size(), 100);
    EXPECT_EQ(box.emailTextField->text().size(), 255);
}

TEST_F(RegistrationBoxTest, LinksOtherThanTheEventSourceAreIgnored) {
    EventSupport other;
    EXPECT_NO_THROW(box.addObjectPointer("playEventSupport", &other));
    EXPECT_NO_THROW(box.addObjectPointer("somethingElse", nullptr));
    click(box.signUpLaterButton);
    // The answer still arrives at the source linked by the fixture, so the other two links neither
    // replaced nor cleared it.
    EXPECT_EQ(sent.events.size(), 1u);
}

// Unlinked, the answer is dropped (and logged) instead of crashing.
TEST_F(RegistrationBoxTest, UnlinkedDialogDropsTheAnswer) {
    // Passing null under the known name removes the link made in the fixture's constructor.
    box.addObjectPointer("eventSupport", nullptr);
    type(box.emailTextField, "ann@example.org");
    EXPECT_NO_THROW(click(box.signUpButton));
    EXPECT_TRUE(sent.events.empty());
    // The dialog closes even though its answer reached nobody, so the user is not held in a window
    // that cannot finish.
    EXPECT_FALSE(box.isVisible());
    EXPECT_GE(environment.logger.countStartingWith("registrationbox event 1000004 dropped"), 1u);
}

// The user's data never reaches the log, also when the answer fails.
TEST_F(RegistrationBoxTest, PersonalDataNeverReachesTheLog) {
    class Failing : public Listener {
    public:
        void propertyChange(Event) override { throw ZembException("the sign-up model is not wired"); }
    } failing;
    // This second listener throws during the delivery. The answer is still recorded once, and the
    // failure shows as a critical message box.
    source.addListener(&failing);
    source.setName("uiSynchronousEventSupport");
    type(box.firstNameTextField, "Secretfirst");
    type(box.lastNameTextField, "Secretlast");
    type(box.emailTextField, "secret.person@example.org");
    click(box.signUpButton);
    ASSERT_EQ(sent.events.size(), 1u);
    ASSERT_EQ(modal.messageBoxes.size(), 1u);
    EXPECT_EQ(modal.messageBoxes[0].icon, QMessageBox::Critical);
    // The loop below would pass on an empty log, so at least one line is required first.
    EXPECT_FALSE(environment.logger.messages().empty());
    for (const std::string& line : environment.logger.messages()) {
        // The email is searched for by its part before the @ sign, so a line that holds just that
        // part is found too.
        for (const char* secret : {"Secretfirst", "Secretlast", "secret.person"}) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
}

}  // namespace
