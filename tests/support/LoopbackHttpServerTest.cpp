/*
 * Tests the scripted server with a bare socket client, so that no HTTP library stands between the
 * checks and the bytes sent. Once connected, rawGet() reads until the server closes the
 * connection, so calls made one after the other are also recorded in that order.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "LoopbackHttpServer.h"

namespace {

// A bare HTTP/1.0 GET with a plain socket; answers everything received.
std::string rawGet(int port, const std::string& target) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return "";
    }
    std::string request = "GET " + target + " HTTP/1.0\r\nHost: x\r\n\r\n";
    ::send(fd, request.data(), request.size(), 0);
    std::string reply;
    char buffer[1024];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return reply;
}

}  // namespace

TEST(LoopbackHttpServer, AnswersScriptedRepliesInOrderAndRecordsRequests) {
    LoopbackHttpServer server;
    LoopbackHttpServer::Reply first;
    first.body = "<a/>";
    // The four bytes go out as "<a" and "/>" with a pause between; the check of the last four
    // characters shows that they arrive joined.
    first.pieces = 2;
    first.pause = std::chrono::milliseconds(10);
    LoopbackHttpServer::Reply second;
    second.status = 404;
    server.enqueue(first);
    server.enqueue(second);

    std::string a = rawGet(server.port(), "/v?x=a%20b&y=1");
    std::string b = rawGet(server.port(), "/missing");
    EXPECT_NE(a.find("HTTP/1.0 200"), std::string::npos);
    EXPECT_EQ(a.substr(a.size() - 4), "<a/>");
    EXPECT_NE(b.find("HTTP/1.0 404"), std::string::npos);

    auto requests = server.requests();
    // ASSERT ends the test here, since the lines below index both elements.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/v?x=a%20b&y=1");
    EXPECT_EQ(LoopbackHttpServer::queryValue(requests[0].target, "x"), "a b");
    EXPECT_EQ(LoopbackHttpServer::queryValue(requests[0].target, "y"), "1");
    EXPECT_EQ(LoopbackHttpServer::queryValue(requests[0].target, "z"), "");
}

TEST(LoopbackHttpServer, StopEndsASilentReplyPromptly) {
    LoopbackHttpServer server;
    LoopbackHttpServer::Reply silent;
    silent.silent = true;
    server.enqueue(silent);
    std::thread client([&] { rawGet(server.port(), "/"); });
    // Without this wait, stop() could end the server before it has taken the request, and no
    // silent connection would be tested.
    ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(5)));
    // Comes before the join, because the client stays in recv until the server closes the
    // connection.
    server.stop();
    client.join();
}
