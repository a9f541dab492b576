#include "players/media/PackingStretches.h"

#include <algorithm>

#include "framework/ProcessLog.h"
#include "framework/ZembException.h"
#include "players/media/PackingDelay.h"

namespace {

// How far after a run the placeholder of a packed group stands at most: the
// packed frame, the B pictures of its group after it, then the placeholder.
constexpr int32_t kPlaceholderReach = 2 * PackingDelay::mostDelay + 2;

}  // namespace

void PackingStretches::clear() {
    runsFound_ = false;
    scanned_ = 0;
    startFound_ = false;
    startPlaces_ = 0;
    firstPictureLater_ = 0;
    runs_.clear();
    delays_.clear();
}

int32_t PackingStretches::missingPlaces(int32_t frame) {
    return std::max(frames_.span(frame), 1) - (frames_.size(frame) > 0 ? 1 : 0);
}

void PackingStretches::findRuns() {
    if (!runsFound_) scanThrough(frames_.count() - 1);
}

void PackingStretches::scanThrough(int32_t last) {
    const int32_t count = frames_.count();
    // A frame that cannot be read ends the scan for good, as far as it got.
    try {
        for (; !runsFound_ && scanned_ <= last && scanned_ < count; ++scanned_) {
            const int32_t frame = scanned_;
            const int32_t missing = missingPlaces(frame);
            if (missing <= 0) continue;
            // An empty frame goes on with the run before it; a frame with a
            // picture ends it, and the places after its picture begin
            // another (in MP4 the gap a join leaves before a packed part's
            // key sample and the gap of that key sample's own delay were one
            // run, which a seek to any later key of the part counted in its
            // delay).
            if (!runs_.empty() && runs_.back().after == frame && frames_.size(frame) <= 0) {
                runs_.back().after = frame + 1;
                runs_.back().places += missing;
            } else {
                runs_.push_back(Run{frame, frame + 1, missing, 0});
            }
        }
    } catch (...) {
        runsFound_ = true;
        throw;
    }
    if (scanned_ >= count) runsFound_ = true;
}

void PackingStretches::findStart() {
    if (!keepStart_ || startFound_) return;
    // Found once, even where a frame cannot be read: the run is then the
    // packing's whole.
    startFound_ = true;
    // Only the run after the first picture, to its end: a pass over every
    // frame cost a two-hour movie's open 13 M instructions.
    scanThrough(1);
    // (In AVI the run's empty frames follow the first picture; in MP4 the
    // gap lies in the first sample's own duration.)
    while (!runsFound_ && !runs_.empty() && runs_.front().first <= 1 && scanned_ <= runs_.front().after) {
        scanThrough(runs_.front().after);
    }
    if (runs_.empty() || runs_.front().first > 1 || frames_.size(0) <= 0) return;
    Run& run = runs_.front();
    if (!isPackingRun(run)) return;
    const int32_t held = bPicturesInARow(run.after);
    if (held <= 0) return;
    const int64_t start = run.places - held - 1;
    if (start <= 0) return;
    // The decoder holds a picture back by the empty frames before the first
    // packed one, at most PackingDelay's mostDelay, and the start's places
    // move every picture on again: past that hold only the packing's own
    // places are held back, and the key picture comes that much before the
    // pictures after it. (A cut after its input with -c copy keeps the key
    // picture in the first frame and leaves the frames of the pictures it
    // dropped empty, 20 of them: taken as a start of 7 and a packing of 13,
    // the key picture stood 560 ms, the pictures after it came 120 ms late,
    // and 160 ms early after a seek.)
    run.places -= start;
    startPlaces_ = static_cast<int32_t>(std::clamp<int64_t>(start, 0, PackingDelay::mostDelay - held - 1));
    firstPictureLater_ = static_cast<int32_t>(std::min<int64_t>(start - startPlaces_, INT32_MAX / 2));
}

int32_t PackingStretches::bPicturesInARow(int32_t packed) {
    int32_t held = 0;
    const int32_t resolution = resolution_;
    const int32_t end = std::min(frames_.count(), packed + PackingDelay::mostDelay + 1);
    for (int32_t frame = packed; frame < end; ++frame) {
        // A placeholder, or a frame that holds a reference, ends the row.
        const int64_t size = frames_.size(frame);
        if (frame > packed && size <= largestPlaceholder) break;
        int pictures = 0;
        int bPictures = 0;
        if (!frames_.read(frame, [&](const unsigned char* bytes, int64_t length) {
                bPictures = PackingDelay::bPictureCount(bytes, length, resolution, &pictures);
            })) {
            return 0;
        }
        held += bPictures;
        if (frame > packed && (bPictures == 0 || bPictures < pictures)) break;
    }
    return held;
}

int32_t PackingStretches::startPlaces() {
    try {
        findStart();
    } catch (const ZembException& e) {
        writeProcessLog("PackingStretches: the first pictures could not be read for the movie's start: " +
                        e.getMessage());
    }
    return startPlaces_;
}

int32_t PackingStretches::firstPictureLater() {
    startPlaces();
    return firstPictureLater_;
}

int32_t PackingStretches::cutAheadPlaces() {
    try {
        if (frames_.count() < 2 || frames_.size(0) <= 0 || frames_.size(1) <= 0) return 0;
        int32_t seconds = -1;
        if (!frames_.read(0, [&seconds](const unsigned char* bytes, int64_t length) {
                seconds = PackingDelay::secondsFromPictureBefore(bytes, length);
            })) {
            return 0;
        }
        if (seconds < 1 || !isPackedFrame(1)) return 0;
        const int32_t held = bPicturesInARow(1);
        return held > 0 ? std::min(held + 1, PackingDelay::mostDelay) : 0;
    } catch (const ZembException& e) {
        writeProcessLog("PackingStretches: the first pictures could not be read for a cut: " + e.getMessage());
        return 0;
    }
}

