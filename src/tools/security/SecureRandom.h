#ifndef ZEMB_TOOLS_SECURITY_SECURERANDOM_H
#define ZEMB_TOOLS_SECURITY_SECURERANDOM_H

#include <cstddef>
#include <memory>
#include <string>

namespace rpk {

// The kit's secure random source. It is seeded from the operating system's
// random source; the seed text the callers hand over is mixed in as extra
// input only, so a fixed seed text never makes the output repeat.
class SecureRandom {
public:
    explicit SecureRandom(const std::string& seedText = std::string());
    ~SecureRandom();
    SecureRandom(const SecureRandom&) = delete;
    SecureRandom& operator=(const SecureRandom&) = delete;

    void generate(unsigned char* buffer, std::size_t length);

private:
    struct Pool;
    std::unique_ptr<Pool> pool_;
};

}  // namespace rpk

#endif
