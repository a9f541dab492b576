// Which layer header a stream is decoded by where its first key picture's
// and the later ones' disagree: headers taken from a movie whose encoder
// repeats them at every key picture, damaged bit by bit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AviTestMedia.h"
#include "MovieCuts.h"
#include "players/media/LayerHeaderChoice.h"
#include "players/media/VideoDecoderTavlonStrategy.h"
#include "tools/MemoryBuffer.h"

namespace {

using test_support::LayerField;

// The stream headers that open the movie's first picture chunk.
std::string firstHeaders() {
    const std::string avi = avi_test::readFile(avi_test::moviePath("key-headers.avi"));
    const size_t chunk = avi.find("00dc", avi.find("movi"));
    if (chunk == std::string::npos) return std::string();
    const auto* payload = reinterpret_cast<const unsigned char*>(avi.data() + chunk + 8);
    const std::unique_ptr<MemoryBuffer> headers = VideoDecoderTavlonStrategy::leadingStreamHeaders(
        payload, static_cast<int32_t>(std::min<size_t>(avi.size() - chunk - 8, 4096)));
    return headers != nullptr ? std::string(reinterpret_cast<const char*>(headers->getData()), headers->getLength())
                              : std::string();
}

std::unique_ptr<MemoryBuffer> buffer(const std::string& bytes) {
    auto made = std::make_unique<MemoryBuffer>();
    made->set(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return made;
}

std::vector<std::unique_ptr<MemoryBuffer>> buffers(const std::vector<std::string>& headers) {
    std::vector<std::unique_ptr<MemoryBuffer>> made;
    for (const std::string& bytes : headers) made.push_back(bytes.empty() ? nullptr : buffer(bytes));
    return made;
}

}  // namespace

TEST(LayerHeaderChoice, ADamagedFirstHeaderGivesWayToTheOneTheLaterKeyPicturesAgreeOn) {
    const std::string good = firstHeaders();
    ASSERT_FALSE(good.empty());
    const auto flipped = [&good](LayerField field, int bit) { return test_support::withLayerBitFlipped(good, field, bit); };
    const std::string wide = flipped(LayerField::width, 0);        // 65 x 48
    const std::string interlaced = flipped(LayerField::interlaced, 0);
    const std::string other = test_support::withLayerSize(good, 64, 48, 128, 96, 1);  // another encode's size
    // Another encode of the same size: its resolution and flags differ.
    std::string another = flipped(LayerField::timeResolution, 0);
    another = test_support::withLayerBitFlipped(another, LayerField::quantType, 0);
    another = test_support::withLayerBitFlipped(another, LayerField::objectType, 0);
    another = test_support::withLayerBitFlipped(another, LayerField::objectType, 1);
    // The layer's start code with a bit flipped: 00 00 01 20 read as
    // 00 00 81 20, the start of a short-header picture of 176 x 144.
    std::string startFlipped = good;
    const size_t layerStart = startFlipped.find(std::string("\0\0\x01\x20", 4));
    ASSERT_NE(layerStart, std::string::npos);
    startFlipped[layerStart + 2] = '\x81';
    ASSERT_FALSE(wide.empty() || interlaced.empty() || other.empty() || another.empty());
    const struct {
        const char* what;
        std::string first;
        std::vector<std::string> later;
        int32_t fileWidth, fileHeight;
        int32_t chosen;  // the later one chosen; -1 to keep the first
    } cases[] = {
        {"a size the file and the later ones contradict", wide, {good, good, good}, 64, 48, 0},
        {"the same where one key picture carries none", wide, {"", good, good}, 64, 48, 1},
        {"a size the file and the one later key picture contradict", wide, {good}, 64, 48, 0},
        {"a flag the later ones contradict", interlaced, {good, good, good}, 64, 48, 0},
        {"a start code with a bit flipped", startFlipped, {good, good, good}, 64, 48, 0},
        {"a flag, and a file that gives no size", interlaced, {good, good}, 0, 0, 0},
        {"a flag with one later key picture only", interlaced, {good}, 64, 48, -1},
        {"headers that agree", good, {good, good, good}, 64, 48, -1},
        {"a join after the first key picture: it comes again", interlaced, {interlaced, good, good}, 64, 48, -1},
        {"a join of another size the file gives", other, {good, good, good}, 128, 96, -1},
        {"a join of another encode", another, {good, good, good}, 64, 48, -1},
        {"later ones that do not agree", interlaced, {good, another, wide}, 64, 48, -1},
        {"no later headers", wide, {"", ""}, 64, 48, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<MemoryBuffer> first = buffer(c.first);
        const LayerHeaderChoice::Choice choice =
            LayerHeaderChoice::choose(*first, buffers(c.later), c.fileWidth, c.fileHeight);
        EXPECT_EQ(choice.index, c.chosen) << choice.why;
        EXPECT_EQ(choice.good != nullptr, c.chosen >= 0) << choice.why;
        // A wrong choice is told by what was chosen above; the bytes are
        // compared only where the case expects a later header.
        if (choice.good == nullptr || c.chosen < 0) continue;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(choice.good->getData()), choice.good->getLength()),
                  c.later.at(static_cast<size_t>(c.chosen)));
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.first.data());
        const auto length = static_cast<int32_t>(c.first.size());
        int32_t begin = 0;
        int32_t end = 0;
        if (LayerHeaderChoice::damagedSectionBounds(bytes, length, &begin, &end)) {
            EXPECT_EQ(choice.passedOver, std::vector<unsigned char>(bytes + begin, bytes + end));
        } else {
            EXPECT_EQ(choice.passedOver, LayerHeaderChoice::section(bytes, length));
        }
    }
}

