#ifndef ZEMB_MP4_MPEG4PLAYMODELSTRATEGY_H
#define ZEMB_MP4_MPEG4PLAYMODELSTRATEGY_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mp4/Mpeg4Model.h"

class ZembException;

class MemoryBuffer;
class Mpeg4AtomFilter;
class Mpeg4SyncLayerFilter;
class Mpeg4TrackFilter;
class PackingStretches;
class RootAtom;

// The play model of MP4 movies. Opening parses the file with a fresh atom
// filter made from the configured one (a tree lives as long as its open),
// chooses the first video track it can play (objectTypeIndication 0x20,
// FourCC "ZB50", or 0xC0, "ZEMB"), reads the picture size from the track's
// decoder configuration, and wires every sound track, the first one being
// the sound played (MP3 is objectTypeIndication 0x6B or 0x69, format tag
// 0x55). Each video sample is then paired with the sample of that sound
// that sounds at its decoding time, from the decoding durations of both
// tables, so that a seek finds where the sound resumes with one lookup.
//
// Times are the movie's: the start of each track's edit list places the
// track in it (the empty edits before the first segment delay it, that
// segment's media time skips the track's start, and nothing before it is
// heard or shown), as ffmpeg plays it. The pictures' delay lasts at most
// as long as the pictures, as the silence before the sound does, and
// counts in the length and the position.
//
// A seek positions the picture at the sample sought and the sound at the
// sample paired with the time that picture is shown (after the B pictures
// that follow it in the file and are shown before it: Mpeg4Model::placeOf;
// in a track without composition offsets, as the pictures' coding types
// tell, with the reference after the B pictures it leads), whose decoded
// samples before the picture's time are not played
// (Chunk::getDropSamples), or after silence where the sound begins later
// (Chunk::getSilenceSamples): both sync layers stamp from 0 again at that
// time (the pictures decoded before it lie before 0 and are not shown), and
// the first sample heard is the one at the picture's time. The
// first picture starts the movie: its pictures are stamped from the movie's
// time (those before 0 come late and are passed over), and the sound from
// its first sample drops what lies before the movie's time 0. A
// percentage seek goes to the first key sample shown at or after that share
// of the track's length (the last key sample the file holds beyond it);
// decoding never starts at a placeholder a packed stream's remux marks as
// a key sample (Mpeg4Model::resumableKey).
//
// Refused at open, with an Mpeg4Exception that says why: a file that cannot
// be read, has no box tree or no movie box ("moov"), has no video track it
// can play (naming the kind it found: "its video is H.264, which this player
// does not decode"), or whose video track has damaged tables, a time scale
// of 0 or no frame rate.
class Mpeg4PlayModelStrategy : public Mpeg4Model {
public:
    Mpeg4PlayModelStrategy();
    // Drops the chains before the tree they read.
    ~Mpeg4PlayModelStrategy() override;

    // "audioFilterReference" (a "#" reference, taken over); other names go to
    // Mpeg4Model.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

    // Only the file name is used. True, or an exception; whatever a previous
    // open made is dropped first.
    bool open(const std::string& fileName, int32_t startFrame, MediaModelInterface* otherModel,
              int32_t direction) override;
    // Stops the sync layers, resets the source and drops the format records;
    // the chains stay until the next open or the model goes.
    bool close() override;
    // A frame outside the track counts as the nearest one that exists.
    void seekToFrame(int32_t frame) override;
    void seek(double percent) override;
    // Without a reader of its sound nothing of it is read at all; the sound
    // is positioned again when a reader comes back.
    void setAudioConsumer(bool present) override;
    std::unique_ptr<Mpeg4TrackFilter> createTrackFilter() override;
    // In a packed stream the key picture is shown after the B pictures
    // packed with or after it, counted in the pictures the movie shows:
    // without the places the packing leaves empty before it; in a stream
    // with B pictures whose table gives no composition offsets, at the
    // decoding of the reference after those B pictures; with composition
    // offsets, where they place it in the movie.
    int32_t shownPlace(int32_t sample) override;
    int64_t emptyPlacesBefore(int32_t sample) override;
    // Picture times by which the file holds back the picture of a key
    // sample of a packed stream and those after it, as the stream around
    // it says (PackingStretches); 0 where it does not pack.
    int32_t packingDelayAt(int32_t sample);

