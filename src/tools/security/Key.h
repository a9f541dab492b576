#ifndef ZEMB_TOOLS_SECURITY_KEY_H
#define ZEMB_TOOLS_SECURITY_KEY_H

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace rpk {

class SecureRandom;

// A key object of the cipher kit: a block of key bytes.
//
// A key made from a key text or from the random source holds 76 bytes of key
// material (its text form has 102 characters). The stream key that a tub
// encryptor makes for one stream is a key object as well; what its bytes mean
// is the tub cipher's business. The bytes are wiped when the key goes.
class Key {
public:
    static constexpr std::size_t materialSize = 76;
    static constexpr std::size_t textSize = 102;

    explicit Key(std::vector<unsigned char> bytes);
    Key(const Key& other) = default;
    Key& operator=(const Key& other);
    ~Key();

    // Key material from its base64url text; throws BadKeyException unless the
    // text starts with exactly 102 digits.
    static std::unique_ptr<Key> fromText(const std::string& text);
    // New key material drawn from the random source. The kit's key sizes are
    // nominal: every key holds 76 bytes. Throws BadKeyException for a size
    // below 1.
    static std::unique_ptr<Key> generate(int keySize, SecureRandom& random);

    // The kit's ciphers are symmetric: the public key of a key is the same
    // key material.
    std::unique_ptr<Key> makePublicKey() const;
    std::string toText() const;

    // Stream form: a 16-bit little-endian byte count, then the bytes.
    void write(std::ostream& out) const;
    // Reads exactly what `write` wrote; throws BadStreamException when the
    // stream ends first.
    static std::unique_ptr<Key> read(std::istream& in);

    const std::vector<unsigned char>& getBytes() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }
    bool operator==(const Key& other) const { return bytes_ == other.bytes_; }
    bool operator!=(const Key& other) const { return !(*this == other); }

private:
    void wipe();

    std::vector<unsigned char> bytes_;
};

}  // namespace rpk

#endif
