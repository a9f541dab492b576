#ifndef ZEMB_PLAYERS_MEDIA_SOUNDLEDGER_H
#define ZEMB_PLAYERS_MEDIA_SOUNDLEDGER_H

#include <cstdint>
#include <deque>

// What the sound writer has handed to its device, in order: the movie's
// sound, and the silence it writes where the movie has none to give (while
// paused, at the start of a sound server's stream), which is not the
// movie's time. Asked how many of the bytes the device still holds (the
// last ones written) are the movie's, it turns the device's delay into the
// movie's sound played.
//
// Only the runs written within `keptBytes` of the end are kept apart; what
// lies before them has long been played.
class SoundLedger {
public:
    explicit SoundLedger(int64_t keptBytes = 1 << 20) : keptBytes_(keptBytes) {}

    void setKeptBytes(int64_t keptBytes) { keptBytes_ = keptBytes; }
    // A new position of the movie: its sound counts from 0, and what is
    // written before now is no longer the movie's.
    void restart();
    void addMovie(int64_t bytes) { add(true, bytes); }
    void addSilence(int64_t bytes) { add(false, bytes); }

    // The movie's bytes written since the restart.
    int64_t movieWritten() const { return movieWritten_; }
    // All bytes written.
    int64_t written() const { return written_; }
    // Of the last `held` bytes written, those of the movie since the restart.
    int64_t movieAmongLast(int64_t held) const;
    // The last `bytes` written were dropped unheard by the device, to be
    // written again: they leave the ledger. Answers how many of them were
    // the movie's since the restart.
    int64_t takeBack(int64_t bytes);

private:
    struct Run {
        bool movie;
        int64_t bytes;
    };
    void add(bool movie, int64_t bytes);

    int64_t keptBytes_;
    std::deque<Run> runs_;  // the last runs written, oldest first
    int64_t runBytes_ = 0;  // their sum
    int64_t movieWritten_ = 0;
    int64_t written_ = 0;
};

#endif
