/*
 * Drives the player's start-up state machine one message at a time, checking what it sends on and
 * which state it reaches. Each test builds its own StartupMachine, whose deliver() hands an event
 * to the context and returns the lines the taps journalled during that call. Order matters: the
 * same message may move one state on and be dropped by another, so tests first walk the machine to
 * the state they need. The later tests cover broken links between objects and the id of one state
 * object.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "ControlTestSupport.h"
#include "framework/EventSupport.h"
#include "framework/StateContext.h"
#include "players/control/CheckingStoredVersionState.h"
#include "players/control/DisplayingRegistrationDialogState.h"
#include "players/control/DisplayingUpgradeDialogState.h"
#include "players/control/InitializationControlState.h"
#include "players/control/PlayerEventId.h"
#include "players/control/PlayerInitializedState.h"
#include "players/control/PlayerUninitializedState.h"
#include "players/control/RegistrationModel.h"
#include "players/control/StartingMainWindowState.h"
#include "players/control/VerifyingRegistrationState.h"

namespace {

// Records what reaches one or more sources, each line tagged with the
// source: "model: NAME [payload]".
class Journal {
public:
    // Holds a reference to its journal, so the journal has to be built before the tap and outlive
    // it.
    class Tap : public Listener {
    public:
        Tap(Journal& journal, const char* tag) : journal_(journal), tag_(tag) {}
        // With the tag "model", an event carrying "<form/>" becomes "model:
        // CONTROL_TO_MODEL_REGISTER [<form/>]"; an empty payload still leaves the brackets, as
        // "[]". The expected lines in the tests rely on this exact form.
        void propertyChange(Event event) override { journal_.add(tag_ + ": " + describe(event)); }

    private:
        Journal& journal_;
        std::string tag_;
    };

    void add(const std::string& line) {
        std::lock_guard<std::mutex> guard(lock_);
        lines_.push_back(line);
    }
    // Swapping with an empty vector hands over the lines and clears the journal under one lock, so
    // no line is lost or returned twice.
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> guard(lock_);
        std::vector<std::string> taken;
        taken.swap(lines_);
        return taken;
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
};

// The start-up control as the configuration wires it, on synchronous
// sources; the test plays the view and the models.
struct StartupMachine {
    // The links are addresses of this object's own members, and the taps refer to its journal, so
    // a machine is used where it was built and not copied or moved.
    StartupMachine() {
        model.addListener(&modelTap);
        view.addListener(&viewTap);
        play.addListener(&playTap);
        ZembState* states[] = {&uninitialized, &startingMainWindow, &checkingStoredVersion, &displayingUpgradeDialog,
                               &verifyingRegistration, &displayingRegistrationDialog, &initialized};
        // Every state gets the same four shared links. Only model, view and play have a tap, so an
        // empty result from deliver() says nothing about messages sent to error.
        for (ZembState* state : states) {
            state->addObjectPointer("context", &context);
            state->addObjectPointer("modelEventSupport", &model);
            state->addObjectPointer("viewEventSupport", &view);
            state->addObjectPointer("errorEventSupport", &error);
        }
        // These links are the possible steps forward. Two states branch: checkingStoredVersion
        // leads to the upgrade dialog or straight to the registration check, and
        // verifyingRegistration leads to the registration dialog or straight to the end.
        uninitialized.addObjectPointer("startingMainWindowState", &startingMainWindow);
        startingMainWindow.addObjectPointer("checkingStoredVersionState", &checkingStoredVersion);
        checkingStoredVersion.addObjectPointer("displayingUpgradeDialogState", &displayingUpgradeDialog);
        checkingStoredVersion.addObjectPointer("verifyingRegistrationState", &verifyingRegistration);
        displayingUpgradeDialog.addObjectPointer("verifyingRegistrationState", &verifyingRegistration);
        // The upgrade dialog alone gets the play source, because it answers a completed upgrade
        // with VIEW_TO_CONTROL_EXIT there.
        displayingUpgradeDialog.addObjectPointer("playEventSupport", &play);
        verifyingRegistration.addObjectPointer("displayingRegistrationDialogState", &displayingRegistrationDialog);
        verifyingRegistration.addObjectPointer("playerInitializedState", &initialized);
        displayingRegistrationDialog.addObjectPointer("playerInitializedState", &initialized);
        context.addObjectPointer("state", &uninitialized);
    }

    // Reading the journal right after propertyChange() works because the sources call their
    // listeners synchronously. Each call empties the journal, so a result belongs to one event. If
    // a state throws, take() is not reached and lines already written stay for the next call.
    std::vector<std::string> deliver(int32_t id, const std::string& payload = "") {
        context.propertyChange(Event(id, payload));
        return journal.take();
    }
    // Runs the start-up up to the sign-up check.
    void runToRegistrationCheck() {
        // The returned lines are dropped on purpose; deliver() has still emptied the journal, so
        // the caller starts in VerifyingRegistrationState with nothing left over from these four
        // steps.
        deliver(VIEW_TO_CONTROL_INITIALIZATION);
        deliver(MODEL_TO_CONTROL_PREFERENCES_INITIALIZED, "<UserPreferences/>");
        deliver(VIEW_TO_CONTROL_MAIN_WINDOW_STARTED);
        deliver(MODEL_TO_CONTROL_VERSION_OK);
    }
    std::string current() { return context.getStateName(); }

    // Members are built in this order and destroyed in reverse. The journal therefore exists
    // before the taps that refer to it, and the sources are gone before the taps registered with
    // them.
    PlayerMessagesScope messages;
    Journal journal;
    Journal::Tap modelTap{journal, "model"};
    Journal::Tap viewTap{journal, "view"};
    Journal::Tap playTap{journal, "play"};
    EventSupport model, view, play, error;
    StateContext context;
    PlayerUninitializedState uninitialized;
    StartingMainWindowState startingMainWindow;
    CheckingStoredVersionState checkingStoredVersion;
    DisplayingUpgradeDialogState displayingUpgradeDialog;
    VerifyingRegistrationState verifyingRegistration;
    DisplayingRegistrationDialogState displayingRegistrationDialog;
    PlayerInitializedState initialized;
};

using Lines = std::vector<std::string>;

}  // namespace

TEST(StartupStates, ASignedUpUpToDateUserPassesStraightThrough) {
    StartupMachine machine;
    const std::string preferences = "<UserPreferences name=\"u\"><IntNameValue name=\"StartUpMode\" value=\"1\"/>"
                                    "</UserPreferences>";
    EXPECT_EQ(machine.deliver(VIEW_TO_CONTROL_INITIALIZATION, "first"),
              Lines{"model: CONTROL_TO_MODEL_GET_USER_PREFERENCES [first]"});
    EXPECT_EQ(machine.deliver(MODEL_TO_CONTROL_PREFERENCES_INITIALIZED, preferences),
              Lines{"view: CONTROL_TO_VIEW_START_MAIN_WINDOW [" + preferences + "]"});
    EXPECT_EQ(machine.current(), "StartingMainWindowState");
    // The payload "ignored" must not travel on: the expected request has empty brackets, whereas
    // the two steps before pass their payload through unchanged.
    EXPECT_EQ(machine.deliver(VIEW_TO_CONTROL_MAIN_WINDOW_STARTED, "ignored"),
              Lines{"model: CONTROL_TO_MODEL_VERIFY_STORED_VERSION []"});
    EXPECT_EQ(machine.deliver(MODEL_TO_CONTROL_VERSION_OK),
              Lines{"model: CONTROL_TO_MODEL_VERIFY_REGISTRATION []"});
    EXPECT_EQ(machine.current(), "VerifyingRegistrationState");
    // The extra parentheses keep the comma between the two strings from splitting the macro's
    // arguments. Comparing vectors also fixes the order, view before model.
    EXPECT_EQ(machine.deliver(MODEL_TO_CONTROL_REGISTERED),
              (Lines{"view: CONTROL_TO_VIEW_INITIALIZATION_COMPLETE []", "model: CONTROL_TO_MODEL_VERSION_CHECK []"}));
    EXPECT_EQ(machine.current(), "PlayerInitializedState");
    // The answer of the check is for the next start.
    EXPECT_TRUE(machine.deliver(MODEL_TO_CONTROL_VERSION_CHECK_FAILED).empty());
    EXPECT_TRUE(machine.deliver(MODEL_TO_CONTROL_VERSION_CHECK_COMPLETE).empty());
    EXPECT_EQ(machine.current(), "PlayerInitializedState");
}

TEST(StartupStates, MessagesWithoutARowAreDroppedSilently) {
    StartupMachine machine;
    // Mixes messages that other states act on, such as MODEL_TO_CONTROL_REGISTERED, with bare
    // numbers. All must leave the first state without output or exception; the streamed id tells
    // which one failed.
    for (int32_t id : std::vector<int32_t>{VIEW_TO_CONTROL_PLAY, VIEW_TO_CONTROL_EXIT, MODEL_TO_CONTROL_REGISTERED,
                                           CONTROL_TO_VIEW_PLAYING, VIEW_TO_CONTROL_FIRST, ERROR_UNHANDLED_EVENT, 0,
                                           -5, 7}) {
        EXPECT_NO_THROW(EXPECT_TRUE(machine.deliver(id, "x").empty()) << id);
    }
    // The name is still empty although the context already holds its first state; the tests first
    // see a name after the step to StartingMainWindowState.
    EXPECT_EQ(machine.current(), "");
    machine.runToRegistrationCheck();
    // DisplayingRegistrationDialogState acts on both of these messages, so being dropped here
    // depends on the current state and not on the message.
    EXPECT_TRUE(machine.deliver(MODEL_TO_CONTROL_REGISTRATION_COMPLETE).empty());
    EXPECT_TRUE(machine.deliver(VIEW_TO_CONTROL_REGISTER, "form").empty());
    EXPECT_EQ(machine.current(), "VerifyingRegistrationState");
}

TEST(StartupStates, ASignUpIsOfferedSentAndThankedFor) {
    StartupMachine machine;
    machine.runToRegistrationCheck();
    EXPECT_EQ(machine.deliver(MODEL_TO_CONTROL_NOT_REGISTERED), Lines{"view: CONTROL_TO_VIEW_REGISTRATION []"});
    EXPECT_EQ(machine.current(), "DisplayingRegistrationDialogState");
    EXPECT_EQ(machine.deliver(VIEW_TO_CONTROL_REGISTER, "<form/>"), Lines{"model: CONTROL_TO_MODEL_REGISTER [<form/>]"});
    // One answer yields three lines: the thanks, then the same closing pair that an already
    // registered user gets.
    EXPECT_EQ(machine.deliver(MODEL_TO_CONTROL_REGISTRATION_COMPLETE),
              (Lines{"view: CONTROL_TO_VIEW_THANK_YOU []", "view: CONTROL_TO_VIEW_INITIALIZATION_COMPLETE []",
                     "model: CONTROL_TO_MODEL_VERSION_CHECK []"}));
    EXPECT_EQ(machine.current(), "PlayerInitializedState");
}

TEST(StartupStates, ADeclinedSignUpGoesOn) {
    StartupMachine machine;
    machine.runToRegistrationCheck();
    machine.deliver(MODEL_TO_CONTROL_NOT_REGISTERED);
    // Declining only stores the flag. Start-up goes on when the model confirms with
    // MODEL_TO_CONTROL_REGISTER_FLAG_SET, not before.
    EXPECT_EQ(machine.deliver(VIEW_TO_CONTROL_DO_NOT_REGISTER, "true"),
              Lines{"model: CONTROL_TO_MODEL_SET_REGISTER_FLAG [true]"});
    EXPECT_EQ(machine.deliver(MODEL_TO_CONTROL_REGISTER_FLAG_SET),
              (Lines{"view: CONTROL_TO_VIEW_INITIALIZATION_COMPLETE []", "model: CONTROL_TO_MODEL_VERSION_CHECK []"}));
    EXPECT_EQ(machine.current(), "PlayerInitializedState");
}

// The sign-up server could not be reached: the user reads why, and the
// player starts all the same.
TEST(StartupStates, AFailedSignUpIsShownAndTheStartGoesOn) {
    StartupMachine machine;
    machine.runToRegistrationCheck();
    machine.deliver(MODEL_TO_CONTROL_NOT_REGISTERED);
    machine.deliver(VIEW_TO_CONTROL_REGISTER, "<form/>");
    // The text shown is the event's payload, so comparing with the same constant keeps the test
    // independent of its wording.
    EXPECT_EQ(machine.deliver(MODEL_TO_CONTROL_REGISTRATION_FAILED, RegistrationModel::failureMessage),
              (Lines{"view: CONTROL_TO_VIEW_USER_MESSAGE [" + RegistrationModel::failureMessage + "]",
                     "view: CONTROL_TO_VIEW_INITIALIZATION_COMPLETE []", "model: CONTROL_TO_MODEL_VERSION_CHECK []"}));
    EXPECT_EQ(machine.current(), "PlayerInitializedState");
}

// The sign-up form opened from the menu after start-up: each answer reaches
// the sign-up model and each outcome the user, and start-up is not told
// again that it is complete.
TEST(StartupStates, TheMenuSignUpIsRelayedAfterStartUp) {
    StartupMachine machine;
    machine.runToRegistrationCheck();
    machine.deliver(MODEL_TO_CONTROL_REGISTERED);
    ASSERT_EQ(machine.current(), "PlayerInitializedState");
    EXPECT_EQ(machine.deliver(VIEW_TO_CONTROL_REGISTER, "<form/>"), Lines{"model: CONTROL_TO_MODEL_REGISTER [<form/>]"});
    EXPECT_EQ(machine.deliver(MODEL_TO_CONTROL_REGISTRATION_COMPLETE), Lines{"view: CONTROL_TO_VIEW_THANK_YOU []"});
    // No new sign-up was sent since the last outcome, yet the failure is still shown: the state
    // relays each outcome without tracking a pending request.
    EXPECT_EQ(machine.deliver(MODEL_TO_CONTROL_REGISTRATION_FAILED, RegistrationModel::failureMessage),
              Lines{"view: CONTROL_TO_VIEW_USER_MESSAGE [" + RegistrationModel::failureMessage + "]"});
    EXPECT_EQ(machine.deliver(VIEW_TO_CONTROL_DO_NOT_REGISTER, "true"),
              Lines{"model: CONTROL_TO_MODEL_SET_REGISTER_FLAG [true]"});
    // In the registration dialog this confirmation completes start-up; here it must produce
    // nothing.
    EXPECT_TRUE(machine.deliver(MODEL_TO_CONTROL_REGISTER_FLAG_SET).empty());
    EXPECT_EQ(machine.current(), "PlayerInitializedState");
}

TEST(StartupStates, ANewerVersionOpensTheDialogAndAcceptingEndsThePlayer) {
    StartupMachine machine;
    machine.deliver(VIEW_TO_CONTROL_INITIALIZATION);
    machine.deliver(MODEL_TO_CONTROL_PREFERENCES_INITIALIZED);
    machine.deliver(VIEW_TO_CONTROL_MAIN_WINDOW_STARTED);
    EXPECT_EQ(machine.deliver(MODEL_TO_CONTROL_NEW_VERSION_AVAILABLE), Lines{"view: CONTROL_TO_VIEW_NEW_PLAYER_DIALOG []"});
    EXPECT_EQ(machine.current(), "DisplayingUpgradeDialogState");
    EXPECT_EQ(machine.deliver(VIEW_TO_CONTROL_UPGRADE, "false"), Lines{"model: CONTROL_TO_MODEL_UPGRADE [false]"});
    // The exit request only reaches the tap, so the machine stays in the dialog state, and the
    // payload "ignored" is not passed on.
    EXPECT_EQ(machine.deliver(MODEL_TO_CONTROL_UPGRADE_COMPLETE, "ignored"), Lines{"play: VIEW_TO_CONTROL_EXIT []"});
    EXPECT_EQ(machine.current(), "DisplayingUpgradeDialogState");
}

TEST(StartupStates, ADeclinedOrClosedVersionDialogGoesOnToTheSignUpCheck) {
    // Both ways out run on a fresh machine. Closing needs one message, while declining needs two,
    // since the flag has to be confirmed before the registration check is requested.
    for (bool closed : {false, true}) {
        StartupMachine machine;
        machine.deliver(VIEW_TO_CONTROL_INITIALIZATION);
        machine.deliver(MODEL_TO_CONTROL_PREFERENCES_INITIALIZED);
        machine.deliver(VIEW_TO_CONTROL_MAIN_WINDOW_STARTED);
        machine.deliver(MODEL_TO_CONTROL_NEW_VERSION_AVAILABLE);
        if (closed) {
            // Closing the dialog answers nothing about the version.
            EXPECT_EQ(machine.deliver(VIEW_TO_CONTROL_VERIFY_REGISTRATION),
                      Lines{"model: CONTROL_TO_MODEL_VERIFY_REGISTRATION []"});
        } else {
            EXPECT_EQ(machine.deliver(VIEW_TO_CONTROL_DO_NOT_UPGRADE, "true"),
                      Lines{"model: CONTROL_TO_MODEL_SET_UPGRADE_FLAG [true]"});
            EXPECT_EQ(machine.deliver(MODEL_TO_CONTROL_UPGRADE_FLAG_SET),
                      Lines{"model: CONTROL_TO_MODEL_VERIFY_REGISTRATION []"});
        }
        EXPECT_EQ(machine.current(), "VerifyingRegistrationState");
    }
}

TEST(StartupStates, AMissingLinkIsAConfigurationError) {
    StartupMachine machine;
    PlayerUninitializedState lonely;
    lonely.addObjectPointer("context", &machine.context);
    lonely.addObjectPointer("modelEventSupport", &machine.model);
    machine.context.addObjectPointer("state", &lonely);
    // The first message needs only the model link, which is present. The missing successor link
    // shows up at the next message, when the state has to move on, and not while wiring.
    EXPECT_NO_THROW(machine.deliver(VIEW_TO_CONTROL_INITIALIZATION));
    try {
        machine.deliver(MODEL_TO_CONTROL_PREFERENCES_INITIALIZED);
        // FAIL() returns from the test, so the checks below run only if the expected exception
        // came.
        FAIL() << "no exception";
    } catch (const ConfigurationException& e) {
        EXPECT_EQ(e.getMessage(), "PlayerUninitializedState has no startingMainWindowState link");
    }
    PlayerInitializedState last;
    last.addObjectPointer("viewEventSupport", &machine.view);
    // The event goes straight to the state, bypassing the context; the view source is the only
    // link it was given.
    EXPECT_THROW(last.propertyChange(Event(MODEL_TO_CONTROL_INITIALIZATION_COMPLETE, "")), ConfigurationException);
    // Wiring itself refuses bad links at once: first a link name that StartupMachine does not use
    // for this state, then a name it does use but with a state object in place of an event source.
    EXPECT_THROW(machine.uninitialized.addObjectPointer("checkingStoredVersionState", &machine.checkingStoredVersion),
                 ZembException);
    EXPECT_THROW(machine.displayingUpgradeDialog.addObjectPointer("playEventSupport", &machine.initialized),
                 ZembException);
}

TEST(StartupStates, TheInitializationStateObjectCarriesItsId) {
    InitializationControlState state;
    // Compares with the literal number, so a changed id fails here even if a shared constant
    // changed with it.
    EXPECT_EQ(state.getStateId(), 2000001);
    EXPECT_EQ(state.getClassType(), "InitializationControlState");
}
