/*
 * Reads a rectangle of a named bitmap from a skin and draws it into a pixel buffer. draw() looks
 * the bitmap up and passes it to drawBitmap, which clips the rectangle against both images.
 * Bitmaps of four bytes per pixel are then blended, others copied row by row. The blending has a
 * portable form and an SSE2 form that share one row walk and give the same bytes.
 */
#include "players/skin/Area.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "players/skin/Bitmap.h"
#include "players/skin/ObjectRegistry.h"
#include "players/skin/PixelBuffer.h"
#include "players/skin/SkinReader.h"

bool Area::parse(SkinReader* reader) {
    if (reader == nullptr) return false;
    // Kept before the first readLine replaces the tag: the closing tag must match the element that
    // was open on entry, so the same code serves elements of different names.
    const std::string element = reader->getTag();
    for (;;) {
        if (!reader->readLine()) {
            reader->addError("Unexpected end of file while parsing area object");
            return false;
        }
        const std::string tag = reader->getTag();
        if (tag == "x") {
            x_ = reader->getIntValue();
        } else if (tag == "y") {
            y_ = reader->getIntValue();
        } else if (tag == "dx") {
            dx_ = reader->getIntValue();
        } else if (tag == "dy") {
            dy_ = reader->getIntValue();
        } else if (tag == "alpha") {
            alpha_ = reader->getIntValue();
        } else if (tag == "bitmap") {
            bitmapName_ = reader->getValue();
        } else if (tag == "/" + element) {
            return true;
        } else if (!tag.empty()) {
            reader->addError("Unexpected tag <" + tag + "> in <" + element + ">!");
            return false;
        }
    }
}

bool Area::draw(PixelBuffer* target, int32_t x, int32_t y, const ObjectRegistry* registry) const {
    // Without a registry the bitmap is null, which drawBitmap answers with false.
    const Bitmap* bitmap = registry != nullptr ? registry->findBitmap(bitmapName_) : nullptr;
    return drawBitmap(target, x, y, bitmap);
}

namespace {

// One axis of the clipping: the destination start and length, the source
// start, each trimmed so that both lie inside their limits. 64-bit, since
// skin values reach the ends of the 32-bit range.
struct Span {
    int64_t destination;
    int64_t source;
    int64_t length;
};

// With destination -10, source 5, length 50 and limits 100 and 30, ten pixels are dropped in
// front: destination 0, source 15, length 40. The source has only 30 - 15 = 15 left, so the length
// becomes 15. With nothing left to draw, the length comes out as zero or negative.
Span clip(int64_t destination, int64_t source, int64_t length, int64_t targetLimit, int64_t sourceLimit) {
    // Left of (or above) either origin: drop the same count on both sides.
    const int64_t before = std::max({int64_t{0}, -destination, -source});
    destination += before;
    source += before;
    length -= before;
    length = std::min({length, targetLimit - destination, sourceLimit - source});
    return {destination, source, length};
}

}  // namespace

bool Area::drawBitmap(PixelBuffer* target, int32_t x, int32_t y, const Bitmap* bitmap) const {
    if (target == nullptr || bitmap == nullptr || target->getData() == nullptr || bitmap->getData() == nullptr) {
        return false;
    }
    if (x >= target->getWidth() || y >= target->getHeight()) return false;
    const Span columns = clip(x, x_, dx_, target->getWidth(), bitmap->getWidth());
    const Span rows = clip(y, y_, dy_, target->getHeight(), bitmap->getHeight());
    // Past this test both starts are at least 0 and both ranges lie inside their images. The
    // unsigned casts and the pointer arithmetic below depend on that.
    if (columns.length < 1 || rows.length < 1) return false;

    const size_t sourceWidth = static_cast<size_t>(bitmap->getWidth());
    const size_t targetWidth = static_cast<size_t>(target->getWidth());
    const uint32_t* source = bitmap->getData() + static_cast<size_t>(rows.source) * sourceWidth +
                             static_cast<size_t>(columns.source);
    uint32_t* destination = target->getData() + static_cast<size_t>(rows.destination) * targetWidth +
                            static_cast<size_t>(columns.destination);
    const int32_t width = static_cast<int32_t>(columns.length);
    const int32_t height = static_cast<int32_t>(rows.length);
    if (bitmap->getBytesPerPixel() == 4) {
        // The skips are in bytes, from the end of one drawn row to the start of the next. Drawing
        // 30 pixels of a bitmap 100 wide gives (100 - 30) * 4 = 280.
        alphaBlend(source, destination, width, height, static_cast<int32_t>((sourceWidth - width) * 4),
                   static_cast<int32_t>((targetWidth - width) * 4));
        return true;
    }
    // Pixels here take a full 32-bit word as well, but are copied without looking at their fourth
    // byte.
    for (int32_t row = 0; row < height; ++row) {
        std::memcpy(destination, source, static_cast<size_t>(width) * sizeof(uint32_t));
        source += sourceWidth;
        destination += targetWidth;
    }
    return true;
}

