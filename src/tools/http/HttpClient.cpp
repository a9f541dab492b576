/*
 * Builds a URL from host, port, path and query, fetches it with libcurl and collects the body
 * under a size cap. The order is `init`, `performRequest`, `cleanup`. During the transfer libcurl
 * calls `writeCallback`, which adds to the reply under `lock_`; `performRequest` then judges the
 * transfer code and the status. Failures go through `fail`, which keeps the reason and logs it.
 */
#include "tools/http/HttpClient.h"

#include <curl/curl.h>

#include <cstdint>
#include <cstring>
#include <mutex>

#include "framework/ProcessLog.h"
#include "tools/ZembLock.h"

namespace {

const char* const allowedProtocols = "http,https";
const char* const hexDigits = "0123456789abcdef";

// libcurl's global set-up is not safe against a first easy handle being made
// on two threads at once, so it runs once, before the first handle.
void initLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Written as ASCII ranges, so the answer does not depend on the locale and bytes above 127 are
// refused.
bool isUnreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The byte 0x2F gives "%2f". The unsigned type keeps both table indexes within 0 to 15.
void appendEscape(std::string& out, unsigned char c) {
    out += '%';
    out += hexDigits[c >> 4];
    out += hexDigits[c & 0x0f];
}

// Escapes what may not stand in the path or query of a URL and keeps the
// delimiters ("/", "?", "&", "=", ...) and the escapes already there.
std::string escapeUnsafe(const std::string& text) {
    static const char* const kept = "!$&'()*+,;=:@/?";
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // A "%" counts as an escape when two hex digits follow: "a%20b" stays as it is, while
        // "50%" becomes "50%25".
        bool escapeAlready = c == '%' && i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2]);
        // `strchr` also finds the terminating zero of `kept`, so without the test for 0 a zero
        // byte would pass unescaped.
        if (isUnreserved(c) || (c != 0 && std::strchr(kept, c) != nullptr) || escapeAlready) {
            out += static_cast<char>(c);
        } else {
            appendEscape(out, c);
        }
    }
    return out;
}

// A host name, an IPv4 address or a bracketed IPv6 address; nothing that
// could move the request elsewhere (user info, a path, a second port).
bool isValidHost(const std::string& host) {
    if (host.empty() || host.size() > 253) return false;
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return false;
        // Checks the characters between the brackets, not whether they form a proper address.
        for (std::size_t i = 1; i + 1 < host.size(); ++i) {
            char c = host[i];
            if (!isHexDigit(c) && c != ':' && c != '.') return false;
        }
        return true;
    }
    for (char c : host) {
        unsigned char u = static_cast<unsigned char>(c);
        if (!isUnreserved(u) || c == '~') return false;
    }
    return true;
}

// Returns long because libcurl reads these variadic options as long. A limit of 0 or below gives
// the fallback, since 0 would switch the total time-out off.
long positiveOr(int value, int fallback) { return value > 0 ? value : fallback; }

}  // namespace

HttpClient::HttpClient(const std::string& host, int port, const std::string& path, bool flag)
    : host_(host), port_(port), path_(path), flag_(flag) {}

HttpClient::~HttpClient() { cleanup(); }

void HttpClient::sendRequest(const std::string&) {}

void HttpClient::init() {
    initLibrary();
    // May leave the handle null when libcurl fails; `performRequest` reports that as a failure.
    if (handle_ == nullptr) handle_ = curl_easy_init();
}

void HttpClient::cleanup() {
    if (handle_ == nullptr) return;
    curl_easy_cleanup(static_cast<CURL*>(handle_));
    handle_ = nullptr;
}

std::string HttpClient::urlEncode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            out += ch;
        } else {
            appendEscape(out, c);
        }
    }
    return out;
}

std::string HttpClient::buildQuery(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string query;
    for (const auto& field : fields) {
        // The leading "?" makes `buildUrl` keep the delimiters and escapes made here. The fields
        // ("a", "x y") and ("b", "1") give "?a=x%20y&b=1"; no fields give the empty text.
        query += query.empty() ? '?' : '&';
        query += urlEncode(field.first);
        query += '=';
        query += urlEncode(field.second);
    }
    return query;
}

