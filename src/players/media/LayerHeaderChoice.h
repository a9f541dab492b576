#ifndef ZEMB_PLAYERS_MEDIA_LAYERHEADERCHOICE_H
#define ZEMB_PLAYERS_MEDIA_LAYERHEADERCHOICE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MemoryBuffer;

// Which video object layer header a stream is decoded by, where its first
// key picture's header and those of the key pictures after it disagree.
//
// An encoder that repeats its headers at every key picture writes the same
// layer header each time, so a first header that none of the later ones
// carries, while most of them agree on another, is damaged where the
// difference looks like damage: a picture size the file's own headers
// contradict (and the later ones give), or a few bits flipped. It is then
// passed over for the later one, which decodes the first pictures too. A
// header that changes at a later key picture (movies joined) is the
// stream's own and is followed as it comes; so is a first header that a
// later key picture repeats, or one the file's size sides with. A first
// header whose start code has a bit flipped (the decoder took the stream
// for short-header pictures of 176 x 144) is put to the vote the same way.
class LayerHeaderChoice {
public:
    // More bits than this flipped in a header of the same length is
    // another encode, not damage.
    static constexpr int mostFlippedBits = 3;
    // With the file's boxes the only witness, one flipped bit: boxes that
    // disagree with the stream further are as likely the damaged side, and
    // the stream's own size is the one that decodes.
    static constexpr int mostResizedBits = 1;

    struct Choice {
        // The headers to decode by in place of the first key picture's
        // (a copy of a later key picture's); null to keep the first's.
        std::unique_ptr<MemoryBuffer> good;
        // Which of the later headers it is; -1 when none.
        int32_t index = -1;
        // The layer header section passed over, as the first key picture
        // holds it (LayerHeaderChoice::section).
        std::vector<unsigned char> passedOver;
        // What was found, for the log.
        std::string why;
    };

    // `first`: the stream headers the first key picture opens with;
    // `later`: those of the key pictures after it, in order (null where a
    // key picture opens with none); the size the file's own headers give
    // (0 x 0 where they give none).
    static Choice choose(const MemoryBuffer& first, const std::vector<std::unique_ptr<MemoryBuffer>>& later,
                         int32_t fileWidth, int32_t fileHeight);

    // Where no later key picture carries a layer header to vote, the
    // file's own size is the one witness left: a first header whose size
    // lies one flipped bit from it (65 x 48 in a movie of 64 x 48) is
    // damaged there, and a copy of the headers with the file's size
    // written in its place is the good one. Null where the sizes agree,
    // cover the same macroblocks (the pictures decode as coded either way),
    // lie further apart or the header cannot be mended so.
    static Choice resized(const MemoryBuffer& first, int32_t fileWidth, int32_t fileHeight);

    // The video object layer header in stream headers: from its start code
    // (00 00 01 20 to 2F) to the next start code or the end. Empty where
    // there is none.
    static std::vector<unsigned char> section(const unsigned char* headers, int32_t length);
    // Where that section begins and ends in the headers; false without one.
    static bool sectionBounds(const unsigned char* headers, int32_t length, int32_t* begin, int32_t* end);
    // Where headers that hold no layer header hold one whose start code has
    // one bit flipped (00 00 81 20, 01 00 01 2x ...), up to the next start
    // code; false where they hold none, or an intact one.
    static bool damagedSectionBounds(const unsigned char* headers, int32_t length, int32_t* begin, int32_t* end);
    // Bits that differ between two sections of one length; -1 for sections
    // of different lengths.
    static int32_t bitsApart(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b);
};

#endif
