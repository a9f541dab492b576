#ifndef ZEMB_TESTS_LOOPBACKHTTPSERVER_H
#define ZEMB_TESTS_LOOPBACKHTTPSERVER_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A small HTTP/1.0 server for tests, on 127.0.0.1 with an ephemeral port.
// Each connection takes the next scripted reply (or the default one). The
// server answers at most `maxRequests` requests and stops by itself after
// `lifetime`, so a test can never hang on it.
class LoopbackHttpServer {
public:
    struct Reply {
        int status = 200;
        std::string contentType = "text/xml";
        std::string body;
        // Wait this long before the first byte of the reply.
        std::chrono::milliseconds delay{0};
        // Send the body in this many pieces, with `pause` between them.
        int pieces = 1;
        std::chrono::milliseconds pause{0};
        // Never answer: hold the connection open until the server stops.
        bool silent = false;
        // Send headers, then body bytes without end until the client leaves.
        bool endless = false;
    };

    // A reply with this status and body, the defaults otherwise.
    static Reply reply(int status, const std::string& body) {
        Reply r;
        r.status = status;
        r.body = body;
        return r;
    }

    struct Request {
        std::string method;
        std::string target;  // path and query as sent
        std::vector<std::string> headers;
    };

    explicit LoopbackHttpServer(int maxRequests = 16,
                                std::chrono::milliseconds lifetime = std::chrono::seconds(30));
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int port() const { return port_; }
    std::string host() const { return "127.0.0.1"; }

    void enqueue(const Reply& reply);
    void setDefaultReply(const Reply& reply);
    // The requests received so far, in order.
    std::vector<Request> requests() const;
    // Waits (bounded) until at least `count` requests arrived.
    bool waitForRequests(size_t count, std::chrono::milliseconds timeout) const;
    void stop();

    // Decodes %XX escapes and '+' as they appear in a query value.
    static std::string percentDecode(const std::string& text);
    // The value of `key` in the query part of a target, decoded; empty if absent.
    static std::string queryValue(const std::string& target, const std::string& key);

private:
    void serve();
    void handle(int client);
    bool sendAll(int client, const std::string& data);
    bool sleepUnlessStopped(std::chrono::milliseconds duration);
    Reply nextReply();

    int listener_ = -1;
    int port_ = 0;
    int maxRequests_;
    std::chrono::steady_clock::time_point deadline_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::deque<Reply> script_;
    Reply default_;
    std::vector<Request> requests_;
    std::thread thread_;
};

#endif
