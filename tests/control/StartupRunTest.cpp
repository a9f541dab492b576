/*
 * Runs whole start-ups of the player in one process, with real models, control states and HTTP
 * models, a scripted view in place of the GUI and a loopback server in place of the real ones. A
 * start event enters the state context; its states send requests to the models and notices to the
 * view, and the answers come back into the same context. Each simulated start is a new PlayerRun
 * on the same temporary home, so starts are linked by the settings file alone. Much of the
 * delivery happens on other threads, so tests wait for a condition before they check what was
 * recorded.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ControlTestSupport.h"
#include "LoopbackHttpServer.h"
#include "StartupTestSupport.h"
#include "framework/EventSupport.h"
#include "framework/HttpCommuncationModel.h"
#include "framework/StateContext.h"
#include "players/control/CheckingStoredVersionState.h"
#include "players/control/ControlConfiguration.h"
#include "players/control/DisplayingRegistrationDialogState.h"
#include "players/control/DisplayingUpgradeDialogState.h"
#include "players/control/PersistentDataAccess.h"
#include "players/control/PlayStoppedState.h"
#include "players/control/PlayerEventId.h"
#include "players/control/PlayerInitializedState.h"
#include "players/control/PlayerUninitializedState.h"
#include "players/control/PreferencesControl.h"
#include "players/control/PreferencesModel.h"
#include "players/control/RegistrationModel.h"
#include "players/control/StartingMainWindowState.h"
#include "players/control/UserPreferences.h"
#include "players/control/VerifyingRegistrationState.h"
#include "players/control/VersionModel.h"
#include "tools/CallThread.h"
#include "tools/ZembFlatFileDb.h"

namespace {

using Lines = std::vector<std::string>;

// How the user answers the two dialogs of one start.
struct ViewScript {
    // Close stands for dismissing the dialog: the view then asks to go on with the registration
    // check and sends no check box value.
    enum class Upgrade { Download, DoNotDownload, Close };
    enum class SignUp { Register, Decline };
    // The defaults describe a user who turns both dialogs down with the boxes unticked, so
    // ViewScript{} is the plain start in which nothing is accepted or switched off.
    Upgrade upgrade = Upgrade::DoNotDownload;
    // Sent as the payload of either button of the upgrade dialog, as text and not as a bool.
    std::string upgradeBox = "false";
    SignUp signUp = SignUp::Decline;
    // "true" here is what ends later offers of the sign-up.
    std::string declineBox = "false";
    std::string form;
    // Preference saves sent as soon as the start-up is complete.
    std::vector<std::string> savesAfterStart;
};

// The view as far as the start-up goes: it records what the control tells
// it and answers from its own thread, as the GUI thread does. Its keys work
// once it has been told that initialisation is complete.
class FakeView : public Listener {
public:
    // Keeps a reference to the command source, which must therefore outlive the view; PlayerRun
    // declares it above the view for that.
    FakeView(ViewScript script, EventSupport& commands) : script_(std::move(script)), commands_(commands) {
        setName("viewListener");
    }
    // Queued jobs hold a bare pointer to this view and fire on commands_, so the queue has to run
    // out before the members go.
    ~FakeView() override { waitFor([this] { return jobs_.idle(); }); }

    // Runs on the thread that delivers the notice. It records the event first and then queues the
    // scripted answer. Firing the answer from here would run the control's next step inside this
    // delivery, because the command source is synchronous.
    void propertyChange(Event event) override {
        {
            // Guards the recording alone and is released before the switch, so the test thread can
            // read the list while an answer is being queued.
            std::lock_guard<std::mutex> guard(lock_);
            received_.push_back(event);
        }
        switch (event.getId()) {
            case CONTROL_TO_VIEW_START_MAIN_WINDOW: answer(VIEW_TO_CONTROL_MAIN_WINDOW_STARTED, ""); break;
            case CONTROL_TO_VIEW_NEW_PLAYER_DIALOG:
                if (script_.upgrade == ViewScript::Upgrade::Download) {
                    answer(VIEW_TO_CONTROL_UPGRADE, script_.upgradeBox);
                } else if (script_.upgrade == ViewScript::Upgrade::DoNotDownload) {
                    answer(VIEW_TO_CONTROL_DO_NOT_UPGRADE, script_.upgradeBox);
                } else {
                    answer(VIEW_TO_CONTROL_VERIFY_REGISTRATION, "");
                }
                break;
            case CONTROL_TO_VIEW_REGISTRATION:
                if (script_.signUp == ViewScript::SignUp::Register) {
                    answer(VIEW_TO_CONTROL_REGISTER, script_.form);
                } else {
                    answer(VIEW_TO_CONTROL_DO_NOT_REGISTER, script_.declineBox);
                }
                break;
            case CONTROL_TO_VIEW_INITIALIZATION_COMPLETE:
                // Set before the saves are queued, so a ready view may still have saves to send.
                // Tests that need those must also wait for idle() or for the model's answers.
                ready_ = true;
                for (const std::string& save : script_.savesAfterStart) {
                    answer(VIEW_TO_CONTROL_SET_USER_PREFERENCES, save);
                }
                break;
            default: break;
        }
    }

    // Written on the delivery thread and read by the waiting test thread, hence the atomic.
    bool isReady() const { return ready_.load(); }
    // Builds a separate list of texts under the lock, so the caller can go through it while
    // further notices arrive.
    Lines received() {
        std::lock_guard<std::mutex> guard(lock_);
        Lines lines;
        for (const Event& event : received_) lines.push_back(describe(event));
        return lines;
    }
    // Gives the payload of the first event with this id. An empty text can mean an empty payload
    // or that no such event came.
    std::string payloadOf(int32_t id) {
        std::lock_guard<std::mutex> guard(lock_);
        for (const Event& event : received_) {
            if (event.getId() == id) return event.getPayload();
        }
        return std::string();
    }
    // Speaks for the view's own queue; a notice still travelling through an asynchronous source
    // does not show here.
    bool idle() { return jobs_.idle(); }
    std::vector<std::string> failures() { return jobs_.failures(); }

private:
    void answer(int32_t id, const std::string& payload) {
        // The id and payload are captured by value because the job runs after this call has
        // returned. The view itself is captured as a pointer, which the wait in the destructor
        // keeps valid.
        jobs_.post([this, id, payload] { commands_.fireEvent(Event(id, payload)); });
    }

    ViewScript script_;
    EventSupport& commands_;
    std::mutex lock_;
    std::vector<Event> received_;
    std::atomic<bool> ready_{false};
    // Declared last and so destroyed first, while the lock and the list that other code here uses
    // still exist.
    JobThread jobs_;
};

// One run of the player, from the first event to the end of the start-up,
// with the real models, the real HTTP communication models and the settings
// database in the temporary HOME. Event sources:
// - the start-up source and the view's commands deliver synchronously;
// - the control's requests to the models, the models' answers to the
//   control and the control's notices to the view deliver asynchronously, so
//   a model waiting for its server never holds up the view or the control;
// - requests to and replies from the HTTP models are synchronous.
class PlayerRun {
public:
    // Prepares the settings and addresses first, then wires models, states and sources. The
    // control's sources are connected last, when the models and states already hold their
    // pointers, and no event flows until start() is called.
    PlayerRun(const LoopbackHttpServer& server, ViewScript script, bool configuredDefaults = true)
        : view_(std::move(script), viewCommands_) {
        if (configuredDefaults) addConfiguredDefaults(access_);
        access_.init();
        configureServers(configuration_, server.host(), server.port());
        addEightPreferences(preferences_);
        for (HttpCommuncationModel* http : {&versionHttp_, &registrationHttp_}) {
            // Small time-outs, so that a server that stays silent ends as a failed check within
            // the time the tests are willing to wait.
            setAttribute(*http, "connectTimeout", "1000");
            setAttribute(*http, "totalTimeout", "1500");
        }
        wireModels();
        wireStates();
        wireSources();
    }

    // The three asynchronous sources are released by hand, ahead of the other members, because
    // their listeners are models, states and the view. They go in the direction a message travels:
    // requests to the models, then the models' answers, then notices to the view.
    ~PlayerRun() {
        // Everything in flight runs out before the objects go.
        waitFor([this] { return view_.idle(); });
        toModels_.reset();
        modelAnswers_.reset();
        toView_.reset();
    }

    // The source is synchronous, so the first state acts on the caller's thread. The rest of the
    // start-up follows on other threads and is usually still under way when this returns.
    void start() { initialization_.fireEvent(Event(VIEW_TO_CONTROL_INITIALIZATION, "")); }

    // Starts and waits until the start-up is complete and the version check
    // has been answered.
    void startToTheEnd() {
        start();
        EXPECT_TRUE(waitFor([this] { return view_.isReady(); })) << describeState();
        // The version check goes out at the end of the start-up, so the view can be ready while
        // its answer is still outstanding.
        EXPECT_TRUE(waitFor([this] { return versionCheckAnswered(); })) << describeState();
        // The view may still be sending the saves it queued when it became ready.
        EXPECT_TRUE(waitFor([this] { return view_.idle(); }));
        EXPECT_TRUE(view_.failures().empty());
    }

    // A failed check counts as answered too, so waiting on this also ends when the server is down
    // or silent. It looks at the recorder, which has a delivery thread separate from the
    // context's, so the two may see an answer at slightly different moments.
    bool versionCheckAnswered() {
        for (const Event& event : answersSeen_.events()) {
            if (event.getId() == MODEL_TO_CONTROL_VERSION_CHECK_COMPLETE ||
                event.getId() == MODEL_TO_CONTROL_VERSION_CHECK_FAILED) {
                return true;
            }
        }
        return false;
    }
    bool wasOffered(int32_t id) {
        for (const std::string& line : view_.received()) {
            if (line.rfind(names_.name(id), 0) == 0) return true;
        }
        return false;
    }
    // Text for a failed wait: the state the control is in and what the view has received. Lines
    // are cut to 60 characters because the main window notice carries the whole preferences XML.
    std::string describeState() {
        std::string text = "state " + context_.getStateName() + "; view got:";
        for (const std::string& line : view_.received()) text += " " + line.substr(0, 60);
        return text;
    }

    FakeView& view() { return view_; }
    Recorder& answersSeen() { return answersSeen_; }
    Recorder& playbackRequests() { return playbackRequests_; }
    StateContext& context() { return context_; }
    RegistrationModel& registrationModel() { return registrationModel_; }
    VersionModel& versionModel() { return versionModel_; }

private:
    void wireModels() {
        preferencesModel_.setName("preferencesModel");
        versionModel_.setName("versionModel");
        registrationModel_.setName("registrationModel");
        preferencesModel_.addObjectPointer("persistentDataAccess", &access_);
        preferencesModel_.addObjectPointer("userPreferences", &preferences_);
        versionModel_.addObjectPointer("persistentDataAccess", &access_);
        versionModel_.addObjectPointer("controlConfiguration", &configuration_);
        versionModel_.addObjectPointer("versionCommunicationEventSupport", &versionRequests_);
        registrationModel_.addObjectPointer("persistentDataAccess", &access_);
        registrationModel_.addObjectPointer("controlConfiguration", &configuration_);
        registrationModel_.addObjectPointer("registrationCommunicationEventSupport", &registrationRequests_);
        // The version and registration models each have their own HTTP model and pair of sources,
        // so a reply cannot reach the wrong model. The path is requests, HTTP model, replies and
        // back to the model that asked.
        versionRequests_.addListener(&versionHttp_);
        versionHttp_.addObjectPointer("eventSupport", &versionReplies_);
        versionReplies_.addListener(&versionModel_);
        registrationRequests_.addListener(&registrationHttp_);
        registrationHttp_.addObjectPointer("eventSupport", &registrationReplies_);
        registrationReplies_.addListener(&registrationModel_);
    }

    void wireStates() {
        // A new state has to be added here as well, or it is left without the context and the two
        // sources that the loop hands out.
        ZembState* states[] = {&uninitialized_,         &startingMainWindow_,           &checkingStoredVersion_,
                               &displayingUpgradeDialog_, &verifyingRegistration_, &displayingRegistrationDialog_,
                               &initialized_};
        for (ZembState* state : states) {
            state->addObjectPointer("context", &context_);
            // States get raw pointers while PlayerRun keeps ownership, so they must not be used
            // once the destructor has released the sources.
            state->addObjectPointer("modelEventSupport", toModels_.get());
            state->addObjectPointer("viewEventSupport", toView_.get());
        }
        // These pointers lay out the route of a start: uninitialized, main window, stored version,
        // registration check, initialized. The upgrade dialog is a detour between the last two
        // checks, and the registration dialog one between the registration check and the end.
        uninitialized_.addObjectPointer("startingMainWindowState", &startingMainWindow_);
        startingMainWindow_.addObjectPointer("checkingStoredVersionState", &checkingStoredVersion_);
        checkingStoredVersion_.addObjectPointer("displayingUpgradeDialogState", &displayingUpgradeDialog_);
        checkingStoredVersion_.addObjectPointer("verifyingRegistrationState", &verifyingRegistration_);
        displayingUpgradeDialog_.addObjectPointer("verifyingRegistrationState", &verifyingRegistration_);
        // Accepting the upgrade leaves the start-up route: the exit command goes out on this
        // source to the playback control.
        displayingUpgradeDialog_.addObjectPointer("playEventSupport", &playCommands_);
        verifyingRegistration_.addObjectPointer("displayingRegistrationDialogState", &displayingRegistrationDialog_);
        verifyingRegistration_.addObjectPointer("playerInitializedState", &initialized_);
        displayingRegistrationDialog_.addObjectPointer("playerInitializedState", &initialized_);
        // The context needs a state before start() is called, since the first event is handled by
        // whichever state is set here.
        context_.addObjectPointer("state", &uninitialized_);

        // The playback control, as far as the exit command goes.
        stopped_.addObjectPointer("context", &playContext_);
        stopped_.addObjectPointer("modelEventSupport", &playbackModel_);
        playContext_.addObjectPointer("state", &stopped_);
        playCommands_.addListener(&playContext_);
        // A recorder is the sole listener of the playback requests, so an exit request is noted
        // and the test process carries on.
        playbackModel_.addListener(&playbackRequests_);

        // Works beside the state context and not as one of its states, which lets the view save
        // preferences whatever state the start-up is in.
        preferencesControl_.addObjectPointer("modelEventSupport", toModels_.get());
        preferencesControl_.addObjectPointer("viewEventSupport", toView_.get());
    }

    void wireSources() {
        initialization_.addListener(&context_);
        viewCommands_.addListener(&context_);
        // The state context and the preferences control both hear each view command, and each acts
        // on those meant for it.
        viewCommands_.addListener(&preferencesControl_);
        for (Model* model : std::initializer_list<Model*>{&preferencesModel_, &versionModel_, &registrationModel_}) {
            // A request goes to all three models, and a model ignores ids that are not its own.
            // With a delivery thread each, a preference save need not wait while the version model
            // is busy.
            toModels_->addListener(model, new CallThread());
            model->addObjectPointer("eventSupport", modelAnswers_.get());
        }
        modelAnswers_->addListener(&context_, new CallThread());
        // The recorder listens beside the context, so tests see the models' answers without
        // touching the states.
        modelAnswers_->addListener(&answersSeen_, new CallThread());
        toView_->addListener(&view_, new CallThread());
    }

    PlayerMessagesScope names_;
    PersistentDataAccess access_;
    ControlConfiguration configuration_;
    UserPreferences preferences_;
    PreferencesModel preferencesModel_;
    VersionModel versionModel_;
    RegistrationModel registrationModel_;
    HttpCommuncationModel versionHttp_;
    HttpCommuncationModel registrationHttp_;
    StateContext context_;
    PlayerUninitializedState uninitialized_;
    StartingMainWindowState startingMainWindow_;
    CheckingStoredVersionState checkingStoredVersion_;
    DisplayingUpgradeDialogState displayingUpgradeDialog_;
    VerifyingRegistrationState verifyingRegistration_;
    DisplayingRegistrationDialogState displayingRegistrationDialog_;
    PlayerInitializedState initialized_;
    PreferencesControl preferencesControl_;
    StateContext playContext_;
    PlayStoppedState stopped_;
    Recorder playbackRequests_;
    Recorder answersSeen_;
    EventSupport versionReplies_;
    EventSupport registrationReplies_;
    EventSupport versionRequests_;
    EventSupport registrationRequests_;
    EventSupport playbackModel_;
    EventSupport playCommands_;
    EventSupport initialization_;
    EventSupport viewCommands_;
    // Must stay below viewCommands_, to which its constructor takes a reference.
    FakeView view_;
    // The three sources are created by initializers, so they exist before the constructor body
    // passes their raw pointers to the wiring functions.
    std::unique_ptr<EventSupport> toView_ = std::make_unique<EventSupport>();
    std::unique_ptr<EventSupport> modelAnswers_ = std::make_unique<EventSupport>();
    std::unique_ptr<EventSupport> toModels_ = std::make_unique<EventSupport>();
};

// Without an address the updateURL parameter is left out altogether instead of being sent empty.
LoopbackHttpServer::Reply xmlReply(const std::string& minVersion, const std::string& url = "") {
    LoopbackHttpServer::Reply reply;
    std::vector<std::pair<std::string, std::string>> parameters = {{"minVersion", minVersion}};
    if (!url.empty()) parameters.emplace_back("updateURL", url);
    reply.body = versionReply(parameters);
    return reply;
}

// A 503 made here has the same body as a success, so the status alone makes the difference.
LoopbackHttpServer::Reply thankYouPage(int status = 200) {
    LoopbackHttpServer::Reply reply;
    reply.status = status;
    reply.contentType = "text/html";
    reply.body = "<html><body>Welcome to the newsletter</body></html>";
    return reply;
}

const std::string signUp = "CONTROL_TO_VIEW_REGISTRATION []";
const std::string newVersionDialog = "CONTROL_TO_VIEW_NEW_PLAYER_DIALOG []";

class StartupRunTest : public ::testing::Test {
protected:
    // Serves requests for which no reply was queued, which in most tests are the version checks.
    StartupRunTest() { server.setDefaultReply(xmlReply("1.0.0")); }

    // Opens the settings file anew, so the result is what was written to it and not what a running
    // player holds in memory. A setting that was not stored reads as an empty text.
    std::string stored(const char* name) {
        PersistentDataAccess reopened(home.databasePath());
        StringNameValue value;
        value.setName(name);
        reopened.read(&value);
        return value.get();
    }
    std::vector<std::string> targets() {
        std::vector<std::string> all;
        for (const LoopbackHttpServer::Request& request : server.requests()) all.push_back(request.target);
        return all;
    }

    // Declared first, so it is in place before the server starts and until the other members are
    // gone.
    Watchdog watchdog{"a start-up run", 120};
    TemporaryHome home;
    LoopbackHttpServer server{64, std::chrono::seconds(100)};
};

// Compares whole lines, payload included: a dialog notice with an unexpected payload would not be
// found.
bool contains(const Lines& lines, const std::string& line) {
    for (const std::string& each : lines) {
        if (each == line) return true;
    }
    return false;
}

}  // namespace

TEST_F(StartupRunTest, TheSignUpIsOfferedAtTheFirstAndFifthStartUntilSignedUp) {
    for (int start = 1; start <= 6; ++start) {
        // A new run for each start, destroyed at the end of the loop body, so the count can pass
        // from one start to the next through the file alone.
        PlayerRun run(server, ViewScript{});
        run.startToTheEnd();
        const Lines view = run.view().received();
        EXPECT_EQ(contains(view, signUp), start == 1 || start == 5) << "start " << start;
        EXPECT_FALSE(contains(view, newVersionDialog));
        EXPECT_EQ(view.back(), "CONTROL_TO_VIEW_INITIALIZATION_COMPLETE []");
        EXPECT_EQ(run.context().getStateName(), "PlayerInitializedState");
        // Declining with the box unticked stores "false", which is why the fifth start may offer
        // the sign-up again.
        EXPECT_FALSE(run.registrationModel().isRegistered());
    }
    // Each start asked the version server once, at its end.
    EXPECT_EQ(targets(), std::vector<std::string>(6, "/version.xml"));
}

TEST_F(StartupRunTest, TheWholeRunOfAFirstStartInOrder) {
    PlayerRun run(server, ViewScript{});
    run.startToTheEnd();
    Lines view = run.view().received();
    ASSERT_EQ(view.size(), 3u);
    // The payload is the preferences XML, so just the beginning is compared here; the content is
    // checked after parsing.
    EXPECT_EQ(view[0].rfind("CONTROL_TO_VIEW_START_MAIN_WINDOW [", 0), 0u);
    EXPECT_EQ(view[1], signUp);
    EXPECT_EQ(view[2], "CONTROL_TO_VIEW_INITIALIZATION_COMPLETE []");
    // The main window gets the stored preferences (here the defaults).
    std::unique_ptr<UserPreferences> preferences =
        UserPreferences::readXml(run.view().payloadOf(CONTROL_TO_VIEW_START_MAIN_WINDOW));
    EXPECT_EQ(preferences->getMovieDirectory(), "/movies");
    // The control passes the model's preferences text on to the view unchanged, so the view's copy
    // can serve as the expected payload. REGISTER_FLAG_SET answers the declined dialog, and the
    // version check comes last because it begins when the start-up ends.
    EXPECT_EQ(describe(run.answersSeen().events()),
              (Lines{"MODEL_TO_CONTROL_PREFERENCES_INITIALIZED [" +
                         run.view().payloadOf(CONTROL_TO_VIEW_START_MAIN_WINDOW) + "]",
                     "MODEL_TO_CONTROL_VERSION_OK []", "MODEL_TO_CONTROL_NOT_REGISTERED []",
                     "MODEL_TO_CONTROL_REGISTER_FLAG_SET []", "MODEL_TO_CONTROL_VERSION_CHECK_COMPLETE []"}));
    EXPECT_EQ(stored("LatestVersion"), "1.0.0");
}

TEST_F(StartupRunTest, ASignedUpUserIsThankedAndNeverOfferedItAgain) {
    // The sign-up is the first request of this run and takes the queued page; the version check
    // after it gets the default reply.
    server.enqueue(thankYouPage());
    {
        ViewScript script;
        script.signUp = ViewScript::SignUp::Register;
        script.form = signUpForm({{"fname", "Ann"}, {"lname", "Lee"}, {"email", "ann@example.org"}, {"join", "yes"}});
        PlayerRun run(server, script);
        run.startToTheEnd();
        const Lines view = run.view().received();
        ASSERT_GE(view.size(), 2u);
        EXPECT_EQ(view[view.size() - 2], "CONTROL_TO_VIEW_THANK_YOU []");
        EXPECT_EQ(view.back(), "CONTROL_TO_VIEW_INITIALIZATION_COMPLETE []");
        EXPECT_TRUE(run.registrationModel().isRegistered());
    }
    const std::vector<std::string> sent = targets();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], "/newsletter/join.php?email=ann%40example.org&fname=Ann&lname=Lee&join=yes&join_news=yes");
    EXPECT_EQ(sent[1], "/version.xml");
    // The range includes start 5, where a user who has not signed up would see the offer.
    for (int start = 2; start <= 5; ++start) {
        PlayerRun run(server, ViewScript{});
        run.startToTheEnd();
        EXPECT_FALSE(contains(run.view().received(), signUp)) << "start " << start;
    }
}

TEST_F(StartupRunTest, DecliningWithTheBoxTickedEndsTheOffers) {
    ViewScript never;
    never.declineBox = "true";
    {
        PlayerRun run(server, never);
        run.startToTheEnd();
        EXPECT_TRUE(contains(run.view().received(), signUp));
    }
    // Again up to start 5, the next one that would bring the dialog if the tick had not been
    // stored.
    for (int start = 2; start <= 5; ++start) {
        PlayerRun run(server, ViewScript{});
        run.startToTheEnd();
        EXPECT_FALSE(contains(run.view().received(), signUp)) << "start " << start;
    }
}

// The sign-up server refuses: the user reads the message, the player starts,
// the version check runs, and the next start offers the sign-up again.
TEST_F(StartupRunTest, AFailedSignUpIsShownAndTheStartCompletes) {
    // One refusal is queued, so it meets the sign-up; the version check that follows gets the
    // default reply and succeeds.
    server.enqueue(thankYouPage(503));
    ViewScript script;
    script.signUp = ViewScript::SignUp::Register;
    script.form = signUpForm({{"email", "ann@example.org"}, {"join", "yes"}});
    {
        PlayerRun run(server, script);
        run.startToTheEnd();
        const Lines view = run.view().received();
        ASSERT_GE(view.size(), 2u);
        EXPECT_EQ(view[view.size() - 2], "CONTROL_TO_VIEW_USER_MESSAGE [" + RegistrationModel::failureMessage + "]");
        EXPECT_EQ(view.back(), "CONTROL_TO_VIEW_INITIALIZATION_COMPLETE []");
        EXPECT_FALSE(run.registrationModel().isRegistered());
        // At 0 the next start counts as the first again, which is why the run below gets the
        // offer.
        EXPECT_EQ(run.registrationModel().getNumberTimesStarted(), 0);
    }
    // The last request is the version check, so a refused sign-up does not keep it from being
    // made.
    EXPECT_EQ(targets().back(), "/version.xml");
    PlayerRun next(server, ViewScript{});
    next.startToTheEnd();
    EXPECT_TRUE(contains(next.view().received(), signUp));
}

TEST_F(StartupRunTest, WithTheServerDownTheStartCompletes) {
    // Stopped before the run is built, so both the sign-up and the version check fail to connect.
    server.stop();
    ViewScript script;
    script.signUp = ViewScript::SignUp::Register;
    script.form = signUpForm({{"email", "ann@example.org"}});
    PlayerRun run(server, script);
    run.startToTheEnd();
    const Lines view = run.view().received();
    EXPECT_TRUE(contains(view, "CONTROL_TO_VIEW_USER_MESSAGE [" + RegistrationModel::failureMessage + "]"));
    EXPECT_EQ(view.back(), "CONTROL_TO_VIEW_INITIALIZATION_COMPLETE []");
    EXPECT_EQ(describe(run.answersSeen().events()).back(), "MODEL_TO_CONTROL_VERSION_CHECK_FAILED []");
}

// A server that accepts the connection and never answers: the view is ready
// at once, and the check gives up at its time-out.
TEST_F(StartupRunTest, ASilentVersionServerNeverHoldsTheStartUp) {
    LoopbackHttpServer::Reply silent;
    silent.silent = true;
    server.setDefaultReply(silent);
    PlayerRun run(server, ViewScript{});
    // Uses start() and separate waits, so that the view's readiness is checked on its own and the
    // version check gets a longer limit.
    run.start();
    EXPECT_TRUE(waitFor([&] { return run.view().isReady(); }));
    EXPECT_TRUE(waitFor([&] { return run.versionCheckAnswered(); }, 10000));
    EXPECT_EQ(describe(run.answersSeen().events()).back(), "MODEL_TO_CONTROL_VERSION_CHECK_FAILED []");
    // A check that fails stores no version.
    EXPECT_EQ(stored("LatestVersion"), "");
}

// The version an earlier start stored is newer: the dialog is offered;
// declining or closing it goes on, accepting ends the player. The address is
// kept, never fetched.
TEST_F(StartupRunTest, ANewerStoredVersionOffersTheUpgradeAndAcceptingEndsThePlayer) {
    const std::string address = "http://downloads.example.org/zemb-2.0.tar.gz";
    server.setDefaultReply(xmlReply("2.0", address));
    {
        PlayerRun first(server, ViewScript{});
        // The stored version is looked at early and the server is asked at the end. This start
        // therefore finds nothing stored and shows no dialog, but leaves 2.0 for the next one.
        first.startToTheEnd();
        EXPECT_FALSE(contains(first.view().received(), newVersionDialog));
    }
    EXPECT_EQ(stored("LatestVersion"), "2.0");
    EXPECT_EQ(stored("PlayerUpdateUrl"), address);

    // The box stays at "false" in both runs, so declining in the first does not suppress the
    // dialog in the second.
    for (ViewScript::Upgrade answer : {ViewScript::Upgrade::DoNotDownload, ViewScript::Upgrade::Close}) {
        ViewScript script;
        script.upgrade = answer;
        PlayerRun run(server, script);
        run.startToTheEnd();
        EXPECT_TRUE(contains(run.view().received(), newVersionDialog));
        EXPECT_EQ(run.context().getStateName(), "PlayerInitializedState");
        EXPECT_TRUE(run.playbackRequests().events().empty());
    }

    const size_t requestsBefore = server.requests().size();
    ViewScript accept;
    accept.upgrade = ViewScript::Upgrade::Download;
    PlayerRun run(server, accept);
    // This run does not reach the initialized state, so startToTheEnd() would wait in vain; the
    // exit request is the sign to wait for.
    run.start();
    ASSERT_TRUE(waitFor([&] { return run.playbackRequests().count() > 0; }));
    EXPECT_TRUE(waitFor([&] { return run.view().idle(); }));
    // The exit command reached the playback control, which asks its model to end.
    EXPECT_EQ(describe(run.playbackRequests().events()), Lines{"CONTROL_TO_MODEL_EXIT []"});
    // The control stays in the dialog's state, because accepting moves on to no further state.
    EXPECT_EQ(run.context().getStateName(), "DisplayingUpgradeDialogState");
    EXPECT_FALSE(run.view().isReady());
    EXPECT_FALSE(run.versionModel().getDoNotNotifyNewVersion());
    // The player ends before the version check at the end of a start-up, so accepting causes no
    // request at all.
    EXPECT_EQ(server.requests().size(), requestsBefore);
    for (const std::string& target : targets()) EXPECT_EQ(target, "/version.xml");
}

TEST_F(StartupRunTest, DamagedOrWrongTypedSettingsStillStart) {
    {
        // The block closes this database before the player opens the same file.
        ZembFlatFileDb database(home.databasePath());
        database.setString("NumberTimesStarted", "many");
        database.setString("Registered", "yes");
        // A number where a text belongs must not be taken for a newer version, so no upgrade
        // dialog may appear.
        database.setInt("LatestVersion", 3);
        database.setFloat("DoNotNotifyNewVersion", 1.0f);
        database.setBool("StartUpMode", true);
    }
    {
        PlayerRun run(server, ViewScript{});
        run.startToTheEnd();
        EXPECT_TRUE(contains(run.view().received(), signUp));
        EXPECT_FALSE(contains(run.view().received(), newVersionDialog));
        // A count stored as the text "many" is treated as no count, so this start becomes 1 and
        // offers the sign-up. "yes" stored as text does not count as signed up.
        EXPECT_EQ(run.registrationModel().getNumberTimesStarted(), 1);
    }
    {
        // Truncating replaces the whole file, and leaving the block closes the stream, so the text
        // is on disk before the next run reads it.
        std::ofstream out(home.databasePath(), std::ios::binary | std::ios::trunc);
        out << "garbage that is no settings file";
    }
    PlayerRun run(server, ViewScript{});
    run.startToTheEnd();
    EXPECT_TRUE(contains(run.view().received(), signUp));
}

TEST_F(StartupRunTest, WithoutAWritableSettingsFolderTheStartCompletes) {
    // With the folder gone there is no stored count either, so the start behaves like a first one
    // and offers the sign-up.
    std::filesystem::remove_all(home.playerFolder());
    PlayerRun run(server, ViewScript{});
    run.startToTheEnd();
    EXPECT_TRUE(contains(run.view().received(), signUp));
    EXPECT_EQ(run.context().getStateName(), "PlayerInitializedState");
}

// The view saves preferences while the version reply is stored on the HTTP
// thread: both go through the one lock of the settings database, and the
// next start has both.
TEST_F(StartupRunTest, PreferenceSavesAndTheVersionReplyShareTheDatabase) {
    server.setDefaultReply(xmlReply("1.0.0", "http://example.org/same"));
    ViewScript script;
    for (int i = 0; i < 12; ++i) {
        // A fresh object for each save, so a message carries the changes of its own round and none
        // from earlier ones.
        UserPreferences changes;
        addEightPreferences(changes);
        changes.setSkinDirectory("skin" + std::to_string(i));
        changes.setStartUpMode(i);
        script.savesAfterStart.push_back(changes.getDirtyAttributesXml());
    }
    {
        PlayerRun run(server, script);
        run.startToTheEnd();
        // An idle view has merely sent its saves; they still travel asynchronously to the model.
        // The wait counts the model's answers, adding 1 for each PREFERENCES_SET event, until all
        // twelve are there.
        EXPECT_TRUE(waitFor([&] {
            size_t saved = 0;
            for (const Event& event : run.answersSeen().events()) saved += event.getId() == MODEL_TO_CONTROL_PREFERENCES_SET;
            return saved == 12;
        }));
    }
    // Stored from the version reply, so the saves made around the same time have not overwritten
    // it.
    EXPECT_EQ(stored("PlayerUpdateUrl"), "http://example.org/same");
    PlayerRun next(server, ViewScript{});
    next.startToTheEnd();
    std::unique_ptr<UserPreferences> preferences =
        UserPreferences::readXml(next.view().payloadOf(CONTROL_TO_VIEW_START_MAIN_WINDOW));
    // The saves are numbered 0 to 11 and sent in that order, so the last one must win for both
    // values.
    EXPECT_EQ(preferences->getSkinDirectory(), "skin11");
    EXPECT_EQ(preferences->getStartUpMode(), 11);
}
