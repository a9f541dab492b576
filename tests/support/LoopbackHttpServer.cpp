/*
 * Runs a scripted HTTP responder on one thread of its own, which accepts a connection, records the
 * request head, writes the next reply and closes before it turns to the next client. The test's
 * thread and the server's share the script, the default reply and the request list under one
 * mutex, while an atomic flag and a deadline fixed at construction end the loops. Because
 * connections are served in turn, a slow or silent reply holds up the clients behind it.
 */
#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <stdexcept>

LoopbackHttpServer::LoopbackHttpServer(int maxRequests, std::chrono::milliseconds lifetime)
    : maxRequests_(maxRequests), deadline_(std::chrono::steady_clock::now() + lifetime) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("LoopbackHttpServer: socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, so that test programs running side by side do not
    // collide; getsockname reads back which one it was.
    address.sin_port = 0;
    // A constructor that throws gets no destructor call, so the socket has to be closed here.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0) {
        ::close(listener_);
        throw std::runtime_error("LoopbackHttpServer: bind/listen failed");
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, because serve() uses the listener and the other members at once.
    thread_ = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() { stop(); }

void LoopbackHttpServer::stop() {
    // The flag comes first so that the thread's loops end, and the join comes before the close, so
    // that serve() does not poll a closed descriptor. With the thread joined and the listener at
    // -1, a second call, such as the destructor's, does nothing.
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) {
        ::close(listener_);
        listener_ = -1;
    }
}

void LoopbackHttpServer::enqueue(const Reply& reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_.push_back(reply);
}

void LoopbackHttpServer::setDefaultReply(const Reply& reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    default_ = reply;
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

bool LoopbackHttpServer::waitForRequests(size_t count, std::chrono::milliseconds timeout) const {
    auto until = std::chrono::steady_clock::now() + timeout;
    // The clock is tested before the list, so a zero timeout gives false even when enough requests
    // have arrived.
    while (std::chrono::steady_clock::now() < until) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (requests_.size() >= count) return true;
        }
        // Sleeps with the mutex released, or handle() could not record the request being waited
        // for.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

LoopbackHttpServer::Reply LoopbackHttpServer::nextReply() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (script_.empty()) return default_;
    Reply reply = script_.front();
    script_.pop_front();
    return reply;
}

// Sleeps in slices of 2 ms so that stop() or the deadline cuts a long delay short; false tells
// handle() to drop the connection.
bool LoopbackHttpServer::sleepUnlessStopped(std::chrono::milliseconds duration) {
    auto until = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < until) {
        if (stopping_ || std::chrono::steady_clock::now() > deadline_) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return !stopping_;
}

void LoopbackHttpServer::serve() {
    int served = 0;
    while (!stopping_ && served < maxRequests_ && std::chrono::steady_clock::now() < deadline_) {
        pollfd waiting{listener_, POLLIN, 0};
        // The 20 ms limit lets the loop look at the flag and the deadline again while no client
        // connects.
        if (::poll(&waiting, 1, 20) <= 0) continue;
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // Counted on accept, so a client that connects and sends nothing uses up one of the
        // allowed requests too.
        ++served;
        handle(client);
        ::close(client);
    }
}

bool LoopbackHttpServer::sendAll(int client, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL makes a client that
        // has left an error return instead of a SIGPIPE, which by default ends the process.
        ssize_t n = ::send(client, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

void LoopbackHttpServer::handle(int client) {
    // Read the request head (bounded in size and time).
    std::string head;
    char buffer[2048];
    // The blank line may be split between two reads, so the whole head is searched each time. The
    // last read starts below 65536 bytes and can add 2048, so the head ends at 67583 bytes at
    // most.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        pollfd readable{client, POLLIN, 0};
        if (::poll(&readable, 1, 20) <= 0) {
            if (stopping_ || std::chrono::steady_clock::now() > deadline_) return;
            continue;
        }
        ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        // When the client closes early, what came so far is still parsed and recorded.
        if (n <= 0) break;
        head.append(buffer, static_cast<size_t>(n));
    }
    Request request;
    std::istringstream lines(head);
    std::string line;
    if (std::getline(lines, line)) {
        std::istringstream first(line);
        first >> request.method >> request.target;
    }
    while (std::getline(lines, line) && line != "\r") {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        request.headers.push_back(line);
    }
    {
        // Recorded before the reply is chosen, so that waitForRequests() also sees a request that
        // gets no answer. The block frees the mutex before nextReply() locks it again.
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
    }

    Reply reply = nextReply();
    if (!sleepUnlessStopped(reply.delay)) return;
    if (reply.silent) {
        while (sleepUnlessStopped(std::chrono::milliseconds(20))) {
        }
        return;
    }
    std::ostringstream header;
    header << "HTTP/1.0 " << reply.status << " Scripted\r\n"
           << "Content-Type: " << reply.contentType << "\r\n";
    if (!reply.endless) header << "Content-Length: " << reply.body.size() << "\r\n";
    header << "Connection: close\r\n\r\n";
    if (!sendAll(client, header.str())) return;
    if (reply.endless) {
        std::string filler(4096, 'x');
        while (!stopping_ && std::chrono::steady_clock::now() < deadline_ && sendAll(client, filler)) {
        }
        return;
    }
    int pieces = reply.pieces < 1 ? 1 : reply.pieces;
    // Rounded up so that no more pieces are sent than asked for: 10 bytes in 4 pieces go as 3, 3,
    // 3 and 1. There may be fewer: 4 bytes in 3 pieces go as 2 and 2.
    size_t step = (reply.body.size() + static_cast<size_t>(pieces) - 1) / static_cast<size_t>(pieces);
    for (size_t at = 0; at < reply.body.size(); at += step) {
        if (at > 0 && !sleepUnlessStopped(reply.pause)) return;
        if (!sendAll(client, reply.body.substr(at, step))) return;
    }
}

std::string LoopbackHttpServer::percentDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            auto hex = [](char h) -> int {
                if (h >= '0' && h <= '9') return h - '0';
                if (h >= 'a' && h <= 'f') return h - 'a' + 10;
                if (h >= 'A' && h <= 'F') return h - 'A' + 10;
                return -1;
            };
            int hi = i + 1 < text.size() ? hex(text[i + 1]) : -1;
            int lo = i + 2 < text.size() ? hex(text[i + 2]) : -1;
            // A broken escape keeps its '%' and decoding goes on with the next character, so "%4"
            // stays "%4".
            if (hi < 0 || lo < 0) {
                out += c;
                continue;
            }
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string LoopbackHttpServer::queryValue(const std::string& target, const std::string& key) {
    size_t question = target.find('?');
    if (question == std::string::npos) return std::string();
    // The query is split before anything is decoded, so an escaped '&' or '=' inside a value does
    // not split it. The first pair with the name wins.
    std::string query = target.substr(question + 1);
    size_t at = 0;
    while (at <= query.size()) {
        size_t end = query.find('&', at);
        if (end == std::string::npos) end = query.size();
        std::string pair = query.substr(at, end - at);
        size_t equals = pair.find('=');
        std::string name = percentDecode(pair.substr(0, equals));
        if (name == key) return equals == std::string::npos ? std::string() : percentDecode(pair.substr(equals + 1));
        at = end + 1;
    }
    return std::string();
}
