/*
 * Turns an algorithm name into a cipher object. Both factories build a TubCryptSHARK and differ
 * only in the interface they return it through.
 */
#include "tools/security/TubCipher.h"

#include "tools/security/RpkException.h"
#include "tools/security/TubCryptSHARK.h"

namespace rpk {

namespace {

// Never returns, so a factory reaches make_unique only with the known name.
[[noreturn]] void unknownAlgorithm(const std::string& algorithm) {
    throw BadEngineException("rpk: unknown cipher algorithm \"" + algorithm + "\"; only SHARK is available");
}

}  // namespace

std::unique_ptr<TubEncryptor> makeTubEncryptor(const std::string& algorithm) {
    if (algorithm != TubCryptSHARK::algorithmName) unknownAlgorithm(algorithm);
    return std::make_unique<TubCryptSHARK>();
}

std::unique_ptr<TubDecryptor> makeTubDecryptor(const std::string& algorithm) {
    if (algorithm != TubCryptSHARK::algorithmName) unknownAlgorithm(algorithm);
    return std::make_unique<TubCryptSHARK>();
}

}  // namespace rpk