    TrackAtom* getAudioTrack() const { return audioTrack_; }
    // Why sound the file holds is not played (a damaged sound track), in
    // the user's words; empty when nothing was left out.
    const std::string& getSoundLeftOut() const { return soundLeftOut_; }
    std::string soundLeftOut() const override { return soundLeftOut_; }
    // Which pictures lie past the end of the file (a damaged table) and are
    // passed over, in the user's words; empty when none do.
    const std::string& getPicturesLeftOut() const { return picturesLeftOut_; }
    std::string picturesLeftOut() const override { return picturesLeftOut_; }
    RootAtom* getRoot() const { return root_; }
    // The atom filter of the open file; null before an open.
    Mpeg4AtomFilter* getParsedFile() const { return parsedFile_.get(); }
    bool hasAudioConsumer() const { return audioConsumer_; }

private:
    class PictureSamples;

    void forgetOpen();
    void parseFile();
    [[noreturn]] void refuseUnreadable(const ZembException& e);
    void chooseVideoTrack();
    void describeVideo(TrackAtom& track);
    // The stream headers the track's first key samples open with, in
    // order (null for one that opens with none); fewer where one cannot
    // be read.
    std::vector<std::unique_ptr<MemoryBuffer>> keySampleHeaders(TrackAtom& track);
    // Where the first layer header the pictures would be decoded by is
    // damaged (LayerHeaderChoice), `info` is made the good one and the
    // damaged one is given in `passedOver`.
    void passOverDamagedLayerHeader(TrackAtom& track, const std::vector<std::unique_ptr<MemoryBuffer>>& keys,
                                    MemoryBuffer** info, std::vector<unsigned char>* passedOver);
    void wireSoundTracks();
    // Tells of a sound track that cannot be read as one (its box header
    // destroyed), where no sound track was found.
    void tellLostSoundTrack();
    // Whether the file's bytes from `from` (up to `end`, or a few
    // kilobytes) hold the boxes of a track of the media ("soun", "vide"):
    // its media header or a handler naming it. Moves the source.
    bool fileHoldsTrackOf(const char* media, uint64_t from, uint64_t end);
    static std::string lostPictures(const TrackAtom& track);
    static bool carriesMpeg4Video(const TrackAtom& track);
    // Prepares the reading of the packing of the pictures, for a stream
    // the decoder may find packed.
    void learnPacking();
    // The time resolution the stream headers of the format give; 0 without.
    static int32_t timeIncrementResolution(const VideoFormat& format);
    // Whether the samples from `sample` on are stamped by no composition
    // offset of their own: a track without "ctts" (an AVI remux, another
    // encoder's B pictures written straight to MP4), or the samples past a
    // "ctts" that stops short.
    bool isUnstamped(int32_t sample) const;
    // Whether the stream around an unstamped key sample has B pictures: the
    // samples from it on, up to where another stream begins (a sample that
    // opens with stream headers: a join) or PackingDelay::mostFrames of
    // them, read once per key sample; the reader is moved.
    bool reordersUnstampedAt(int32_t sample);
    // Whether that stream packs its B pictures with the reference after
    // them, without gaps in its decoding times for the packing (an AVI
    // without the empty chunks of its packing delay, remuxed): its key
    // picture is shown after them, as in such an AVI.
    bool packsUnstampedAt(int32_t sample);
    // The samples after a key sample that are shown before it: the B
    // pictures of an open group, or those packed with or after it
    // (LeadingPictureCounter); the reader is moved.
    int32_t leadingPictures(int32_t sample);
    // The first key sample after `sample` that holds a picture (not a
    // packed stream's placeholder); the sample count where none does.
    int64_t nextPictureKey(int32_t sample);
    // How many key samples of a track without composition offsets
    // markReorderingKeys reads the pictures of.
    static constexpr int32_t kMostOrderedKeys = 256;
    // Hands the video layer the key samples whose composition offsets (or,
    // without them, whose pictures) show them after a sample decoded later
    // (the stream reorders from there),
    // and, in a track that has such, those that do not, for the decoder,
    // which the first part's stream headers of a join may tell otherwise.
    void markReorderingKeys();
    // The sample's bytes through `reader` and `inspect`; false where the
    // sample cannot be read.
    template <typename Inspect>
    bool readSample(int32_t sample, Inspect inspect);
    void describeAudio(TrackAtom& track);
    // Logs the damaged track that is left out, and keeps the first note.
    void tellSoundLeftOut(const TrackAtom& track);
    // Logs each run of samples of the played tracks that lies past the end
    // of the file (LeftOutSamples), and keeps the pictures' note.
    void tellSamplesLeftOut();
    // Reads the first sound sample's frame header for what the track does
    // not say: the channel count and the true sample rate.
    void readSoundHeader(AudioFormat& format);
    void readEdits();
    // The media time the track's edit list starts it from: 0 where the
    // list says none, or one past all its samples (told in the log).
    static uint64_t editMediaStart(const TrackAtom& track);
    // The decoding time (video units) of a track's pictures at the media
    // time its edit starts from: that time less the least composition
    // offset.
    static int64_t decodingStartOf(const TrackAtom& track, uint64_t mediaStart);
    // The decoding time of the sample that shows the first picture in its
    // place; 0 for a track without composition offsets.
    uint64_t unitsBeforeFirstShown() const;
    void pairSamples();
    void startPosition();
    // The pictures from `frame` on are stamped from the decoding of
    // `shownWith`, which shows the picture at `frame` in its place, less
    // `early`: the units its composition time lies before that decoding.
    void placePictures(int32_t frame, int32_t shownWith, uint64_t early = 0);
    // How much later than their times the pictures stand from the start
    // (ms): the muxer's start a packed stream's first gap holds.
    double packedStartMs();
    // How much later than its time the first picture alone stands from the
    // start (ms): the rest of that gap's start.
    double packedFirstLaterMs();
    double packedPlacesMs(int32_t places) const;
    // How much later the sound starts where the track is a packed stream
    // cut at a key picture (seconds).
    long double cutAheadSeconds();
    // How long before the decoding of `shownWith` the key picture at
    // `frame` is shown by its composition time (units): 0 within a part,
    // where a reference is shown as the next one is decoded; a join's gap
    // where the next part's key picture shows it.
    uint64_t shownBeforeItsSample(int32_t frame, int32_t shownWith) const;
    // The played sound resumes with the sample paired with the picture, of
    // which the decoder plays only what sounds from the picture's time on
    // (`early` units before the picture's decoding);
    // MP3 sound is read from a few samples before it, the lead-in its
    // decoder takes in without playing it (Mp3LeadIn).
    void positionSound(int32_t frame, uint64_t early = 0);

