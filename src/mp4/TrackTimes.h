#ifndef ZEMB_MP4_TRACKTIMES_H
#define ZEMB_MP4_TRACKTIMES_H

#include <cstdint>

class MovieAtom;
class TrackAtom;

// A track's times against what the rest of the file says of its length:
// the track's own header ("tkhd", in the movie's time scale), the movie
// header ("mvhd") and the other tracks. One lying field of the media
// header or the time table would otherwise set the pace of the whole
// movie: a time scale of 1 where 12,800 was written made 10 s of pictures
// 128,000 s (one picture, the next due after 512 s), one of 2^31 refused
// the movie ("4194304 pictures a second"), and a sample that lasts 2^31
// units made the movie 46 hours long.
//
// Where the track header agrees with another witness (the movie header,
// or another track's length), it decides:
// - a sample that lasts longer than the whole track by its media header,
//   which the witnesses confirm, is damaged: it lasts as most samples do;
// - a time scale that gives the track a length more than kOff from the
//   witnesses' is damaged: the one that gives the witnessed length stands
//   in for it (a time scale of 0, which gives no length, too).
// Both are logged. Writers differ on whether the track header counts the
// edit list (an empty edit before the track, media skipped at its start):
// a length is contradicted only where it is counted either way.
class TrackTimes {
public:
    // Lengths further apart than this share of the larger disagree.
    static constexpr double kOff = 0.10;
    // Lengths within this share of the larger agree.
    static constexpr double kAgree = 0.05;

    static void mend(MovieAtom& movie);

private:
    TrackTimes(MovieAtom& movie, TrackAtom& track);
    void mendSampleTimes();
    void mendTimeScale();
    // The track's length in seconds at `units` of its media and `scale`
    // units a second, as the player plays it: its edit counted.
    double playedSeconds(uint64_t units, double scale) const;
    // Whether the track header's length is confirmed by another witness.
    bool witnessed() const;
    // Whether `seconds` lies more than kOff from every witness that agrees
    // with the track header.
    bool contradicted(double seconds) const;
    // Whether `units` at `scale` are contradicted (contradicted) however
    // the edit list is counted: with or without the empty edit before the
    // track and the media its edit skips.
    bool contradictedAsPlayed(uint64_t units, double scale) const;
    // The length of another track of the movie by its own times; 0 where
    // it has none.
    static double mediaSeconds(const TrackAtom& track);

    MovieAtom& movie_;
    TrackAtom& track_;
    double trackSeconds_ = 0.0;
    double movieSeconds_ = 0.0;
    double delaySeconds_ = 0.0;
};

#endif
