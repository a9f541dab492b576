/*
 * Decides whether the layer header of a stream's first key picture is damaged and, if so, which
 * headers to decode by instead. One path lets the later key pictures vote, with the file's own
 * size as a further witness; the other has no voters and writes the file's size into a copy of the
 * first headers. Both find the header with the same start code scan and ask
 * VideoDecoderTavlonStrategy what picture size the headers give. A Choice whose good is null means
 * that the first headers stay in use, and every early return hands back such a Choice.
 */
#include "players/media/LayerHeaderChoice.h"

#include <algorithm>
#include <bitset>
#include <climits>

#include "players/media/VideoDecoderTavlonStrategy.h"
#include "tools/MemoryBuffer.h"

namespace {

// Needs a byte after 00 00 01, so callers may read the type byte at at + 3 without a check of
// their own; a code that ends the buffer counts as none.
bool startCodeAt(const unsigned char* bytes, int32_t length, int32_t at) {
    return at + 3 < length && bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 1;
}

// Clamps before the cast, since a length above INT32_MAX would turn negative and end every scan at
// once.
int32_t lengthOf(const MemoryBuffer& headers) {
    return static_cast<int32_t>(std::min<uint32_t>(headers.getLength(), INT32_MAX));
}

std::string sizeText(int32_t width, int32_t height) { return std::to_string(width) + " x " + std::to_string(height); }

}  // namespace

bool LayerHeaderChoice::sectionBounds(const unsigned char* headers, int32_t length, int32_t* begin, int32_t* end) {
    if (headers == nullptr) return false;
    for (int32_t at = 0; at + 3 < length; ++at) {
        if (!startCodeAt(headers, length, at) || (headers[at + 3] & 0xF0) != 0x20) continue;
        // The search for the next start code begins behind the type byte; without a further one,
        // next runs up to length and the section takes the rest.
        int32_t next = at + 4;
        while (next < length && !startCodeAt(headers, length, next)) ++next;
        *begin = at;
        *end = std::min(next, length);
        return true;
    }
    return false;
}

bool LayerHeaderChoice::damagedSectionBounds(const unsigned char* headers, int32_t length, int32_t* begin,
                                             int32_t* end) {
    if (headers == nullptr) return false;
    int32_t intact = 0;
    int32_t ignored = 0;
    // An intact layer header anywhere in the headers rules out the damaged reading, even if a near
    // miss stands before it.
    if (sectionBounds(headers, length, &intact, &ignored)) return false;
    for (int32_t at = 0; at + 3 < length; ++at) {
        if ((headers[at + 3] & 0xF0) != 0x20) continue;
        // Counts the bits by which the three bytes differ from 00 00 01. For 00 00 81 that is 0 +
        // 0 + 1, as 81 xor 01 is 80, so it qualifies; an exact code gives 0 and does not.
        const auto flipped = std::bitset<8>(headers[at]).count() + std::bitset<8>(headers[at + 1]).count() +
                             std::bitset<8>(headers[at + 2] ^ 1u).count();
        if (flipped != 1) continue;
        int32_t next = at + 4;
        while (next < length && !startCodeAt(headers, length, next)) ++next;
        *begin = at;
        *end = std::min(next, length);
        return true;
    }
    return false;
}

std::vector<unsigned char> LayerHeaderChoice::section(const unsigned char* headers, int32_t length) {
    int32_t begin = 0;
    int32_t end = 0;
    if (!sectionBounds(headers, length, &begin, &end)) return {};
    return std::vector<unsigned char>(headers + begin, headers + end);
}

// Compares byte by byte: 20 against 28 adds one bit, 20 against 2C adds two. The -1 for unequal
// lengths must be told apart from a count by the caller.
int32_t LayerHeaderChoice::bitsApart(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    if (a.size() != b.size()) return -1;
    int32_t bits = 0;
    for (size_t i = 0; i < a.size(); ++i) bits += static_cast<int32_t>(std::bitset<8>(a[i] ^ b[i]).count());
    return bits;
}

