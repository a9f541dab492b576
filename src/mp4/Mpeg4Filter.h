#ifndef ZEMB_MP4_MPEG4FILTER_H
#define ZEMB_MP4_MPEG4FILTER_H

#include "players/media/Filter.h"

class Mutex;

// The base of the MP4 track readers. Every track reader of the process reads
// its samples with pairs of seek and read from a byte source it shares with
// the other tracks of its file, on the video, sound and prefetch threads:
// each read and reset holds the one process-wide read lock for its whole
// duration, so those pairs never interleave. Nothing done under the lock
// takes it again.
class Mpeg4Filter : public Filter {
public:
    Mpeg4Filter();

    void reset() override {}

    static Mutex& readLock();
};

#endif
