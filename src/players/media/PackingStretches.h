#ifndef ZEMB_PLAYERS_MEDIA_PACKINGSTRETCHES_H
#define ZEMB_PLAYERS_MEDIA_PACKINGSTRETCHES_H

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

// Where a movie's packed MPEG-4 pictures stand, stretch by stretch: the
// packing delay (PackingDelay) that a seek to a key frame must know, and
// the places of no picture the packing leaves, wherever packing starts,
// stops or changes (movies joined without coding again: pictures in order,
// then packed ones, then in order again).
//
// A packed stream holds its pictures back by its empty frames (in MP4 a gap
// in the decode times): those after the first picture of a stream that
// starts to pack, and one more wherever the encoder's delay grows. A run of
// them is the packing's where the first frame after it is a packed frame
// (a not-coded placeholder follows soon, which the index shows by its size
// alone, so the frames after other runs, dropped pictures, are not read).
// A key frame whose group packs from its first frames on shows its picture
// as many places before its own as the packing's runs since the stretch
// began: the runs back to the one that a key frame without packed frames
// before it (the stream's start) leads. A key frame whose group does not
// pack, or whose packing starts after it (another stream joined there),
// holds nothing back: the decoder learns that packing as at the movie's
// start. So does one whose group packs after empty frames of its own where
// the frame before it is a packed one: the stream before ended there
// without the placeholder of its last reference, and another stream of the
// same settings (identical headers) begins.
//
// A muxer that starts the pictures after a sound whose encoder's delay is
// longer than a picture writes those picture times as more empty frames
// after the first picture, in the same run as the packing's (an AVI of
// sound at 22.05 kHz: three where the packing holds one). Where a model
// keeps them as the start, the run beyond the packing's delay (its B
// pictures in a row, the first packed frame's and those in frames of their
// own after it) and the one picture time every reordering stream's start
// takes is no packing's: those places are the movie's start, and only the
// rest is held back.
//
// The frames are read through the Frames a model gives (AVI chunks, MP4
// samples); what is learnt is kept until clear.
class PackingStretches {
public:
    class Frames {
    public:
        virtual ~Frames() = default;
        virtual int32_t count() = 0;
        // Picture places from the frame's to the next frame's: 1, more where
        // the times leave a gap after it.
        virtual int32_t span(int32_t frame) = 0;
        // The frame's bytes as the index gives them, without reading them:
        // 0 for an empty chunk.
        virtual int64_t size(int32_t frame) = 0;
        // The key frame at or before the frame, -1 when none.
        virtual int32_t keyAtOrBefore(int32_t frame) = 0;
        // Hands the frame's bytes to `inspect`; false when it cannot be read.
        virtual bool read(int32_t frame, const std::function<void(const unsigned char*, int64_t)>& inspect) = 0;
    };

    // A not-coded placeholder holds a start code and a few bits of header.
    static constexpr int64_t largestPlaceholder = 7;

    // `timeIncrementResolution` as the stream's layer header gives it (0 when
    // unknown).
    PackingStretches(Frames& frames, int32_t timeIncrementResolution)
        : frames_(frames), resolution_(timeIncrementResolution) {}

    // Picture places by which the file holds back the picture of key frame
    // `key` and those after it in its stretch (at most PackingDelay's
    // mostDelay).
    int32_t delayAt(int32_t key);
    // Places of no picture the packing leaves before the frame, or in the
    // whole movie: the movie shows its places less these.
    int64_t emptyPlacesBefore(int32_t frame);
    int64_t emptyPlaces() { return emptyPlacesBefore(frames_.count()); }
    // The same where a frame that cannot be read (a damaged chunk or
    // sample) answers 0, with a log line: the pictures are then timed as
    // the file holds them, and only their places after a seek are missed.
    int32_t delayOrNoneAt(int32_t key);
    int64_t emptyPlacesOrNoneBefore(int32_t frame);
    // Keeps the places of the run after the first picture that are the
    // muxer's, not the packing's, as the movie's start.
    void keepMuxerStart() { keepStart_ = true; }
    // Those places (0 where none are kept, or the frames cannot be read),
    // as many as the decoder's hold leaves room for beside the packing's.
    int32_t startPlaces();
    // The start's places beyond those: the first picture alone comes that
    // many places later than its frame.
    int32_t firstPictureLater();
    // A stream cut at a key picture in the middle of its encode (ffmpeg's
    // -ss before the input with -c copy) keeps the key's chunk, which stands
    // the packing's delay after the picture's place, and the sound from
    // that chunk's time, but no empty frame after it tells that delay: the
    // sound runs so many places ahead of the pictures. Such a cut is known
    // by its first frame, a key picture whose time counts a second or more
    // from a picture the file does not hold (an encode's first picture
    // counts none), followed at once by a packed frame. Answers the places
    // the sound runs ahead: the B pictures in a row from the packed frame
    // on and the muxer's one for the sound it interleaves; 0 for a stream
    // that starts otherwise or cannot be read.
    int32_t cutAheadPlaces();
    void clear();

private:
    struct Run {
        int32_t first;  // the first frame that leaves places empty
        int32_t after;  // the frame after the run
        int64_t places;  // summed spans of hostile times can pass 2^31
        // 0 not known yet, 1 the packing's, -1 not.
        int state;
    };
    void findRuns();
    // Finds the runs through frame `last`, from the frame scanned last on.
    void scanThrough(int32_t last);
    // Takes the muxer's places out of the run after the first picture.
    void findStart();
    // The B pictures in a row from the first packed frame on.
    int32_t bPicturesInARow(int32_t packed);
    bool isPackingRun(Run& run);
    // The last run that starts before the frame, or null.
    Run* runBefore(int32_t frame);
    // Whether a frame from `from` up to `to` (not included) is packed.
    bool packedBetween(int32_t from, int32_t to);
    int32_t missingPlaces(int32_t frame);
    // Whether the last frame with bytes before `frame` is a packed one,
    // whose reference no placeholder shows: a stream that ends there.
    bool endsPacked(int32_t frame);
    bool isPackedFrame(int32_t frame);

    Frames& frames_;
    int32_t resolution_;
    bool runsFound_ = false;
    // The frames scanned for runs, from the first.
    int32_t scanned_ = 0;
    bool keepStart_ = false;
    bool startFound_ = false;
    int32_t startPlaces_ = 0;
    int32_t firstPictureLater_ = 0;
    std::vector<Run> runs_;
    std::map<int32_t, int32_t> delays_;
};

#endif