LayerHeaderChoice::Choice LayerHeaderChoice::choose(const MemoryBuffer& first,
                                                    const std::vector<std::unique_ptr<MemoryBuffer>>& later,
                                                    int32_t fileWidth, int32_t fileHeight) {
    Choice choice;
    std::vector<unsigned char> own = section(first.getData(), lengthOf(first));
    // A layer header whose start code has a bit flipped is no layer header
    // to the decoder (00 00 81 20 reads as the start of a short-header
    // picture); as a section it is voted on all the same.
    int32_t begin = 0;
    int32_t end = 0;
    // The damaged reading is tried only when no intact section was found, so begin and end are set
    // just when startDamaged is true.
    const bool startDamaged = own.empty() && damagedSectionBounds(first.getData(), lengthOf(first), &begin, &end);
    if (startDamaged) own.assign(first.getData() + begin, first.getData() + end);
    if (own.empty()) return choice;
    // The later layer headers, each with how many key pictures carry it.
    std::vector<std::vector<unsigned char>> seen;
    // The three lists run in parallel: seen holds each distinct header, votes its count, and
    // firstIndex the place in later where it first turned up.
    std::vector<int32_t> votes;
    std::vector<int32_t> firstIndex;
    int32_t voters = 0;
    // Null entries and headers without a layer section are no voters, so they do not weaken the
    // majority below.
    for (size_t k = 0; k < later.size(); ++k) {
        if (later[k] == nullptr) continue;
        std::vector<unsigned char> layer = section(later[k]->getData(), lengthOf(*later[k]));
        if (layer.empty()) continue;
        // A later key picture that repeats the first header vouches for it.
        if (layer == own) return choice;
        ++voters;
        const auto found = std::find(seen.begin(), seen.end(), layer);
        if (found != seen.end()) {
            ++votes[static_cast<size_t>(found - seen.begin())];
            continue;
        }
        seen.push_back(std::move(layer));
        votes.push_back(1);
        firstIndex.push_back(static_cast<int32_t>(k));
    }
    if (seen.empty()) return choice;
    // A tie picks the header seen first, but it cannot win: with votes 2 and 2 of 4, the majority
    // test asks 4 > 4.
    const auto most = static_cast<size_t>(std::max_element(votes.begin(), votes.end()) - votes.begin());
    const auto& majority = later[static_cast<size_t>(firstIndex[most])];
    int32_t width = 0;
    int32_t height = 0;
    int32_t goodWidth = 0;
    int32_t goodHeight = 0;
    // A first header that gives no size does not end the choice; it counts as contradicting the
    // file's size further down. The majority's headers must give one.
    const bool sized = VideoDecoderTavlonStrategy::pictureSizeOf(first.getData(), lengthOf(first), &width, &height);
    if (!VideoDecoderTavlonStrategy::pictureSizeOf(majority->getData(), lengthOf(*majority), &goodWidth,
                                                   &goodHeight)) {
        return choice;
    }
    const bool fileGivesSize = fileWidth > 0 && fileHeight > 0;
    const bool fileSidesWithLater = fileGivesSize && goodWidth == fileWidth && goodHeight == fileHeight;
    // The file's headers decide for the size: where they give the first
    // header's, the stream changed size after its first key picture.
    if (fileGivesSize && !fileSidesWithLater) return choice;
    // True only if the later headers give the file's size and the first does not, so two witnesses
    // stand against it.
    const bool sizeContradicted =
        fileSidesWithLater && (!sized || width != fileWidth || height != fileHeight);
    // Most of the later key pictures must agree on the header, two at the
    // least; where the file's size is a witness too, one will do.
    const bool agreed = 2 * votes[most] > voters;
    // With 3 votes of 5, 6 > 5 agrees; with 2 of 5, 4 > 5 fails. A single voter also passes the
    // majority test, so it needs the contradicted size on top.
    if (!agreed || (votes[most] < 2 && !sizeContradicted)) return choice;
    const int32_t flipped = bitsApart(own, seen[most]);
    // The contradicted size suffices whatever the number of differing bits, also for sections of
    // unequal length, where flipped is -1. Otherwise 1 to mostFlippedBits are needed.
    const bool damageShaped = sizeContradicted || (flipped > 0 && flipped <= mostFlippedBits);
    if (!damageShaped) return choice;
    choice.good = std::make_unique<MemoryBuffer>();
    // Copies the whole headers of that key picture, not just the layer section. If the copy fails,
    // good goes back to null so that the caller keeps the first headers.
    if (choice.good->set(majority->getData(), majority->getLength()) != 0) {
        choice.good.reset();
        return choice;
    }
    choice.index = firstIndex[most];
    choice.passedOver = own;
    const std::string sizes = startDamaged ? std::string("has a damaged start code")
                              : sized      ? "gives pictures of " + sizeText(width, height)
                                           : std::string("gives no picture size");
    choice.why = "the first key picture's layer header " + sizes + (fileGivesSize ? ", the file's headers " + sizeText(fileWidth, fileHeight) : std::string()) +
                 "; " + std::to_string(votes[most]) + " of the " + std::to_string(voters) +
                 " later key pictures looked at carry another" +
                 (flipped >= 0 ? " (" + std::to_string(flipped) + " bits apart)" : std::string()) +
                 " of pictures of " + sizeText(goodWidth, goodHeight);
    return choice;
}