std::string HttpClient::buildUrl(const std::string& query) const {
    if (!isValidHost(host_) || port_ < 1 || port_ > 65535) return std::string();
    std::string url = "http://" + host_;
    if (port_ != 80) url += ":" + std::to_string(port_);
    // Without a leading "/" the path would run into the host or the port.
    if (path_.empty() || path_[0] != '/') url += '/';
    url += escapeUnsafe(path_);
    if (query.find_first_not_of(" \t\r\n") == std::string::npos) return url;
    // With the path "/a b", the query "?x=1" ends the URL in "/a%20b?x=1", while "x=1" ends it in
    // "/a%20bx%3d1".
    url += query[0] == '?' ? escapeUnsafe(query) : urlEncode(query);
    return url;
}

// Returning a number other than the block's length makes libcurl abort the transfer; the refusals
// here rely on that by returning 0.
std::size_t HttpClient::writeCallback(char* bytes, std::size_t size, std::size_t count, void* userData) {
    if (userData == nullptr) return 0;
    auto* client = static_cast<HttpClient*>(userData);
    ZembLock guard(&client->lock_);
    if (size != 0 && count > SIZE_MAX / size) return 0;
    std::size_t length = size * count;
    // Subtracting avoids an overflowing sum, and `received_` cannot pass the cap while the limits
    // stay unchanged. With a cap of 1048576 and 1048000 bytes received, 576 are left, so a block
    // of 600 is refused.
    if (length > client->limits_.maxReplySize - client->received_) {
        client->overflow_ = true;
        return 0;
    }
    client->received_ += length;
    // The reply is text: a block's text ends at its first zero byte.
    client->reply_.append(bytes, strnlen(bytes, length));
    // The whole length, even if a zero byte cut the text short; a smaller number would end the
    // transfer.
    return length;
}

std::string HttpClient::getReply() {
    ZembLock guard(&lock_);
    return reply_;
}

bool HttpClient::configure(const std::string& url) {
    CURL* curl = static_cast<CURL*>(handle_);
    curl_off_t maxSize = static_cast<curl_off_t>(limits_.maxReplySize);
    // The chain stops at the first refused option, and the request is then not made. `this` is an
    // HttpClient pointer here, as the cast in `writeCallback` requires; a derived object's address
    // may differ. NOSIGNAL keeps time-outs from using signals, which matters on a request thread.
    return curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &HttpClient::writeCallback) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_WRITEDATA, this) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                            positiveOr(limits_.connectTimeout, HttpTransferLimits::defaultConnectTimeout)) ==
               CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                            positiveOr(limits_.totalTimeout, HttpTransferLimits::defaultTotalTimeout)) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, allowedProtocols) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, allowedProtocols) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, maxSize) == CURLE_OK;
}

// Called both with and without `lock_` held, so it leaves the fields under that lock alone.
void HttpClient::fail(const std::string& reason) {
    succeeded_ = false;
    failure_ = reason;
    // Host and port come from the configuration; path and query may carry
    // the sign-up form and are never written.
    writeProcessLog("HttpClient::performRequest failed: " + host_ + ":" + std::to_string(port_) + " " + reason);
}

std::string HttpClient::performRequest(const std::string& query) {
    {
        // The lock ends with this block because `writeCallback` takes it again on this thread
        // during the transfer.
        ZembLock guard(&lock_);
        reply_.clear();
        received_ = 0;
        overflow_ = false;
    }
    // Reset before the early exits, so that none of them leaves the result of an earlier request
    // standing.
    succeeded_ = false;
    status_ = 0;
    failure_.clear();
    if (handle_ == nullptr) {
        fail("no transfer handle");
        return std::string();
    }
    std::string url = buildUrl(query);
    if (url.empty()) {
        fail("no valid host or port");
        return std::string();
    }
    if (!configure(url)) {
        fail("transfer options refused");
        return std::string();
    }
    CURL* curl = static_cast<CURL*>(handle_);
    CURLcode code = curl_easy_perform(curl);
    // Read after a failed transfer too: with FAILONERROR a 404 arrives as an error code, and the
    // status then goes into the reason.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status_);

    ZembLock guard(&lock_);
    // Tested first, because a refusal by `writeCallback` comes back as a general write error that
    // would hide the cause.
    if (overflow_ || code == CURLE_FILESIZE_EXCEEDED) {
        fail("reply larger than " + std::to_string(limits_.maxReplySize) + " bytes");
    } else if (code != CURLE_OK) {
        fail(std::string(curl_easy_strerror(code)) + (status_ != 0 ? " (status " + std::to_string(status_) + ")" : ""));
    } else if (status_ < 200 || status_ > 299) {
        fail("status " + std::to_string(status_));
    } else {
        succeeded_ = true;
        return reply_;
    }
    // Drops a partial body, so that `getReply` does not hand it out after a failure.
    reply_.clear();
    return std::string();
}
