#ifndef ZEMB_PLAYERS_MEDIA_SOUNDDAMAGE_H
#define ZEMB_PLAYERS_MEDIA_SOUNDDAMAGE_H

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

// What a sound decoder met of damage in a movie's sound while it played:
// stretches whose bytes were replaced by damage and play as silence, and
// places where damaged bytes that stand for no known time were left out.
// Times are the movie's, in milliseconds. The same damage met again (a seek
// back over it) is counted once: stretches that overlap are joined, and a
// place near one noted is the same place.
//
// Filled on the sound renderer's writer thread and read on the thread that
// drives the facade: every call holds the record's lock.
class SoundDamage {
public:
    void addSilence(double fromMs, double toMs);
    void addLeftOut(double atMs);
    void clear();
    bool empty() const;
    // In the user's words, without a full stop: "its sound is damaged:
    // 0.16 s of it (1.20-1.36 s) plays as silence"; empty when none was met.
    std::string describe() const;

    // Stretches and places kept at most; the damage past them is counted
    // in the places told as "more".
    static constexpr size_t mostKept = 1000;

private:
    struct Stretch {
        double from;
        double to;
    };
    mutable std::mutex lock_;
    // Sorted by start, none overlapping.
    std::vector<Stretch> silences_;
    std::vector<double> leftOut_;
    size_t untold_ = 0;
};

#endif
