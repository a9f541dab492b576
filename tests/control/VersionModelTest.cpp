/*
 * Drives VersionModel with events and checks three results: the answers it sends, the HTTP
 * requests it makes and what it leaves in the database. The model answers through one EventSupport
 * and makes requests through another, each with its own Recorder. No server is involved: a test
 * plays the HTTP side by sending id 7 with a reply or id 8 for a failure. stored() reads through a
 * newly opened database, so it sees what the next start would see.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ControlTestSupport.h"
#include "StartupTestSupport.h"
#include "framework/EventSupport.h"
#include "players/control/ControlConfiguration.h"
#include "players/control/PersistentDataAccess.h"
#include "players/control/PlayerEventId.h"
#include "players/control/VersionModel.h"
#include "tools/http/HttpRequestSettings.h"

namespace {

// The version model with the HTTP side played by the test: requests are
// recorded, replies are handed to the model as the HTTP model would.
class VersionModelTest : public ::testing::Test {
protected:
    // Everything the model works with is registered here, before a test sends its first event. The
    // host, port and file given here are the ones the request test expects.
    VersionModelTest() : access(home.databasePath()) {
        addConfiguredDefaults(access);
        configureServers(configuration, "versions.example.org", 8080, "/player/version.xml");
        answers.addListener(&answered);
        requests.addListener(&requested);
        model.addObjectPointer("eventSupport", &answers);
        model.addObjectPointer("persistentDataAccess", &access);
        model.addObjectPointer("controlConfiguration", &configuration);
        model.addObjectPointer("versionCommunicationEventSupport", &requests);
    }

    std::vector<std::string> send(int32_t id, const std::string& payload = "") {
        // Only answers that arrive after this point are returned, so several sends in one test
        // don't mix. They are collected as soon as propertyChange() returns, so an answer has to
        // be sent within that call.
        const size_t first = answered.count();
        model.propertyChange(Event(id, payload));
        return describe(answered.since(first));
    }
    std::string stored(const char* name) {
        // A second access on the same path bypasses whatever the model's own access holds in
        // memory.
        PersistentDataAccess reopened(home.databasePath());
        StringNameValue value;
        value.setName(name);
        reopened.read(&value);
        return value.get();
    }

    // Member order matters. The home comes first because access takes its path from it, and the
    // model comes last so that it is destroyed before the objects whose addresses it was given.
    TemporaryHome home;
    PlayerMessagesScope messages;
    PersistentDataAccess access;
    ControlConfiguration configuration;
    Recorder answered;
    Recorder requested;
    EventSupport answers;
    EventSupport requests;
    VersionModel model;
};

// An answer is described as its name followed by the payload in brackets, so [] stands for an
// empty payload.
const std::vector<std::string> versionOk = {"MODEL_TO_CONTROL_VERSION_OK []"};
const std::vector<std::string> newVersion = {"MODEL_TO_CONTROL_NEW_VERSION_AVAILABLE []"};

}  // namespace

TEST_F(VersionModelTest, TheStoredVersionIsComparedWithThisBuildsAsText) {
    struct Case {
        const char* latest;
        bool doNotNotify;
        std::vector<std::string> expected;
    };
    // The comparison asks whether the texts differ, not which version is higher: "0.9" counts as
    // new against "1.0.0", and so does "1.0.0 " with its trailing space. An empty stored version
    // means nothing is known and gives OK. With notices off the answer is OK even for "2.0".
    const Case cases[] = {
        {"", false, versionOk},          {"1.0.0", false, versionOk},       {"1.0.1", false, newVersion},
        {"1.0.0.0", false, newVersion},  {"0.9", false, newVersion},        {"1.0.0 ", false, newVersion},
        {"2.0", true, versionOk},        {"", true, versionOk},
    };
    for (const Case& c : cases) {
        model.setLatestVersion(c.latest);
        model.setDoNotNotifyNewVersion(c.doNotNotify);
        EXPECT_EQ(send(CONTROL_TO_MODEL_VERIFY_STORED_VERSION), c.expected)
            << "stored \"" << c.latest << "\", do not notify " << c.doNotNotify;
    }
    model.setDoNotNotifyNewVersion(false);
    // Letter case counts as a difference too.
    setAttribute(configuration, "playerVersion", "1.0.0-RC");
    model.setLatestVersion("1.0.0-rc");
    EXPECT_EQ(send(CONTROL_TO_MODEL_VERIFY_STORED_VERSION), newVersion);
    // Verifying works from the stored version alone and never asks the server.
    EXPECT_EQ(requested.count(), 0u);
}

TEST_F(VersionModelTest, TheDialogsCheckBoxIsStoredExactly) {
    // Only the exact text "true" switches the flag on. "TRUE" and the empty payload both switch it
    // off.
    const std::pair<const char*, bool> payloads[] = {{"true", true}, {"false", false}, {"TRUE", false}, {"", false}};
    for (const auto& payload : payloads) {
        // The flag starts at the opposite value, so the result has to come from the event.
        model.setDoNotNotifyNewVersion(!payload.second);
        EXPECT_EQ(send(CONTROL_TO_MODEL_SET_UPGRADE_FLAG, payload.first),
                  std::vector<std::string>{"MODEL_TO_CONTROL_UPGRADE_FLAG_SET []"});
        EXPECT_EQ(model.getDoNotNotifyNewVersion(), payload.second) << payload.first;
    }
    // The last payload above left the flag false, so finding it true afterwards shows that this
    // event carries the check box as well.
    EXPECT_EQ(send(CONTROL_TO_MODEL_UPGRADE, "true"),
              std::vector<std::string>{"MODEL_TO_CONTROL_UPGRADE_COMPLETE []"});
    EXPECT_TRUE(model.getDoNotNotifyNewVersion());
    // Accepting opens nothing and sends nothing anywhere else.
    EXPECT_EQ(requested.count(), 0u);
}

TEST_F(VersionModelTest, TheVersionCheckAsksTheConfiguredServerAndWaitsForItsAnswer) {
    // No answer is due yet: the check completes only when a reply or a failure comes in.
    EXPECT_TRUE(send(CONTROL_TO_MODEL_VERSION_CHECK).empty());
    std::vector<Event> sent = requested.events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].getId(), 0);
    // The request travels as text in the payload. Reading it back into settings lets the test
    // compare fields instead of exact spelling.
    std::istringstream text(sent[0].getPayload());
    HttpRequestSettings request;
    ASSERT_TRUE(text >> request);
    EXPECT_EQ(request, HttpRequestSettings("versions.example.org", 8080, "/player/version.xml",
                                           HttpRequestSettings::textXml, " ", false, false));
}

TEST_F(VersionModelTest, WithNoticesOffNothingIsAskedAndTheOldAnswerIsForgotten) {
    model.setLatestVersion("2.0");
    model.setPlayerUpdateUrl("http://example.org/new");
    model.setDoNotNotifyNewVersion(true);
    // The check completes at once because there is no reply to wait for.
    EXPECT_EQ(send(CONTROL_TO_MODEL_VERSION_CHECK),
              std::vector<std::string>{"MODEL_TO_CONTROL_VERSION_CHECK_COMPLETE []"});
    EXPECT_EQ(requested.count(), 0u);
    // Emptying the stored version also keeps later verifications quiet, since an empty version
    // counts as up to date.
    EXPECT_EQ(stored("LatestVersion"), "");
    EXPECT_EQ(stored("PlayerUpdateUrl"), "");
}

TEST_F(VersionModelTest, TheReplyIsKeptForTheNextStart) {
    const std::vector<std::string> complete = {"MODEL_TO_CONTROL_VERSION_CHECK_COMPLETE []"};
    // The parameter minVersion is stored as LatestVersion and updateURL as PlayerUpdateUrl. The &
    // in the address has to survive being escaped in the reply.
    EXPECT_EQ(send(7, versionReply({{"minVersion", "2.1"}, {"updateURL", "http://example.org/get?a=1&b=2"}})),
              complete);
    EXPECT_EQ(stored("LatestVersion"), "2.1");
    EXPECT_EQ(stored("PlayerUpdateUrl"), "http://example.org/get?a=1&b=2");

    // A reply replaces the earlier answer as a whole: without an updateURL, the address from the
    // first reply is cleared, not kept beside the new version.
    EXPECT_EQ(send(7, versionReply({{"minVersion", "2.2"}})), complete);
    EXPECT_EQ(stored("LatestVersion"), "2.2");
    EXPECT_EQ(stored("PlayerUpdateUrl"), "");

    // An address is a text to keep: a reference-like value stays as it is.
    EXPECT_EQ(send(7, versionReply({{"updateURL", "*viewListener"}, {"minVersion", "#config"}})), complete);
    // This reply lists updateURL first, so the parameters are found by name and not by position.
    EXPECT_EQ(stored("LatestVersion"), "#config");
    EXPECT_EQ(stored("PlayerUpdateUrl"), "*viewListener");
}

// The reply comes from outside the program: the loader makes parameters and
// nothing else, so a reply naming other classes reads as no news.
TEST_F(VersionModelTest, AReplyThatIsNoParameterDocumentIsNoNews) {
    model.setLatestVersion("2.0");
    // The third and fourth replies do contain a minVersion of "9", but one also names a foreign
    // class and the other breaks off early, so neither yields a version.
    const std::string replies[] = {
        "",
        "<html><body>Not found</body></html>",
        "<CallResults name=\"r\"><EventSupport name=\"e\"/><Parameter name=\"p\" paramName=\"minVersion\" "
        "value=\"9\"/></CallResults>",
        "<CallResults name=\"r\"><Parameter name=\"p\" paramName=\"minVersion\" value=\"9\"",
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><CallResults name=\"&x;\"/>",
    };
    for (const std::string& reply : replies) {
        // An unreadable reply still ends the check as complete. The failed answer belongs to id 8.
        EXPECT_EQ(send(7, reply), std::vector<std::string>{"MODEL_TO_CONTROL_VERSION_CHECK_COMPLETE []"}) << reply;
        EXPECT_EQ(stored("LatestVersion"), "") << reply;
        // Puts a version back so that the next reply has something to clear.
        model.setLatestVersion("2.0");
    }
}

TEST_F(VersionModelTest, AFailedCheckForgetsTheStoredAnswer) {
    model.setLatestVersion("2.0");
    model.setPlayerUpdateUrl("http://example.org/new");
    EXPECT_EQ(send(8), std::vector<std::string>{"MODEL_TO_CONTROL_VERSION_CHECK_FAILED []"});
    EXPECT_EQ(stored("LatestVersion"), "");
    EXPECT_EQ(stored("PlayerUpdateUrl"), "");
    // Events the model does not handle get no answer. Among them are one of its own outgoing
    // messages and 0, the id it puts on its requests.
    for (int32_t id : std::vector<int32_t>{CONTROL_TO_MODEL_PLAY, MODEL_TO_CONTROL_VERSION_OK, 0, 9}) {
        EXPECT_TRUE(send(id).empty()) << id;
    }
}
