#include "mp4/TrackTimes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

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

}  // namespace

void TrackTimes::mend(MovieAtom& movie) {
    for (TrackAtom* track : movie.getTracks()) {
        // A sound track's time scale is its sample rate, which its frames
        // tell; only the pictures' pace is mended here.
        if (track->getHandlerType() != "vide" || !readable(*track)) continue;
        TrackTimes times(movie, *track);
        if (!times.witnessed()) continue;
        times.mendSampleTimes();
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
    const double whole = static_cast<double>(units) / scale;
    const double played = playedSeconds(units, scale);
    const double edited = played - delaySeconds_;
    for (const double seconds : {whole, edited, whole + delaySeconds_, played}) {
        if (!contradicted(seconds)) return false;
    }
    return true;
}

double TrackTimes::mediaSeconds(const TrackAtom& track) {
    if (!readable(track) || track.getTimeScale() == 0) return 0.0;
    const uint64_t span = track.getSampleTable()->getListedDecodeSpan();
    const uint64_t units = span > 0 ? span : track.getDuration();
    return units > 0 ? static_cast<double>(units) / track.getTimeScale() : 0.0;
}

bool TrackTimes::witnessed() const {
    if (!(trackSeconds_ > 0.0)) return false;
    if (agree(trackSeconds_, movieSeconds_)) return true;
    for (const TrackAtom* other : movie_.getTracks()) {
        if (other != &track_ && agree(trackSeconds_, mediaSeconds(*other))) return true;
    }
    return false;
}

bool TrackTimes::contradicted(double seconds) const {
    std::vector<double> witnesses{trackSeconds_};
    if (agree(trackSeconds_, movieSeconds_)) witnesses.push_back(movieSeconds_);
    for (const TrackAtom* other : movie_.getTracks()) {
        const double length = other != &track_ ? mediaSeconds(*other) : 0.0;
        if (agree(trackSeconds_, length)) witnesses.push_back(length);
    }
    return std::all_of(witnesses.begin(), witnesses.end(), [seconds](double w) { return apart(seconds, w) > kOff; });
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
