/*
 * Turns a plain text into the base64url text of a tub stream and back, by joining in-memory stream
 * buffers to loops that handle one tub per step. Each direction has to be started first:
 * initEncrypt writes the stream key ahead of the tubs, and initDecrypt consumes it, which leaves
 * the input at the first tub. Tub data is enciphered or deciphered in place in a buffer that is
 * kept between calls. The counter and the started encryptor or decryptor are kept too, so the
 * block methods carry on from the previous call.
 */
#include "tools/security/CryptUtility.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "framework/ZembException.h"
#include "tools/security/Base64Url.h"
#include "tools/security/RpkException.h"
#include "tools/security/SecureRandom.h"

namespace {

// A count below the one asked for means the input ended or failed. The stream is then in a failed
// state, so later calls give 0.
std::size_t readUpTo(std::istream& in, unsigned char* buffer, std::size_t count) {
    in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(count));
    return static_cast<std::size_t>(in.gcount());
}

// Reads bytes where they are: an istringstream would first copy them.
class MemoryReader : public std::streambuf {
public:
    MemoryReader(const void* data, std::size_t size) {
        char* begin = const_cast<char*>(static_cast<const char*>(data));
        // setg takes non-const pointers, but nothing here writes through them. The memory is not
        // copied and must outlive the reader.
        setg(begin, begin, begin + size);
    }
};

// Appends what is written to a text: an ostringstream would grow a buffer of
// its own and copy it out once more.
class TextWriter : public std::streambuf {
public:
    explicit TextWriter(std::string& text) : text_(text) {}

protected:
    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
        text_.append(bytes, static_cast<std::size_t>(count));
        return count;
    }
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) text_.push_back(traits_type::to_char_type(c));
        // Answering eof would report a failed write, so a call with eof, which carries no
        // character, still answers some other value.
        return traits_type::not_eof(c);
    }

private:
    std::string& text_;
};

}  // namespace

CryptUtility::CryptUtility() : work_(initialWorkSize), block_(initialBlockSize) {}

CryptUtility::~CryptUtility() = default;

std::string CryptUtility::encryptString(const rpk::Key& key, const std::string& plainText,
                                        const std::string& seedText, const std::string& algorithm, int tubSize) {
    MemoryReader source(plainText.data(), plainText.size());
    std::istream in(&source);
    std::string stream;
    // The stream key, the text and a head of 7 bytes for every tub.
    stream.reserve(plainText.size() + plainText.size() / static_cast<std::size_t>(std::max(1, tubSize)) * 7 + 1024);
    TextWriter sink(stream);
    std::ostream out(&sink);
    initEncrypt(algorithm, seedText, key, out, tubSize);
    encryptStream(out, in);
    return rpk::Base64Url::encode(stream);
}

std::string CryptUtility::decryptString(const std::string& text, const rpk::Key& key, const std::string& algorithm) {
    std::string plain = decryptText(text, key, algorithm);
    // The zero byte counts in size(): a plain text of 5 bytes gives a string of 6.
    plain.push_back('\0');
    return plain;
}

std::string CryptUtility::decryptText(const std::string& text, const rpk::Key& key, const std::string& algorithm) {
    const std::vector<unsigned char> bytes = rpk::Base64Url::decode(text);
    MemoryReader source(bytes.data(), bytes.size());
    std::istream in(&source);
    std::string plain;
    plain.reserve(bytes.size());  // the plain text is shorter than its stream
    TextWriter sink(plain);
    std::ostream out(&sink);
    initDecrypt(algorithm, key, in);
    decryptStream(algorithm, in, out);
    return plain;
}

void CryptUtility::initEncrypt(const std::string& algorithm, const std::string& seedText, const rpk::Key& key,
                               std::ostream& out, int tubSize) {
    if (tubSize < 1) {
        throw ExecutionException(ExceptionType::errorStop, ExecutionException::arrayBoundsError,
                                 "CryptUtility::initEncrypt the tub size must be at least 1");
    }
    // Dropped before the new one is made: if makeTubEncryptor throws, encryptBlock refuses to run
    // instead of continuing the earlier stream. A tub size below 1 is rejected above this, so it
    // leaves a running stream as it was.
    encryptor_.reset();
    // The tub head has two bytes for the length, so a request for 100000 becomes 65535.
    tubSize_ = std::min(tubSize, maxTubSize);
    // encryptBlock reads up to tubSize_ bytes straight into work_, so it must be at least that
    // large. It grows but does not shrink.
    if (work_.size() < static_cast<std::size_t>(tubSize_)) work_.resize(tubSize_);
    encryptor_ = rpk::makeTubEncryptor(algorithm);
    rpk::SecureRandom random(seedText);
    std::unique_ptr<rpk::Key> streamKey = encryptor_->start(key, random);
    // The reader's initDecrypt takes this key from the stream before it looks for a tub, so it
    // must go out first.
    streamKey->write(out);
    counter_ = 0;
}

