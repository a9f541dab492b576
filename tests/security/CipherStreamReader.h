#ifndef ZEMB_TESTS_SECURITY_CIPHERSTREAMREADER_H
#define ZEMB_TESTS_SECURITY_CIPHERSTREAMREADER_H

#include <cstddef>
#include <string>
#include <vector>

#include "tools/security/Base64Url.h"

// Splits the raw bytes of a cipher stream into its header and tubs, so tests
// can look at the framing independently of the code that wrote it.
struct CipherTub {
    std::vector<unsigned char> iv;
    std::size_t length = 0;
    std::vector<unsigned char> data;
};

struct CipherStreamLayout {
    std::vector<unsigned char> streamKey;
    std::vector<CipherTub> tubs;
    bool complete = false;  // every count in the stream was matched by bytes
};

inline CipherStreamLayout readCipherStream(const std::vector<unsigned char>& bytes) {
    CipherStreamLayout layout;
    std::size_t at = 0;
    auto has = [&](std::size_t n) { return bytes.size() - at >= n; };
    if (!has(2)) return layout;
    const std::size_t keyLength = bytes[0] | (std::size_t(bytes[1]) << 8);
    at = 2;
    if (!has(keyLength)) return layout;
    layout.streamKey.assign(bytes.begin() + at, bytes.begin() + at + keyLength);
    at += keyLength;
    while (at < bytes.size()) {
        CipherTub tub;
        const std::size_t ivLength = bytes[at++];
        if (!has(ivLength)) return layout;
        tub.iv.assign(bytes.begin() + at, bytes.begin() + at + ivLength);
        at += ivLength;
        if (!has(2)) return layout;
        tub.length = bytes[at] | (std::size_t(bytes[at + 1]) << 8);
        at += 2;
        if (!has(tub.length)) return layout;
        tub.data.assign(bytes.begin() + at, bytes.begin() + at + tub.length);
        at += tub.length;
        layout.tubs.push_back(std::move(tub));
    }
    layout.complete = true;
    return layout;
}

inline CipherStreamLayout readCipherText(const std::string& text) {
    return readCipherStream(rpk::Base64Url::decode(text));
}

#endif
