/*
 * Checks how the preferences model loads and stores the eight user preferences, by sending it
 * request events and reading its answers back as XML. A test builds a PreferencesRun on the
 * settings file of a temporary home and talks to the model through ask() or straight through
 * propertyChange(). Opening the same path a second time stands in for a restart, because values
 * can then come from the file alone. Answers arrive on a synchronous source, so the recorder can
 * be read as soon as a request returns.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ControlTestSupport.h"
#include "StartupTestSupport.h"
#include "framework/EventSupport.h"
#include "players/control/PersistentDataAccess.h"
#include "players/control/PlayerEventId.h"
#include "players/control/PreferencesModel.h"
#include "players/control/UserPreferences.h"

namespace {

// One run of the player as far as the preferences go: the settings database,
// the model's preferences and the model, answering on a synchronous source.
struct PreferencesRun {
    // The model is given the addresses of sibling members, so a run must stay where it was built:
    // a copy's model would still point into the original.
    explicit PreferencesRun(const std::string& path) : access(path) {
        addConfiguredDefaults(access);
        addEightPreferences(preferences);
        answers.addListener(&recorder);
        model.addObjectPointer("eventSupport", &answers);
        model.addObjectPointer("persistentDataAccess", &access);
        model.addObjectPointer("userPreferences", &preferences);
    }
    // Notes how many events were recorded before the request and looks at the later ones alone, so
    // earlier answers do not disturb the check. With no answer it returns an empty Event, since
    // back() on an empty vector is undefined.
    Event ask(int32_t id, const std::string& payload) {
        const size_t first = recorder.count();
        model.propertyChange(Event(id, payload));
        std::vector<Event> answered = recorder.since(first);
        EXPECT_EQ(answered.size(), 1u);
        return answered.empty() ? Event() : answered.back();
    }
    // The result is parsed from the answer's text and belongs to the caller. Changing it leaves
    // the model's own preferences alone, which is how a view with its own copy is imitated.
    std::unique_ptr<UserPreferences> load() {
        Event answer = ask(CONTROL_TO_MODEL_GET_USER_PREFERENCES, "ignored");
        EXPECT_EQ(answer.getId(), MODEL_TO_CONTROL_PREFERENCES_INITIALIZED);
        return UserPreferences::readXml(answer.getPayload());
    }

    PlayerMessagesScope messages;
    PersistentDataAccess access;
    UserPreferences preferences;
    Recorder recorder;
    EventSupport answers;
    // Declared last and so destroyed first, while the database, preferences and event source it
    // points to still exist.
    PreferencesModel model;
};

class PreferencesModelTest : public ::testing::Test {
protected:
    // Lives as long as the test, so runs opened one after another in a test body share one
    // settings file.
    TemporaryHome home;
};

}  // namespace

TEST_F(PreferencesModelTest, LoadingGivesAllEightFromTheDatabaseOrItsDefaults) {
    PreferencesRun run(home.databasePath());
    run.preferences.setAlwaysOnTop(false);  // a change of the model's own copy
    std::unique_ptr<UserPreferences> loaded = run.load();

    // Nothing stored yet: the configured defaults, else the built-in ones.
    EXPECT_FALSE(loaded->getDoNotNotifyNewVersion());
    EXPECT_EQ(loaded->getMovieDirectory(), "/movies");
    EXPECT_EQ(loaded->getPlaybackQuality(), "");
    EXPECT_EQ(loaded->getSkinDirectory(), "");
    EXPECT_TRUE(loaded->getSplashScreenFlag());
    EXPECT_EQ(loaded->getStartUpMode(), 0);
    EXPECT_FALSE(loaded->getAlwaysOnTop());
    EXPECT_FALSE(loaded->getDisableScreenSaver());
    // Preferences whose value is empty or false are sent too, so the count stays at eight.
    EXPECT_EQ(loaded->getGraphNodes().size(), 8u);
    // The load emptied the list of changes: stored values are no changes.
    EXPECT_EQ(run.preferences.getDirtyAttributesXml().find("NameValue"), std::string::npos)
        << run.preferences.getDirtyAttributesXml();
}

// The view changes its own copy, sends the changes and clears them; the
// next run loads what was stored.
TEST_F(PreferencesModelTest, TheEightPreferencesSurviveARestart) {
    {
        // The inner block ends this run before the next one opens the file, so the values checked
        // below cannot come from its memory.
        PreferencesRun run(home.databasePath());
        std::unique_ptr<UserPreferences> view = run.load();
        view->setDoNotNotifyNewVersion(true);
        view->setMovieDirectory("/home/ann/Movies with blanks");
        view->setPlaybackQuality("75");
        view->setSkinDirectory("#Skins/*Dark.vsk");
        view->setSplashScreenFlag(false);
        view->setStartUpMode(2);
        view->setAlwaysOnTop(true);
        view->setDisableScreenSaver(true);
        // The message holds the changes, not the whole set of preferences.
        Event answer = run.ask(CONTROL_TO_MODEL_SET_USER_PREFERENCES, view->getDirtyAttributesXml());
        EXPECT_EQ(answer.getId(), MODEL_TO_CONTROL_PREFERENCES_SET);
        EXPECT_EQ(answer.getPayload(), "");
    }
    PreferencesRun next(home.databasePath());
    std::unique_ptr<UserPreferences> loaded = next.load();
    EXPECT_TRUE(loaded->getDoNotNotifyNewVersion());
    EXPECT_EQ(loaded->getMovieDirectory(), "/home/ann/Movies with blanks");
    EXPECT_EQ(loaded->getPlaybackQuality(), "75");
    EXPECT_EQ(loaded->getSkinDirectory(), "#Skins/*Dark.vsk");
    EXPECT_FALSE(loaded->getSplashScreenFlag());
    EXPECT_EQ(loaded->getStartUpMode(), 2);
    EXPECT_TRUE(loaded->getAlwaysOnTop());
    EXPECT_TRUE(loaded->getDisableScreenSaver());
}

TEST_F(PreferencesModelTest, AValueChangedTwiceKeepsTheLaterOne) {
    PreferencesRun run(home.databasePath());
    std::unique_ptr<UserPreferences> view = run.load();
    view->setSkinDirectory("first");
    run.ask(CONTROL_TO_MODEL_SET_USER_PREFERENCES, view->getDirtyAttributesXml());
    // Without this, the first change would still be listed when the second message is built.
    view->clearDirtyAttributes();
    view->setSkinDirectory("second");
    // Two changes before one save: the message must lead to "third", the last value set, not to
    // "second".
    view->setSkinDirectory("third");
    run.ask(CONTROL_TO_MODEL_SET_USER_PREFERENCES, view->getDirtyAttributesXml());
    // A second access on the same path, opened while the run is still alive, shows that the value
    // has already reached the file.
    PersistentDataAccess reopened(home.databasePath());
    StringNameValue skin;
    skin.setName("SkinDirectory");
    reopened.read(&skin);
    EXPECT_EQ(skin.get(), "third");
}

// The changes text comes from outside the model: it may hold nothing but a
// GraphNode root and named values, and no value is taken as a reference.
TEST_F(PreferencesModelTest, AChangesTextIsReadLiterallyAndMayHoldOnlyValues) {
    PreferencesRun run(home.databasePath());
    // A good value stands before the element that is refused. The load further down still finds
    // SkinDirectory empty, so the text has to be checked as a whole before anything is stored.
    EXPECT_THROW(run.model.propertyChange(Event(
                     CONTROL_TO_MODEL_SET_USER_PREFERENCES,
                     "<GraphNode name=\"dirtyAttributes\"><StringNameValue name=\"SkinDirectory\" value=\"x\"/>"
                     "<EventSupport name=\"sneaked\"/></GraphNode>")),
                 ZembException);
    EXPECT_THROW(run.model.propertyChange(Event(CONTROL_TO_MODEL_SET_USER_PREFERENCES, "not xml")), ZembException);
    // Checked before load(), which adds an answer of its own to the recorder.
    EXPECT_EQ(run.recorder.count(), 0u);
    EXPECT_EQ(run.load()->getSkinDirectory(), "");

    // A value with a leading asterisk must come back as plain text, asterisk included.
    run.ask(CONTROL_TO_MODEL_SET_USER_PREFERENCES,
            "<GraphNode name=\"dirtyAttributes\"><StringNameValue name=\"MovieDirectory\" value=\"*root\"/>"
            "</GraphNode>");
    EXPECT_EQ(run.load()->getMovieDirectory(), "*root");
}

TEST_F(PreferencesModelTest, OtherMessagesAreNotAnswered) {
    PreferencesRun run(home.databasePath());
    for (int32_t id : std::vector<int32_t>{CONTROL_TO_MODEL_PLAY, MODEL_TO_CONTROL_PREFERENCES_INITIALIZED, 0, 7, 8}) {
        // Calls the model directly because ask() expects exactly one answer, and here there must
        // be none. The ids include one the model itself sends as an answer.
        run.model.propertyChange(Event(id, ""));
    }
    EXPECT_EQ(run.recorder.count(), 0u);
}
