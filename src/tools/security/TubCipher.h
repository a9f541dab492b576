#ifndef ZEMB_TOOLS_SECURITY_TUBCIPHER_H
#define ZEMB_TOOLS_SECURITY_TUBCIPHER_H

#include <cstddef>
#include <memory>
#include <string>

namespace rpk {

class Key;
class SecureRandom;

// The writing side of a tub cipher: enciphers the blocks ("tubs") of one
// stream in place, in order.
class TubEncryptor {
public:
    virtual ~TubEncryptor() = default;
    // Starts a new stream for the recipient's key and answers the stream key
    // to be written ahead of the tubs. Throws BadKeyException for a key that
    // is no key material.
    virtual std::unique_ptr<Key> start(const Key& key, SecureRandom& random) = 0;
    // Enciphers the next tub in place; the length does not change. Throws
    // rpk::Exception before `start`.
    virtual void encipher(unsigned char* data, std::size_t length, const unsigned char* iv,
                          std::size_t ivLength) = 0;
};

// The reading side: deciphers the tubs of one stream in place, in order.
class TubDecryptor {
public:
    virtual ~TubDecryptor() = default;
    // Starts reading a stream with the recipient's own key and the stream key
    // read from the stream. Throws BadStreamException for a stream key this
    // cipher did not make and BadKeyException when the stream was made for
    // another key.
    virtual void start(const Key& key, const Key& streamKey) = 0;
    virtual void decipher(unsigned char* data, std::size_t length, const unsigned char* iv,
                          std::size_t ivLength) = 0;
};

// The tub ciphers by algorithm name; "SHARK" is the only one. Any other name,
// case included, throws BadEngineException.
std::unique_ptr<TubEncryptor> makeTubEncryptor(const std::string& algorithm);
std::unique_ptr<TubDecryptor> makeTubDecryptor(const std::string& algorithm);

}  // namespace rpk

#endif
