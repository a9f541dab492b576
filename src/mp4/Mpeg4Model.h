#ifndef ZEMB_MP4_MPEG4MODEL_H
#define ZEMB_MP4_MPEG4MODEL_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "players/media/MediaModelInterface.h"

class GnpReference;
class MovieAtom;
class Mpeg4AtomFilter;
class Mpeg4FlexMuxFilter;
class Mpeg4SyncLayerFilter;
class Mpeg4TrackFilter;
class SourceFilter;
class TrackAtom;
struct SampleRow;

// The base of the two MP4 media models. A movie is read through one chain
// per track:
//
//   sync layer (made from "videoFilterReference" or "audioFilterReference")
//     -> track reader (made by the model) -> flex-mux filter ("flexMuxFilter")
//     -> the file's byte source ("inputFilter", opened by name)
//
// The file's box tree comes from the atom filter ("mpeg4Filter"), which the
// play model parses the file with; the trick-play model works on the play
// model's tree. The model owns the sync layers and track readers it makes
// (and the two references); the wired filters are not owned.
//
// The position is the sample of the picture delivered last: until the video
// layer delivers one after a move, the sample the model was moved to.
// Durations and times are those of the chosen video track.
//
// No lock: the facade's thread opens, moves and closes the model; the
// decoders' threads only read the sync layers, and the position thread reads
// the position (the video layer keeps it in an atomic).
class Mpeg4Model : public MediaModelInterface {
public:
    static constexpr uint32_t decoderHandle = 32768;
    static constexpr int32_t unsupportedNone = 0xFF;
    // No movie shows more pictures a second.
    static constexpr double fastestFrameRate = 1000.0;
    // What the user is told of a movie whose pictures cannot be played.
    static constexpr const char* unreadablePictures = "its video track is damaged, so its pictures cannot be found";
    static constexpr const char* endsBeforePictures = "the file is incomplete: it ends before its pictures";
    // The rate of a movie whose samples and header give none.
    static constexpr double defaultFrameRate = 25.0;
    // No picture stands longer.
    static constexpr double longestPictureSeconds = 86400.0;

    Mpeg4Model();
    ~Mpeg4Model() override;

    // "inputFilter" (a SourceFilter), "mpeg4Filter" (Mpeg4AtomFilter),
    // "videoFilterReference" (a "#" reference, taken over) and
    // "flexMuxFilter" (Mpeg4FlexMuxFilter); other names go to
    // MediaModelInterface.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

    int32_t currentFrame(int32_t stream) override;
    // The position over the video track's frame rate, in the movie's time:
    // after the delay its edit list puts before it, less the media the edit
    // skips (the lead before a cut made without coding again).
    double timeSeconds(int32_t stream) override;
    // Whole seconds of the video track as the movie plays it: after the
    // delay its edit list puts before it, without the media the edit skips.
    double duration(int32_t stream) override;
    // Hands the video track's decoder configuration to the decoder core
    // instance (the last one made, as no instance has this handle) and
    // answers the core's answer; 0 without a configuration.
    int32_t prepare() override;
    // Resets the byte source.
    virtual void resetFilters();
    // A new track reader of the model's kind.
    virtual std::unique_ptr<Mpeg4TrackFilter> createTrackFilter() = 0;
    // Where a picture stands among those around it in the file: how many of
    // the samples after it are shown before it (the B pictures of an open
    // group after its key picture), and the sample whose decoding shows it
    // in its place. That is the sample after those leading ones where the
    // track's pictures come out of their decoding order (the decoder shows
    // each reference picture one sample late there, at the decoding time of
    // the sample after it), else the picture's own (a B picture, or a track
    // without B pictures); the sample count for the last reference picture,
    // which comes after the last sample's decoding, at the end of the stream.
    struct PicturePlace {
        int32_t leading = 0;
        int32_t shownWith = 0;
    };
    PicturePlace placeOf(int32_t sample) const;
    // The place, in picture times from the track's first sample, where the
    // picture a seek to the key sample shows first is shown: the sample's
    // own decoding time, after the B pictures shown before it. A model
    // that knows more of the stream (its packing) answers more closely.
    virtual int32_t shownPlace(int32_t sample);
    // Picture places before the sample that show no picture (the empty
    // frames of a packed stream's delay): a seek's share is of the others,
    // and shownPlace counts without them.
    virtual int64_t emptyPlacesBefore(int32_t) { return 0; }
    // The sample's decoding time in picture times from the track's first
    // sample.
    int32_t decodePlace(int32_t sample) const;
    // The first sample whose decodePlace is at or after the place; the
    // sample count when none is.
    int32_t sampleAtPlace(int32_t place) const;
    // The track's length in picture times as decodePlace counts them at its
    // last sample: the places of a track that leaves pictures out count
    // them, where its average rate does not.
    double lengthPlaces() const;
    // Where the sample's composition offset shows its picture, in picture
    // times from the track's first sample less `mediaStart` (the media time
    // the edit list starts from); -1 where the track gives it none.
    int32_t compositionPlace(int32_t sample, int64_t mediaStart) const;
    // Whether a key sample holds no coded picture: a placeholder of a
    // packed stream (a not-coded intra picture), which shows the picture
    // before it again and is no point to resume from.
    bool isPlaceholder(int32_t sample) const;
    // The sample to start decoding from for a seek to `sample`: itself,
    // unless it is a placeholder marked as a key sample; then the last key
    // sample before it that holds a picture (the track's first sample when
    // none does).
    int32_t resumableKey(int32_t sample);
    // The key sample a seek to `percent` of the movie's length goes to: the
    // first one shown at or after that share of the samples (a key sample
    // just before it may be, when B pictures shown before it follow it), or
    // the last one the table keeps when none is. The length is the one shown: the video
    // track's duration after its delay, without the media its edit skips
    // (a share of a cut movie is of the movie as it plays, not of the
    // pictures before the cut). A file cut short keeps it, and a
    // seek beyond the cut stops at the last key sample the file holds. -1
    // without key samples.
    int32_t getFrameFromFilePercentage(double percent);

