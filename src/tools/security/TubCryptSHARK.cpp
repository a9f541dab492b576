/*
 * Enciphers and deciphers one stream at a time with SHARK in counter mode. Either start calls
 * begin, which derives key and check and installs a new Stream; encipher and decipher then share
 * crypt, which advances it. The writer stores the check in the stream key, and the reader
 * recomputes and compares it. Tubs must come in stream order, since each continues the counter
 * where the last one stopped.
 */
#include "tools/security/TubCryptSHARK.h"

#include <cryptopp/hkdf.h>
#include <cryptopp/misc.h>
#include <cryptopp/modes.h>
#include <cryptopp/sha.h>
#include <cryptopp/shark.h>

#include <algorithm>
#include <vector>

#include "tools/security/Key.h"
#include "tools/security/RpkException.h"
#include "tools/security/SecureRandom.h"

namespace rpk {

namespace {

constexpr unsigned char streamKeyFormat = 1;
constexpr std::size_t sharkKeySize = CryptoPP::SHARK::DEFAULT_KEYLENGTH;
constexpr std::size_t counterSize = CryptoPP::SHARK::BLOCKSIZE;
// Feeds the derivation: a changed character changes the derived keys and checks, so existing
// streams would be refused.
const char derivationLabel[] = "zemb tub cipher SHARK 1";

static_assert(sharkKeySize == 16, "SHARK takes a 128-bit key");
static_assert(counterSize == 8, "SHARK has a 64-bit block");
static_assert(TubCryptSHARK::saltSize >= counterSize, "the counter comes from the salt");

void requireKeyMaterial(const Key& key) {
    if (key.size() != Key::materialSize) {
        throw BadKeyException("TubCryptSHARK::start the key is not key material of 76 bytes");
    }
}

}  // namespace

const std::string TubCryptSHARK::algorithmName = "SHARK";

struct TubCryptSHARK::Stream {
    // Counter mode XORs a key stream onto the data, so the Encryption object also deciphers.
    CryptoPP::CTR_Mode<CryptoPP::SHARK>::Encryption cipher;
    uint64_t position = 0;
};

TubCryptSHARK::TubCryptSHARK() = default;
TubCryptSHARK::~TubCryptSHARK() = default;

// Derived bytes 0 to 15 become the cipher key, 16 to 23 go to check, which needs room for 8.
void TubCryptSHARK::begin(const Key& key, const unsigned char* salt, unsigned char* check) {
    // One derivation gives the stream's SHARK key and then its key check.
    CryptoPP::SecByteBlock derived(sharkKeySize + checkSize);
    CryptoPP::HKDF<CryptoPP::SHA256> hkdf;
    hkdf.DeriveKey(derived.data(), derived.size(), key.getBytes().data(), key.size(), salt, saltSize,
                   reinterpret_cast<const CryptoPP::byte*>(derivationLabel), sizeof(derivationLabel) - 1);
    auto stream = std::make_unique<Stream>();
    stream->cipher.SetKeyWithIV(derived.data(), sharkKeySize, salt, counterSize);
    std::copy(derived.begin() + sharkKeySize, derived.end(), check);
    stream_ = std::move(stream);
}

std::unique_ptr<Key> TubCryptSHARK::start(const Key& key, SecureRandom& random) {
    requireKeyMaterial(key);
    std::vector<unsigned char> streamKey(streamKeySize);
    streamKey[0] = streamKeyFormat;
    unsigned char* salt = streamKey.data() + 1;
    random.generate(salt, saltSize);
    // Writes the check straight into the stream key: format at 0, salt at 1 to 16, check at 17 to
    // 24.
    begin(key, salt, salt + saltSize);
    return std::make_unique<Key>(std::move(streamKey));
}

void TubCryptSHARK::start(const Key& key, const Key& streamKey) {
    requireKeyMaterial(key);
    // Dropped before the header is examined, so after a refused header decipher throws instead of
    // continuing the previous stream.
    stream_.reset();
    const std::vector<unsigned char>& header = streamKey.getBytes();
    if (header.size() != streamKeySize || header[0] != streamKeyFormat) {
        throw BadStreamException("TubCryptSHARK::start the stream key was not made by this cipher");
    }
    const unsigned char* salt = header.data() + 1;
    unsigned char check[checkSize];
    begin(key, salt, check);
    if (!CryptoPP::VerifyBufsEqual(check, salt + saltSize, checkSize)) {
        // begin has already installed the stream, so it must go before the throw.
        stream_.reset();
        throw BadKeyException("TubCryptSHARK::start the stream was enciphered for another key");
    }
}

void TubCryptSHARK::crypt(unsigned char* data, std::size_t length) {
    if (!stream_) throw Exception("TubCryptSHARK: no stream has been started");
    if (length == 0) return;
    // Tub borders do not affect the result: 3 bytes and then 5 come out as 8 at once would.
    stream_->cipher.ProcessData(data, data, length);
    stream_->position += length;
}

// The initialisation value only frames the tub; the counter already makes
// every position of the stream unique.
void TubCryptSHARK::encipher(unsigned char* data, std::size_t length, const unsigned char*, std::size_t) {
    crypt(data, length);
}

void TubCryptSHARK::decipher(unsigned char* data, std::size_t length, const unsigned char*, std::size_t) {
    crypt(data, length);
}

uint64_t TubCryptSHARK::getPosition() const { return stream_ ? stream_->position : 0; }

}  // namespace rpk
