/*
 * Turns a request record into one line of words and back. The output operator defines the form and
 * `toText` wraps it; the input operator reads the same order of words and undoes the replacement
 * of blanks. A change to the order or number of fields has to be made in both operators.
 */
#include "tools/http/HttpRequestSettings.h"

#include <cstdlib>
#include <istream>
#include <ostream>
#include <sstream>

#include "tools/StringUtility.h"

const std::string HttpRequestSettings::textXml = "text/xml";
const std::string HttpRequestSettings::textHtml = "text/html";

namespace {

// The blank belongs to the word: it separates the two flags and ends the record.
const char* truthWord(bool value) { return value ? "true " : "false "; }

bool readPort(const std::string& word, int& port) {
    if (word.empty()) return false;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
    }
    // At most five digits, so the value stays below 100000 and cannot overflow. "00080" gives 80,
    // "000080" is refused. `port` is written on success alone.
    if (word.size() > 5) return false;
    long value = std::strtol(word.c_str(), nullptr, 10);
    if (value > 65535) return false;
    port = static_cast<int>(value);
    return true;
}

}  // namespace

HttpRequestSettings::HttpRequestSettings(const std::string& host, int port, const std::string& path,
                                         const std::string& contentType, const std::string& query, bool flag,
                                         bool encrypted)
    : query_(query), port_(port), host_(host), path_(path), contentType_(contentType), flag_(flag),
      encrypted_(encrypted) {}

std::string HttpRequestSettings::toText() const {
    std::ostringstream out;
    out << *this;
    return out.str();
}

bool HttpRequestSettings::operator==(const HttpRequestSettings& other) const {
    return query_ == other.query_ && port_ == other.port_ && host_ == other.host_ && path_ == other.path_ &&
           contentType_ == other.contentType_ && flag_ == other.flag_ && encrypted_ == other.encrypted_;
}

std::ostream& operator<<(std::ostream& out, const HttpRequestSettings& settings) {
    // The query "a b", port 80, host "h", path "/p", type "text/xml" and the flags true and false
    // give "a^b 80 h /p text/xml true false ".
    out << StringUtility::replace(settings.getQuery(), ' ', '^') << ' ' << settings.getPort() << ' '
        << settings.getHost() << ' ' << StringUtility::replace(settings.getPath(), ' ', '^') << ' '
        << settings.getContentType() << ' ' << truthWord(settings.getFlag()) << truthWord(settings.getEncrypted());
    return out;
}

std::istream& operator>>(std::istream& in, HttpRequestSettings& settings) {
    std::string words[7];
    // All words are read and the port is checked before the first setter runs; this is what keeps
    // the record unchanged on failure.
    for (std::string& word : words) {
        if (!(in >> word)) return in;
    }
    int port = 0;
    if (!readPort(words[1], port)) {
        in.setstate(std::ios::failbit);
        return in;
    }
    settings.setQuery(StringUtility::replace(words[0], '^', ' '));
    settings.setPort(port);
    settings.setHost(words[2]);
    settings.setPath(StringUtility::replace(words[3], '^', ' '));
    settings.setContentType(words[4]);
    // Any word but "true" reads as false and sets no failbit.
    settings.setFlag(words[5] == "true");
    settings.setEncrypted(words[6] == "true");
    return in;
}
