#ifndef ZEMB_TOOLS_SECURITY_TUBCRYPTSHARK_H
#define ZEMB_TOOLS_SECURITY_TUBCRYPTSHARK_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tools/security/TubCipher.h"

namespace rpk {

// The SHARK tub cipher (64-bit block, 128-bit key).
//
// Its stream key holds a format byte, a fresh random salt of 16 bytes and an
// 8-byte key check. From the recipient's key material and the salt it derives
// (HKDF over SHA-256) the stream's SHARK key and the check. Tubs are
// enciphered in counter mode: the counter block for stream byte p is the
// first 8 salt bytes plus p / 8, so the key stream depends on the byte's
// position in the whole stream and never on a tub's initialisation value.
// A stream made for another key fails its check when deciphering starts.
class TubCryptSHARK : public TubEncryptor, public TubDecryptor {
public:
    static const std::string algorithmName;
    static constexpr std::size_t saltSize = 16;
    static constexpr std::size_t checkSize = 8;
    static constexpr std::size_t streamKeySize = 1 + saltSize + checkSize;

    TubCryptSHARK();
    ~TubCryptSHARK() override;
    TubCryptSHARK(const TubCryptSHARK&) = delete;
    TubCryptSHARK& operator=(const TubCryptSHARK&) = delete;

    std::unique_ptr<Key> start(const Key& key, SecureRandom& random) override;
    void start(const Key& key, const Key& streamKey) override;
    void encipher(unsigned char* data, std::size_t length, const unsigned char* iv, std::size_t ivLength) override;
    void decipher(unsigned char* data, std::size_t length, const unsigned char* iv, std::size_t ivLength) override;

    // Bytes enciphered or deciphered since `start`.
    uint64_t getPosition() const;

private:
    struct Stream;

    void begin(const Key& key, const unsigned char* salt, unsigned char* check);
    void crypt(unsigned char* data, std::size_t length);

    std::unique_ptr<Stream> stream_;
};

}  // namespace rpk

#endif
