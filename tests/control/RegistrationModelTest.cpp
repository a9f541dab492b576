/*
 * Drives the registration model with its requests to verify, to set the register flag and to
 * register, then checks its answers, its stored state and what reaches the server. A sign-up
 * travels from the model through one event source to the HTTP model and the loopback server; the
 * reply returns through a second source, and the model reports the outcome on a third. The start
 * count and the flag live in the settings database, so tests set them directly to reach a given
 * case.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "ControlTestSupport.h"
#include "framework/EventTestSupport.h"
#include "LoopbackHttpServer.h"
#include "StartupTestSupport.h"
#include "framework/EventSupport.h"
#include "framework/HttpCommuncationModel.h"
#include "players/control/ControlConfiguration.h"
#include "players/control/PersistentDataAccess.h"
#include "players/control/PlayerEventId.h"
#include "players/control/RegistrationModel.h"

namespace {

// Whole request targets are compared against this path, so it has to agree with the address in the
// configuration the model is given.
const std::string page = "/newsletter/join.php";

// The sign-up model talking to a real HTTP communication model, which sends
// to the loopback server of the test. Requests and replies travel on
// synchronous sources: the test thread waits in the request while the
// reply reaches the model on the HTTP thread.
class RegistrationModelTest : public ::testing::Test {
protected:
    RegistrationModelTest() : access(home.databasePath()) {
        addConfiguredDefaults(access);
        configureServers(configuration, server.host(), server.port());
        // Small time-outs let the silent server of a later test end in a failure answer instead of
        // a long wait.
        setAttribute(http, "connectTimeout", "1000");
        setAttribute(http, "totalTimeout", "2000");
        answers.addListener(&answered);
        requests.addListener(&http);
        http.addObjectPointer("eventSupport", &replies);
        replies.addListener(&model);
        model.addObjectPointer("eventSupport", &answers);
        model.addObjectPointer("persistentDataAccess", &access);
        model.addObjectPointer("controlConfiguration", &configuration);
        model.addObjectPointer("registrationCommunicationEventSupport", &requests);
    }

    // Returns the answers given during this call as text. That is complete on return because the
    // sources are synchronous: a sign-up's reply has been handled before propertyChange() comes
    // back.
    std::vector<std::string> send(int32_t id, const std::string& payload = "") {
        const size_t first = answered.count();
        model.propertyChange(Event(id, payload));
        return describe(answered.since(first));
    }

    SharedRecordingEnvironment environment;
    // Must stay above access, whose constructor argument is taken from it: members are built in
    // the order of declaration.
    TemporaryHome home;
    PlayerMessagesScope messages;
    LoopbackHttpServer server{8, std::chrono::seconds(20)};
    PersistentDataAccess access;
    ControlConfiguration configuration;
    Recorder answered;
    HttpCommuncationModel http;
    RegistrationModel model;
    EventSupport answers;
    EventSupport replies;
    EventSupport requests;
};

// Comparing with a whole list also checks that exactly one event was sent and that its payload is
// empty.
const std::vector<std::string> offer = {"MODEL_TO_CONTROL_NOT_REGISTERED []"};
// Despite the event's name, this is also the answer for a user who has not signed up when the
// start is not one that offers it.
const std::vector<std::string> noOffer = {"MODEL_TO_CONTROL_REGISTERED []"};

// As a function it reads failureMessage when a test runs. A constant at this level could depend on
// the order in which static objects of different files are built.
std::string failed() { return "MODEL_TO_CONTROL_REGISTRATION_FAILED [" + RegistrationModel::failureMessage + "]"; }

// Leaves the status at the reply's default, which the tests treat as success. They copy this page
// and change one property to make a slow, refused or empty reply.
LoopbackHttpServer::Reply page200() {
    LoopbackHttpServer::Reply reply;
    reply.contentType = "text/html";
    reply.body = "<html><body>Thank you</body></html>";
    return reply;
}

}  // namespace

TEST_F(RegistrationModelTest, TheSignUpIsOfferedAtTheFirstStartAndEveryFifth) {
    for (int32_t start = 1; start <= 15; ++start) {
        // Each verify request counts as one start, so 1, 5, 10 and 15 give an offer and the others
        // do not. The count runs on after an offer; it does not begin again at 1.
        const bool offered = start == 1 || start % 5 == 0;
        EXPECT_EQ(send(CONTROL_TO_MODEL_VERIFY_REGISTRATION), offered ? offer : noOffer) << "start " << start;
        EXPECT_EQ(model.getNumberTimesStarted(), start);
    }
}

TEST_F(RegistrationModelTest, ASignedUpUserIsNeverOfferedItAndTheCountIsReset) {
    // With 4 stored, the next start would be the fifth and bring an offer, so the answer shows
    // that the flag outweighs the count.
    model.setNumberTimesStarted(4);
    model.setRegistered(true);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(send(CONTROL_TO_MODEL_VERIFY_REGISTRATION), noOffer);
    EXPECT_EQ(model.getNumberTimesStarted(), 0);
}

// A damaged file may hold any count: one that no run can reach starts over.
TEST_F(RegistrationModelTest, ACountOutOfReachStartsOver) {
    // -7 and the largest int32 start over as start 1, which offers; adding 1 to the largest value
    // would overflow. The largest minus 1 is still counted: it becomes 2147483647, which is no
    // multiple of 5, so there is no offer. 9 becomes 10 and offers.
    const std::pair<int32_t, bool> counts[] = {{-7, true}, {std::numeric_limits<int32_t>::max(), true},
                                               {std::numeric_limits<int32_t>::max() - 1, false}, {9, true}};
    for (const auto& count : counts) {
        model.setNumberTimesStarted(count.first);
        EXPECT_EQ(send(CONTROL_TO_MODEL_VERIFY_REGISTRATION), count.second ? offer : noOffer) << count.first;
    }
}

TEST_F(RegistrationModelTest, TheDeclineCheckBoxIsStoredExactly) {
    // Just the exact text "true" sets the flag. It comes first, so the "false" after it must clear
    // a flag that was really set.
    const std::pair<const char*, bool> payloads[] = {{"true", true}, {"false", false}, {"True", false}, {"", false}};
    for (const auto& payload : payloads) {
        EXPECT_EQ(send(CONTROL_TO_MODEL_SET_REGISTER_FLAG, payload.first),
                  std::vector<std::string>{"MODEL_TO_CONTROL_REGISTER_FLAG_SET []"});
        EXPECT_EQ(model.isRegistered(), payload.second) << payload.first;
    }
    // Storing the flag is a local matter and sends no request.
    EXPECT_EQ(server.requests().size(), 0u);
}

// Each value is escaped on its own: whatever a user types stays inside its
// field, and the server reads back exactly what was typed.
TEST_F(RegistrationModelTest, EachFormValueTravelsEscapedInItsOwnField) {
    server.setDefaultReply(page200());
    const std::string email = "ann+news@example.org";
    // The ampersand, equals sign and hash would split or cut the query if they were sent as typed.
    const std::string first = "Ann & Bob=Co #1 ^_^";
    // Sent raw, the line end would turn the rest of the name into a header line of its own.
    const std::string last = "O'Neil\r\nX-Injected: yes";
    // Unescaped, this would add a second join_news field that contradicts the fixed one.
    const std::string join = "yes&join_news=no";
    EXPECT_EQ(send(CONTROL_TO_MODEL_REGISTER,
                   signUpForm({{"fname", first}, {"lname", last}, {"email", email}, {"join", join}})),
              std::vector<std::string>{"MODEL_TO_CONTROL_REGISTRATION_COMPLETE []"});
    const std::vector<LoopbackHttpServer::Request> received = server.requests();
    ASSERT_EQ(received.size(), 1u);
    const std::string target = received[0].target;
    // rfind() with position 0 can match at the start alone, so this tests for a prefix.
    EXPECT_EQ(target.rfind(page + "?email=", 0), 0u) << target;
    EXPECT_EQ(LoopbackHttpServer::queryValue(target, "email"), email);
    EXPECT_EQ(LoopbackHttpServer::queryValue(target, "fname"), first);
    EXPECT_EQ(LoopbackHttpServer::queryValue(target, "lname"), last);
    EXPECT_EQ(LoopbackHttpServer::queryValue(target, "join"), join);
    EXPECT_EQ(LoopbackHttpServer::queryValue(target, "join_news"), "yes");
    // A raw blank or line end would break the request line, and a hash would begin a fragment.
    EXPECT_EQ(target.find_first_of(" \r\n#"), std::string::npos) << target;
    for (const std::string& header : received[0].headers) {
        EXPECT_EQ(header.find("X-Injected"), std::string::npos) << header;
    }
}

TEST_F(RegistrationModelTest, TheFieldsStandInTheirOrderAndAMissingOneIsEmpty) {
    server.setDefaultReply(page200());
    // The form lacks lname and the target still holds "lname=" in its place. The at sign becomes
    // %40, and join_news stays "yes" although join is "no".
    send(CONTROL_TO_MODEL_REGISTER, signUpForm({{"email", "a@b.c"}, {"fname", "Ann"}, {"join", "no"}}));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, page + "?email=a%40b.c&fname=Ann&lname=&join=no&join_news=yes");
}

// "Registered" follows the server's answer, never the attempt.
TEST_F(RegistrationModelTest, OnlyTheServersSuccessSignsTheUserUp) {
    Watchdog watchdog("OnlyTheServersSuccessSignsTheUserUp", 60);
    LoopbackHttpServer::Reply slow = page200();
    slow.delay = std::chrono::milliseconds(300);
    server.enqueue(slow);
    // The call blocks until the reply has been handled, so it needs a thread of its own for the
    // test to look at the model meanwhile.
    std::thread request([this] { model.propertyChange(Event(CONTROL_TO_MODEL_REGISTER, signUpForm({{"email", "a@b.c"}}))); });
    // Returns once the server has the request; the reply's 300 ms delay leaves time to check that
    // the flag is still unset.
    ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(10)));
    // The request is on its way and the database is free meanwhile.
    EXPECT_FALSE(model.isRegistered());
    // After the join the reply has been handled, so the flag and the recorded answer are final.
    request.join();
    EXPECT_TRUE(model.isRegistered());
    EXPECT_EQ(describe(answered.events()), std::vector<std::string>{"MODEL_TO_CONTROL_REGISTRATION_COMPLETE []"});
}

TEST_F(RegistrationModelTest, AFailedSignUpIsReportedAndOfferedAgainNextStart) {
    Watchdog watchdog("AFailedSignUpIsReportedAndOfferedAgainNextStart", 60);
    LoopbackHttpServer::Reply refused = page200();
    refused.status = 503;
    LoopbackHttpServer::Reply empty = page200();
    empty.body.clear();
    LoopbackHttpServer::Reply silent;
    silent.silent = true;
    // Three ways to fail: an error status, a success status with an empty body, and no reply at
    // all.
    for (const LoopbackHttpServer::Reply& reply : {refused, empty, silent}) {
        server.enqueue(reply);
        // From 3 the next start would be the fourth and bring no offer. The offer below therefore
        // shows that the failure put the count back to 0.
        model.setNumberTimesStarted(3);
        EXPECT_EQ(send(CONTROL_TO_MODEL_REGISTER, signUpForm({{"email", "a@b.c"}})),
                  std::vector<std::string>{failed()});
        EXPECT_FALSE(model.isRegistered());
        EXPECT_EQ(model.getNumberTimesStarted(), 0);
        EXPECT_EQ(send(CONTROL_TO_MODEL_VERIFY_REGISTRATION), offer);
    }
    // The fourth way to fail: no server is left to connect to.
    server.stop();
    EXPECT_EQ(send(CONTROL_TO_MODEL_REGISTER, signUpForm({{"email", "a@b.c"}})), std::vector<std::string>{failed()});
}

TEST_F(RegistrationModelTest, TheFormNeverReachesTheLog) {
    server.setDefaultReply(page200());
    const std::string form =
        signUpForm({{"email", "secret.person@example.org"}, {"fname", "Secretfirst"}, {"lname", "Secretlast"}});
    send(CONTROL_TO_MODEL_REGISTER, form);
    // The text breaks off inside an element, so it cannot be parsed. This covers log lines about a
    // malformed form, beside those about a success and, after the stop, a failed connection.
    send(CONTROL_TO_MODEL_REGISTER, "<CallResults name=\"broken\"><Parameter paramName=\"email\" "
                                    "value=\"secret.person@example.org\"");
    server.stop();
    send(CONTROL_TO_MODEL_REGISTER, form);
    // Without this check the loop would pass even if nothing had been logged.
    EXPECT_FALSE(environment.logger.messages().empty());
    for (const std::string& line : environment.logger.messages()) {
        // The search is case-sensitive, hence both spellings of "secret"; the last entry catches
        // the domain in an escaped form.
        for (const char* secret : {"secret", "Secret", "example.org", "example%2eorg"}) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
}
