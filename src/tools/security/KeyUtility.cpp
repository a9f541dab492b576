#include "tools/security/KeyUtility.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "ZembCipherSettings.h"
#include "tools/security/SecureRandom.h"

const std::string KeyUtility::defaultAlgorithm = "SHARK";
const std::string KeyUtility::defaultKeyText = ZembCipherSettings::defaultKeyText;

KeyUtility::KeyUtility() = default;
KeyUtility::~KeyUtility() = default;

std::unique_ptr<rpk::Key> KeyUtility::makeKey(const std::string& keyText) const {
    return rpk::Key::fromText(keyText);
}

std::unique_ptr<rpk::Key> KeyUtility::makePublicKey(const rpk::Key& key) const { return key.makePublicKey(); }

std::string KeyUtility::keyToString(const rpk::Key& key) const { return key.toText(); }

std::unique_ptr<rpk::Key> KeyUtility::newKey(int keySize, const std::string& seedText) const {
    rpk::SecureRandom random(seedText);
    return rpk::Key::generate(keySize, random);
}

namespace {

std::string quoted(const std::string& name, const std::string& value) {
    return name + " = \"" + value + "\";\n";
}

std::string number(const std::string& name, int value) { return name + " = " + std::to_string(value) + ";\n"; }

}  // namespace

bool KeyUtility::writeKeySetText(const std::string& path) const {
    const std::string text = quoted("privateKeyString", privateKey_ ? privateKey_->toText() : std::string()) +
                             quoted("publicKeyString", publicKey_ ? publicKey_->toText() : std::string()) +
                             quoted("randomString", randomString_) + quoted("clientId", clientId_) +
                             quoted("algorithm", algorithm_) + number("tubSize", tubSize_) +
                             number("keySize", keySize_);
    // The file holds a private key: only its owner may read it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool written = fd >= 0;
    std::size_t done = 0;
    while (written && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) written = false;
        else done += static_cast<std::size_t>(n);
    }
    if (fd >= 0 && ::close(fd) != 0) written = false;
    if (!written) std::cerr << "Cant write : " << path << std::endl;
    return written;
}
