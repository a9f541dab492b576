/*
 * Keeps a bounded record of damaged sound and words it as one phrase. addSilence merges stretches
 * and addLeftOut drops near-repeats of a place, so meeting the same damage again adds nothing.
 * Both lists share one limit; past it only a counter grows, and describe folds that counter into
 * its "more". Each public call takes the lock once, and none calls another, as the mutex is not
 * recursive.
 */
#include "players/media/SoundDamage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Places closer than this are one: a seek back over a damaged place meets
// it again a little elsewhere (the times come from the stream's bytes).
constexpr double kSamePlaceMs = 50.0;
// Stretches and places named in the note; the rest are counted.
constexpr size_t kNamed = 3;

std::string seconds(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", std::max(ms, 0.0) / 1000.0);
    return text;
}

// "a", "a and b", "a, b and c", "a, b, c and 4 more".
std::string listed(const std::vector<std::string>& items, size_t more) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        // "and" goes before the last item only when no "and N more" follows.
        if (i > 0) text += i + 1 == items.size() && more == 0 ? " and " : ", ";
        text += items[i];
    }
    if (more > 0) text += " and " + std::to_string(more) + " more";
    return text;
}

}  // namespace

void SoundDamage::addSilence(double fromMs, double toMs) {
    // Written as a negation so that a NaN is refused along with an empty or reversed stretch.
    if (!(toMs > fromMs) || !std::isfinite(fromMs) || !std::isfinite(toMs)) return;
    std::lock_guard<std::mutex> guard(lock_);
    // Searching by end works because the stretches are sorted and disjoint, so their ends ascend
    // too. It finds the first one ending at or after fromMs: with 100-200 and 300-400 kept, adding
    // 200-300 starts at the first and joins all into 100-400.
    auto at = std::lower_bound(silences_.begin(), silences_.end(), fromMs,
                               [](const Stretch& stretch, double from) { return stretch.to < from; });
    // Joined with every stretch it touches.
    Stretch joined{fromMs, toMs};
    auto last = at;
    while (last != silences_.end() && last->from <= toMs) {
        joined.from = std::min(joined.from, last->from);
        joined.to = std::max(joined.to, last->to);
        ++last;
    }
    // Only a stretch that touches none needs a new slot. One that joins others is taken even when
    // the record is full, as the list cannot grow by it.
    if (at == last && silences_.size() + leftOut_.size() >= mostKept) {
        ++untold_;
        return;
    }
    at = silences_.erase(at, last);
    silences_.insert(at, joined);
}

void SoundDamage::addLeftOut(double atMs) {
    if (!std::isfinite(atMs)) return;
    std::lock_guard<std::mutex> guard(lock_);
    for (const double place : leftOut_) {
        if (std::fabs(place - atMs) < kSamePlaceMs) return;
    }
    if (silences_.size() + leftOut_.size() >= mostKept) {
        ++untold_;
        return;
    }
    // Kept in ascending order, so describe names the earliest places.
    leftOut_.insert(std::upper_bound(leftOut_.begin(), leftOut_.end(), atMs), atMs);
}

void SoundDamage::clear() {
    std::lock_guard<std::mutex> guard(lock_);
    silences_.clear();
    leftOut_.clear();
    untold_ = 0;
}

bool SoundDamage::empty() const {
    std::lock_guard<std::mutex> guard(lock_);
    return silences_.empty() && leftOut_.empty() && untold_ == 0;
}

std::string SoundDamage::describe() const {
    std::lock_guard<std::mutex> guard(lock_);
    if (silences_.empty() && leftOut_.empty() && untold_ == 0) return {};
    std::string text = "its sound is damaged: ";
    if (!silences_.empty()) {
        double total = 0.0;
        std::vector<std::string> named;
        for (const Stretch& stretch : silences_) {
            // The total covers every kept stretch, also those beyond the named ones.
            total += stretch.to - stretch.from;
            if (named.size() < kNamed) named.push_back(seconds(stretch.from) + "-" + seconds(stretch.to) + " s");
        }
        // The untold count goes to the places when there are any, else here, so it is never told
        // twice. Five stretches alone, with nothing untold, give three named "and 2 more".
        const size_t more = silences_.size() - named.size() + (leftOut_.empty() ? untold_ : 0);
        text += seconds(total) + " s of it (" + listed(named, more) + ") plays as silence";
    }
    if (!leftOut_.empty()) {
        std::vector<std::string> named;
        for (size_t i = 0; i < leftOut_.size() && i < kNamed; ++i) named.push_back(seconds(leftOut_[i]) + " s");
        const size_t more = leftOut_.size() - named.size() + untold_;
        const bool one = leftOut_.size() + untold_ == 1;
        if (!silences_.empty()) text += ", and ";
        text += std::string(one ? "a damaged piece of it at " : "damaged pieces of it at ") + listed(named, more) +
                (one ? " is left out" : " are left out");
    }
    return text;
}
