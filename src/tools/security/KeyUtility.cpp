/*
 * Makes key objects from texts or the random source, and carries one key set from a parameter
 * document to its output files. makeKeySet loads the document through graphFactory_, draws a new
 * key and fills the fields. writeKeySet then writes those fields in two forms, as a document and
 * as name-value lines. Fields not yet filled come out as empty texts and zeros, so makeKeySet or
 * the setters belong before it.
 */
#include "tools/security/KeyUtility.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <vector>

#include "ZembCipherSettings.h"
#include "framework/CallParameters.h"
#include "framework/NumberText.h"
#include "framework/Parameter.h"
#include "framework/ParameterFactory.h"
#include "framework/RestrictedGraphFactory.h"
#include "framework/ZembException.h"
#include "tools/security/SecureRandom.h"

const std::string KeyUtility::defaultAlgorithm = "SHARK";
const std::string KeyUtility::defaultKeyText = ZembCipherSettings::defaultKeyText;

// The graph factory is given a plain pointer to the parameter factory. parameters_ must stay
// declared before graphFactory_, so that it is constructed first and destroyed last.
KeyUtility::KeyUtility()
    : parameters_(std::make_unique<ParameterFactory>()),
      graphFactory_(std::make_unique<RestrictedGraphFactory>(std::vector<GraphNodeFactory*>{parameters_.get()})) {}

// Defined here because the header only forward-declares the factories, and unique_ptr needs their
// complete types to delete them.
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

// The value of the root's first Parameter child of that name.
std::string requiredParameter(GraphNodePattern* root, const std::string& paramName, const std::string& path) {
    // A null root ends in the same exception as a missing parameter.
    if (root != nullptr) {
        for (GraphNodePattern* child : root->getGraphNodes()) {
            if (hasAttribute(child, "paramName") && readAttributeValue(child, "paramName") == paramName) {
                return readAttributeValue(child, "value");
            }
        }
    }
    throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addAttributeError,
                                 "KeyUtility::makeKeySet no parameter " + paramName + " in " + path);
}

// The file holds a private key: only its owner may read it.
bool writePrivateFile(const std::string& path, const std::string& text) {
    // O_NOFOLLOW makes the open fail when the path's last part is a symbolic link, and O_CLOEXEC
    // keeps the descriptor out of programs started by exec.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool written = fd >= 0;
    std::size_t done = 0;
    // write may take fewer bytes than offered: if it takes 200 of 500, the next round offers the
    // remaining 300. An interrupted call is repeated, while an answer of 0 counts as failure so
    // the loop cannot spin forever.
    while (written && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) written = false;
        else done += static_cast<std::size_t>(n);
    }
    // close can still report a write error, so it counts towards the result. It also runs after a
    // failed write, to give the descriptor back.
    if (fd >= 0 && ::close(fd) != 0) written = false;
    if (!written) std::cerr << "Cant write : " << path << std::endl;
    return written;
}

std::string quoted(const std::string& name, const std::string& value) {
    return name + " = \"" + value + "\";\n";
}

std::string number(const std::string& name, int value) { return name + " = " + std::to_string(value) + ";\n"; }

}  // namespace

bool KeyUtility::writeKeySetText(const std::string& path) const {
    // An absent key becomes an empty quoted text, so the number and order of the lines stay the
    // same.
    const std::string text = quoted("privateKeyString", privateKey_ ? privateKey_->toText() : std::string()) +
                             quoted("publicKeyString", publicKey_ ? publicKey_->toText() : std::string()) +
                             quoted("randomString", randomString_) + quoted("clientId", clientId_) +
                             quoted("algorithm", algorithm_) + number("tubSize", tubSize_) +
                             number("keySize", keySize_);
    return writePrivateFile(path, text);
}

void KeyUtility::makeKeySet(const std::string& path) {
    std::unique_ptr<GraphNodePattern> root(graphFactory_->loadFile(path));
    // The values go into locals until newKey has succeeded. A missing parameter, or a keySize of 0
    // that newKey rejects, therefore throws before a field has changed.
    const std::string randomString = requiredParameter(root.get(), "randomString", path);
    const std::string algorithm = requiredParameter(root.get(), "algorithm", path);
    const int keySize = NumberText::readInt(requiredParameter(root.get(), "keySize", path));
    const int tubSize = NumberText::readInt(requiredParameter(root.get(), "tubSize", path));
    std::unique_ptr<rpk::Key> privateKey = newKey(keySize, randomString);
    // Must come before the move below, which leaves privateKey null.
    publicKey_ = makePublicKey(*privateKey);
    privateKey_ = std::move(privateKey);
    randomString_ = randomString;
    algorithm_ = algorithm;
    keySize_ = keySize;
    tubSize_ = tubSize;
}

// Carries only the keys and the two sizes; the seed text, algorithm and client id appear just in
// the text form.
std::string KeyUtility::keySetDocument() {
    CallParameters keySet;
    keySet.setName("keySet");
    keySet.addParameter("privateKey", privateKey_ ? privateKey_->toText() : std::string());
    keySet.addParameter("publicKey", publicKey_ ? publicKey_->toText() : std::string());
    keySet.addParameter("tubSize", std::to_string(tubSize_));
    keySet.addParameter("keySize", std::to_string(keySize_));
    return graphFactory_->buildElement(&keySet);
}

bool KeyUtility::writeKeySet(const std::string& keySetPath, const std::string& textPath,
                             const std::string& clientId) {
    // Set before the files are written because writeKeySetText reads clientId_. It stays set even
    // when writing fails.
    clientId_ = clientId;
    const bool documentWritten = writePrivateFile(keySetPath, keySetDocument());
    // Called in a statement of its own, so the text file is attempted even if the document failed;
    // joining the two calls with && would skip it.
    const bool textWritten = writeKeySetText(textPath);
    return documentWritten && textWritten;
}
