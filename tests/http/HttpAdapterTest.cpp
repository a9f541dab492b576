/*
 * Runs HttpAdapter against a loopback server with queued replies and checks what its receivers
 * get. The exchanges follow one order: queue a reply, send from an adapter in an inner scope, then
 * read the recorded results once that scope has ended. Destroying the adapter is what waits for
 * the request thread, so the results can be read without a lock afterwards. Receivers are declared
 * outside that scope because they must outlive the adapter. For enciphered exchanges the tests
 * play the server's part with CryptUtility and the keys of CryptParameters.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackHttpServer.h"
#include "RecordingLog.h"
#include "tools/http/HttpAdapter.h"
#include "tools/http/XmlEventListener.h"
#include "tools/security/CryptParameters.h"
#include "tools/security/CryptUtility.h"

using std::chrono::milliseconds;

namespace {

// Records what reaches it and on which thread.
class RecordingReceiver : public XmlEventListener {
public:
    // Copies the text by its length, so it outlasts the caller's buffer. Both vectors grow under
    // one lock, which keeps an index in texts and the same index in threads on one call.
    void processXmlEvent(const char* data, std::size_t length) override {
        std::lock_guard<std::mutex> lock(mutex_);
        texts.emplace_back(data, length);
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<std::string> texts;
    std::vector<std::thread::id> threads;

private:
    std::mutex mutex_;
};

// Tells failures apart from replies.
class FailureReceiver : public RecordingReceiver {
public:
    // Counted without the lock, since the tests read it only after the reporting adapter is gone.
    void processXmlFailure() override { ++failures; }
    int failures = 0;
};

// Bounds that keep a stuck exchange from holding up the run. The size limit of 64 * 1024 = 65536
// lies far above the bodies queued here.
HttpTransferLimits shortLimits() {
    HttpTransferLimits limits;
    limits.connectTimeout = 2000;
    limits.totalTimeout = 2000;
    limits.maxReplySize = 64 * 1024;
    return limits;
}

// One request through an adapter; returns after the adapter is destroyed.
void exchange(LoopbackHttpServer& server, XmlEventListener* receiver, const std::string& query,
              bool encrypted = false, const std::string& path = "/v.xml") {
    HttpAdapter adapter(receiver, server.host(), server.port(), path, false, encrypted, "text/xml");
    adapter.setLimits(shortLimits());
    adapter.setFlag(true);
    adapter.sendRequest(query);
}

}  // namespace

TEST(HttpAdapterTest, ReceiversHearTheReplyOnTheRequestThreadBeforeDestructionEnds) {
    LoopbackHttpServer server(2, milliseconds(10000));
    server.enqueue(LoopbackHttpServer::reply(200, "<?xml version=\"1.0\"?><r/>"));
    RecordingReceiver first;
    FailureReceiver second;
    {
        HttpAdapter adapter(&first, server.host(), server.port(), "/v.xml", false, false, "text/xml");
        adapter.setLimits(shortLimits());
        adapter.addReceiver(&second);
        // first is now registered twice, by the constructor and here, so it must hear the single
        // reply twice while second hears it once.
        adapter.addReceiver(&first);
        adapter.sendRequest(" ");
    }
    // ASSERT rather than EXPECT: it ends the test before the indexing below could run past a
    // vector that is too short.
    ASSERT_EQ(2u, first.texts.size());
    EXPECT_EQ("<?xml version=\"1.0\"?><r/>", first.texts[0]);
    EXPECT_EQ(first.texts[0], first.texts[1]);
    ASSERT_EQ(1u, second.texts.size());
    EXPECT_EQ(0, second.failures);
    EXPECT_NE(std::this_thread::get_id(), first.threads[0]);
    EXPECT_EQ("/v.xml", server.requests().at(0).target);
}

TEST(HttpAdapterTest, FailedExchangeIsReportedAsAFailure) {
    LoopbackHttpServer server(4, milliseconds(10000));
    server.enqueue(LoopbackHttpServer::reply(404, "<!DOCTYPE HTML><html>not found</html>"));
    // The body is well-formed XML on purpose: the status alone must make it a failure, whatever
    // the body looks like.
    server.enqueue(LoopbackHttpServer::reply(500, "<?xml version=\"1.0\"?><error/>"));
    for (int i = 0; i < 2; ++i) {
        FailureReceiver tells;
        RecordingReceiver plain;
        {
            HttpAdapter adapter(&tells, server.host(), server.port(), "/v.xml", false, false, "text/xml");
            adapter.setLimits(shortLimits());
            adapter.addReceiver(&plain);
            adapter.sendRequest("");
        }
        EXPECT_EQ(1, tells.failures);
        EXPECT_TRUE(tells.texts.empty());
        // A receiver that does not tell failures apart gets the empty text.
        ASSERT_EQ(1u, plain.texts.size());
        EXPECT_EQ("", plain.texts[0]);
    }
}

TEST(HttpAdapterTest, StalledServerEndsInAFailureWithinTheTimeOut) {
    LoopbackHttpServer server(2, milliseconds(10000));
    LoopbackHttpServer::Reply silent;
    silent.silent = true;
    server.enqueue(silent);
    FailureReceiver receiver;
    auto start = std::chrono::steady_clock::now();
    {
        HttpAdapter adapter(&receiver, server.host(), server.port(), "/v.xml", false, false, "text/xml");
        HttpTransferLimits limits = shortLimits();
        // Replaces the 2000 of shortLimits, since with a silent server the test lasts as long as
        // this limit. The bound of five seconds below is much looser, to leave room for a slow
        // machine.
        limits.totalTimeout = 300;
        adapter.setLimits(limits);
        adapter.sendRequest(" ");
        // sendRequest returns without waiting for the reply, so the request is still under way
        // here. The wait falls into the destructor at the end of the block, which the time
        // measured below therefore includes.
        EXPECT_TRUE(adapter.isRunning());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(1, receiver.failures);
}

TEST(HttpAdapterTest, ReceiverListKeepsOrderAndRemovesEveryEntry) {
    RecordingReceiver a;
    RecordingReceiver b;
    // No request is sent in this test, so the host "h" is never contacted and no server is needed.
    HttpAdapter adapter(&a, "h", 80, "/", false, false, "text/xml");
    adapter.addReceiver(&b);
    adapter.addReceiver(&a);
    EXPECT_EQ((std::vector<XmlEventListener*>{&a, &b, &a}), adapter.getReceivers());
    RecordingReceiver stranger;
    EXPECT_FALSE(adapter.removeReceiver(&stranger));
    EXPECT_EQ(3u, adapter.getReceivers().size());
    // One call takes out both entries of a, turning {a, b, a} into {b}. The stranger above shows
    // the other answer: false, with the list left as it was.
    EXPECT_TRUE(adapter.removeReceiver(&a));
    EXPECT_EQ((std::vector<XmlEventListener*>{&b}), adapter.getReceivers());

    // Called directly, so the text arrives without any exchange, and b, listed once, gets it once.
    adapter.notifyReceivers("text");
    ASSERT_EQ(1u, b.texts.size());
    EXPECT_EQ("text", b.texts[0]);
    EXPECT_FALSE(adapter.getFlag());
    adapter.setFlag(true);
    EXPECT_TRUE(adapter.getFlag());
}

TEST(HttpAdapterTest, AdapterThatNeverSentIsDestroyedAtOnce) {
    // A null receiver is accepted but not entered in the list, which stays empty.
    HttpAdapter adapter(nullptr, "h", 80, "/", false, false, "text/xml");
    EXPECT_FALSE(adapter.isRunning());
    EXPECT_TRUE(adapter.getReceivers().empty());
}

TEST(HttpAdapterTest, EncipheredModeEnciphersTheQueryAndDeciphersTheReply) {
    CryptParameters serverKeys;
    CryptUtility cipher;
    const std::string plainReply = "<reply><minVersion>2.0</minVersion></reply>";
    LoopbackHttpServer server(2, milliseconds(10000));
    // The reply is made with the reply key and the query is read back with the request key, so an
    // adapter that swapped the two would fail here.
    server.enqueue(LoopbackHttpServer::reply(200,
        cipher.encryptString(serverKeys.getReplyKey(), plainReply, "seed", "SHARK", 1000)));

    FailureReceiver receiver;
    exchange(server, &receiver, "client=1&ask=version", true, "/e");
    ASSERT_EQ(1u, receiver.texts.size());
    EXPECT_EQ(plainReply, receiver.texts[0]);
    EXPECT_EQ(0, receiver.failures);

    const std::string target = server.requests().at(0).target;
    // With position 0, rfind can match only at the very start, which makes this a prefix test. The
    // substr(2) below then drops "/e" and leaves the enciphered query.
    ASSERT_EQ(0u, target.rfind("/e", 0));
    EXPECT_EQ("client=1&ask=version",
              cipher.decryptText(target.substr(2), serverKeys.getRequestKey(), serverKeys.getAlgorithm()));
}

TEST(HttpAdapterTest, EncipheredModePassesXmlOnAndEmptiesAnHtmlPage) {
    // The server answers 200 in plain text although the adapter expects enciphered replies. XML
    // passes unchanged, even cut down to the three characters "<?x", while the HTML page arrives
    // as an empty text and not as a failure.
    struct Case {
        std::string body;
        std::string delivered;
    } cases[] = {
        {"<?xml version=\"1.0\"?><plain/>", "<?xml version=\"1.0\"?><plain/>"},
        {"<!DOCTYPE HTML PUBLIC><html>maintenance</html>", ""},
        {"<?x", "<?x"},
    };
    LoopbackHttpServer server(4, milliseconds(10000));
    for (const Case& c : cases) server.enqueue(LoopbackHttpServer::reply(200, c.body));
    // Runs in the order the replies were queued, one exchange for each, so a case meets its own
    // body.
    for (const Case& c : cases) {
        FailureReceiver receiver;
        exchange(server, &receiver, "q", true);
        ASSERT_EQ(1u, receiver.texts.size()) << c.body;
        EXPECT_EQ(c.delivered, receiver.texts[0]);
        EXPECT_EQ(0, receiver.failures);
    }
}

TEST(HttpAdapterTest, EncipheredReplyThatCannotBeDecipheredIsAFailure) {
    CryptParameters keys;
    CryptUtility cipher;
    LoopbackHttpServer server(4, milliseconds(10000));
    // Unlike the page in the test above, this one has no DOCTYPE in front, and it has to end as a
    // failure instead of an empty text.
    server.enqueue(LoopbackHttpServer::reply(200, "<html>not enciphered</html>"));
    // Made for the request key, so the reply key cannot read it.
    server.enqueue(LoopbackHttpServer::reply(200,
        cipher.encryptString(keys.getRequestKey(), "secret", "seed", "SHARK", 1000)));
    for (int i = 0; i < 2; ++i) {
        FailureReceiver receiver;
        exchange(server, &receiver, "q", true);
        // Not even an empty text may arrive, or the receiver would take the failure for a reply as
        // well.
        EXPECT_TRUE(receiver.texts.empty()) << i;
        EXPECT_EQ(1, receiver.failures) << i;
    }
}

TEST(HttpAdapterTest, FailedSignUpLogsNoPersonalData) {
    RecordingLog log;
    LoopbackHttpServer server(4, milliseconds(10000));
    server.enqueue(LoopbackHttpServer::reply(500, "<html>down</html>"));
    LoopbackHttpServer::Reply silent;
    silent.silent = true;
    server.enqueue(silent);
    // The form values travel in the path, and sendRequest gets just a blank, so a log line that
    // quoted the request target would reveal them.
    const std::string path =
        "/join.php" + HttpClient::buildQuery({{"email", "jane.private@example.com"}, {"lname", "Privatename"}});
    for (int i = 0; i < 2; ++i) {
        FailureReceiver receiver;
        // Destroyed at the end of each pass, so both the 500 and the time-out have run their
        // course before the log is searched.
        HttpAdapter adapter(&receiver, server.host(), server.port(), path, false, false, "text/html");
        HttpTransferLimits limits = shortLimits();
        limits.totalTimeout = 300;
        adapter.setLimits(limits);
        adapter.sendRequest(" ");
    }
    // Checked first because an empty log would satisfy the search below without proving anything.
    ASSERT_GE(log.lines().size(), 2u);
    EXPECT_TRUE(log.mentions("HttpClient::performRequest failed"));
    // Fragments instead of whole values, so that a partly quoted address is noticed too.
    for (const char* secret : {"jane", "private", "Privatename", "join.php", "example.com"}) {
        EXPECT_FALSE(log.mentions(secret)) << secret;
    }
}
