#include "mp4/TrackTimes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <ostream>

#include "mp4/MovieAtom.h"
#include "mp4/SampleTable.h"
#include "mp4/TrackAtom.h"

namespace {

// How far apart two lengths lie, as a share of the larger; 1 where one of
// them is no length.
double apart(double a, double b) {
    if (!(a > 0.0) || !(b > 0.0) || !std::isfinite(a) || !std::isfinite(b)) return 1.0;
    return std::fabs(a - b) / std::max(a, b);
}

bool agree(double a, double b) { return apart(a, b) <= TrackTimes::kAgree; }

bool readable(const TrackAtom& track) {
    const SampleTable* table = track.getSampleTable();
    return !track.isDamaged() && table != nullptr && table->isIndexed() && table->getSampleCount() > 0;
}

// The movie header's time scale (units a second); 0 without one.
double movieScaleOf(const MovieAtom& movie) {
    const Mpeg4Box* header = movie.getChild("mvhd");
    return header != nullptr ? static_cast<double>(header->getUnsigned("timeScale")) : 0.0;
}

// The units of the track's media its edit skips, of `units` in all.
uint64_t skippedUnits(const TrackAtom& track, uint64_t units) {
    const int64_t start = track.getEditMediaStart();
    return start > 0 && static_cast<uint64_t>(start) < units ? static_cast<uint64_t>(start) : 0;
}

// The length of the track as played: its media from the edit's start on,
// after the empty edit before it.
double playedSecondsOf(const TrackAtom& track, uint64_t units, double scale, double movieScale) {
    if (!(scale > 0.0)) return std::numeric_limits<double>::infinity();
    const uint64_t skipped = skippedUnits(track, units);
    const double delay = movieScale > 0.0 ? static_cast<double>(track.getEditDelay()) / movieScale : 0.0;
    return static_cast<double>(units - skipped) / scale + delay;
}

// The lengths `units` of the track at `scale` make as writers count its
// edit list: its whole media, or without what the edit skips, each without
// and with the empty edit before it.
std::array<double, 4> countedLengths(const TrackAtom& track, uint64_t units, double scale, double movieScale) {
    const double whole = static_cast<double>(units) / scale;
    const double played = playedSecondsOf(track, units, scale, movieScale);
    const double delay = movieScale > 0.0 ? static_cast<double>(track.getEditDelay()) / movieScale : 0.0;
    return {whole, played - delay, whole + delay, played};
}

}  // namespace

void TrackTimes::mend(MovieAtom& movie) {
    for (TrackAtom* track : movie.getTracks()) {
        // A sound track's time scale is its sample rate, which its frames
        // tell; only the pictures' pace is mended here.
        if (track->getHandlerType() != "vide" || !readable(*track)) continue;
        TrackTimes times(movie, *track);
        if (!times.witnessed()) continue;
        times.mendSampleTimes();
        times.mendOneSampleTime();
        times.mendTimeScale();
    }
}

TrackTimes::TrackTimes(MovieAtom& movie, TrackAtom& track) : movie_(movie), track_(track) {
    const double scale = movieScaleOf(movie);
    if (!(scale > 0.0)) return;
    movieSeconds_ = static_cast<double>(movie.getChild("mvhd")->getUnsigned("duration")) / scale;
    const Mpeg4Box* header = track.getChild("tkhd");
    trackSeconds_ = header != nullptr ? static_cast<double>(header->getUnsigned("duration")) / scale : 0.0;
    delaySeconds_ = static_cast<double>(track.getEditDelay()) / scale;
}

double TrackTimes::playedSeconds(uint64_t units, double scale) const {
    return playedSecondsOf(track_, units, scale, movieScaleOf(movie_));
}

// Writers differ on whether the track header counts the empty edit before
// the track and the media its edit skips: a length is contradicted only
// where it is with and without either.
bool TrackTimes::contradictedAsPlayed(uint64_t units, double scale) const {
    if (!(scale > 0.0)) return true;
    const std::array<double, 4> lengths = countedLengths(track_, units, scale, movieScaleOf(movie_));
    return std::all_of(lengths.begin(), lengths.end(), [this](double seconds) { return contradicted(seconds); });
}

bool TrackTimes::agreesAsPlayed(const TrackAtom& track, uint64_t units, double scale) const {
    if (!(scale > 0.0) || units == 0) return false;
    const std::array<double, 4> lengths = countedLengths(track, units, scale, movieScaleOf(movie_));
    return std::any_of(lengths.begin(), lengths.end(), [this](double seconds) { return agree(seconds, trackSeconds_); });
}

