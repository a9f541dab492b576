#ifndef ZEMB_TOOLS_HTTP_HTTPREQUESTSETTINGS_H
#define ZEMB_TOOLS_HTTP_HTTPREQUESTSETTINGS_H

#include <iosfwd>
#include <string>

// The record of one HTTP request. It travels inside an event as one line of
// seven words: query, port, host, path, contentType, flag and encrypted, each
// followed by one blank. Blanks inside query and path are written as "^";
// the form has no other quoting, so every text field must be non-empty and
// host and contentType must hold no white space.
class HttpRequestSettings {
public:
    // The two kinds of reply the communication model knows how to judge.
    static const std::string textXml;
    static const std::string textHtml;

    HttpRequestSettings() = default;
    HttpRequestSettings(const std::string& host, int port, const std::string& path, const std::string& contentType,
                        const std::string& query, bool flag, bool encrypted);

    const std::string& getQuery() const { return query_; }
    void setQuery(const std::string& query) { query_ = query; }
    int getPort() const { return port_; }
    void setPort(int port) { port_ = port; }
    const std::string& getHost() const { return host_; }
    void setHost(const std::string& host) { host_ = host; }
    const std::string& getPath() const { return path_; }
    void setPath(const std::string& path) { path_ = path; }
    const std::string& getContentType() const { return contentType_; }
    void setContentType(const std::string& contentType) { contentType_ = contentType; }
    bool getFlag() const { return flag_; }
    void setFlag(bool flag) { flag_ = flag; }
    bool getEncrypted() const { return encrypted_; }
    void setEncrypted(bool encrypted) { encrypted_ = encrypted; }

    // The text form, as the output operator writes it.
    std::string toText() const;

    bool operator==(const HttpRequestSettings& other) const;
    bool operator!=(const HttpRequestSettings& other) const { return !(*this == other); }

private:
    std::string query_;
    int port_ = 80;
    std::string host_;
    std::string path_;
    std::string contentType_;
    bool flag_ = false;
    bool encrypted_ = false;
};

std::ostream& operator<<(std::ostream& out, const HttpRequestSettings& settings);
// Reads the seven words of the text form. A text with fewer words or a port
// that is no number from 0 to 65535 sets failbit and leaves the record as it
// was, so a broken request can never be mistaken for a complete one.
std::istream& operator>>(std::istream& in, HttpRequestSettings& settings);

#endif