void CryptUtility::encryptStream(std::ostream& out, std::istream& in) {
    while (!encryptBlock(out, in)) {
    }
    // encryptBlock does not look at the state of out, so a failed write shows up here, after the
    // input has been used up.
    if (!out) throw rpk::Exception("CryptUtility::encryptStream the cipher stream could not be written");
}

bool CryptUtility::encryptBlock(std::ostream& out, std::istream& in) {
    if (!encryptor_) throw rpk::Exception("CryptUtility::encryptBlock no stream has been started");
    const std::size_t length = readUpTo(in, work_.data(), static_cast<std::size_t>(tubSize_));
    // No empty tub is written: 2000 bytes in tubs of 1000 give two tubs, and the third call only
    // finds the end. An empty input leaves just the stream key.
    if (length == 0) return true;
    // Advanced before the IV is derived, so the IV reflects the count including this tub. With
    // 2500 bytes in tubs of 1000 the counter goes 1000, 2000, 2500, and the IV bytes are 0xE8,
    // 0xD0, 0xC4.
    counter_ += static_cast<uint32_t>(length);
    unsigned char iv[ivLength];
    std::fill(iv, iv + ivLength, static_cast<unsigned char>(counter_ & 0xFF));
    encryptor_->encipher(work_.data(), length, iv, ivLength);

    // A first tub of 1000 bytes gets the head 4, then 0xE8 four times, then 0xE8 0x03 for the
    // length. The IV bytes are listed one by one, so this initializer has to change together with
    // ivLength.
    const unsigned char head[1 + ivLength + 2] = {ivLength, iv[0], iv[1], iv[2], iv[3],
                                                  static_cast<unsigned char>(length & 0xFF),
                                                  static_cast<unsigned char>(length >> 8)};
    out.write(reinterpret_cast<const char*>(head), sizeof(head));
    out.write(reinterpret_cast<const char*>(work_.data()), static_cast<std::streamsize>(length));
    return false;
}

void CryptUtility::initDecrypt(const std::string& algorithm, const rpk::Key& key, std::istream& in) {
    // Dropped first, so that when the stream key cannot be read, decryptBlock throws instead of
    // using the decryptor of an earlier stream.
    decryptor_.reset();
    streamKey_ = rpk::Key::read(in);
    decryptor_ = rpk::makeTubDecryptor(algorithm);
    decryptor_->start(key, *streamKey_);
}

void CryptUtility::decryptStream(const std::string& algorithm, std::istream& in, std::ostream& out) {
    while (!decryptBlock(algorithm, in, out)) {
    }
}

bool CryptUtility::decryptBlock(const std::string&, std::istream& in, std::ostream& out) {
    if (!decryptor_) throw rpk::Exception("CryptUtility::decryptBlock no stream has been started");
    unsigned char ivLengthByte = 0;
    // Running out of bytes exactly between two tubs is the regular end of a stream.
    if (readUpTo(in, &ivLengthByte, 1) == 0) return true;
    // The IV length comes from the stream as a single byte, so 255 is the largest it can be.
    unsigned char iv[255];
    const std::size_t ivRead = readUpTo(in, iv, ivLengthByte);
    unsigned char lengthBytes[2];
    // A stream cut inside the tub head holds no data of that tub.
    if (ivRead < ivLengthByte || readUpTo(in, lengthBytes, 2) < 2) return true;
    const std::size_t length = std::size_t(lengthBytes[0]) | (std::size_t(lengthBytes[1]) << 8);
    // Two length bytes bound this buffer to 65535 bytes. It is kept for the following tubs.
    if (block_.size() < length) block_.resize(length);
    const std::size_t got = readUpTo(in, block_.data(), length);
    // got is below length when the stream ends inside the data; just those bytes are deciphered.
    // The answer is still false, and the next call finds no byte and ends the loop.
    decryptor_->decipher(block_.data(), got, iv, ivLengthByte);
    out.write(reinterpret_cast<const char*>(block_.data()), static_cast<std::streamsize>(got));
    return false;
}

void CryptUtility::intToBytes(uint32_t value, unsigned char*& bytes) {
    // A non-null pointer must lead to at least four writable bytes. An array allocated here
    // belongs to the caller, who frees it with releaseArray.
    if (bytes == nullptr) bytes = new unsigned char[4];
    // 0x01020304 is stored as 04 03 02 01, whatever the byte order of the machine.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

unsigned char* CryptUtility::intToNewBytes(uint32_t value) {
    unsigned char* bytes = nullptr;
    intToBytes(value, bytes);
    return bytes;
}

void CryptUtility::releaseArray(unsigned char*& bytes) {
    delete[] bytes;
    // With the pointer null, a second release does nothing and intToBytes would allocate afresh.
    bytes = nullptr;
}
