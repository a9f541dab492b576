#ifndef ZEMB_TOOLS_SECURITY_KEYUTILITY_H
#define ZEMB_TOOLS_SECURITY_KEYUTILITY_H

#include <memory>
#include <string>

#include "tools/security/Key.h"

class ParameterFactory;
class RestrictedGraphFactory;

// Makes the kit's key objects and holds one key set (the fields of a server
// key set: private and public key, seed text, algorithm, client id, tub size
// and key size).
//
// The key-set tools make a new server key set from a parameter document and
// write it out in the forms that CryptParameters is filled from:
//
//   KeyUtility keys;
//   keys.makeKeySet("request.xml");   // randomString, keySize, algorithm, tubSize
//   keys.writeKeySet("keyset.xml", "keyset.txt", "12345");
class KeyUtility {
public:
    // The algorithm and key text of the built-in configuration. The key text
    // is a build setting (ZEMB_DEFAULT_KEY_TEXT).
    static const std::string defaultAlgorithm;
    static const std::string defaultKeyText;

    KeyUtility();
    virtual ~KeyUtility();
    KeyUtility(const KeyUtility&) = delete;
    KeyUtility& operator=(const KeyUtility&) = delete;

    // A new key from a base64url key text; throws rpk::BadKeyException when
    // the text holds no key.
    std::unique_ptr<rpk::Key> makeKey(const std::string& keyText) const;
    // The public key that belongs to key (the kit is symmetric: the same
    // key material).
    std::unique_ptr<rpk::Key> makePublicKey(const rpk::Key& key) const;
    std::string keyToString(const rpk::Key& key) const;
    // A new key from the secure random source; seedText is mixed into the
    // operating system's randomness.
    std::unique_ptr<rpk::Key> newKey(int keySize, const std::string& seedText) const;

    // Reads the parameter document at path (a root whose Parameter children
    // carry "paramName" and "value") and keeps its "randomString",
    // "algorithm", "keySize" and "tubSize" (the sizes read as decimal
    // numbers); then makes a new private key of keySize from randomString and
    // the public key that belongs to it. A document that cannot be read is
    // the graph factory's exception, a missing parameter a
    // ConfigurationException naming it, a key size below 1
    // rpk::BadKeyException; on failure the key set is unchanged.
    void makeKeySet(const std::string& path);
    // Sets the client id, then writes the key set as a parameter document of
    // "privateKey", "publicKey" (key texts), "tubSize" and "keySize" to
    // keySetPath and its text form (writeKeySetText) to textPath, both as
    // new private files (mode 0600). Answers false when a file cannot be
    // written, after a line on standard error.
    bool writeKeySet(const std::string& keySetPath, const std::string& textPath, const std::string& clientId);

    // Writes the key set as seven lines `name = value;` (texts quoted, the two
    // sizes in decimal) to a new private file (mode 0600). Answers false when
    // the file cannot be written, after a line on standard error.
    bool writeKeySetText(const std::string& path) const;

    const rpk::Key* getPrivateKey() const { return privateKey_.get(); }
    void setPrivateKey(std::unique_ptr<rpk::Key> key) { privateKey_ = std::move(key); }
    const rpk::Key* getPublicKey() const { return publicKey_.get(); }
    void setPublicKey(std::unique_ptr<rpk::Key> key) { publicKey_ = std::move(key); }
    const std::string& getRandomString() const { return randomString_; }
    void setRandomString(const std::string& seedText) { randomString_ = seedText; }
    const std::string& getAlgorithm() const { return algorithm_; }
    void setAlgorithm(const std::string& algorithm) { algorithm_ = algorithm; }
    const std::string& getClientId() const { return clientId_; }
    void setClientId(const std::string& clientId) { clientId_ = clientId; }
    int getTubSize() const { return tubSize_; }
    void setTubSize(int tubSize) { tubSize_ = tubSize; }
    int getKeySize() const { return keySize_; }
    void setKeySize(int keySize) { keySize_ = keySize; }

private:
    std::string keySetDocument();

    // Reads and writes the key-set documents; knows the parameter classes only.
    std::unique_ptr<ParameterFactory> parameters_;
    std::unique_ptr<RestrictedGraphFactory> graphFactory_;
    std::unique_ptr<rpk::Key> privateKey_;
    std::unique_ptr<rpk::Key> publicKey_;
    std::string randomString_;
    std::string algorithm_;
    std::string clientId_;
    int tubSize_ = 0;
    int keySize_ = 0;
};

#endif
