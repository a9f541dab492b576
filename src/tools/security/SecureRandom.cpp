/*
 * Fills buffers from a Crypto++ AutoSeededRandomPool, kept behind Pool so that the header needs no
 * Crypto++ include.
 */
#include "tools/security/SecureRandom.h"

#include <cryptopp/osrng.h>

namespace rpk {

struct SecureRandom::Pool {
    CryptoPP::AutoSeededRandomPool source;
};

SecureRandom::SecureRandom(const std::string& seedText) : pool_(std::make_unique<Pool>()) {
    if (!seedText.empty()) {
        pool_->source.IncorporateEntropy(reinterpret_cast<const CryptoPP::byte*>(seedText.data()),
                                         seedText.size());
    }
}

// Defined here because unique_ptr can delete Pool only where that type is complete.
SecureRandom::~SecureRandom() = default;

void SecureRandom::generate(unsigned char* buffer, std::size_t length) {
    pool_->source.GenerateBlock(buffer, length);
}

}  // namespace rpk