// Where no later key picture carries a header, the file's size is the one
// witness: a size one flipped bit from it is written over with the
// file's, which gives back the undamaged header bit for bit; a size further
// off, or one the file agrees with, is kept.
TEST(LayerHeaderChoice, ASizeAFewBitsFromTheFilesIsReadAsTheFiles) {
    const std::string good = firstHeaders();
    ASSERT_FALSE(good.empty());
    const struct {
        const char* what;
        std::string headers;
        bool mended;
    } cases[] = {
        {"width bit 0 (65 x 48)", test_support::withLayerBitFlipped(good, LayerField::width, 0), true},
        {"height bit 4 (64 x 32)", test_support::withLayerBitFlipped(good, LayerField::height, 4), true},
        {"width bit 12 (4160 x 48)", test_support::withLayerBitFlipped(good, LayerField::width, 12), true},
        {"another size (128 x 96)", test_support::withLayerSize(good, 64, 48, 128, 96, 1), false},
        {"the file's own size", good, false},
        {"an interlace flag", test_support::withLayerBitFlipped(good, LayerField::interlaced, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.headers.empty());
        const LayerHeaderChoice::Choice choice = LayerHeaderChoice::resized(*buffer(c.headers), 64, 48);
        if (!c.mended) {
            EXPECT_EQ(choice.good, nullptr);
            continue;
        }
        ASSERT_NE(choice.good, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(choice.good->getData()), choice.good->getLength()), good);
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.headers.data());
        EXPECT_EQ(choice.passedOver, LayerHeaderChoice::section(bytes, static_cast<int32_t>(c.headers.size())));
    }
    // Sizes over the same macroblocks (64 x 48 beside 64 x 40, two bits
    // apart) decode alike: a file whose boxes round the size is not damaged.
    EXPECT_EQ(LayerHeaderChoice::resized(*buffer(good), 64, 40).good, nullptr);
    // Boxes three bits from the stream (16 x 48, 66 x 49) may as well be
    // the damaged side: the stream's own size stands.
    EXPECT_EQ(LayerHeaderChoice::resized(*buffer(good), 16, 48).good, nullptr);
    EXPECT_EQ(LayerHeaderChoice::resized(*buffer(good), 66, 49).good, nullptr);
    // Without a size of the file's own nothing is mended.
    EXPECT_EQ(LayerHeaderChoice::resized(*buffer(test_support::withLayerBitFlipped(good, LayerField::width, 0)), 0, 0)
                  .good,
              nullptr);
}
