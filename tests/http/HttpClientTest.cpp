/*
 * Exercises the HTTP client in two ways: the functions that escape and assemble a URL are checked
 * as plain text, and transfers run against a loopback server. A transfer test creates the server,
 * queues its replies, then makes an Exchange, whose constructor sets limits and calls init. What
 * came of the call is read from the returned text, the client's success flag and failure text, and
 * the server's list of requests. A failed transfer is expected to return the empty text and leave
 * hasSucceeded false.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "LoopbackHttpServer.h"
#include "tools/http/HttpClient.h"

using std::chrono::milliseconds;

namespace {

// One GET against the loopback server, with short limits.
struct Exchange {
    explicit Exchange(LoopbackHttpServer& server, const std::string& path = "/v.xml")
        : client(server.host(), server.port(), path, false) {
        HttpTransferLimits limits;
        limits.connectTimeout = 2000;
        limits.totalTimeout = 3000;
        limits.maxReplySize = 64 * 1024;
        client.setLimits(limits);
        client.init();
    }
    // Cleanup sits in the destructor so that a test left early by a failed ASSERT still releases
    // the client.
    ~Exchange() { client.cleanup(); }
    std::string get(const std::string& query) { return client.performRequest(query); }

    HttpClient client;
};

}  // namespace

TEST(HttpClientTest, UrlEncodeEscapesEverythingButUnreservedCharacters) {
    // Letters, digits and "-._~" pass unchanged; each other byte becomes "%" and two lowercase hex
    // digits, so "=" (0x3d) gives "%3d". A UTF-8 character is escaped byte by byte. The explicit
    // length 3 keeps the zero byte in the string, which would otherwise end before it.
    struct Case {
        std::string text;
        std::string encoded;
    } cases[] = {
        {"a=b&c", "a%3db%26c"},
        {"?x=y", "%3fx%3dy"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b", "a%20b"},
        {"it's 100%", "it%27s%20100%25"},
        {"#\n\r\t+^", "%23%0a%0d%09%2b%5e"},
        {"&+()<>@,;:\"/[]?=", "%26%2b%28%29%3c%3e%40%2c%3b%3a%22%2f%5b%5d%3f%3d"},
        {std::string("\xc3\xa9\x00", 3), "%c3%a9%00"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.encoded, HttpClient::urlEncode(c.text)) << c.text;
}

TEST(HttpClientTest, BuildQueryEscapesEachKeyAndValueOnItsOwn) {
    // No pairs give no "?" either, so the result can be appended to a path unconditionally.
    EXPECT_EQ("", HttpClient::buildQuery({}));
    // Only keys and values are escaped; the joining "&" and "=" stay literal. An "&" inside a
    // value turns into "%26" and cannot start a new pair, and an empty value still keeps its
    // "join=".
    EXPECT_EQ("?email=a%26b%3dc%40d&fname=J%20R%0a%23x&join=",
              HttpClient::buildQuery({{"email", "a&b=c@d"}, {"fname", "J R\n#x"}, {"join", ""}}));
}

TEST(HttpClientTest, UrlIsHostPortPathAndQuery) {
    HttpClient client("h", 8080, "/p", false);
    // A query without a leading "?" is glued to the path and escaped as plain text, so its "="
    // becomes "%3d".
    EXPECT_EQ("http://h:8080/pq%3d1", client.buildUrl("q=1"));
    EXPECT_EQ("http://h:8080/p", client.buildUrl(""));
    // The version check's query of one blank adds nothing: the request stays valid.
    EXPECT_EQ("http://h:8080/p", client.buildUrl(" "));
    // With a leading "?" the query counts as already built: its separators stay and "%20" is not
    // escaped a second time.
    EXPECT_EQ("http://h:8080/p?a=1&b=%20", client.buildUrl("?a=1&b=%20"));
    // Port 80 is the default of http and is left out of the URL.
    client.setPort(80);
    EXPECT_EQ("http://h/pq%3d1", client.buildUrl("q=1"));
}

TEST(HttpClientTest, UrlEscapesWhatMayNotStandInAUrl) {
    HttpClient client("h", 80, "/sign up?email=a b#c&x=50%&y=%41\n", false);
    // The path may bring its own query, whose "?", "&" and "=" survive. "#" must be escaped
    // because it would start a fragment. A "%" followed by two hex digits stays, as in "%41",
    // while the lone one in "50%" becomes "%25".
    EXPECT_EQ("http://h/sign%20up?email=a%20b%23c&x=50%25&y=%41%0a", client.buildUrl(" "));
    // A path without its "/" must not run into the host.
    client.setPath("v.xml");
    EXPECT_EQ("http://h/v.xml", client.buildUrl(""));
}

TEST(HttpClientTest, HostOrPortThatCannotFormAUrlSendsNothing) {
    // Most of these hosts would shift the borders of the URL: text before "@" is read as user
    // information, "/" and "?" end the host, and ":" starts a port. An empty URL is the sign of
    // refusal.
    for (const char* host : {"", "evil.example@h", "h/x", "h:81", "h h", "h?q", "[::1", "h\n"}) {
        HttpClient client(host, 80, "/p", false);
        EXPECT_EQ("", client.buildUrl("")) << host;
    }
    EXPECT_EQ("http://[::1]:8080/p", HttpClient("[::1]", 8080, "/p", false).buildUrl(""));
    // Valid ports run from 1 to 65535; 0 and 65536 are the nearest values outside.
    for (int port : {0, -1, 65536}) EXPECT_EQ("", HttpClient("h", port, "/p", false).buildUrl("")) << port;

    HttpClient client("bad host", 80, "/p", false);
    // The handle exists here, so the failure below comes from the host alone.
    client.init();
    EXPECT_EQ("", client.performRequest("q"));
    EXPECT_FALSE(client.hasSucceeded());
}

TEST(HttpClientTest, WithoutHandleNothingIsSent) {
    LoopbackHttpServer server(4, milliseconds(5000));
    HttpClient client(server.host(), server.port(), "/v.xml", false);
    // init was not called, so there is no handle; the empty request list shows that the server was
    // not reached either.
    EXPECT_EQ("", client.performRequest(" "));
    EXPECT_FALSE(client.hasSucceeded());
    EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClientTest, WriteCallbackJoinsBlocksAndStopsEachAtAZeroByte) {
    HttpClient client;
    char first[] = {'a', 'b', '\0', 'x'};
    char second[] = {'c', 'd'};
    // The result is the whole size of the block, size times count, even where the text is cut: 4
    // is returned though only "ab" is kept.
    EXPECT_EQ(4u, HttpClient::writeCallback(first, 1, 4, &client));
    EXPECT_EQ(2u, HttpClient::writeCallback(second, 2, 1, &client));
    // Without a client to write to, nothing is taken and the result is 0.
    EXPECT_EQ(0u, HttpClient::writeCallback(second, 1, 2, nullptr));
    // The cut applies to each block alone: "cd" is still appended after the zero byte that ended
    // the first block.
    EXPECT_EQ("abcd", client.getReply());

    LoopbackHttpServer server(2, milliseconds(5000));
    server.enqueue(LoopbackHttpServer::reply(200, std::string("ab\0x", 4)));
    Exchange exchange(server);
    EXPECT_EQ("ab", exchange.get(""));
}

TEST(HttpClientTest, ExactPathAndParametersArrive) {
    LoopbackHttpServer server(4, milliseconds(10000));
    server.enqueue(LoopbackHttpServer::reply(200, "<?xml version=\"1.0\"?><ok/>"));
    server.enqueue(LoopbackHttpServer::reply(200, "thanks"));

    Exchange version(server, "/player/version.xml");
    EXPECT_EQ("<?xml version=\"1.0\"?><ok/>", version.get(" "));
    EXPECT_TRUE(version.client.hasSucceeded());
    EXPECT_EQ(200, version.client.getStatus());

    const std::string email = "ann&bob=x@example.com";
    const std::string fname = "Ann Marie\nSecond #1 +";
    // The form travels in the path, and the blank query passed to get adds nothing to it.
    Exchange signUp(server,
                    "/join.php" + HttpClient::buildQuery({{"email", email}, {"fname", fname}, {"join", "yes"}}));
    EXPECT_EQ("thanks", signUp.get(" "));

    auto requests = server.requests();
    // Stops the test before the indexing below if a request is missing.
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("GET", requests[0].method);
    EXPECT_EQ("/player/version.xml", requests[0].target);
    EXPECT_EQ("GET", requests[1].method);
    // rfind with position 0 tries only the start of the text, so it works as a "starts with" test.
    EXPECT_EQ(0u, requests[1].target.rfind("/join.php?", 0));
    EXPECT_EQ(email, LoopbackHttpServer::queryValue(requests[1].target, "email"));
    EXPECT_EQ(fname, LoopbackHttpServer::queryValue(requests[1].target, "fname"));
    EXPECT_EQ("yes", LoopbackHttpServer::queryValue(requests[1].target, "join"));
}

TEST(HttpClientTest, ReplyInTwoBlocksIsJoined) {
    LoopbackHttpServer server(2, milliseconds(10000));
    LoopbackHttpServer::Reply split = LoopbackHttpServer::reply(200,
        "<?xml version=\"1.0\"?><reply>first half, second half</reply>");
    // Two pieces with a pause between them make the body reach the client in more than one block.
    split.pieces = 2;
    split.pause = milliseconds(100);
    server.enqueue(split);
    Exchange exchange(server);
    EXPECT_EQ(split.body, exchange.get(""));
    EXPECT_TRUE(exchange.client.hasSucceeded());
}

TEST(HttpClientTest, ErrorStatusIsAFailureNotAReply) {
    LoopbackHttpServer server(8, milliseconds(10000));
    // 301 belongs to the failures: a redirect is reported as the result, not as a reply.
    for (int status : {404, 500, 301, 204}) {
        server.enqueue(LoopbackHttpServer::reply(status, "<!DOCTYPE HTML><html>error page</html>"));
        Exchange exchange(server);
        std::string body = exchange.get("");
        if (status == 204) {
            // 2xx without content is a success with the empty text.
            EXPECT_TRUE(exchange.client.hasSucceeded());
            continue;
        }
        // The error page is dropped, so a caller cannot mistake it for the text it asked for.
        EXPECT_EQ("", body) << status;
        EXPECT_FALSE(exchange.client.hasSucceeded()) << status;
        EXPECT_NE(std::string::npos, exchange.client.getFailure().find(std::to_string(status)))
            << exchange.client.getFailure();
    }
}

TEST(HttpClientTest, FailureTextNeverCarriesPathOrQuery) {
    LoopbackHttpServer server(2, milliseconds(10000));
    server.enqueue(LoopbackHttpServer::reply(500, "no"));
    // Personal data goes out by both routes, in the path here and in the query below, and status
    // 500 forces a failure text that could repeat it.
    Exchange exchange(server, "/join.php" + HttpClient::buildQuery({{"email", "secret.person@example.com"}}));
    exchange.get("?lname=Secretname");
    EXPECT_FALSE(exchange.client.hasSucceeded());
    EXPECT_EQ(std::string::npos, exchange.client.getFailure().find("secret"));
    // The search is case-sensitive, so the check for "secret" above would not find this word.
    EXPECT_EQ(std::string::npos, exchange.client.getFailure().find("Secretname"));
    EXPECT_EQ(std::string::npos, exchange.client.getFailure().find("join"));
}

TEST(HttpClientTest, SilentServerEndsAtTheTimeOut) {
    LoopbackHttpServer server(2, milliseconds(10000));
    LoopbackHttpServer::Reply silent;
    silent.silent = true;
    server.enqueue(silent);
    Exchange exchange(server);
    HttpTransferLimits limits = exchange.client.getLimits();
    limits.totalTimeout = 300;
    exchange.client.setLimits(limits);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ("", exchange.get(""));
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(exchange.client.hasSucceeded());
    EXPECT_LT(took, std::chrono::seconds(5));
}

TEST(HttpClientTest, EndlessReplyStopsAtTheSizeCap) {
    LoopbackHttpServer server(2, milliseconds(10000));
    LoopbackHttpServer::Reply endless;
    endless.endless = true;
    server.enqueue(endless);
    Exchange exchange(server);
    EXPECT_EQ("", exchange.get(""));
    EXPECT_FALSE(exchange.client.hasSucceeded());
    // A time-out would also give an empty reply; this wording shows that the size cap ended the
    // transfer.
    EXPECT_NE(std::string::npos, exchange.client.getFailure().find("larger than"));
}

TEST(HttpClientTest, DeclaredLengthAboveTheCapIsRefused) {
    LoopbackHttpServer server(2, milliseconds(10000));
    server.enqueue(LoopbackHttpServer::reply(200, std::string(2000, 'x')));
    Exchange exchange(server);
    HttpTransferLimits limits = exchange.client.getLimits();
    // The body of 2000 bytes is above this cap but far below the 65536 set by Exchange, so the
    // refusal also shows that limits changed after init take effect.
    limits.maxReplySize = 1000;
    exchange.client.setLimits(limits);
    EXPECT_EQ("", exchange.get(""));
    EXPECT_FALSE(exchange.client.hasSucceeded());
}

TEST(HttpClientTest, RefusedConnectionIsAFailure) {
    int port;
    {
        // The inner block ends the server's life while port keeps its number, which leaves an
        // address where nobody listens.
        LoopbackHttpServer closed(1, milliseconds(1000));
        port = closed.port();
    }
    HttpClient client("127.0.0.1", port, "/v.xml", false);
    client.init();
    EXPECT_EQ("", client.performRequest(""));
    EXPECT_FALSE(client.hasSucceeded());
    EXPECT_FALSE(client.getFailure().empty());
}
