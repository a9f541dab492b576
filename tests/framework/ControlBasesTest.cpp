/*
 * Checks how a StateContext passes events to its current state and how states replace each other,
 * then the link names and the default handlers of the control base classes. An event fired on the
 * view source reaches the context, which hands it to the current state; that state may answer on
 * the model source and call setState on the context. Objects are wired by addObjectPointer with a
 * link name, and an unknown name throws. The same hand-over is run with direct delivery and
 * through a CallThread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "EventTestSupport.h"
#include "framework/ControlState.h"
#include "framework/EventControl.h"
#include "framework/EventSupport.h"
#include "framework/MVC.h"
#include "framework/MVCState.h"
#include "framework/Model.h"
#include "framework/StateContext.h"
#include "tools/CallThread.h"
#include "tools/TimeUtility.h"

namespace {

// Only ZembException and its subclasses are caught; anything else escapes and fails the test. The
// fallback text makes a missing exception show up as a plain string mismatch.
std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ZembException& e) {
        return e.getMessage();
    }
    return "nothing thrown";
}

// Two states of a small machine: "Stopped" goes to "Playing" on event 1 and
// lets it act on the same event; "Playing" answers every event on the model
// event source and goes back on event 2.
class TestState : public ControlState {
public:
    // The class type doubles as the state name that StateContext reports after setState.
    TestState(const std::string& classType, int leaveOn) : leaveOn_(leaveOn) { setClassType(classType); }
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override {
        if (linkName == "next") {
            // The cast gives null if the object is not a ControlState. Other link names go to the
            // base class, which throws for those it does not know.
            next_ = dynamic_cast<ControlState*>(object);
            return;
        }
        ControlState::addObjectPointer(linkName, object);
    }
    void propertyChange(Event event) override {
        seen.push_back(event.getId());
        // The answer goes out before the switch, so "101 Stopped" precedes "101 Playing". Adding
        // 100 keeps answers apart from requests, and the check for null serves tests that link no
        // model source.
        if (modelEventSupport != nullptr) modelEventSupport->fireEvent(Event(100 + event.getId(), getClassType()));
        if (event.getId() == leaveOn_) {
            // The context must already point to the next state before that state sees the event,
            // since it may switch again itself.
            context->setState(next_);
            if (handOnSameEvent) next_->propertyChange(event);
        }
    }
    Context* getContext() const { return context; }
    std::vector<int> seen;
    bool handOnSameEvent = false;

private:
    int leaveOn_;
    ControlState* next_ = nullptr;
};

class Answers : public Listener {
public:
    void propertyChange(Event event) override { payloads.push_back(std::to_string(event.getId()) + " " + event.getPayload()); }
    std::vector<std::string> payloads;
};

}  // namespace

TEST(StateContext, HandsOverBetweenStates) {
    StateContext context;
    TestState stopped("Stopped", 1), playing("Playing", 2);
    stopped.handOnSameEvent = true;
    EventSupport view, model;
    Answers answers;
    model.addListener(&answers);
    view.addObjectPointer("listener", &context);
    for (TestState* state : {&stopped, &playing}) {
        state->addObjectPointer("context", &context);
        state->addObjectPointer("modelEventSupport", &model);
    }
    stopped.addObjectPointer("next", &playing);
    playing.addObjectPointer("next", &stopped);

    context.addObjectPointer("state", &stopped);
    EXPECT_EQ(context.getStateName(), "");  // the link alone leaves the name
    view.fireEvent(Event(3, ""));
    view.fireEvent(Event(1, ""));
    EXPECT_EQ(context.getStateName(), "Playing");
    EXPECT_EQ(context.getState(), &playing);
    view.fireEvent(Event(3, ""));
    view.fireEvent(Event(2, ""));
    EXPECT_EQ(context.getStateName(), "Stopped");

    // Event 1 appears in both lists because Stopped hands it on. Playing does not hand on event 2,
    // so Stopped never sees it.
    EXPECT_EQ(stopped.seen, (std::vector<int>{3, 1}));
    EXPECT_EQ(playing.seen, (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(answers.payloads, (std::vector<std::string>{"103 Stopped", "101 Stopped", "101 Playing", "103 Playing",
                                                          "102 Playing"}));
}

TEST(StateContext, HandsOverOnAnAsynchronousSource) {
    TestMessages messages;
    StateContext context;
    TestState stopped("Stopped", 1), playing("Playing", 2);
    stopped.addObjectPointer("context", &context);
    playing.addObjectPointer("context", &context);
    stopped.addObjectPointer("next", &playing);
    playing.addObjectPointer("next", &stopped);
    context.setState(&stopped);
    {
        // The scope ends before the checks, which need all four events delivered by then. The
        // context and states are declared earlier, so they outlive the source that calls them.
        EventSupport source;
        source.addListener(&context, new CallThread());
        for (int id : {1, 3, 2, 1}) source.fireEvent(Event(id, ""));
    }
    EXPECT_EQ(context.getStateName(), "Playing");
    // Without handing on, each event is seen once: Stopped takes 1, Playing takes 3 and 2, and
    // Stopped takes the last 1, which leaves Playing current.
    EXPECT_EQ(stopped.seen, (std::vector<int>{1, 1}));
    EXPECT_EQ(playing.seen, (std::vector<int>{3, 2}));
}

TEST(StateContext, WithoutAStateTheEventIsDropped) {
    SharedRecordingEnvironment environment;
    StateContext context;
    // With no state set, the event leads to a log entry with its id rather than an exception.
    context.propertyChange(Event(5, ""));
    EXPECT_EQ(environment.logger.countStartingWith("StateContext::propertyChange no state for event 5"), 1u);
    context.setState(nullptr);
    EXPECT_EQ(context.getStateName(), "");
}

TEST(ControlBases, LinksByName) {
    EventSupport source;
    Model model;
    model.setName("player");
    model.addObjectPointer("eventSupport", &source);
    EXPECT_EQ(model.getEventSupport(), &source);
    // A null object clears the link.
    model.addObjectPointer("eventSupport", nullptr);
    EXPECT_EQ(model.getEventSupport(), nullptr);
    EXPECT_EQ(messageOf([&] { model.addObjectPointer("events", &source); }),
              "Model::addObjectPointer() Unhandled object: events in node: player");

    TestState state("PlayStoppedState", 0);
    StateContext context;
    state.addObjectPointer("context", &context);
    EXPECT_EQ(state.getContext(), &context);
    // Link names are case-sensitive, and the message begins with the class type of the state.
    EXPECT_EQ(messageOf([&] { state.addObjectPointer("Context", &context); }),
              "PlayStoppedState ControlState::addObjectPointer Unhandled object: Context");
    EXPECT_EQ(state.getContext(), &context);  // the other links are kept

    EventControl control;
    control.setClassType("PreferencesControl");
    for (const char* link : {"viewEventSupport", "modelEventSupport", "errorEventSupport"}) {
        EXPECT_NO_THROW(control.addObjectPointer(link, &source));
    }
    EXPECT_EQ(messageOf([&] { control.addObjectPointer("state", &source); }),
              "PreferencesControl ControlState::addObjectPointer Unhandled object: state");
    // The message starts with a blank because the context has no class type to put in front.
    EXPECT_EQ(messageOf([&] { context.addObjectPointer("states", &state); }),
              " StateContext::addObjectPointer Unhandled object: states");
}

TEST(ControlBases, BaseHandlersIgnoreEvents) {
    Model model;
    EventControl control;
    ControlState state;
    ZembState plain;
    Context context;
    // These calls have no visible result; the test would fail if one of them threw.
    for (Listener* listener : std::vector<Listener*>{&model, &control, &context}) listener->propertyChange(Event(1, "x"));
    state.propertyChange(Event(1, "x"));
    plain.propertyChange(Event(1, "x"));
    context.setState(&state);
    // The state was given no class type, so its name is empty although a state is set.
    EXPECT_EQ(context.getStateName(), "");
    model.execute();
    model.setParameter("a", "b");

    MVCState mvcState;
    mvcState.setStateId(2000001);
    EXPECT_EQ(mvcState.getStateId(), 2000001);
    Container container;
    container.execute();
    container.addGraphNode(new MVCState());
    EXPECT_EQ(container.getGraphNodes().size(), 1u);
}