namespace {

// The source is added at full strength and only the destination is scaled down, so colours have to
// be multiplied by their alpha beforehand to give an ordinary blend. With s 100, d 200 and a 127,
// 200 * 128 >> 8 = 100 is taken away and 200 remains. Alpha 255 leaves just s; alpha 0 gives s +
// d, which the cap holds at 255. The part taken away is at most d, so the unsigned result cannot
// wrap.
inline uint8_t blendByte(unsigned s, unsigned d, unsigned a) {
    const unsigned out = s + d - ((d * (a + 1)) >> 8);
    return static_cast<uint8_t>(out > 255 ? 255 : out);
}

// The fourth byte in memory is the alpha, and it is blended by the same formula as the other
// three.
inline void blendPixel(const uint8_t* s, uint8_t* d) {
    const unsigned a = s[3];
    for (int i = 0; i < 4; ++i) d[i] = blendByte(s[i], d[i], a);
}

// Walks both images row by row and leaves the pixels to blendRow, so the two row functions share
// the pointer steps. For 30 pixels with a skip of 280, the source moves on by 120 + 280 = 400
// bytes, one full row of 100 pixels.
template <class Row>
void forEachRow(const uint32_t* source, uint32_t* destination, int32_t width, int32_t height,
                int32_t sourceSkip, int32_t destinationSkip, Row blendRow) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(source);
    uint8_t* d = reinterpret_cast<uint8_t*>(destination);
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    for (int32_t row = 0; row < height; ++row) {
        blendRow(s, d, width);
        s += rowBytes + sourceSkip;
        d += rowBytes + destinationSkip;
    }
}

void blendRowPortable(const uint8_t* s, uint8_t* d, int32_t width) {
    for (int32_t i = 0; i < width; ++i) blendPixel(s + 4 * i, d + 4 * i);
}

#ifdef __SSE2__
// Four pixels at a time: bytes widened to 16 bits, d * (a + 1) >> 8 taken
// from s + d, packed back with unsigned saturation. d * (a + 1) is at most
// 255 * 256, which the low 16 bits of the product hold.
inline __m128i blendHalf(__m128i s, __m128i d) {
    // The alpha word of each pixel (lane 3 of its four) spread to its lanes.
    __m128i a = _mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3));
    // The first shuffle handled only lanes 0 to 3, one pixel; this one does lanes 4 to 7, the
    // other.
    a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
    a = _mm_add_epi16(a, _mm_set1_epi16(1));
    // The shift must be the logical one: a product such as 255 * 256 = 65280 has its top bit set,
    // and an arithmetic shift would treat it as negative.
    const __m128i scaled = _mm_srli_epi16(_mm_mullo_epi16(d, a), 8);
    // At most 255 + 255 = 510 and never below 0, so the sum is still positive as a signed word, as
    // the packing step needs.
    return _mm_add_epi16(s, _mm_sub_epi16(d, scaled));
}

void blendRowSse2(const uint8_t* s, uint8_t* d, int32_t width) {
    const __m128i zero = _mm_setzero_si128();
    int32_t i = 0;
    // A width of 10 is done as two groups of four, with pixels 8 and 9 left to the loop at the
    // end. The test on i + 4 keeps the 16-byte loads and stores inside the row.
    for (; i + 4 <= width; i += 4) {
        // Unaligned loads, since a clipped row can start at any pixel.
        const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
        const __m128i target = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * i));
        const __m128i low = blendHalf(_mm_unpacklo_epi8(source, zero), _mm_unpacklo_epi8(target, zero));
        const __m128i high = blendHalf(_mm_unpackhi_epi8(source, zero), _mm_unpackhi_epi8(target, zero));
        // Packing turns words above 255 into 255, the same cap as in blendByte, so a pixel comes
        // out alike in either loop.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_packus_epi16(low, high));
    }
    for (; i < width; ++i) blendPixel(s + 4 * i, d + 4 * i);
}
#endif

}  // namespace

// Takes the plain loop even in a build with SSE2, so its result can be set against that of
// alphaBlend.
void Area::alphaBlendPortable(const uint32_t* source, uint32_t* destination, int32_t width, int32_t height,
                              int32_t sourceSkip, int32_t destinationSkip) {
    forEachRow(source, destination, width, height, sourceSkip, destinationSkip, blendRowPortable);
}

// The row function is chosen when compiling, not by asking the processor at run time.
void Area::alphaBlend(const uint32_t* source, uint32_t* destination, int32_t width, int32_t height,
                      int32_t sourceSkip, int32_t destinationSkip) {
#ifdef __SSE2__
    forEachRow(source, destination, width, height, sourceSkip, destinationSkip, blendRowSse2);
#else
    forEachRow(source, destination, width, height, sourceSkip, destinationSkip, blendRowPortable);
#endif
}
