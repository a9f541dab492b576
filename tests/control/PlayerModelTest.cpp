/*
 * Drives PlayerModel with control messages and checks the calls it makes on a playback facade and
 * the events it answers with. A message enters through propertyChange(), the facade records the
 * calls, and the answers leave through an EventSupport to a recorder. The model keeps one view
 * record between messages, so several requests depend on view information having arrived before.
 * Further cases cover refused and failing calls, detaching the facade during a request, and the
 * links a model accepts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include "ControlTestSupport.h"
#include "framework/EventSupport.h"
#include "players/control/PlayerEventId.h"
#include "players/control/PlayerModel.h"

namespace {

// The settings are arbitrary but distinct where it matters: the window id 12 is looked for later
// to show that the view's own record survived.
ViewInfo viewOfTheView() {
    ViewInfo view;
    view.setWindowId(12);
    view.setDisplayX(3);
    view.setAspectX(4);
    view.setAspectY(3);
    return view;
}

// A player model over the fake facade, answering on a synchronous source.
struct ModelFixture {
    // Without a facade the link is simply never set, which is a state the model has to cope with.
    // The recorder is added without a thread, so its events arrive before propertyChange()
    // returns.
    explicit ModelFixture(bool withFacade = true) {
        answers.addListener(&recorder);
        model.addObjectPointer("eventSupport", &answers);
        if (withFacade) model.addObjectPointer("playbackFacade", &facade);
    }
    // Returns just the answers to this one message: it remembers how many events there were and
    // describes those after them. Emptying the facade's call list first means that facade.calls()
    // afterwards holds the calls of this message alone.
    std::vector<std::string> send(int32_t id, const std::string& payload) {
        const size_t first = recorder.count();
        facade.takeCalls();
        model.propertyChange(Event(id, payload));
        return describe(recorder.since(first));
    }

    // The order matters at the end of a test: members are destroyed from last to first, so the
    // model goes while the facade, the event source and the message names it uses still exist.
    PlayerMessagesScope messages;
    FakeFacade facade;
    Recorder recorder;
    EventSupport answers;
    PlayerModel model;
};

// An empty calls or replies list is an expectation too: the message must cause none.
struct Case {
    const char* name;
    bool withFacade;
    std::vector<Event> before;  // earlier messages, their effects not checked
    Event message;
    std::vector<std::string> calls;
    std::vector<Event> replies;
};

// The record the model sends after opening: the view's settings together with the sizes, colour
// key and length the fake facade fills in. The length 93 also appears alone in the total time
// answer.
std::string opened() {
    ViewInfo info = viewOfTheView();
    info.setVideoWidth(320);
    info.setVideoHeight(240);
    info.setDisplayWidth(320);
    info.setDisplayHeight(180);
    info.setColorKey(-1);
    info.setTotalTime(93);
    return info.toText();
}

const Event kViewInfo(CONTROL_TO_MODEL_VIEW_INFO, viewOfTheView().toText());

}  // namespace

// Each case gets its own fixture, because the view record and the facade's state would otherwise
// carry over. Both lists are compared in full and in order, so an extra call or a changed sequence
// fails as well.
TEST(PlayerModel, TurnsEachRequestIntoFacadeCallsAndAnswers) {
    // In an open message the number and the path are separated by a blank, so a blank within the
    // path travels as a question mark: "0 /m/a?b.avi" reaches the facade as "/m/a b.avi". Play and
    // trick play pause first and start last; the trick-play direction is the event id itself,
    // 1000058 or 1000059. Seek text is read as far as it is a number: "  17abc" gives 17, empty
    // text and "nan" give 0. Without a facade requests go unanswered, except exit, which is still
    // confirmed.
    const std::vector<Case> cases = {
        {"view information is applied", true, {}, kViewInfo, {"applyViewInfo record"}, {}},
        {"view information without a facade", false, {}, kViewInfo, {}, {}},
        {"open", true, {kViewInfo}, Event(CONTROL_TO_MODEL_OPEN_MEDIA, "0 /m/a?b.avi \n"),
         {"open 0 /m/a b.avi", "applyViewInfo record"},
         {Event(MODEL_TO_CONTROL_VIEW_INFO, opened()), Event(MODEL_TO_CONTROL_MEDIANAME, "/m/a b.avi"),
          Event(MODEL_TO_CONTROL_TOTAL_TIME, "93"), Event(MODEL_TO_CONTROL_OPENED, "")}},
        {"open without view information fails", true, {}, Event(CONTROL_TO_MODEL_OPEN_MEDIA, "2 /m/x.mp4 \n"),
         {"open 2 /m/x.mp4"}, {Event(MODEL_TO_CONTROL_OPEN_FAILED, "")}},
        {"open without a facade", false, {kViewInfo}, Event(CONTROL_TO_MODEL_OPEN_MEDIA, "0 /m/a.avi \n"), {}, {}},
        {"play", true, {}, Event(CONTROL_TO_MODEL_PLAY, "ignored"), {"pause", "play", "start"},
         {Event(MODEL_TO_CONTROL_PLAYING, "")}},
        {"play without a facade", false, {}, Event(CONTROL_TO_MODEL_PLAY, ""), {}, {}},
        {"fast forward", true, {}, Event(CONTROL_TO_MODEL_FASTFORWARD, "T"), {"pause", "trickPlay 1000058", "start"},
         {Event(MODEL_TO_CONTROL_TRICKPLAYING, "T")}},
        {"rewind", true, {}, Event(CONTROL_TO_MODEL_REWIND, "T"), {"pause", "trickPlay 1000059", "start"},
         {Event(MODEL_TO_CONTROL_TRICKPLAYING, "T")}},
        {"pause", true, {}, Event(CONTROL_TO_MODEL_PAUSE, "p"), {"pause with the sound", "play"},
         {Event(MODEL_TO_CONTROL_PAUSED, "p")}},
        {"stop", true, {}, Event(CONTROL_TO_MODEL_STOP, "s"), {"pause dropping the sound", "play", "seek 0", "setVisible 0"},
         {Event(MODEL_TO_CONTROL_STOPPED, "s")}},
        {"slide seek", true, {}, Event(CONTROL_TO_MODEL_SLIDE_SEEK, "42.5"), {"pause", "seek 42.5", "reportPosition"},
         {Event(MODEL_TO_CONTROL_SLIDE_SEEKED, "")}},
        {"slide seek without a number", true, {}, Event(CONTROL_TO_MODEL_SLIDE_SEEK, ""),
         {"pause", "seek 0", "reportPosition"}, {Event(MODEL_TO_CONTROL_SLIDE_SEEKED, "")}},
        {"slide seek with blanks and trailing text", true, {}, Event(CONTROL_TO_MODEL_SLIDE_SEEK, "  17abc"),
         {"pause", "seek 17", "reportPosition"}, {Event(MODEL_TO_CONTROL_SLIDE_SEEKED, "")}},
        {"slide seek to no finite number", true, {}, Event(CONTROL_TO_MODEL_SLIDE_SEEK, "nan"),
         {"pause", "seek 0", "reportPosition"}, {Event(MODEL_TO_CONTROL_SLIDE_SEEKED, "")}},
        {"volume before any view information", true, {}, Event(CONTROL_TO_MODEL_VOLUME, "55"), {}, {}},
        {"volume before view information reached a facade", false, {kViewInfo}, Event(CONTROL_TO_MODEL_VOLUME, "55"),
         {}, {}},
        {"volume", true, {kViewInfo}, Event(CONTROL_TO_MODEL_VOLUME, "55"), {"applyViewInfo record"}, {}},
        {"reconfigure video", true, {}, Event(CONTROL_TO_MODEL_RECONFIGURE_VIDEO, ""), {"applyViewInfo none"}, {}},
        {"full screen makes the record", true, {}, Event(CONTROL_TO_MODEL_FULLSCREEN, viewOfTheView().toText()),
         {"applyViewInfo record"}, {}},
        {"post-processing", true, {kViewInfo}, Event(CONTROL_TO_MODEL_POSTPROCESSING, "7"), {"applyViewInfo record"},
         {}},
        {"replay does nothing", true, {}, Event(CONTROL_TO_MODEL_REPLAY, ""), {}, {}},
        {"resume does nothing", true, {}, Event(CONTROL_TO_MODEL_RESUME, ""), {}, {}},
        {"resume from offset does nothing", true, {}, Event(CONTROL_TO_MODEL_RESUME_FROM_OFFSET, ""), {}, {}},
        {"another model's request", true, {}, Event(CONTROL_TO_MODEL_GET_USER_PREFERENCES, ""), {}, {}},
        {"the group's first bound", true, {}, Event(CONTROL_TO_MODEL_FIRST, ""), {}, {}},
        {"the group's last bound", true, {}, Event(CONTROL_TO_MODEL_LAST, ""), {}, {}},
        {"a view command", true, {}, Event(VIEW_TO_CONTROL_PLAY, ""), {}, {}},
        {"exit", true, {}, Event(CONTROL_TO_MODEL_EXIT, "x"), {"close"}, {Event(MODEL_TO_CONTROL_EXIT, "")}},
        {"exit without a facade", false, {}, Event(CONTROL_TO_MODEL_EXIT, ""), {}, {Event(MODEL_TO_CONTROL_EXIT, "")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelFixture fixture(c.withFacade);
        for (const Event& earlier : c.before) fixture.send(earlier.getId(), earlier.getPayload());
        // send() has to run before the calls are compared, as it is what empties and refills the
        // list.
        EXPECT_EQ(fixture.send(c.message.getId(), c.message.getPayload()), describe(c.replies));
        EXPECT_EQ(fixture.facade.calls(), c.calls);
    }
}

// A refused open is answered with the facade's reason, which the control
// passes on to the view.
TEST(PlayerModel, ARefusedOpenCarriesTheFacadesReason) {
    ModelFixture fixture;
    fixture.send(kViewInfo.getId(), kViewInfo.getPayload());
    // The facade refuses by its return value and not by throwing, so the answer is an open failure
    // and not an exception event.
    fixture.facade.setOpenResult(false);
    fixture.facade.openFailure = "the file is cut short";
    EXPECT_EQ(fixture.send(CONTROL_TO_MODEL_OPEN_MEDIA, "2 /m/cut.mp4 \n"),
              describe(std::vector<Event>{Event(MODEL_TO_CONTROL_OPEN_FAILED, "the file is cut short")}));
}

// Once the player is being taken down the model lets go of the facade: the
// request it is handling ends first (detaching waits for it), and no later
// request reaches the facade or is answered.
TEST(PlayerModel, OnceDetachedNoRequestReachesTheFacade) {
    ModelFixture fixture;
    fixture.send(kViewInfo.getId(), kViewInfo.getPayload());
    // The message below is sent without send(), so the calls left by the view information are
    // removed by hand.
    fixture.facade.takeCalls();
    // Pause is the first call of a play request, so the closed gate holds the model in the middle
    // of handling it.
    fixture.facade.closeGate("pause");
    std::thread handling([&] { fixture.model.propertyChange(Event(CONTROL_TO_MODEL_PLAY, "")); });
    while (!fixture.facade.isHeldAtGate()) std::this_thread::yield();
    // Detaching runs on a thread of its own because it is expected to block; on this thread it
    // could never get to opening the gate.
    std::future<void> detached = std::async(std::launch::async, [&] { fixture.model.detachFacade(); });
    // A timeout is the wanted result here: after 50 ms the detach is still waiting for the
    // request.
    EXPECT_EQ(detached.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
        << "detached while a request was still at the facade";
    fixture.facade.openGate("pause");
    handling.join();
    detached.get();
    // The request held at the gate was carried out to its end, not cut off after pause, and its
    // answer was sent.
    EXPECT_EQ(fixture.facade.takeCalls(), (std::vector<std::string>{"pause", "play", "start"}));
    ASSERT_EQ(fixture.recorder.events().size(), 1u);
    EXPECT_EQ(fixture.recorder.events()[0].getId(), MODEL_TO_CONTROL_PLAYING);

    // Being detached is not the same as never having had a facade: there exit is still answered,
    // here even exit stays silent.
    for (const Event& request :
         {kViewInfo, Event(CONTROL_TO_MODEL_OPEN_MEDIA, "0 /m/a.avi \n"), Event(CONTROL_TO_MODEL_VOLUME, "20"),
          Event(CONTROL_TO_MODEL_RECONFIGURE_VIDEO, ""), Event(CONTROL_TO_MODEL_STOP, ""),
          Event(CONTROL_TO_MODEL_EXIT, "")}) {
        SCOPED_TRACE(request.getId());
        EXPECT_TRUE(fixture.send(request.getId(), request.getPayload()).empty());
        EXPECT_TRUE(fixture.facade.calls().empty());
    }
}

TEST(PlayerModel, VolumeAndQualityChangeTheSharedRecord) {
    ModelFixture fixture;
    fixture.send(kViewInfo.getId(), kViewInfo.getPayload());
    fixture.send(CONTROL_TO_MODEL_VOLUME, "55");
    fixture.send(CONTROL_TO_MODEL_POSTPROCESSING, "7");
    fixture.send(CONTROL_TO_MODEL_VOLUME, "loud");  // not a number: the volume stays
    ASSERT_NE(fixture.model.getViewInfo(), nullptr);
    EXPECT_EQ(fixture.model.getViewInfo()->getVolume(), 55);
    EXPECT_EQ(fixture.model.getViewInfo()->getQuality(), 7);
    // The four are the view information itself, the volume, the quality and the volume that was
    // not a number.
    EXPECT_EQ(fixture.facade.applied().size(), 4u);  // applied after every change, also the refused one

    // What the facade fills in at open comes back with the view's settings.
    const std::vector<std::string> replies = fixture.send(CONTROL_TO_MODEL_OPEN_MEDIA, "0 /m/a.avi \n");
    // View record, media name, total time and opened, in that order.
    ASSERT_EQ(replies.size(), 4u);
    ViewInfo sent;
    // Index 0 is the first event since the fixture was made. It belongs to the open because view
    // information, volume and quality changes send no answer.
    sent.fromText(fixture.recorder.events().at(0).getPayload());
    EXPECT_EQ(sent.getVolume(), 55);
    EXPECT_EQ(sent.getQuality(), 7);
    EXPECT_EQ(sent.getVideoWidth(), 320);
    EXPECT_EQ(sent.getWindowId(), 12);
}

TEST(PlayerModel, AFailureIsAnsweredWithItsTextAndNothingElse) {
    ModelFixture fixture;
    fixture.send(kViewInfo.getId(), kViewInfo.getPayload());
    fixture.facade.failOn("open", "no such file");
    // The answer's fields are separated by blanks, so blanks inside the failure text are sent as
    // carets: "no such file" becomes "no^such^file". A thrown failure gives the exception event
    // and no open-failed event beside it.
    EXPECT_EQ(fixture.send(CONTROL_TO_MODEL_OPEN_MEDIA, "0 /m/a.avi \n"),
              describe(std::vector<Event>{
                  Event(MODEL_TO_CONTROL_EXCEPTION, "NoClassTypeSet facadeFailure errorStop no^such^file \n")}));
    // The calls after the failing one are not made.
    EXPECT_EQ(fixture.facade.calls(), std::vector<std::string>{"open 0 /m/a.avi"});

    // A record text that does not read is a failure as well; the facade is
    // not called.
    const std::vector<std::string> replies = fixture.send(CONTROL_TO_MODEL_VIEW_INFO, "1 2 three");
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(fixture.recorder.events().back().getId(), MODEL_TO_CONTROL_EXCEPTION);
    EXPECT_TRUE(fixture.facade.calls().empty());
    EXPECT_EQ(fixture.model.getViewInfo()->getWindowId(), 12);  // the record is unchanged
}

namespace {

// Throws a standard exception instead of a ZembException, from the first call that a play request
// makes.
class ThrowingFacade : public FakeFacade {
public:
    bool pause() override { throw std::runtime_error("device gone"); }
};

}  // namespace

TEST(PlayerModel, AFailureOfAnyKindIsAnswered) {
    PlayerMessagesScope messages;
    ThrowingFacade facade;
    Recorder recorder;
    EventSupport answers;
    answers.addListener(&recorder);
    PlayerModel model;
    model.addObjectPointer("eventSupport", &answers);
    model.addObjectPointer("playbackFacade", &facade);
    // The exception must not leave propertyChange(); escaping here would end the test before the
    // answer is looked at.
    model.propertyChange(Event(CONTROL_TO_MODEL_PLAY, ""));
    const std::vector<Event> replies = recorder.events();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].getId(), MODEL_TO_CONTROL_EXCEPTION);
    // The text of a foreign exception is carried over as well, with its blank replaced by a caret.
    EXPECT_NE(replies[0].getPayload().find("device^gone"), std::string::npos);
}

TEST(PlayerModel, LinksAndListeners) {
    PlayerModel model;
    // The node's name is part of the message expected below, which tells which node of a graph has
    // the bad link.
    model.setName("playerModel");
    EXPECT_EQ(model.getClassType(), "PlayerModel");
    try {
        model.addObjectPointer("viewEventSupport", nullptr);
        FAIL() << "an unknown link was taken";
    } catch (const ZembException& e) {
        EXPECT_EQ(e.getMessage(), "Model::addObjectPointer() Unhandled object: viewEventSupport in node: playerModel");
    }
    // A correct link name is not enough: an object of the wrong class is refused when it is
    // linked, not at the first request.
    EventSupport notAFacade;
    EXPECT_THROW(model.addObjectPointer("playbackFacade", &notAFacade), ZembException);
    Recorder listener;
    // Listeners are passed on to the linked event source, so there is nothing to add them to
    // before that link is set.
    EXPECT_THROW(model.addListener(&listener, nullptr), ZembException);  // no event source yet

    PlayerMessagesScope messages;
    EventSupport answers;
    model.addObjectPointer("eventSupport", &answers);
    // Supplying a CallThread switches the source to delivering on that thread. The test keeps no
    // pointer to it and does not delete it.
    model.addListener(&listener, new CallThread());
    EXPECT_FALSE(answers.isSynchronousEvents());
    model.propertyChange(Event(CONTROL_TO_MODEL_EXIT, ""));
    // The event now arrives on another thread, possibly after propertyChange() has returned, so
    // the test waits for it instead of checking at once.
    EXPECT_TRUE(waitFor([&] { return listener.count() == 1; }));
}
