/*
 * Holds key bytes taken from a text, the random source, a stream or another key, and gives them
 * out as text or with a byte count in front. The text and random paths fix the size at 76 bytes,
 * whereas a key read from a stream has whatever size its count states.
 */
#include "tools/security/Key.h"

#include <istream>
#include <ostream>

#include "tools/security/Base64Url.h"
#include "tools/security/RpkException.h"
#include "tools/security/SecureRandom.h"

namespace rpk {

Key::Key(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}

Key& Key::operator=(const Key& other) {
    if (this != &other) {
        // Wiped before the assignment, which may free the old storage with its contents still in
        // it. This is why self-assignment is excluded above: it would zero its own source.
        wipe();
        bytes_ = other.bytes_;
    }
    return *this;
}

Key::~Key() { wipe(); }

void Key::wipe() {
    // Through a volatile pointer so the compiler keeps the stores.
    volatile unsigned char* p = bytes_.data();
    for (std::size_t i = 0; i < bytes_.size(); ++i) p[i] = 0;
}

std::unique_ptr<Key> Key::fromText(const std::string& text) {
    // 102 digits carry 612 bits, which decode to 76 whole bytes with 4 bits left over. Characters
    // after the first non-digit are not looked at.
    if (Base64Url::digitCount(text) != textSize) {
        throw BadKeyException("Key::fromText the text is not a key text of 102 base64url characters");
    }
    std::vector<unsigned char> bytes = Base64Url::decode(text);
    auto key = std::make_unique<Key>(std::move(bytes));
    return key;
}

std::unique_ptr<Key> Key::generate(int keySize, SecureRandom& random) {
    if (keySize < 1) throw BadKeyException("Key::generate the key size must be at least 1");
    std::vector<unsigned char> bytes(materialSize);
    random.generate(bytes.data(), bytes.size());
    return std::make_unique<Key>(std::move(bytes));
}

std::unique_ptr<Key> Key::makePublicKey() const { return std::make_unique<Key>(*this); }

std::string Key::toText() const { return Base64Url::encode(bytes_.data(), bytes_.size()); }

void Key::write(std::ostream& out) const {
    if (bytes_.size() > 0xFFFF) throw Exception("Key::write the key is too long for its stream form");
    // The low byte goes first: 76 bytes are announced as 0x4C 0x00.
    const unsigned char count[2] = {static_cast<unsigned char>(bytes_.size() & 0xFF),
                                    static_cast<unsigned char>(bytes_.size() >> 8)};
    out.write(reinterpret_cast<const char*>(count), 2);
    out.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
}

std::unique_ptr<Key> Key::read(std::istream& in) {
    unsigned char count[2];
    if (!in.read(reinterpret_cast<char*>(count), 2)) {
        throw BadStreamException("Key::read the stream ends before its stream key");
    }
    std::vector<unsigned char> bytes(std::size_t(count[0]) | (std::size_t(count[1]) << 8));
    // A count of 0 gives an empty key without a second read.
    if (!bytes.empty() &&
        !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        throw BadStreamException("Key::read the stream ends inside its stream key");
    }
    return std::make_unique<Key>(std::move(bytes));
}

}  // namespace rpk