bool TrackTimes::agreesWith(const TrackAtom& other) const {
    if (!readable(other) || other.getTimeScale() == 0) return false;
    const uint64_t span = other.getSampleTable()->getListedDecodeSpan();
    return agreesAsPlayed(other, span > 0 ? span : other.getDuration(), other.getTimeScale());
}

// The track and movie headers count in the movie header's time scale: where
// it lies they still agree with each other. A length of its own time scale,
// the track's media header's or another track's, must side with them.
bool TrackTimes::witnessed() const {
    if (!(trackSeconds_ > 0.0)) return false;
    if (agreesAsPlayed(track_, track_.getDuration(), track_.getTimeScale())) return true;
    for (const TrackAtom* other : movie_.getTracks()) {
        if (other != &track_ && agreesWith(*other)) return true;
    }
    return false;
}

bool TrackTimes::contradicted(double seconds) const {
    if (apart(seconds, trackSeconds_) <= kOff) return false;
    return !agree(trackSeconds_, movieSeconds_) || apart(seconds, movieSeconds_) > kOff;
}

// A sample that lasts longer than the whole track by its media header,
// where the witnesses side with the header, not with the samples.
void TrackTimes::mendSampleTimes() {
    const uint32_t scale = track_.getTimeScale();
    SampleTable& table = *track_.getSampleTable();
    const uint64_t header = track_.getDuration();
    const uint64_t span = table.getListedDecodeSpan();
    if (scale == 0 || header == 0 || span <= header) return;
    if (contradictedAsPlayed(header, scale) || !contradictedAsPlayed(span, scale)) return;
    const int32_t common = table.getCommonDecodeDelta();
    if (common <= 0 || static_cast<uint64_t>(common) > header) return;
    const int64_t changed = table.limitDecodeDeltas(header, common);
    if (changed == 0) return;
    track_.getLogStream() << "TrackTimes: " << changed << (changed == 1 ? " sample" : " samples") << " of video track "
                          << track_.getTrackId() << " last longer than the whole track (" << header
                          << " units by its media header, " << trackSeconds_
                          << " s by the track and movie headers); each lasts " << common
                          << " units, as most of its samples do\n";
}

// A time table of one duration that puts the track's length far from what
// the witnesses say, where the media header sides with them: each sample
// lasts the media header's length over the samples the table lists.
void TrackTimes::mendOneSampleTime() {
    const uint32_t scale = track_.getTimeScale();
    SampleTable& table = *track_.getSampleTable();
    const uint64_t header = track_.getDuration();
    const uint64_t span = table.getListedDecodeSpan();
    const auto was = static_cast<uint32_t>(table.getCommonDecodeDelta());
    if (scale == 0 || header == 0 || was == 0 || !table.hasOneDecodeDelta()) return;
    if (contradictedAsPlayed(header, scale) || !contradictedAsPlayed(span, scale)) return;
    const double listed = static_cast<double>(span) / was;
    const double delta = std::round(static_cast<double>(header) / listed);
    if (!(delta >= 1.0 && delta <= 2147483647.0)) return;
    table.setEveryDecodeDelta(static_cast<int32_t>(delta));
    track_.getLogStream() << "TrackTimes: every sample of video track " << track_.getTrackId() << " lasts " << was
                          << " units by its time table, which makes it " << playedSeconds(span, scale)
                          << " s long, its media header " << static_cast<double>(header) / scale
                          << " s and the track header " << trackSeconds_ << " s; each is taken to last "
                          << static_cast<int32_t>(delta) << " units\n";
}

// A time scale that puts the track's length far from what the witnesses
// say, where its samples and its media header agree with each other: the
// time scale is what is damaged.
void TrackTimes::mendTimeScale() {
    const uint32_t scale = track_.getTimeScale();
    const uint64_t span = track_.getSampleTable()->getListedDecodeSpan();
    const uint64_t header = track_.getDuration();
    const uint64_t units = span > 0 ? span : header;
    const bool disagree =
        span > 0 && header > 0 && apart(static_cast<double>(span), static_cast<double>(header)) > kOff;
    if (units == 0 || disagree) return;
    if (!contradictedAsPlayed(units, scale)) return;
    const double seconds = playedSeconds(units, scale);
    const uint64_t skipped = skippedUnits(track_, units);
    const double target = trackSeconds_ - delaySeconds_;
    if (!(target > 0.0)) return;
    const double mended = std::round(static_cast<double>(units - skipped) / target);
    if (!(mended >= 1.0 && mended <= 4294967295.0)) return;
    track_.getLogStream() << "TrackTimes: the time scale " << scale << " of video track " << track_.getTrackId()
                          << " makes it " << seconds << " s long, the track and movie headers " << trackSeconds_
                          << " s; its time scale is taken to be " << static_cast<uint32_t>(mended) << "\n";
    track_.setTimeScale(static_cast<uint32_t>(mended));
}
