#ifndef ZEMB_PLAYERS_MEDIA_LEADINGPICTURECOUNTER_H
#define ZEMB_PLAYERS_MEDIA_LEADINGPICTURECOUNTER_H

#include <cstdint>

// Counts the pictures that follow a key picture in an MPEG-4 video stream
// and are shown before it: the B pictures of an open group, which predict
// from the reference before the key picture and so come after it in the
// file. Fed the chunks from the key picture's on, in file order, it reads
// the coding type of every video object plane (start code 00 00 01 B6): the
// B planes straight after the key picture's, in its own chunk (packed
// frames) and in the chunks after it, are its leading pictures; the first
// other plane, or a chunk without one (a dropped picture, another kind of
// stream), ends them. A chunk that starts with a B plane is no key picture
// and leads nothing.
class LeadingPictureCounter {
public:
    // Longer runs of B pictures are not looked for.
    static constexpr int32_t mostLeading = 16;

    // The next chunk's bytes. Answers whether the count is still open (more
    // chunks are wanted).
    bool add(const unsigned char* bytes, int64_t length);
    // The leading pictures found so far.
    int32_t count() const { return count_; }
    bool isDone() const { return done_; }

private:
    void plane(int codingType);

    int32_t count_ = 0;
    bool keySeen_ = false;
    bool done_ = false;
};

#endif
