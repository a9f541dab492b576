#ifndef ZEMB_MP4_TRACKTIMES_H
#define ZEMB_MP4_TRACKTIMES_H

#include <cstdint>

class MovieAtom;
class TrackAtom;

// A track's times against what the rest of the file says of its length:
// the track's own header ("tkhd", in the movie's time scale), the movie
// header ("mvhd"), the track's media header and the other tracks. One
// lying field of the media header or the time table would otherwise set
// the pace of the whole movie: a time scale of 1 where 12,800 was written
// made 10 s of pictures 128,000 s (one picture, the next due after 512 s),
// one of 2^31 refused the movie ("4194304 pictures a second"), a sample
// that lasts 2^31 units made the movie 46 hours long, and a time table of
// one entry whose duration lies made 10 s of pictures 40 s.
//
// The track and movie headers count in the movie header's time scale, so
// where that lies they agree with each other and say nothing: they are
// witnesses only where a length that does not depend on it sides with
// them (another track's or the track's own media header, each in its own
// time scale). A movie header's time scale of 1 for 1000 made 10 s of
// pictures 9,846 s; one of 2024 made them 4 s. Then:
// - a sample that lasts longer than the whole track by its media header,
//   which the witnesses confirm, is damaged: it lasts as most samples do;
// - a time table of one duration that gives the track a length more than
//   kOff from the witnesses', where its media header agrees with them, is
//   damaged: each sample lasts the media header's length over the samples;
// - a time scale that gives the track a length more than kOff from the
//   witnesses' is damaged: the one that gives the witnessed length stands
//   in for it (a time scale of 0, which gives no length, too).
// Each is logged. Writers differ on whether the track header counts the
// edit list (an empty edit before the track, media skipped at its start):
// a length is contradicted only where it is counted either way, and
// agrees where it does either way.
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
    void mendOneSampleTime();
    void mendTimeScale();
    // The track's length in seconds at `units` of its media and `scale`
    // units a second, as the player plays it: its edit counted.
    double playedSeconds(uint64_t units, double scale) const;
    // Whether the track header's length is confirmed by a witness that does
    // not count in the movie header's time scale.
    bool witnessed() const;
    // Whether `units` of the track at `scale` agree with the track header,
    // its edit list counted in any of the ways writers count it.
    bool agreesAsPlayed(const TrackAtom& track, uint64_t units, double scale) const;
    // Whether `seconds` lies more than kOff from the track header and from
    // the movie header where that agrees with it.
    bool contradicted(double seconds) const;
    // Whether `units` at `scale` are contradicted (contradicted) however
    // the edit list is counted: with or without the empty edit before the
    // track and the media its edit skips.
    bool contradictedAsPlayed(uint64_t units, double scale) const;
    // Whether another track's length, by its own times, agrees with the
    // track header.
    bool agreesWith(const TrackAtom& other) const;

    MovieAtom& movie_;
    TrackAtom& track_;
    double trackSeconds_ = 0.0;
    double movieSeconds_ = 0.0;
    double delaySeconds_ = 0.0;
};

#endif
