#include "tools/security/RandomString.h"

#include <ctime>

#include "tools/security/Base64Url.h"
#include "tools/security/SecureRandom.h"

// The source draws on the operating system's randomness; the clock is no
// seed of it.
RandomString::RandomString() : random_(std::make_unique<rpk::SecureRandom>()) {}

RandomString::~RandomString() = default;

std::string RandomString::next() {
    unsigned char bytes[24];
    random_->generate(bytes, sizeof(bytes));
    return rpk::Base64Url::encode(bytes, sizeof(bytes)) + "-" + std::to_string(static_cast<long long>(std::time(nullptr)));
}