    std::unique_ptr<GnpReference> audioFilterReference_;
    TrackAtom* audioTrack_ = nullptr;
    Mpeg4TrackFilter* audioTrackFilter_ = nullptr;
    // The readers of the sound tracks that are not played.
    std::vector<Mpeg4TrackFilter*> idleSoundFilters_;
    std::string soundLeftOut_;
    std::string picturesLeftOut_;
    // For each video sample, the sample of the played sound that sounds at
    // its time; empty without sound.
    // Where the walk that pairs pictures with sound stood before every
    // pairEvery-th picture: the time of that picture (in video units), the
    // sound sample paired last and when it ends (in sound units).
    struct PairingPoint {
        uint64_t shown = 0;
        uint64_t pairedEnd = 0;
        // How long the paired sample lasts as played (heardSoundDuration).
        uint64_t pairedLength = 0;
        int32_t paired = 0;
    };
    // Where the paired sample is heard to (sound units): its end by the
    // table, or its frame's end where a join leaves it shorter than its
    // frame (the sound after it is left out as long as the frame sounds).
    uint64_t heardEnd(const PairingPoint& point) const;
    static constexpr size_t pairEvery = 256;
    // Where the walk stands at a picture: its time and the sound sample
    // paired with it; paired is -1 when there is none. The frame after the
    // last stands for the time the last picture ends.
    PairingPoint pairingOf(int32_t frame) const;
    // The same at `early` units before the picture's decoding.
    PairingPoint pairingBefore(int32_t frame, uint64_t early) const;
    // Walks pictures from .. to-1 on from `point`, which stands before
    // picture from, keeping a point before every pairEvery-th in `points`
    // when given. Answers where it stands at picture to-1.
    // The sound's time at a picture is its decoding time (in sound units)
    // plus `soundOffset`.
    PairingPoint walkPairing(PairingPoint point, size_t from, size_t to, std::vector<PairingPoint>* points,
                             int64_t soundOffset) const;
    PairingPoint firstPairing() const;
    // How long a sample of the played sound lasts as played (sound units):
    // its duration, but for a first sample timed shorter than its frame,
    // which is heard for the whole frame where the track holds one frame a
    // sample (learnHeardFrames), and for a first sample timed longer than
    // the next one in a track that does not, heard as long as that one.
    uint64_t heardSoundDuration(int32_t sample) const;
    // Where the played track is MPEG audio of one frame a sample, the sound
    // units of its frame: the track reader times the sound after a sample
    // that lasts longer or shorter than its frame apart from where the
    // frame ends (Mpeg4PlayTrackFilter::setSoundTimes).
    void learnHeardFrames(uint32_t samplesPerFrame, uint32_t rate);
    // The sound units of one frame of such a track; 0 where the track
    // holds several frames a sample.
    uint64_t heardFrameUnits_ = 0;
    // Whether the track's durations jitter about its frames, each sample
    // heard for its frame whatever the table says (learnHeardFrames).
    bool jitteredSoundTimes_ = false;
    // Where the sound resumes with the paired sample, in samples at the
    // played sound's rate: what the decoder does not play of it, and the
    // silence before it where the sound begins after the picture.
    struct SoundStart {
        int64_t drop = 0;
        int64_t silence = 0;
    };
    SoundStart soundBeforePicture(const PairingPoint& point) const;
    SoundStart startFrom(int64_t atPicture, int64_t mediaFrom, int64_t pairedStart, int64_t pairedLength) const;
    // The sound's time (sound units) at the movie's start and at the first
    // picture's decoding time, from the tracks' edit lists; the pictures
    // after the first are paired by the second.
    int64_t soundAtStart_ = 0;
    int64_t soundAtFirstPicture_ = 0;
    // The sound's media time its edit starts from (sound units): what lies
    // before it is never heard.
    int64_t soundMediaStart_ = 0;
    // The video track's units before the media time its edit starts from.
    uint64_t hiddenPictureUnits_ = 0;
    // The video track's media time its edit list starts from (units).
    uint64_t pictureMediaStart_ = 0;
    // Samples of silence that a damaged edit list may ask for at most.
    int64_t mostSilence_ = 0;
    // Milliseconds: the movie's time at the first picture's decoding time.
    double firstPictureTime_ = 0.0;
    // Milliseconds the first picture stands after that from the start
    // (packedFirstLaterMs).
    double firstPictureLater_ = 0.0;
    std::vector<PairingPoint> pairingPoints_;
    size_t pairedPictures_ = 0;
    RootAtom* root_ = nullptr;
    // The video format's decoder information where the track's own holds
    // no stream headers.
    std::unique_ptr<MemoryBuffer> keyHeaders_;
    // Owns the tree of the open file.
    std::unique_ptr<Mpeg4AtomFilter> parsedFile_;
    bool audioConsumer_ = true;
    // How the pictures pack, stretch by stretch, read from the samples as
    // seeks ask; null for a stream that does not pack.
    std::unique_ptr<PictureSamples> pictureSamples_;
    std::unique_ptr<PackingStretches> packing_;
    // Per key sample read: how its stretch of an unstamped track orders its
    // B pictures (a join may hold parts with and without them).
    enum class UnstampedOrder { inOrder, reordered, packed };
    UnstampedOrder unstampedOrderAt(int32_t sample);
    // The same of the first few samples of an unstamped key sample's group
    // alone, for markReorderingKeys: inOrder where they hold no B picture,
    // or where the key sample begins a stream of its own; not kept.
    UnstampedOrder orderAfterKey(int32_t sample);
    std::map<int32_t, UnstampedOrder> unstampedOrder_;
};

#endif