namespace {

// The 28 bits of a layer header's picture size: width, marker, height,
// marker.
uint64_t sizeBits(int32_t width, int32_t height) {
    // Each side takes 13 bits: width in bits 27 to 15, height in bits 13 to 1, with the set
    // markers at 14 and 0. For 64 x 48 this gives 0x204061.
    return (static_cast<uint64_t>(width) & 0x1FFF) << 15 | uint64_t{1} << 14 |
           (static_cast<uint64_t>(height) & 0x1FFF) << 1 | 1;
}

// Reads from the highest bit of each byte down, so the field may start inside a byte. The caller
// keeps bit + count within the vector.
uint64_t bitsAt(const std::vector<unsigned char>& bytes, size_t bit, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i, ++bit) value = value << 1 | ((bytes[bit / 8] >> (7 - bit % 8)) & 1u);
    return value;
}

// Counterpart of bitsAt: changes just the count bits from bit on and leaves their neighbours in
// the same bytes alone.
void putBits(std::vector<unsigned char>& bytes, size_t bit, int count, uint64_t value) {
    for (int i = count - 1; i >= 0; --i, ++bit) {
        const auto mask = static_cast<unsigned char>(0x80u >> (bit % 8));
        if ((value >> i & 1u) != 0) {
            bytes[bit / 8] = static_cast<unsigned char>(bytes[bit / 8] | mask);
        } else {
            bytes[bit / 8] = static_cast<unsigned char>(bytes[bit / 8] & ~mask);
        }
    }
}

}  // namespace

LayerHeaderChoice::Choice LayerHeaderChoice::resized(const MemoryBuffer& first, int32_t fileWidth,
                                                     int32_t fileHeight) {
    Choice choice;
    const int32_t length = lengthOf(first);
    int32_t width = 0;
    int32_t height = 0;
    int32_t begin = 0;
    int32_t end = 0;
    // Sides above 0x1FFF do not fit the 13 bits, and sizeBits would cut them to another size. The
    // checks run in order, so begin, end, width and height are filled once this is passed.
    if (fileWidth <= 0 || fileHeight <= 0 || fileWidth > 0x1FFF || fileHeight > 0x1FFF ||
        !sectionBounds(first.getData(), length, &begin, &end) ||
        !VideoDecoderTavlonStrategy::pictureSizeOf(first.getData(), length, &width, &height) ||
        (width == fileWidth && height == fileHeight)) {
        return choice;
    }
    // Where both sizes cover the same macroblocks the pictures decode as
    // coded either way: a file whose boxes give the size rounded up to
    // whole macroblocks (640 x 368 for 640 x 360, two bits apart) is not
    // damaged.
    const auto blocks = [](int32_t side) { return (side + 15) / 16; };
    // 65 against 64 gives 5 and 4 blocks and goes on; 368 against 360 gives 23 both times and
    // stops here.
    if (blocks(width) == blocks(fileWidth) && blocks(height) == blocks(fileHeight)) return choice;
    const uint64_t damaged = sizeBits(width, height);
    const uint64_t good = sizeBits(fileWidth, fileHeight);
    // The markers are equal in both values and cancel out, so only width and height bits count: 65
    // x 48 against 64 x 48 is one bit.
    const auto flipped = static_cast<int32_t>(std::bitset<28>(damaged ^ good).count());
    if (flipped > mostResizedBits) return choice;
    // The size stands within the header's first bytes, after its start
    // code; it must be found there once, or it is not known which to mend.
    std::vector<unsigned char> bytes(first.getData(), first.getData() + length);
    const size_t from = 8 * static_cast<size_t>(begin + 4);
    const size_t to = 8 * static_cast<size_t>(end);
    size_t found = 0;
    int32_t places = 0;
    // Tries every bit position, as the size need not start on a byte. The field must start within
    // 24 bytes after the start code and end inside the section, so bitsAt stays in range.
    for (size_t bit = from; bit + 28 <= to && bit < from + 8 * 24; ++bit) {
        if (bitsAt(bytes, bit, 28) != damaged) continue;
        found = bit;
        ++places;
    }
    if (places != 1) return choice;
    putBits(bytes, found, 28, good);
    choice.good = std::make_unique<MemoryBuffer>();
    int32_t mendedWidth = 0;
    int32_t mendedHeight = 0;
    // Reads the mended copy back the way the first headers were read; if it does not give the
    // file's size, the bits replaced were not the size field and the copy is dropped.
    if (choice.good->set(bytes.data(), static_cast<uint32_t>(bytes.size())) != 0 ||
        !VideoDecoderTavlonStrategy::pictureSizeOf(choice.good->getData(), length, &mendedWidth, &mendedHeight) ||
        mendedWidth != fileWidth || mendedHeight != fileHeight) {
        choice.good.reset();
        return choice;
    }
    // Taken from the unmended headers. The index stays -1, because good is no later key picture's
    // header.
    choice.passedOver = section(first.getData(), length);
    choice.why = "the first layer header gives pictures of " + sizeText(width, height) + ", the file's headers " +
                 sizeText(fileWidth, fileHeight) + " (" + std::to_string(flipped) +
                 " bits apart), and no later key picture carries one";
    return choice;
}