    // The objectTypeIndication's name (ISO/IEC 14496-1), or the value in
    // decimal for a value without one.
    static std::string getObjectTypeName(uint32_t value);

    MovieAtom* getMovie() const { return movie_; }
    TrackAtom* getVideoTrack() const { return videoTrack_; }
    SourceFilter* getInputFilter() const { return source_; }
    Mpeg4AtomFilter* getAtomFilter() const { return atomFilter_; }
    Mpeg4FlexMuxFilter* getFlexMuxFilter() const { return flexMux_; }
    uint32_t getTimeScale() const { return timeScale_; }
    double getFrameRate() const { return frameRate_; }
    // Seconds of the movie before the video track's first picture.
    double getVideoDelay() const { return delaySeconds_; }
    // Units of the video track's decoding times before the movie's start:
    // the media its edit skips, to the first sample shown.
    uint64_t getVideoSkip() const { return skipUnits_; }
    // The video track's reader; null before an open.
    Mpeg4TrackFilter* getVideoTrackFilter() const;
    const std::vector<std::unique_ptr<Mpeg4SyncLayerFilter>>& getSyncFilters() const { return syncFilters_; }
    const std::vector<std::unique_ptr<Mpeg4TrackFilter>>& getTrackFilters() const { return trackFilters_; }

protected:
    // Throws unless the source, the flex-mux filter and the video reference
    // are wired (and the atom filter when `needAtoms`).
    void requireChain(bool needAtoms);
    // A new sync layer from the reference, with the pool, kept by the model.
    Mpeg4SyncLayerFilter* makeSyncFilter(GnpReference* reference, const char* linkName);
    // Wires a track's chain (layer -> new reader -> flex-mux filter) and
    // answers the reader, kept by the model.
    Mpeg4TrackFilter* wireTrack(TrackAtom& track, Mpeg4SyncLayerFilter& layer);
    // Makes the track the video track: its time scale, frame rate and
    // duration, and its chain. Throws for a track that cannot be played.
    void takeVideoTrack(TrackAtom& track, Mpeg4SyncLayerFilter& layer);
    // Whether the sample begins with an MPEG-4 video stream header.
    bool startsWithStreamHeader(const SampleRow& row);
    // Pictures a second, from the samples that last some time; throws for
    // times no movie has.
    static double pictureRateOf(const TrackAtom& track, const std::string& where);
    // The track's length in its units: the media header's, unless the
    // samples' length shows that it cannot be true.
    static uint64_t lengthUnitsOf(const TrackAtom& track, double rate, const std::string& where);
    // Stops and drops every sync layer and track reader (they point into a
    // tree that may go) and forgets the tracks.
    void dropFilters();
    // The sample the model was moved to, as the position until a picture
    // is delivered from there.
    void setPositionFrame(int32_t frame) { positionFrame_ = frame; }
    // Opens the byte source; throws when the file cannot be read.
    void openSource(const std::string& fileName);
    // Refuses the movie: the user is told `words`, what is wrong in a
    // phrase of theirs; the log keeps `detail` (the track, the box).
    [[noreturn]] void refuseOpen(const std::string& code, const std::string& words, const std::string& detail);
    void setMovie(MovieAtom* movie) { movie_ = movie; }
    // Seconds of the movie before the video track's first picture.
    void setVideoDelay(double seconds) { delaySeconds_ = seconds; }
    void setVideoSkip(uint64_t units) { skipUnits_ = units; }
    // Seconds of the video track before the movie's start (getVideoSkip).
    double skipSeconds() const;
    // Seconds of the video track, from its header.
    double getTrackSeconds() const { return trackSeconds_; }
    GnpReference* getVideoFilterReference() const { return videoFilterReference_.get(); }
    Mpeg4SyncLayerFilter* getVideoSyncFilter() const { return videoSyncFilter_; }

private:
    MovieAtom* movie_ = nullptr;
    // Layers go before the readers they read from.
    std::vector<std::unique_ptr<Mpeg4TrackFilter>> trackFilters_;
    std::vector<std::unique_ptr<Mpeg4SyncLayerFilter>> syncFilters_;
    SourceFilter* source_ = nullptr;
    TrackAtom* videoTrack_ = nullptr;
    Mpeg4SyncLayerFilter* videoSyncFilter_ = nullptr;
    std::unique_ptr<GnpReference> videoFilterReference_;
    uint32_t timeScale_ = 0;
    double trackSeconds_ = 0.0;
    double delaySeconds_ = 0.0;
    uint64_t skipUnits_ = 0;
    // Pictures a second, from the sample times.
    double frameRate_ = 0.0;
    // The samples the track's duration stands for at its frame rate: more
    // than the table keeps when the file is cut short.
    int32_t lengthSamples_ = 0;
    Mpeg4FlexMuxFilter* flexMux_ = nullptr;
    Mpeg4AtomFilter* atomFilter_ = nullptr;
    int32_t videoTrackFilterIndex_ = 0;
    int32_t positionFrame_ = 0;
};

#endif
