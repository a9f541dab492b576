/*
 * Drives the HTTP model through events, as its users do: an event with id 0 carries the text form
 * of the request settings, the model makes the exchange, and one answer event leaves through the
 * linked EventSupport. Id 7 brings the reply text, id 8 reports a failure with an empty payload.
 * Tests built on Wiring use synchronous sources, so the answer is already recorded when fireEvent
 * returns. The last test puts a CallThread on both sides and has to wait for the answer.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "LoopbackHttpServer.h"
#include "framework/EnumMessages.h"
#include "framework/EventSupport.h"
#include "framework/HttpCommuncationModel.h"
#include "framework/PropertyNameValueElementVisitor.h"
#include "framework/ZembMvcFactory.h"
#include "tools/CallThread.h"
#include "tools/http/HttpClient.h"
#include "tools/http/HttpRequestSettings.h"

using std::chrono::milliseconds;

namespace {

// Keeps the events in order of arrival. Tests with synchronous sources read the list directly;
// once another thread delivers, waitForEvent and snapshot must be used, because they take the
// mutex.
class RecordingListener : public Listener {
public:
    void propertyChange(Event event) override {
        std::lock_guard<std::mutex> lock(mutex_);
        events.push_back(event);
    }
    // Waits (bounded) for the first event from another thread.
    bool waitForEvent() {
        // 500 rounds of 10 ms bound the wait to about five seconds, so a lost answer fails the
        // test instead of hanging it.
        for (int i = 0; i < 500; ++i) {
            {
                // The inner block releases the lock before the sleep; held longer, it would keep
                // propertyChange from adding the awaited event.
                std::lock_guard<std::mutex> lock(mutex_);
                if (!events.empty()) return true;
            }
            std::this_thread::sleep_for(milliseconds(10));
        }
        return false;
    }
    std::vector<Event> snapshot() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events;
    }
    std::vector<Event> events;

private:
    std::mutex mutex_;
};

// Names for the log lines of asynchronous sources, while a test runs.
class ScopedMessages : public EnumMessages {
public:
    // The exchange installs this object and fetches the former one in a single step; the
    // destructor puts that one back, so nested scopes must end in reverse order.
    ScopedMessages() : previous_(enumMessages.exchange(this)) {}
    ~ScopedMessages() override { enumMessages.store(previous_); }
    int32_t getId(const std::string&) override { return 0; }
    std::string getName(int32_t id) override { return "message " + std::to_string(id); }

private:
    EnumMessages* previous_;
};

// Sets an attribute the way the configuration does.
void setProperty(GraphNodePattern& node, const std::string& name, const std::string& value) {
    PropertyNameValueElementVisitor visitor;
    visitor.setPropertyName(name);
    visitor.setPropertyValue(value);
    // The visitor is offered to each attribute in turn. A normal return from accept means that
    // this attribute was not the one, and the search goes on.
    for (NameValueElement* element : node.getAttributes()) {
        try {
            element->accept(visitor);
        } catch (const ZembException& signal) {
            // Success is reported by an exception with this id; an exception with another id is a
            // real error and is passed on.
            if (signal.getId() == VisitorConfigurationException::visitorSucceeded) return;
            throw;
        }
    }
    // FAIL records the failure and leaves only this helper; the calling test continues.
    FAIL() << "no attribute " << name;
}

// The wiring of the player: requests come on one source, answers leave on
// another, both synchronous.
struct Wiring {
    Wiring() {
        // The model sends its answers through the source linked under this name, so the link has
        // to exist before the first request.
        model.addObjectPointer("eventSupport", &answers);
        answers.addListener(&requester);
        requests.addListener(&model);
        setProperty(model, "connectTimeout", "2000");
        setProperty(model, "totalTimeout", "2000");
        setProperty(model, "maxReplySize", "65536");
    }
    void ask(LoopbackHttpServer& server, const std::string& contentType, const std::string& path = "/v.xml") {
        // The query of one blank adds nothing to the URL, so the server sees exactly the given
        // path.
        HttpRequestSettings settings(server.host(), server.port(), path, contentType, " ", false, false);
        // Only id 0 asks for an exchange. Both sources are synchronous, so request, transfer and
        // answer all happen inside this call.
        requests.fireEvent(Event(0, settings.toText()));
    }

    HttpCommuncationModel model;
    EventSupport requests;
    EventSupport answers;
    RecordingListener requester;
};

}  // namespace

TEST(HttpCommuncationModelTest, RequestMakesOneGetAndOneAnswerBeforeItReturns) {
    LoopbackHttpServer server(2, milliseconds(10000));
    server.enqueue(LoopbackHttpServer::reply(200, "<?xml version=\"1.0\"?><reply/>"));
    Wiring wiring;
    wiring.ask(server, HttpRequestSettings::textXml);
    ASSERT_EQ(1u, wiring.requester.events.size());
    EXPECT_EQ(7, wiring.requester.events[0].getId());
    EXPECT_EQ("<?xml version=\"1.0\"?><reply/>", wiring.requester.events[0].getPayload());
    ASSERT_EQ(1u, server.requests().size());
    EXPECT_EQ("/v.xml", server.requests()[0].target);
    // The model keeps the settings of the request it has served.
    EXPECT_EQ(HttpRequestSettings::textXml, wiring.model.getSettings().getContentType());
}

TEST(HttpCommuncationModelTest, SignUpFormArrivesWholeThroughTheRequestText) {
    LoopbackHttpServer server(2, milliseconds(10000));
    server.enqueue(LoopbackHttpServer::reply(200, "<html>thanks</html>"));
    // The values hold characters with a meaning on the way: "&", "=" and "#" in a URL, and blanks
    // and "^" in the settings text, where "^" stands for a blank. buildQuery must escape them
    // first, or "line^two" would arrive as "line two".
    const std::vector<std::pair<std::string, std::string>> form = {
        {"email", "a&b=c@example.com"}, {"fname", "Mary Ann"}, {"lname", "O'Neil #2\nline^two"},
        {"join", "yes"}, {"join_news", "yes"}};
    Wiring wiring;
    wiring.ask(server, HttpRequestSettings::textHtml, "/join.php" + HttpClient::buildQuery(form));
    ASSERT_EQ(1u, wiring.requester.events.size());
    EXPECT_EQ(7, wiring.requester.events[0].getId());
    ASSERT_EQ(1u, server.requests().size());
    const std::string target = server.requests()[0].target;
    EXPECT_EQ(0u, target.rfind("/join.php?email=", 0));
    for (const auto& field : form) EXPECT_EQ(field.second, LoopbackHttpServer::queryValue(target, field.first));
}

TEST(HttpCommuncationModelTest, AnswerDependsOnContentTypeAndReply) {
    // For text/xml a reply that starts with "<!DOCTYPE HTML" counts as a web page and fails. The
    // match is case-sensitive and needs the whole prefix, so "<!DOCTYPE HTM", one letter short,
    // passes. An empty reply fails for text/xml and text/html but is a valid answer for the other
    // types.
    struct Case {
        std::string contentType;
        int status;
        std::string body;
        int id;
        std::string payload;
    } cases[] = {
        {"text/xml", 200, "<!DOCTYPE HTML PUBLIC><html>moved</html>", 8, ""},
        {"text/xml", 200, "<!doctype html><html>page</html>", 7, "<!doctype html><html>page</html>"},
        {"text/xml", 200, "<!DOCTYPE HTM", 7, "<!DOCTYPE HTM"},
        {"text/xml", 200, "", 8, ""},
        {"text/html", 200, "<!DOCTYPE HTML><html>thanks</html>", 7, "<!DOCTYPE HTML><html>thanks</html>"},
        {"text/html", 200, "", 8, ""},
        {"application/octet-stream", 200, "", 7, ""},
        {"text/plain", 200, "anything", 7, "anything"},
        // A failed exchange is a failure whatever the kind of reply.
        {"text/xml", 404, "<?xml version=\"1.0\"?><missing/>", 8, ""},
        {"text/html", 500, "<html>server error</html>", 8, ""},
        {"text/plain", 404, "not found", 8, ""},
    };
    LoopbackHttpServer server(16, milliseconds(20000));
    // Replies are queued in table order and each case makes one request, so both loops stay in
    // step; a second request in one case would shift all later ones.
    for (const Case& c : cases) server.enqueue(LoopbackHttpServer::reply(c.status, c.body));
    for (const Case& c : cases) {
        Wiring wiring;
        wiring.ask(server, c.contentType);
        ASSERT_EQ(1u, wiring.requester.events.size()) << c.contentType << " " << c.body;
        EXPECT_EQ(c.id, wiring.requester.events[0].getId()) << c.contentType << " " << c.body;
        EXPECT_EQ(c.payload, wiring.requester.events[0].getPayload()) << c.contentType << " " << c.body;
    }
}

TEST(HttpCommuncationModelTest, ReplyTextEndsAtItsFirstZeroByte) {
    Wiring wiring;
    HttpRequestSettings settings("h", 80, "/p", "text/plain", " ", false, false);
    wiring.model.propertyChange(Event(1, settings.toText()));  // ignored
    EXPECT_TRUE(wiring.requester.events.empty());
    const char data[] = {'a', 'b', '\0', 'c'};
    // Called directly, without a server. The length covers all four bytes, yet the payload must
    // end before the zero byte.
    wiring.model.processXmlEvent(data, sizeof data);
    ASSERT_EQ(1u, wiring.requester.events.size());
    EXPECT_EQ("ab", wiring.requester.events[0].getPayload());
}

TEST(HttpCommuncationModelTest, StalledServerGivesFailureWithinTheTimeOut) {
    LoopbackHttpServer server(2, milliseconds(10000));
    LoopbackHttpServer::Reply silent;
    silent.silent = true;
    server.enqueue(silent);
    Wiring wiring;
    // Replaces the 2000 that Wiring has set.
    setProperty(wiring.model, "totalTimeout", "300");
    auto start = std::chrono::steady_clock::now();
    wiring.ask(server, HttpRequestSettings::textXml);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_EQ(1u, wiring.requester.events.size());
    EXPECT_EQ(8, wiring.requester.events[0].getId());
}

TEST(HttpCommuncationModelTest, UnreachableServerAndBrokenRequestGiveFailure) {
    int port;
    {
        LoopbackHttpServer closed(1, milliseconds(1000));
        port = closed.port();
    }
    Wiring wiring;
    // text/plain accepts even an empty reply, so id 8 can only come from the failed exchange, not
    // from a check of the content.
    HttpRequestSettings settings("127.0.0.1", port, "/v.xml", "text/plain", " ", false, false);
    wiring.requests.fireEvent(Event(0, settings.toText()));
    // Three words instead of seven cannot be read as settings. The model still has to answer, or
    // the requester would wait for a reply that does not come.
    wiring.requests.fireEvent(Event(0, "^ 80 host-only"));
    ASSERT_EQ(2u, wiring.requester.events.size());
    for (const Event& event : wiring.requester.events) {
        EXPECT_EQ(8, event.getId());
        EXPECT_EQ("", event.getPayload());
    }
}

TEST(HttpCommuncationModelTest, OtherMessagesChangeNothingAndSendNothing) {
    LoopbackHttpServer server(2, milliseconds(5000));
    Wiring wiring;
    HttpRequestSettings settings(server.host(), server.port(), "/v.xml", "text/xml", " ", false, false);
    // The text is a valid request, so only the id can hold the model back. 7 and 8 are the ids of
    // its own answers, which must not start a new exchange.
    for (int id : {1, 7, 8, -1, 1000000}) wiring.requests.fireEvent(Event(id, settings.toText()));
    EXPECT_TRUE(wiring.requester.events.empty());
    EXPECT_TRUE(server.requests().empty());
    // Still equal to a default record: the ignored messages were not even stored.
    EXPECT_EQ(HttpRequestSettings(), wiring.model.getSettings());
}

TEST(HttpCommuncationModelTest, FactoryMakesTheModelOnlyByItsExactName) {
    ZembMvcFactory factory;
    std::unique_ptr<GraphNodePattern> model(factory.create("HttpCommuncationModel"));
    ASSERT_NE(nullptr, model);
    EXPECT_NE(nullptr, dynamic_cast<HttpCommuncationModel*>(model.get()));
    // Near misses in spelling, case and length, among them a trailing blank, all give null, so a
    // configuration has to use the class name letter for letter.
    for (const char* name : {"HttpCommunicationModel", "httpCommuncationModel", "HttpCommuncationModel ", ""}) {
        std::unique_ptr<GraphNodePattern> none(factory.create(name));
        EXPECT_EQ(nullptr, none) << name;
    }
}

TEST(HttpCommuncationModelTest, AsynchronousSourcesOnBothSides) {
    // Declared first and so destroyed last: the names stay available until both sources are gone.
    ScopedMessages names;
    LoopbackHttpServer server(2, milliseconds(10000));
    server.enqueue(LoopbackHttpServer::reply(200, "<?xml version=\"1.0\"?><r/>"));
    HttpCommuncationModel model;
    RecordingListener requester;
    EventSupport answers;
    EventSupport requests;
    model.addObjectPointer("eventSupport", &answers);
    // The model passes the listener on to the linked source, which becomes asynchronous, as the
    // next line shows. The link above must therefore come first.
    model.addListener(&requester, new CallThread());
    EXPECT_FALSE(answers.isSynchronousEvents());
    requests.addListener(&model, new CallThread());

    HttpRequestSettings settings(server.host(), server.port(), "/v.xml", "text/xml", " ", false, false);
    requests.fireEvent(Event(0, settings.toText()));
    ASSERT_TRUE(requester.waitForEvent());
    // The answer came from another thread, so the list is copied under the lock.
    std::vector<Event> events = requester.snapshot();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(7, events[0].getId());
    EXPECT_EQ("<?xml version=\"1.0\"?><r/>", events[0].getPayload());

    HttpCommuncationModel unwired;
    // Without a linked source the model has nowhere to register the listener and throws.
    EXPECT_THROW(unwired.addListener(&requester, new CallThread()), ExecutionException);
}
