#ifndef ZEMB_TOOLS_SECURITY_RANDOMSTRING_H
#define ZEMB_TOOLS_SECURITY_RANDOMSTRING_H

#include <memory>
#include <string>

namespace rpk {
class SecureRandom;
}

// Random texts for one-off names: 24 random bytes in base64url form, "-" and
// the current time in whole seconds.
class RandomString {
public:
    RandomString();
    virtual ~RandomString();
    RandomString(const RandomString&) = delete;
    RandomString& operator=(const RandomString&) = delete;

    std::string next();

private:
    std::unique_ptr<rpk::SecureRandom> random_;
};

#endif
