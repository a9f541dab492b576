// tools/zemb-play over generated movies, as the tests that play whole movies
// through it use it: the movies and where they come from, the tool's report,
// the pictures it showed (each known as a picture of ffmpeg's test pattern,
// with the time zemb-play gave it), and the clicks of the sound against the
// flashes of the pattern. The plays here keep every picture however late it
// comes (zemb-play's --keep-late), so the pictures shown are counted against
// the movie's: none is excused as dropped on a loaded machine, which would
// take the tool's word for it (its count of pictures dropped as late hid
// pictures lost to a fault). The checks still let those it counts be
// missing, for plays of their own. Not part of the player.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "TempFolder.h"

namespace zemb_play {

// --- The movies and the tool ---

// Which script makes a clip, into which folder of the build's test media.
enum class Maker { avi, video, mp4 };

struct Clip {
    const char* name;
    Maker maker;
    bool sound;
};

std::ostream& operator<<(std::ostream& out, const Clip& clip);

// The clip's path, made by its script when it is not there yet; empty when
// the script fails.
std::string clipPath(const Clip& clip);

// A movie of tests/fixtures/make-player-media.sh (the packed, joined and
// synchronised movies of the test pattern).
std::string playerMovie(const char* name);

// ffmpeg's decode of the sound as the player plays it: an MP4 file's edit
// list (which trims the encoder's delay) applied.
std::vector<int16_t> referenceSound(const Clip& clip, const std::string& path);

std::string toolPath();

// A clip's name as a test's name: its letters and digits before the dot.
std::string testName(const char* clip);

// What a table case is traced by: the movie, and the seek when there is one.
std::string caseName(const char* movie, const char* seek);

// The pictures ffprobe counts in the movie's video stream.
long long probedPictures(const std::string& movie);

// The fields of the report zemb-play prints at its end.
std::map<std::string, std::string> report(const std::string& output);

// The pictures the report counts as dropped as late.
long skippedPictures(const std::string& output);

// The lines of the tool's output that come from the log and hold `text`.
int logLinesWith(const std::string& output, const std::string& text);

// zemb-play --no-video plays the movie as the original plays: its size and
// length with sound, no failure, every frame ffprobe counts in the
// original shown, none dropped as late.
void expectPlaysEveryPicture(const std::string& movie, const std::string& original);

// Plays the movie without pictures, its sound to the file `sound`, and gives
// the tool's exit status; `output` gets what it printed.
int playToSoundFile(const std::string& movie, const std::string& sound, std::string* output);

// The first picture chunk's size field written over with 0x7FFFFFF0; without
// its index chunk when `indexed` is false. `at` receives the chunk's position.
std::string withDamagedFirstPicture(std::string avi, bool indexed, size_t* at);

// --- The pictures shown ---

// ffmpeg's test pattern as the packed and joined fixtures encode it.
constexpr size_t kPatternWidth = 160;
constexpr size_t kPatternHeight = 120;

// The luma planes of the raw I420 pictures in `raw`.
std::vector<std::string> lumaPlanes(const std::string& raw, size_t width, size_t height);

// The luma planes of the first `count` pictures of the test pattern at 25 a
// second.
std::vector<std::string> testPatternLuma(int count);

// The same of the numbered pictures of tests/fixtures/make-player-media.sh:
// the top 16 rows of picture n grey of luma 32 + 7 (n mod 28).
std::vector<std::string> numberedPatternLuma(int count);

// Which source picture each picture is (-1 for none): the closest one, and
// near enough that no neighbour could be taken for it.
std::vector<int> sourceIndices(const std::vector<std::string>& pictures, const std::vector<std::string>& source);

// Runs zemb-play over the movie (from the share `seek`, unless null, then
// from the share `thenSeek` once pictures have been shown there, unless
// null), writing the pictures it shows into `pictures` (with their times
// beside them), every one however late it comes; answers its exit status,
// its report in `output`.
int playKeepingPictures(const std::string& movie, const char* seek, const std::string& pictures, std::string* output,
                        const char* thenSeek = nullptr);

// The pictures zemb-play wrote with --pictures, as source indices, and the
// times it wrote beside them.
struct ShownPictures {
    std::vector<int> shown;
    std::vector<double> times;
};

ShownPictures shownPictures(const std::string& pictures, const std::vector<std::string>& source, size_t width,
                            size_t height);

// Of the pictures `expected` to come in succession (source indices, each
// with its place in the movie in ms, NaN where its time is not checked)
// those shown come in that order, each at its place against the first one
// shown, and no more are missing from the first one shown on than zemb-play
// skipped: none on an idle machine.
void expectSuccessionButSkipped(const ShownPictures& played, const std::vector<int>& expected,
                                const std::vector<double>& places, long skipped);

// Pictures `from` to `to` (not included), each a picture time after the
// one before.
std::vector<int> picturesFromTo(int from, int to);

// Where each picture stands at 25 a second (ms).
std::vector<double> pictureTimePlaces(const std::vector<int>& pictures);

// --- Plays of the test pattern: one run, its pictures and its sound ---

// Where picture n of a movie stands (ms).
using Places = std::function<double(int)>;

// A picture time for each picture: 25 a second.
double pictureTime(int n);

// The first picture a table case expects: which, and when (ms).
struct FirstShown {
    int picture;
    double at;
};

// One zemb-play run over a movie of the test pattern.
struct PatternPlay {
    ShownPictures pictures;
    std::string output;
    // Where the sound went ("null:" when it was not kept).
    std::string sound;

