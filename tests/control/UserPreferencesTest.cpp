/*
 * Checks how UserPreferences lists its changes, writes them as XML and applies them to another
 * instance, and how PreferencesControl passes preference messages between view and model. Tests
 * that need values start from configured(), because getting or setting a preference that was never
 * added throws. A setter adds to the change list, getDirtyAttributesXml() writes that list, and
 * applyChangesXml() replays it on a second object. The control needs both event supports
 * registered before it can forward anything.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ControlTestSupport.h"
#include "framework/EventSupport.h"
#include "framework/GraphFactory.h"
#include "framework/NameValue.h"
#include "framework/NameValueFactory.h"
#include "players/control/PlayerEventId.h"
#include "players/control/PreferencesControl.h"
#include "players/control/UserPreferences.h"

namespace {

// Makes the root object only and answers null for other names. The value elements inside it are
// left to NameValueFactory.
class PreferencesClasses : public GraphNodeFactory {
public:
    GraphNodePattern* create(const std::string& className) override {
        return className == "UserPreferences" ? new UserPreferences() : nullptr;
    }
};

// The preferences as the configuration gives them.
std::unique_ptr<UserPreferences> configured() {
    // Both class factories are handed over by address, so they are declared before the
    // GraphFactory and are destroyed after it.
    NameValueFactory values;
    PreferencesClasses classes;
    GraphFactory factory;
    factory.addFactory(&values);
    factory.addFactory(&classes);
    std::unique_ptr<GraphNodePattern> root(factory.loadString(
        "<zb:UserPreferences name=\"userPreferences\">"
        "<zb:BoolNameValue name=\"DoNotNotifyNewVersion\" value=\"false\"/>"
        "<zb:StringNameValue name=\"MovieDirectory\" value=\"\"/>"
        "<zb:StringNameValue name=\"PlaybackQuality\" value=\"4\"/>"
        "<zb:StringNameValue name=\"SkinDirectory\" value=\"./Skins\"/>"
        "<zb:BoolNameValue name=\"SplashScreenFlag\" value=\"true\"/>"
        "<zb:IntNameValue name=\"StartUpMode\" value=\"0\"/>"
        "<zb:BoolNameValue name=\"AlwaysOnTop\" value=\"false\"/>"
        "<zb:BoolNameValue name=\"DisableScreenSaver\" value=\"true\"/>"
        "</zb:UserPreferences>"));
    // Ownership moves only once the cast has succeeded. If the root is of another class, root
    // still deletes it and the caller gets an empty pointer.
    auto* preferences = dynamic_cast<UserPreferences*>(root.get());
    if (preferences != nullptr) root.release();
    return std::unique_ptr<UserPreferences>(preferences);
}

// Puts all eight preferences into one list of texts in a fixed order, so a single comparison
// covers them and a failure prints both lists.
std::vector<std::string> values(UserPreferences& p) {
    return {p.getDoNotNotifyNewVersion() ? "true" : "false",
            p.getMovieDirectory(),
            p.getPlaybackQuality(),
            p.getSkinDirectory(),
            p.getSplashScreenFlag() ? "true" : "false",
            std::to_string(p.getStartUpMode()),
            p.getAlwaysOnTop() ? "true" : "false",
            p.getDisableScreenSaver() ? "true" : "false"};
}

size_t count(const std::string& text, const std::string& part) {
    size_t found = 0;
    // The search resumes one character after each hit, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
    return found;
}

}  // namespace

TEST(UserPreferences, OneChangeIsOneChild) {
    auto preferences = configured();
    // An assertion rather than an expectation, since the lines below dereference the pointer.
    ASSERT_NE(preferences, nullptr);
    EXPECT_EQ(preferences->getSkinDirectory(), "./Skins");
    preferences->setMovieDirectory("/home/user/movies");
    const std::string xml = preferences->getDirtyAttributesXml();
    // rfind with position 0 can match only at the start, so this is a test for a prefix.
    EXPECT_EQ(xml.rfind("<GraphNode name=\"dirtyAttributes\"", 0), 0u) << xml;
    EXPECT_EQ(count(xml, "<StringNameValue "), 1u) << xml;
    EXPECT_EQ(count(xml, "name=\"MovieDirectory\""), 1u) << xml;
    EXPECT_EQ(count(xml, "value=\"/home/user/movies\""), 1u) << xml;
    EXPECT_EQ(preferences->getDirtyAttributesXml(), xml);  // the list stays
}

TEST(UserPreferences, APreferenceSetTwiceIsListedTwiceWithItsLatestValue) {
    auto preferences = configured();
    // Each set adds an entry, even the second one, which returns the flag to its configured false.
    // Both entries carry the value held when the list is written, so the passing true appears
    // nowhere.
    preferences->setAlwaysOnTop(true);
    preferences->setAlwaysOnTop(false);
    const std::string xml = preferences->getDirtyAttributesXml();
    EXPECT_EQ(count(xml, "name=\"AlwaysOnTop\""), 2u) << xml;
    EXPECT_EQ(count(xml, "value=\"false\""), 2u) << xml;
    EXPECT_EQ(count(xml, "value=\"true\""), 0u) << xml;

    preferences->clearDirtyAttributes();
    const std::string empty = preferences->getDirtyAttributesXml();
    // "NameValue" is part of the Bool, Int and String element names alike, so zero hits means an
    // empty list.
    EXPECT_EQ(count(empty, "NameValue"), 0u) << empty;
    // Clearing forgets which preferences changed, not the values they were given.
    EXPECT_FALSE(preferences->getAlwaysOnTop());
}

TEST(UserPreferences, TheChangesReadBackEqualAndLiterally) {
    auto changed = configured();
    // Every preference gets a value other than its configured one, so any change lost on the way
    // shows up in the comparison below.
    changed->setDoNotNotifyNewVersion(true);
    changed->setMovieDirectory("*movies");  // a folder whose name looks like a reference
    // Holds all five characters that XML reserves, so it survives only if it is escaped on writing
    // and unescaped on reading.
    changed->setPlaybackQuality("a & b < \"c\" > 'd'");
    changed->setSkinDirectory("#skins");
    changed->setSplashScreenFlag(false);
    changed->setStartUpMode(-2);
    changed->setAlwaysOnTop(true);
    changed->setDisableScreenSaver(false);
    const std::string xml = changed->getDirtyAttributesXml();

    auto reader = configured();
    reader->applyChangesXml(xml);
    EXPECT_EQ(values(*reader), values(*changed));
    EXPECT_EQ(reader->getMovieDirectory(), "*movies");
    EXPECT_EQ(reader->getSkinDirectory(), "#skins");
    // Applying changes goes on the reader's own change list, in the same order, so its list comes
    // out as the very text it was given.
    EXPECT_EQ(reader->getDirtyAttributesXml(), xml);

    // The whole object reads back as well.
    auto whole = UserPreferences::readXml(changed->getXml());
    // getXml() covers the complete object, unlike the change list, and readXml() needs no
    // configured instance to start from.
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(values(*whole), values(*changed));
}

TEST(UserPreferences, TextsFromOutsideMakeOnlyPreferenceClasses) {
    auto preferences = configured();
    // Two texts name classes that are not preference values, and the third breaks off inside a
    // tag.
    for (const std::string text :
         {"<GraphNode name=\"dirtyAttributes\"><EventSupport name=\"x\"/></GraphNode>",
          "<GraphNode name=\"dirtyAttributes\"><Environment name=\"x\"/></GraphNode>",
          "<GraphNode name=\"dirtyAttributes\"><StringNameValue name=\"MovieDirectory\" value=\"/m\""})  {
        SCOPED_TRACE(text);
        EXPECT_THROW(preferences->applyChangesXml(text), ZembException);
    }
    // The broken text had already named MovieDirectory with "/m", yet nothing of it was applied.
    EXPECT_EQ(preferences->getMovieDirectory(), "");
    // A value of an unknown name or of another class is skipped.
    preferences->applyChangesXml(
        "<GraphNode name=\"dirtyAttributes\"><StringNameValue name=\"Unknown\" value=\"1\"/>"
        "<IntNameValue name=\"MovieDirectory\" value=\"3\"/>"
        "<BoolNameValue name=\"AlwaysOnTop\" value=\"true\"/></GraphNode>");
    // The name matches but the class does not: an IntNameValue cannot fill a text preference.
    // Skipping it does not stop the list, so AlwaysOnTop after it is still applied.
    EXPECT_EQ(preferences->getMovieDirectory(), "");
    EXPECT_TRUE(preferences->getAlwaysOnTop());
    // This text is well formed, but its root is not a UserPreferences.
    EXPECT_THROW(UserPreferences::readXml("<GraphNode name=\"notPreferences\"/>"), ZembException);
}

TEST(UserPreferences, AMissingPreferenceIsAConfigurationError) {
    // No preferences are added, so the getter has no default to fall back on and the setter does
    // not create the missing entry.
    UserPreferences bare;
    EXPECT_THROW(bare.getMovieDirectory(), ConfigurationException);
    EXPECT_THROW(bare.setAlwaysOnTop(true), ConfigurationException);
}

TEST(PreferencesControl, CarriesThePreferenceMessages) {
    PlayerMessagesScope messages;
    EventSupport model, view;
    Recorder toModel, toView;
    model.addListener(&toModel);
    view.addListener(&toView);
    PreferencesControl control;
    // With no event supports registered, a message that has to be forwarded throws instead of
    // being dropped.
    EXPECT_THROW(control.propertyChange(Event(VIEW_TO_CONTROL_GET_USER_PREFERENCES, "")), ZembException);
    control.addObjectPointer("modelEventSupport", &model);
    control.addObjectPointer("viewEventSupport", &view);
    // Requests from the view go to the model and the model's answer goes to the view, each under a
    // new id with its payload unchanged. The last two messages are forwarded to neither side.
    control.propertyChange(Event(VIEW_TO_CONTROL_GET_USER_PREFERENCES, "g"));
    control.propertyChange(Event(VIEW_TO_CONTROL_SET_USER_PREFERENCES, "<GraphNode/>"));
    control.propertyChange(Event(MODEL_TO_CONTROL_PREFERENCES_INITIALIZED, "<UserPreferences/>"));
    control.propertyChange(Event(VIEW_TO_CONTROL_PLAY, ""));
    control.propertyChange(Event(MODEL_TO_CONTROL_PREFERENCES_SET, ""));
    // The complete lists are compared, so an extra or reordered message fails as well as a missing
    // one.
    EXPECT_EQ(describe(toModel.events()),
              (std::vector<std::string>{describe(Event(CONTROL_TO_MODEL_GET_USER_PREFERENCES, "g")),
                                        describe(Event(CONTROL_TO_MODEL_SET_USER_PREFERENCES, "<GraphNode/>"))}));
    EXPECT_EQ(describe(toView.events()),
              std::vector<std::string>{describe(Event(CONTROL_TO_VIEW_PREFERENCES_INITIALIZED, "<UserPreferences/>"))});
    // Names other than the two event supports are refused, even when the object is of the right
    // class.
    EXPECT_THROW(control.addObjectPointer("preferences", &model), ZembException);
}
