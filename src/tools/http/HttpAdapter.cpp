/*
 * Joins the HTTP client, the request thread and the receiver list into one exchange. `sendRequest`
 * prepares the query and starts the thread; `execute` then makes the request there, deciphers the
 * reply where needed and passes the outcome to `deliver`. The query fields carry no lock: they are
 * written before the thread starts and read on it afterwards.
 */
#include "tools/http/HttpAdapter.h"

#include <exception>

#include "tools/ThreadBodyGuard.h"
#include "tools/http/XmlEventListener.h"

namespace {

const std::string htmlPageStart = "<!DOCTYPE HTML";
const std::string xmlStart = "<?xml";

// A text shorter than `start` compares unequal, so it needs no length check. Case counts.
bool startsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

// Clears the running flag however the request thread leaves its body.
class RunningGuard {
public:
    explicit RunningGuard(std::atomic<bool>& running) : running_(running) {}
    ~RunningGuard() { running_.store(false); }
    RunningGuard(const RunningGuard&) = delete;
    RunningGuard& operator=(const RunningGuard&) = delete;

private:
    std::atomic<bool>& running_;
};

}  // namespace

HttpAdapter::HttpAdapter(XmlEventListener* receiver, const std::string& host, int port, const std::string& path,
                         bool flag, bool encrypted, const std::string& contentType) {
    setEncrypted(encrypted);
    if (receiver != nullptr) addReceiver(receiver);
    setContentType(contentType);
    callThread_ = std::make_unique<CallThread>(this, nullptr);
    setHost(host);
    setPort(port);
    setPath(path);
    // This sets the flag of the HttpClient base; the one in NetworkAdapter stays false until
    // `setFlag` is called.
    setClientFlag(flag);
}

// The reset stands in the body because members and bases are still alive here, and a running
// `execute` uses both.
HttpAdapter::~HttpAdapter() {
    // Joining returns as soon as the request thread has delivered; there is
    // nothing to poll for.
    callThread_.reset();
}

void HttpAdapter::sendRequest(const std::string& query) {
    // Wait for an earlier request first: its thread may still be reading `query_` and
    // `queryBroken_`.
    callThread_->join();
    queryBroken_ = false;
    query_ = query;
    if (isEncrypted()) {
        try {
            query_ = cipher_.encryptString(cryptParameters_.getRequestKey(), query, cryptParameters_.getSeedText(),
                                           cryptParameters_.getAlgorithm(), cryptParameters_.getTubSize());
        } catch (const ZembException&) {
            // The plain query must not go out instead. The thread still starts, skips the transfer
            // and reports the failure to the receivers.
            writeProcessLog("HttpAdapter::sendRequest the request could not be enciphered");
            query_.clear();
            queryBroken_ = true;
        }
    }
    // Set before the start: a quick thread could otherwise clear the flag first, and it would then
    // stay true.
    running_.store(true);
    if (callThread_->start() != 0) {
        writeProcessLog("HttpAdapter::sendRequest no request thread could be started");
        RunningGuard guard(running_);
        deliver(false, std::string());
    }
}

void HttpAdapter::execute(void*) {
    // Declared first and so destroyed last, which keeps `isRunning` true until `deliver` has
    // returned.
    RunningGuard guard(running_);
    std::string reply;
    bool succeeded = false;
    if (!queryBroken_) {
        try {
            init();
            reply = performRequest(query_);
            // The text alone cannot tell, since a good reply may have an empty body.
            succeeded = hasSucceeded();
        } catch (const std::exception&) {
            writeProcessLog("HttpAdapter::execute the request ended by an exception");
            succeeded = false;
        }
        cleanup();
    }
    if (succeeded && isEncrypted()) succeeded = decipherReply(reply);
    deliver(succeeded, succeeded ? reply : std::string());
}

bool HttpAdapter::decipherReply(std::string& reply) {
    // A cleared page has size 0, falls under the five characters tested next and counts as a
    // success with empty text. Other replies shorter than five characters pass unchanged.
    if (startsWith(reply, htmlPageStart)) reply.clear();
    if (reply.size() < xmlStart.size() || startsWith(reply, xmlStart)) return true;
    try {
        reply = cipher_.decryptText(reply, cryptParameters_.getReplyKey(), cryptParameters_.getAlgorithm());
        return true;
    } catch (const ZembException&) {
        // The reply itself is never logged: it may be a deciphered text.
        writeProcessLog("HttpAdapter::execute the reply could not be deciphered");
        reply.clear();
        return false;
    }
}

void HttpAdapter::deliver(bool succeeded, const std::string& reply) {
    // Exceptions are caught inside the loop, so a receiver that throws does not keep the later
    // ones from being called.
    for (XmlEventListener* receiver : getReceivers()) {
        if (receiver == nullptr) continue;
        try {
            if (succeeded) {
                receiver->processXmlEvent(reply.c_str(), reply.size());
            } else {
                receiver->processXmlFailure();
            }
        } catch (const ZembException& e) {
            writeProcessLog("HttpAdapter::execute a receiver failed: " + e.getId());
        } catch (const std::exception&) {
            writeProcessLog("HttpAdapter::execute a receiver failed");
        }
    }
}
