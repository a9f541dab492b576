#ifndef ZEMB_TOOLS_HTTP_HTTPCLIENT_H
#define ZEMB_TOOLS_HTTP_HTTPCLIENT_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "tools/Mutex.h"

// How long a request may take and how much it may bring back. A server that
// never answers, or answers without end, ends the request as a failure once
// a limit is reached, so no thread waits on it for ever.
struct HttpTransferLimits {
    static constexpr int defaultConnectTimeout = 10000;
    static constexpr int defaultTotalTimeout = 30000;
    static constexpr std::size_t defaultMaxReplySize = 1024 * 1024;

    int connectTimeout = defaultConnectTimeout;  // milliseconds
    int totalTimeout = defaultTotalTimeout;      // milliseconds, connection included
    std::size_t maxReplySize = defaultMaxReplySize;  // bytes of body
};

// One HTTP GET through the libcurl easy interface. The handle lives only
// between `init` and `cleanup`; one request at a time.
//
// The URL is "http://", the host, ":port" unless the port is 80, the path and
// the query. Characters that may not stand in a URL (blanks, line breaks,
// "#", control and non-ASCII bytes, a "%" that starts no escape) are escaped
// in path and query, so a request always reaches the server whole. A query
// that begins with "?" is a ready query string (see `buildQuery`); a query of
// white space alone adds nothing; any other query is escaped whole with
// `urlEncode` and appended after the path.
//
// Only http and https are spoken, redirects are not followed, and a transfer
// error, a status outside 200-299 or a reply above the size cap is a failure:
// `performRequest` then answers the empty text and `hasSucceeded` false.
class HttpClient {
public:
    HttpClient() = default;
    HttpClient(const std::string& host, int port, const std::string& path, bool flag);
    virtual ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Does nothing here; the adapter sends on a thread of its own.
    virtual void sendRequest(const std::string& query);

    void init();
    void cleanup();
    // The reply body, or the empty text when the request failed.
    std::string performRequest(const std::string& query);
    // The URL `performRequest` asks for the query; empty when host or port
    // cannot make one.
    std::string buildUrl(const std::string& query) const;

    // Every byte but letters, digits and "-", ".", "_", "~" as "%" and two
    // lower-case hex digits: made for one key or one value of a query.
    static std::string urlEncode(const std::string& text);
    // "?key=value&key=value..." with every key and value escaped on its own,
    // so "&", "=", "#", blanks and line breaks stay inside their value.
    static std::string buildQuery(const std::vector<std::pair<std::string, std::string>>& fields);
    // libcurl's write function; userData is the HttpClient.
    static std::size_t writeCallback(char* bytes, std::size_t size, std::size_t count, void* userData);

    // The text collected so far by the write function.
    std::string getReply();
    // Whether the last `performRequest` brought a whole 2xx reply.
    bool hasSucceeded() const { return succeeded_; }
    // Why the last request failed; never holds path or query, which may carry
    // personal data.
    const std::string& getFailure() const { return failure_; }
    long getStatus() const { return status_; }

    const HttpTransferLimits& getLimits() const { return limits_; }
    void setLimits(const HttpTransferLimits& limits) { limits_ = limits; }
    const std::string& getHost() const { return host_; }
    void setHost(const std::string& host) { host_ = host; }
    int getPort() const { return port_; }
    void setPort(int port) { port_ = port; }
    const std::string& getPath() const { return path_; }
    void setPath(const std::string& path) { path_ = path; }
    bool getClientFlag() const { return flag_; }
    const std::string& getContentType() const { return contentType_; }
    void setContentType(const std::string& contentType) { contentType_ = contentType; }
    bool isEncrypted() const { return encrypted_; }
    void setEncrypted(bool encrypted) { encrypted_ = encrypted; }

protected:
    void setClientFlag(bool flag) { flag_ = flag; }

private:
    bool configure(const std::string& url);
    void fail(const std::string& reason);

    void* handle_ = nullptr;
    std::string reply_;
    Mutex lock_;
    std::string host_;
    int port_ = 80;
    std::string path_;
    bool flag_ = false;
    std::string contentType_;
    bool encrypted_ = false;

    HttpTransferLimits limits_;
    std::size_t received_ = 0;
    bool overflow_ = false;
    bool succeeded_ = false;
    long status_ = 0;
    std::string failure_;
};

#endif