bool PackingStretches::isPackedFrame(int32_t frame) {
    if (frames_.size(frame) <= 0) return false;
    bool packed = false;
    const int32_t resolution = resolution_;
    frames_.read(frame, [&packed, resolution](const unsigned char* bytes, int64_t length) {
        packed = PackingDelay::isPackedFrame(bytes, length, resolution);
    });
    return packed;
}

bool PackingStretches::isPackingRun(Run& run) {
    if (run.state == 0) {
        run.state = -1;
        const int32_t end = std::min(frames_.count(), run.after + kPlaceholderReach);
        bool placeholder = false;
        for (int32_t frame = run.after; frame < end && !placeholder; ++frame) {
            const int64_t size = frames_.size(frame);
            placeholder = size > 0 && size <= largestPlaceholder;
        }
        if (placeholder && run.after < frames_.count() && isPackedFrame(run.after)) run.state = 1;
    }
    return run.state > 0;
}

PackingStretches::Run* PackingStretches::runBefore(int32_t frame) {
    findStart();
    findRuns();
    const auto after = std::lower_bound(runs_.begin(), runs_.end(), frame,
                                        [](const Run& run, int32_t at) { return run.first < at; });
    return after == runs_.begin() ? nullptr : &*(after - 1);
}

bool PackingStretches::packedBetween(int32_t from, int32_t to) {
    const int32_t end = std::min(to, from + PackingDelay::mostFrames);
    for (int32_t frame = std::max(from, 0); frame < end; ++frame) {
        if (isPackedFrame(frame)) return true;
    }
    return false;
}

bool PackingStretches::endsPacked(int32_t frame) {
    int32_t last = frame - 1;
    while (last >= 0 && frame - last <= kPlaceholderReach && frames_.size(last) <= 0) --last;
    return last >= 0 && frame - last <= kPlaceholderReach && isPackedFrame(last);
}

int32_t PackingStretches::delayAt(int32_t key) {
    const int32_t count = frames_.count();
    if (key <= 0 || key >= count) return 0;
    const auto known = delays_.find(key);
    if (known != delays_.end()) return known->second;
    int64_t delay = 0;
    Run* nearest = runBefore(key);
    // Without the packing's runs before it, nothing holds the key back:
    // the pictures of the movie's first frames, or of a stream that packs
    // from after them on.
    if (nearest != nullptr && isPackingRun(*nearest)) {
        // How the key's group packs: from its first frames on, or after
        // empty frames of its own (another stream joined at the key, or a
        // delay that grows there).
        PackingDelay group(resolution_);
        int64_t place = 0;
        for (int32_t frame = key; frame < count && frame < key + PackingDelay::mostFrames && !group.isDone(); ++frame) {
            if (frame > key && frames_.keyAtOrBefore(frame) == frame) break;
            if (frames_.size(frame) <= 0) {
                group.add(place, nullptr, 0);
            } else if (!frames_.read(frame, [&group, place](const unsigned char* bytes, int64_t length) {
                           group.add(place, bytes, length);
                       })) {
                break;
            }
            place += std::max(frames_.span(frame), 1);
        }
        // A group that packs after empty frames of its own where the frame
        // before it packs too starts another stream: that frame's reference
        // was never shown by a placeholder, so the stream it belongs to
        // ended there.
        const bool continues =
            group.isPacked() &&
            (group.delay() == 0 ||
             (packedBetween(std::max(frames_.keyAtOrBefore(key - 1), 0), key) && !endsPacked(key)));
        if (continues) {
            // Back over the runs of the stretch to the one its first key
            // frame (without packed frames before the run) leads.
            for (Run* run = nearest; run != nullptr && delay < PackingDelay::mostDelay && isPackingRun(*run);
                 run = runBefore(run->first)) {
                delay += run->places;
                const int32_t start = std::max(frames_.keyAtOrBefore(run->first), 0);
                if (!packedBetween(start, run->first)) break;
            }
        }
    }
    const auto bounded = static_cast<int32_t>(std::min<int64_t>(delay, PackingDelay::mostDelay));
    delays_[key] = bounded;
    return bounded;
}

int64_t PackingStretches::emptyPlacesBefore(int32_t frame) {
    findStart();
    // The runs that end by the frame are whole once it is scanned.
    scanThrough(frame);
    int64_t places = 0;
    for (Run& run : runs_) {
        if (run.after > frame) break;
        if (isPackingRun(run)) places += run.places;
    }
    return places;
}

int32_t PackingStretches::delayOrNoneAt(int32_t key) {
    try {
        return delayAt(key);
    } catch (const ZembException& e) {
        writeProcessLog("PackingStretches: the pictures around frame " + std::to_string(key) +
                        " could not be read for their packing: " + e.getMessage());
        return 0;
    }
}

int64_t PackingStretches::emptyPlacesOrNoneBefore(int32_t frame) {
    try {
        return emptyPlacesBefore(frame);
    } catch (const ZembException& e) {
        writeProcessLog("PackingStretches: the pictures before frame " + std::to_string(frame) +
                        " could not be read for their packing: " + e.getMessage());
        return 0;
    }
}
