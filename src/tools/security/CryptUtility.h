#ifndef ZEMB_TOOLS_SECURITY_CRYPTUTILITY_H
#define ZEMB_TOOLS_SECURITY_CRYPTUTILITY_H

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "tools/security/Key.h"
#include "tools/security/TubCipher.h"

// Enciphers texts into cipher streams and deciphers them again.
//
// A cipher stream is the stream-key header (a 16-bit little-endian count and
// the stream key) followed by tubs, each: one byte IV length (always 4), the
// IV (four copies of the low byte of the plain-byte counter after this tub),
// the 16-bit little-endian data length and the enciphered data. Every tub but
// the last holds tubSize bytes. Enciphered texts travel as base64url text.
//
// One stream at a time; each user holds its own instance. Failures of the
// kit (an unknown algorithm, a text that is no cipher stream, a stream made
// for another key) leave as rpk exceptions, which are ZembExceptions.
class CryptUtility {
public:
    // The data length field has 16 bits; a larger tub size asks for more than
    // one tub can hold, so the stream is written in tubs of this size.
    static constexpr int maxTubSize = 65535;

    CryptUtility();
    ~CryptUtility();
    CryptUtility(const CryptUtility&) = delete;
    CryptUtility& operator=(const CryptUtility&) = delete;

    // The base64url text of the cipher stream of every byte of plainText,
    // made for key (the recipient's key). Throws ExecutionException for a
    // tub size below 1.
    std::string encryptString(const rpk::Key& key, const std::string& plainText, const std::string& seedText,
                              const std::string& algorithm, int tubSize);
    // The plain bytes of the cipher stream in the base64url text (decoding
    // stops at the first character that is no digit), followed by one zero
    // byte. key is the recipient's own key.
    std::string decryptString(const std::string& text, const rpk::Key& key, const std::string& algorithm);
    // The same without the closing zero byte: exactly the bytes that were
    // enciphered.
    std::string decryptText(const std::string& text, const rpk::Key& key, const std::string& algorithm);

    // Starts a stream: writes its header to out and resets the counter.
    void initEncrypt(const std::string& algorithm, const std::string& seedText, const rpk::Key& key,
                     std::ostream& out, int tubSize);
    void encryptStream(std::ostream& out, std::istream& in);
    // Enciphers the next tub of up to tubSize bytes from in; answers true when
    // in had no byte left.
    bool encryptBlock(std::ostream& out, std::istream& in);

    // Reads the stream key from in and starts the decryptor for algorithm.
    void initDecrypt(const std::string& algorithm, const rpk::Key& key, std::istream& in);
    void decryptStream(const std::string& algorithm, std::istream& in, std::ostream& out);
    // Deciphers the next tub; answers true at the end of the stream. A tub
    // cut short by the end of the stream gives the bytes that were there.
    bool decryptBlock(const std::string& algorithm, std::istream& in, std::ostream& out);

    int getTubSize() const { return tubSize_; }
    uint32_t getCounter() const { return counter_; }

    // value as four bytes, least significant first; allocates four bytes when
    // bytes is null.
    static void intToBytes(uint32_t value, unsigned char*& bytes);
    static unsigned char* intToNewBytes(uint32_t value);
    static void releaseArray(unsigned char*& bytes);

private:
    static constexpr std::size_t initialWorkSize = 2049;
    static constexpr std::size_t initialBlockSize = 1000;
    static constexpr unsigned char ivLength = 4;

    int tubSize_ = 0;
    std::vector<unsigned char> work_;
    uint32_t counter_ = 0;
    std::unique_ptr<rpk::Key> streamKey_;
    std::unique_ptr<rpk::TubEncryptor> encryptor_;
    std::unique_ptr<rpk::TubDecryptor> decryptor_;
    std::vector<unsigned char> block_;
};

#endif
