/*
 * Builds the message settings from the build settings and turns both key texts into key objects,
 * so a malformed key text makes construction throw.
 */
#include "tools/security/CryptParameters.h"

#include "ZembCipherSettings.h"
#include "tools/security/RpkException.h"

// Members initialize in declaration order, so the key texts and keyUtility_ must stay declared
// before the two keys made from them.
CryptParameters::CryptParameters()
    : requestKeyText_(ZembCipherSettings::requestKeyText),
      clientId_(ZembCipherSettings::clientId),
      replyKeyText_(ZembCipherSettings::replyKeyText),
      replyKey_(keyUtility_.makeKey(replyKeyText_)),
      requestKey_(keyUtility_.makeKey(requestKeyText_)),
      algorithm_(KeyUtility::defaultAlgorithm),
      tubSize_(defaultTubSize),
      seedText_(ZembCipherSettings::messageSeedText),
      keySize_(defaultKeySize) {}

CryptParameters::~CryptParameters() = default;

void CryptParameters::setReplyKey(std::unique_ptr<rpk::Key> key) {
    // Keeps replyKey_ non-null, because getReplyKey dereferences it.
    if (!key) throw rpk::BadKeyException("CryptParameters::setReplyKey no key given");
    replyKey_ = std::move(key);
}
