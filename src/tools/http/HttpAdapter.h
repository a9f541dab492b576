#ifndef ZEMB_TOOLS_HTTP_HTTPADAPTER_H
#define ZEMB_TOOLS_HTTP_HTTPADAPTER_H

#include <atomic>
#include <memory>
#include <string>

#include "tools/CallThread.h"
#include "tools/Runner.h"
#include "tools/http/HttpClient.h"
#include "tools/http/NetworkAdapter.h"
#include "tools/security/CryptParameters.h"
#include "tools/security/CryptUtility.h"

// Runs one HTTP GET on a thread of its own and hands the reply to the
// receivers, on that thread. Use: construct, optionally setFlag and
// setLimits, sendRequest once, destroy; the destructor waits until the
// receivers have been called.
//
// In the enciphered mode the query is enciphered with the request key and a
// reply is deciphered with the reply key, except a reply that begins with
// "<?xml" (passed on as it is) or with "<!DOCTYPE HTML" (an error page of the
// server, passed on as the empty text). A reply that cannot be deciphered is
// a failure.
class HttpAdapter : public NetworkAdapter, public Runner, public HttpClient {
public:
    HttpAdapter(XmlEventListener* receiver, const std::string& host, int port, const std::string& path, bool flag,
                bool encrypted, const std::string& contentType);
    ~HttpAdapter() override;

    // Starts the request thread and returns at once. When no thread can be
    // made, the receivers hear of the failure before this returns.
    void sendRequest(const std::string& query) override;
    void execute(void* argument) override;

    // True from sendRequest until the receivers have been called.
    bool isRunning() const { return running_.load(); }
    // The query as sent (enciphered in the enciphered mode).
    const std::string& getQuery() const { return query_; }

private:
    bool decipherReply(std::string& reply);
    void deliver(bool succeeded, const std::string& reply);

    std::atomic<bool> running_{false};
    std::string query_;
    bool queryBroken_ = false;
    CryptParameters cryptParameters_;
    CryptUtility cipher_;
    std::unique_ptr<CallThread> callThread_;
};

#endif
