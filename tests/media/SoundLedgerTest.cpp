// Which of the bytes a device still holds are the movie's sound: the
// writer's silence (a sound server's lead-in, a pause) is not, and after a
// restart nothing written before is.
#include <gtest/gtest.h>

#include <algorithm>

#include "players/media/SoundLedger.h"

TEST(SoundLedger, TellsTheMoviesBytesAmongTheLastWritten) {
    SoundLedger ledger(1000);
    ledger.addSilence(300);  // lead-in
    ledger.addMovie(200);
    ledger.addMovie(100);    // one run with the 200
    ledger.addSilence(50);   // paused
    ledger.addMovie(150);
    EXPECT_EQ(ledger.written(), 800);
    EXPECT_EQ(ledger.movieWritten(), 450);
    struct Case {
        int64_t held;
        int64_t movie;
    };
    for (const Case& c : {Case{0, 0}, Case{100, 100}, Case{150, 150}, Case{180, 150}, Case{200, 150},
                          Case{260, 210}, Case{500, 450}, Case{800, 450}, Case{5000, 450}, Case{-5, 0}}) {
        EXPECT_EQ(ledger.movieAmongLast(c.held), c.movie) << c.held << " held";
    }

    // A new position: what was written before is the old one's.
    ledger.restart();
    EXPECT_EQ(ledger.movieWritten(), 0);
    EXPECT_EQ(ledger.movieAmongLast(800), 0);
    ledger.addMovie(40);
    EXPECT_EQ(ledger.movieAmongLast(100), 40);
    EXPECT_EQ(ledger.written(), 840);

    // Runs long past are forgotten; the count goes on.
    for (int i = 0; i < 100; ++i) {
        ledger.addSilence(7);
        ledger.addMovie(13);
    }
    EXPECT_EQ(ledger.movieWritten(), 40 + 1300);
    EXPECT_EQ(ledger.movieAmongLast(20), 13);
    EXPECT_EQ(ledger.movieAmongLast(1000), 650);
}

// A device that claims to hold more than the runs kept: beyond them lies
// the run the oldest kept one belongs to, as far as it was written.
TEST(SoundLedger, ADeviceHoldingMoreThanWasKeptHoldsTheOldestRunsKind) {
    SoundLedger movieFirst(100);
    movieFirst.addMovie(80);
    movieFirst.addSilence(10);
    movieFirst.addMovie(150);  // only this run is kept
    EXPECT_EQ(movieFirst.movieAmongLast(150), 150);
    EXPECT_EQ(movieFirst.movieAmongLast(200), 200);
    EXPECT_EQ(movieFirst.movieAmongLast(400), 230) << "never more than the movie's bytes written";

    SoundLedger silenceFirst(100);
    silenceFirst.addMovie(80);
    silenceFirst.addSilence(150);  // only this run is kept
    EXPECT_EQ(silenceFirst.movieAmongLast(200), 0);
}

// Bytes a device dropped unheard, to be written again, leave the ledger
// from its end: the movie's among them no longer count as written, and a
// restart's old sound never counts as the movie's.
TEST(SoundLedger, BytesTakenBackLeaveFromTheEnd) {
    struct Case {
        int64_t taken;
        int64_t movie;  // of them, the movie's
    };
    for (const Case& c : {Case{0, 0}, Case{100, 100}, Case{150, 150}, Case{180, 150}, Case{260, 210},
                          Case{800, 450}, Case{5000, 450}, Case{-5, 0}}) {
        SCOPED_TRACE(c.taken);
        SoundLedger ledger(1000);
        ledger.addSilence(300);
        ledger.addMovie(300);
        ledger.addSilence(50);
        ledger.addMovie(150);
        EXPECT_EQ(ledger.takeBack(c.taken), c.movie);
        const int64_t left = 800 - std::clamp<int64_t>(c.taken, 0, 800);
        EXPECT_EQ(ledger.written(), left);
        EXPECT_EQ(ledger.movieWritten(), 450 - c.movie);
        // Written again, the bytes are the ledger's as before.
        ledger.addMovie(c.movie);
        EXPECT_EQ(ledger.movieAmongLast(c.movie), c.movie);
        EXPECT_EQ(ledger.movieWritten(), 450);
    }
    SoundLedger restarted(1000);
    restarted.addMovie(200);
    restarted.restart();
    restarted.addMovie(50);
    EXPECT_EQ(restarted.takeBack(120), 50);
    EXPECT_EQ(restarted.movieWritten(), 0);
}
