/*
 * Encrypts texts with a public key, decrypts them with the matching private key, and takes the
 * stream apart in between to check its framing. A stream is a header with a counted stream key,
 * followed by tubs that each carry an IV, a length and data. Many tests decode the text to raw
 * bytes, change or cut them at computed offsets and encode them again, so those offsets depend on
 * the 27-byte header and the 7-byte tub head. One cipher object serves both directions within a
 * test, which means that state left by one stream must not disturb the next.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "CipherStreamReader.h"
#include "framework/ZembException.h"
#include "tools/security/Base64Url.h"
#include "tools/security/CryptUtility.h"
#include "tools/security/KeyUtility.h"
#include "tools/security/RpkException.h"
#include "tools/security/TubCryptSHARK.h"

namespace {

// Goes into key making and into each encryption alike. Although it is constant, neither keys nor
// cipher texts repeat, and some tests below depend on that.
const std::string seedText = "a seed text the cipher mixes into its randomness";

// The generator's sequence is set by the C++ standard, so a length and seed give the same text on
// each run. The bytes can have any value, zero included.
std::string randomText(std::size_t length, unsigned seed) {
    std::mt19937 random(seed);
    std::string text(length, '\0');
    for (char& c : text) c = static_cast<char>(random());
    return text;
}

class CryptUtilityTest : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared: keys must come before key, and key
    // before publicKey, which is derived from it.
    KeyUtility keys;
    std::unique_ptr<rpk::Key> key = keys.newKey(607, seedText);
    std::unique_ptr<rpk::Key> publicKey = keys.makePublicKey(*key);
    CryptUtility cipher;

    std::string encrypt(const std::string& plain, int tubSize) {
        return cipher.encryptString(*publicKey, plain, seedText, "SHARK", tubSize);
    }
    // Uses decryptText, which returns the plain text as it was; decryptString adds a zero byte at
    // the end.
    std::string decrypt(const std::string& text) { return cipher.decryptText(text, *key, "SHARK"); }
};

// Checks the framing of a stream written for `plainLength` bytes at `tubSize`.
void expectFraming(const CipherStreamLayout& layout, std::size_t plainLength, std::size_t tubSize) {
    ASSERT_TRUE(layout.complete);
    EXPECT_EQ(layout.streamKey.size(), rpk::TubCryptSHARK::streamKeySize);
    // Rounds up: 2500 bytes at 1000 give 3499 / 1000 = 3 tubs, and an empty text gives none.
    ASSERT_EQ(layout.tubs.size(), (plainLength + tubSize - 1) / tubSize);
    // Runs over the whole stream and is raised before the IV is compared, so each IV reflects the
    // bytes up to the end of its own tub.
    uint32_t counter = 0;
    for (std::size_t i = 0; i < layout.tubs.size(); ++i) {
        const CipherTub& tub = layout.tubs[i];
        const std::size_t expected = i + 1 < layout.tubs.size() ? tubSize : plainLength - i * tubSize;
        ASSERT_EQ(tub.length, expected) << "tub " << i;
        counter += static_cast<uint32_t>(tub.length);
        const unsigned char low = static_cast<unsigned char>(counter & 0xFF);
        ASSERT_EQ(tub.iv, std::vector<unsigned char>(4, low)) << "tub " << i;
    }
}

}  // namespace

TEST_F(CryptUtilityTest, FramesTwentyFiveHundredBytesAsThreeTubsWithCounterIvs) {
    const std::string plain = randomText(2500, 1);
    const CipherStreamLayout layout = readCipherText(encrypt(plain, 1000));
    ASSERT_TRUE(layout.complete);
    ASSERT_EQ(layout.tubs.size(), 3u);
    const std::size_t lengths[] = {1000, 1000, 500};
    // The low bytes of the running totals 1000 (0x3E8), 2000 (0x7D0) and 2500 (0x9C4).
    const unsigned char ivs[] = {0xE8, 0xD0, 0xC4};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(layout.tubs[i].length, lengths[i]);
        EXPECT_EQ(layout.tubs[i].iv, std::vector<unsigned char>(4, ivs[i]));
    }
    EXPECT_EQ(cipher.getCounter(), 2500u);
}

TEST_F(CryptUtilityTest, RoundTripsAcrossSampledTubSizes) {
    std::vector<int> tubSizes = {1,    2,    3,    7,    8,     9,     16,    255,   256,   257,   999,  1000,
                                 1001, 2048, 2049, 2050, 4096,  32767, 32768, 65534, 65535};
    std::mt19937 random(11);
    // The remainder is at most 65534, so the sizes stay within 1 to 65535, the range that the
    // two-byte length field can hold.
    for (int i = 0; i < 6; ++i) tubSizes.push_back(1 + static_cast<int>(random() % 65535));
    for (int tubSize : tubSizes) {
        // Three whole tubs and a part, so both the full and the last tub occur.
        const std::size_t length = 3 * static_cast<std::size_t>(tubSize) + tubSize / 2 + 5;
        const std::string plain = randomText(length, static_cast<unsigned>(tubSize));
        const std::string text = encrypt(plain, tubSize);
        expectFraming(readCipherText(text), length, tubSize);
        ASSERT_EQ(decrypt(text), plain) << "tub size " << tubSize;
    }
}

TEST_F(CryptUtilityTest, DecryptStringAppendsOneZeroByte) {
    // The count of 9 keeps the zero inside the text. At tub size 4 the tubs hold 4, 4 and 1 bytes,
    // with that zero opening the second one.
    const std::string plain = std::string("with\0zero", 9);
    EXPECT_EQ(cipher.decryptString(encrypt(plain, 4), *key, "SHARK"), plain + std::string(1, '\0'));
}

TEST_F(CryptUtilityTest, EmptyTextIsTheHeaderAlone) {
    const std::string text = encrypt("", 1000);
    const std::vector<unsigned char> stream = rpk::Base64Url::decode(text);
    EXPECT_EQ(stream.size(), 2 + rpk::TubCryptSHARK::streamKeySize);
    EXPECT_TRUE(readCipherStream(stream).tubs.empty());
    EXPECT_EQ(cipher.decryptString(text, *key, "SHARK"), std::string(1, '\0'));
}

TEST_F(CryptUtilityTest, TwoEncryptionsOfOneTextDiffer) {
    const std::string plain = "<ZembDatabase name=\"FlatFileDb\"/>";
    const std::string first = encrypt(plain, 1000);
    const std::string second = encrypt(plain, 1000);
    EXPECT_NE(first, second);
    // Both streams have the same IV, since it follows from the byte count alone. What sets them
    // apart is the stream key.
    EXPECT_NE(readCipherText(first).streamKey, readCipherText(second).streamKey);
    EXPECT_NE(readCipherText(first).tubs[0].data, readCipherText(second).tubs[0].data);
    EXPECT_EQ(decrypt(first), plain);
    EXPECT_EQ(decrypt(second), plain);
}

TEST_F(CryptUtilityTest, KeyStreamFollowsTheBytePositionNotTheIv) {
    // At tub size 256 every tub carries the IV 00 00 00 00; tubs of equal
    // plain bytes must still encipher differently.
    const CipherStreamLayout layout = readCipherText(encrypt(std::string(1024, '\0'), 256));
    ASSERT_EQ(layout.tubs.size(), 4u);
    std::set<std::vector<unsigned char>> distinct;
    for (const CipherTub& tub : layout.tubs) {
        EXPECT_EQ(tub.iv, std::vector<unsigned char>(4, 0));
        distinct.insert(tub.data);
    }
    // The set drops equal entries, so four left over means that no two tubs have the same cipher
    // bytes.
    EXPECT_EQ(distinct.size(), 4u);
}

TEST_F(CryptUtilityTest, WrongKeyThrowsInsteadOfGivingGarbage) {
    const std::string text = encrypt("secret settings", 1000);
    // Made with the same arguments as the fixture's key, so the test also relies on newKey giving
    // a different key on each call.
    const auto otherKey = keys.newKey(607, seedText);
    EXPECT_THROW(cipher.decryptString(text, *otherKey, "SHARK"), rpk::BadKeyException);
    try {
        cipher.decryptText(text, *otherKey, "SHARK");
        FAIL() << "no exception";
    } catch (const ZembException& e) {
        EXPECT_EQ(e.getId(), rpk::BadKeyException::badKey);
        // The message may end up in front of a user or in a log, so it must not carry any of the
        // plain text.
        EXPECT_EQ(e.getMessage().find("secret"), std::string::npos);
    }
    // The instance is still usable with the right key.
    EXPECT_EQ(decrypt(text), "secret settings");
}

TEST_F(CryptUtilityTest, OnlySharkIsKnownByName) {
    // The name has to match exactly: other case, a trailing blank and an empty name are all
    // refused.
    for (const std::string name : {"shark", "AES", "", "SHARK "}) {
        EXPECT_THROW(cipher.encryptString(*publicKey, "x", seedText, name, 10), rpk::BadEngineException) << name;
    }
    const std::string text = encrypt("x", 10);
    EXPECT_THROW(cipher.decryptString(text, *key, "Shark"), rpk::BadEngineException);
}

TEST_F(CryptUtilityTest, TubSizeBeyondTheLengthFieldIsWrittenAsSeveralTubs) {
    const std::string plain = randomText(150000, 3);
    // Each size is brought down to the maximum of 65535, which gives tubs of 65535, 65535 and
    // 18930 bytes. The second size is larger than the whole text, and INT_MAX would show an
    // overflow in the size arithmetic.
    for (int tubSize : {65536, 150001, INT_MAX}) {
        const std::string text = encrypt(plain, tubSize);
        expectFraming(readCipherText(text), plain.size(), CryptUtility::maxTubSize);
        EXPECT_EQ(decrypt(text), plain);
    }
}

TEST_F(CryptUtilityTest, TubSizeBelowOneIsRefused) {
    EXPECT_THROW(encrypt("x", 0), ExecutionException);
    EXPECT_THROW(encrypt("x", -1000), ExecutionException);
}

TEST_F(CryptUtilityTest, DecodingStopsAtABlank) {
    const std::string plain = randomText(2500, 5);
    const std::string text = encrypt(plain, 1000);
    EXPECT_EQ(decrypt(text + " trailing words"), plain);
    // Cut the stream inside the second tub's data, on a three-byte boundary:
    // header 27, first tub 7 + 1000, second tub head 7, then 498 data bytes.
    const std::size_t streamBytes = 27 + 1007 + 7 + 498;
    // 1539 bytes make 513 groups, or 2052 digits. On a group boundary no tail arises, whose
    // right-aligned digits would decode to other bytes. The second tub announces 1000 bytes but
    // has 498, and those are still delivered: 1000 + 498 = 1498.
    const std::size_t digits = streamBytes / 3 * 4;
    const std::string cut = text.substr(0, digits) + " " + text.substr(digits);
    EXPECT_EQ(decrypt(cut), plain.substr(0, 1498));
}

TEST_F(CryptUtilityTest, StreamCutInsideATubHeadEndsTheText) {
    const std::string plain = randomText(300, 6);
    std::vector<unsigned char> stream = rpk::Base64Url::decode(encrypt(plain, 100));
    // header 27, two whole tubs of 107, then two bytes of the third tub head
    stream.resize(27 + 2 * 107 + 2);
    const std::string text = rpk::Base64Url::encode(stream.data(), stream.size());
    // The two bytes left of the third head are its IV count and the first IV byte. A head that
    // breaks off is taken as the end of the stream, without an exception.
    EXPECT_EQ(decrypt(text), plain.substr(0, 200));
}

TEST_F(CryptUtilityTest, TextsWithoutAReadableHeaderAreRefused) {
    const std::string good = encrypt("plain", 1000);
    std::vector<unsigned char> stream = rpk::Base64Url::decode(good);
    // Takes a copy, and each case below starts from its own copy of the good stream, so only one
    // thing is wrong at a time.
    auto textOf = [](std::vector<unsigned char> bytes) { return rpk::Base64Url::encode(bytes.data(), bytes.size()); };

    EXPECT_THROW(decrypt(""), rpk::BadStreamException);
    // The exclamation mark is no digit, so decoding stops at once and this is the empty stream
    // again.
    EXPECT_THROW(decrypt("!not a cipher text"), rpk::BadStreamException);
    // 20 bytes hold the count but only 18 of the 25 stream key bytes it announces.
    EXPECT_THROW(decrypt(textOf({stream.begin(), stream.begin() + 20})), rpk::BadStreamException);

    std::vector<unsigned char> longerKey = stream;
    longerKey[0] = 26;  // header count that is not this cipher's stream key
    EXPECT_THROW(decrypt(textOf(longerKey)), rpk::BadStreamException);

    // The position of the change decides the exception: the first byte of the stream key makes the
    // stream unreadable, while the second and the last byte, changed below, count as a wrong key.
    std::vector<unsigned char> format = stream;
    format[2] ^= 0xFF;
    EXPECT_THROW(decrypt(textOf(format)), rpk::BadStreamException);

    std::vector<unsigned char> check = stream;
    check[2 + rpk::TubCryptSHARK::streamKeySize - 1] ^= 0x01;
    EXPECT_THROW(decrypt(textOf(check)), rpk::BadKeyException);

    std::vector<unsigned char> salt = stream;
    salt[3] ^= 0x01;
    EXPECT_THROW(decrypt(textOf(salt)), rpk::BadKeyException);
}

TEST_F(CryptUtilityTest, ChangedDataDoesNotCrashOrSpreadBeyondItsByte) {
    const std::string plain = randomText(64, 9);
    std::vector<unsigned char> stream = rpk::Base64Url::decode(encrypt(plain, 64));
    // With 64 bytes at tub size 64 there is one tub, so this is the last data byte. The same bits
    // flip in the plain text, and nothing is thrown.
    stream.back() ^= 0x5A;
    const std::string text = rpk::Base64Url::encode(stream.data(), stream.size());
    std::string expected = plain;
    expected.back() = static_cast<char>(expected.back() ^ 0x5A);
    EXPECT_EQ(decrypt(text), expected);
}

TEST_F(CryptUtilityTest, IvLengthsOtherThanFourAreRead) {
    const std::string plain = randomText(50, 10);
    std::vector<unsigned char> stream = rpk::Base64Url::decode(encrypt(plain, 50));
    // Rewrite the one tub with an IV of 9 bytes and of none.
    const std::vector<unsigned char> header(stream.begin(), stream.begin() + 27);
    // Skips the tub head: one byte of IV count, four of IV and two of length.
    const std::vector<unsigned char> data(stream.begin() + 27 + 7, stream.end());
    for (unsigned char ivLength : {0, 9, 255}) {
        std::vector<unsigned char> rewritten = header;
        rewritten.push_back(ivLength);
        // The filler differs from the IV that was written, yet the text still decrypts: the IV is
        // skipped by its count and does not affect the key stream.
        rewritten.insert(rewritten.end(), ivLength, 0xAB);
        // The length 50 as two bytes, low byte first.
        rewritten.push_back(50);
        rewritten.push_back(0);
        rewritten.insert(rewritten.end(), data.begin(), data.end());
        EXPECT_EQ(decrypt(rpk::Base64Url::encode(rewritten.data(), rewritten.size())), plain);
    }
}

TEST_F(CryptUtilityTest, OneInstanceServesStreamAfterStream) {
    // Each round has three tubs, the first 500, 500 and 200 bytes. The byte position must start
    // afresh for every stream, or the second use of the object would give wrong text.
    for (int round = 0; round < 3; ++round) {
        const std::string plain = randomText(1200 + round, 20 + round);
        ASSERT_EQ(decrypt(encrypt(plain, 500 + round)), plain);
    }
}

TEST(CryptUtility, IntToBytesIsLittleEndian) {
    // The caller owns the new array and hands it back through releaseArray, which also sets the
    // caller's pointer to null.
    unsigned char* bytes = CryptUtility::intToNewBytes(0x11223344u);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[0], 0x44);
    EXPECT_EQ(bytes[3], 0x11);
    unsigned char* same = bytes;
    CryptUtility::intToBytes(0xFFFFFF01u, bytes);
    EXPECT_EQ(bytes, same);  // an array that is there is reused
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[1], 0xFF);
    CryptUtility::releaseArray(bytes);
    EXPECT_EQ(bytes, nullptr);
}

TEST(CryptUtility, BlocksBeforeAStreamStartAreRefused) {
    CryptUtility cipher;
    std::istringstream in("abc");
    std::ostringstream out;
    // No stream has been started on this object, so there is no key to work with. Mind the
    // argument order: encryptBlock takes the output first, decryptBlock the input.
    EXPECT_THROW(cipher.encryptBlock(out, in), rpk::Exception);
    EXPECT_THROW(cipher.decryptBlock("SHARK", in, out), rpk::Exception);
}