    long skipped() const { return skippedPictures(output); }
};

enum class Sound { discarded, kept };

// Plays `movie` from `seek` (and then `thenSeek`, see playKeepingPictures),
// its pictures, and its sound where `sound` keeps it, in `folder`: the tool
// ends well and reports no failure.
void playPattern(const std::string& movie, const char* seek, const std::vector<std::string>& source,
                 const TempFolder& folder, Sound sound, PatternPlay* play, const char* thenSeek = nullptr);

// The first picture shown is `first`, at its time.
void expectFirstShown(const ShownPictures& played, FirstShown first);

// `first` first, then every picture once, in order, each at its place after
// the first one's.
void expectInOrderFrom(const ShownPictures& played, FirstShown first, const Places& placeOf = pictureTime);

// The same after a play of its own: the tables' common case.
void playInOrder(const std::string& movie, const char* seek, const std::vector<std::string>& source,
                 FirstShown first, const TempFolder& folder, PatternPlay* play);

// Every picture of ffmpeg's decode of `decoded` from picture `first` on is
// shown, but for those zemb-play dropped as late; answers how many of those
// shown ffmpeg's decode lacks.
long expectFfmpegsPicturesButSkipped(const std::string& decoded, const std::vector<int>& shown, int first,
                                     const std::vector<std::string>& source, long skipped);

// --- Clicks against flashes ---

// Milliseconds from the start of interleaved 16-bit stereo sound at 44.1 kHz
// to each click (a loud burst over the quiet tone), one per second at most.
std::vector<double> clickTimes(const std::vector<int16_t>& sound);

// Where the click nearest each flash is heard against it (ms), second by
// second, of the flashes shown (second, time shown). A flash dropped as late
// (on a loaded machine) leaves its second out.
std::map<int, double> clicksAgainst(const std::map<int, double>& flashes, const std::vector<double>& clicks);

// The same of a movie of the test pattern, whose flash is picture 12 of
// each second.
std::map<int, double> clicksAgainstFlashes(const std::vector<int>& shown, const std::vector<double>& times,
                                           const std::vector<double>& clicks);

// Every click heard has its flash shown, but for flashes zemb-play dropped
// as late.
void expectClicksHeardButSkipped(size_t clicks, size_t flashes, long skipped);

// Each flash of `play` (whose sound was kept) hears its click where ffmpeg's
// decode of the movie's sound puts it against the flash's place, within
// 2 ms; answers how many flashes were compared.
size_t expectClicksWithTheirFlashes(const std::string& movie, const PatternPlay& play, const Places& placeOf);

// What ffmpeg shows and plays of a movie from `seek` seconds on (from the
// start without one), on one clock: the pictures at 25 a second (a picture
// repeated where none comes, as a screen shows it) and the sound.
struct FfmpegPlay {
    std::vector<std::string> pictures;
    std::vector<int16_t> sound;
};

FfmpegPlay ffmpegPlays(const std::string& movie, const char* seek, const TempFolder& folder);

}  // namespace zemb_play
