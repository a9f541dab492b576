#ifndef ZEMB_TOOLS_SECURITY_CRYPTPARAMETERS_H
#define ZEMB_TOOLS_SECURITY_CRYPTPARAMETERS_H

#include <memory>
#include <string>

#include "tools/security/Key.h"
#include "tools/security/KeyUtility.h"

// The cipher settings of messages to and from the server: requests are
// enciphered with the request key, replies deciphered with the reply key.
// The key texts, the seed text and the client id are build settings
// (ZEMB_REQUEST_KEY_TEXT, ZEMB_REPLY_KEY_TEXT, ZEMB_MESSAGE_SEED_TEXT,
// ZEMB_CLIENT_ID).
class CryptParameters {
public:
    static constexpr int defaultTubSize = 1000;
    static constexpr int defaultKeySize = 607;

    CryptParameters();
    ~CryptParameters();
    CryptParameters(const CryptParameters&) = delete;
    CryptParameters& operator=(const CryptParameters&) = delete;

    const rpk::Key& getRequestKey() const { return *requestKey_; }
    const rpk::Key& getReplyKey() const { return *replyKey_; }
    void setReplyKey(std::unique_ptr<rpk::Key> key);
    const std::string& getClientId() const { return clientId_; }
    const std::string& getSeedText() const { return seedText_; }
    void setSeedText(const std::string& seedText) { seedText_ = seedText; }
    const std::string& getAlgorithm() const { return algorithm_; }
    void setAlgorithm(const std::string& algorithm) { algorithm_ = algorithm; }
    int getTubSize() const { return tubSize_; }
    void setTubSize(int tubSize) { tubSize_ = tubSize; }
    int getKeySize() const { return keySize_; }
    void setKeySize(int keySize) { keySize_ = keySize; }

private:
    std::string requestKeyText_;
    std::string clientId_;
    std::string replyKeyText_;
    KeyUtility keyUtility_;
    std::unique_ptr<rpk::Key> replyKey_;
    std::unique_ptr<rpk::Key> requestKey_;
    std::string algorithm_;
    int tubSize_;
    std::string seedText_;
    int keySize_;
};

#endif
