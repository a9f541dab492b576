#include "mp4/Mpeg4Model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "codec/tavlon.h"
#include "framework/GnpReference.h"
#include "framework/ProcessLog.h"
#include "framework/ZembException.h"
#include "mp4/Mpeg4AtomFilter.h"
#include "mp4/Mpeg4Exception.h"
#include "mp4/Mpeg4FlexMuxFilter.h"
#include "mp4/Mpeg4SyncLayerFilter.h"
#include "mp4/Mpeg4TrackFilter.h"
#include "mp4/SampleTable.h"
#include "mp4/TrackAtom.h"
#include "players/media/ReadRequest.h"
#include "players/media/SourceFilter.h"
#include "tools/MemoryBuffer.h"

namespace {

const std::map<uint32_t, std::string>& objectTypeNames() {
    static const std::map<uint32_t, std::string> names = {
        {0x01, "Systems_ISO_IEC_14496_1_NO_IPMP"},
        {0x02, "Systems_ISO_IEC_14496_1"},
        {0x20, "Visual_ISO_IEC_14496_2"},
        {0x40, "Audio_ISO_IEC_14496_3"},
        {0x60, "Visual_ISO_IEC_13818_2_Simple_Profile"},
        {0x61, "Visual_ISO_IEC_13818_2_Main_Profile"},
        {0x62, "Visual_ISO_IEC_13818_2_SNR_Profile"},
        {0x63, "Visual_ISO_IEC_13818_2_Spatial_Profile"},
        {0x64, "Visual_ISO_IEC_13818_2_High_Profile"},
        {0x65, "Visual_ISO_IEC_13818_2_422_Profile"},
        {0x66, "Audio_ISO_IEC_13818_7_Main_Profile"},
        {0x67, "Audio_ISO_IEC_13818_7_LowComplexity_Profile"},
        {0x68, "Audio_ISO_IEC_13818_7_Scaleable_Sampling_Rate_Profile"},
        {0x69, "Audio_ISO_IEC_13818_3"},
        {0x6A, "Visual_ISO_IEC_11172_2"},
        {0x6B, "Audio_ISO_IEC_11172_3"},
        {0x6C, "Visual_ISO_IEC_10918_1"},
        {0xC0, "Visual_ZEMB4"},
        {0xFF, "no_object_type_specified"},
    };
    return names;
}

// The user is told `words`; the log keeps `detail`.
[[noreturn]] void refuseWith(const std::string& code, const std::string& words, const std::string& detail) {
    writeProcessLog(detail);
    throw Mpeg4Refusal(ExceptionType::errorStop, code, words);
}

// B pictures shown before the key picture they follow are looked for so far.
constexpr int32_t kMostLeadingPictures = 16;

// A picture time in units at a sample: the shortest of the durations of the
// sample and its neighbours (0 for a neighbour it lacks) that lasts, or the
// nominal one where none does.
double unitsPerPicture(uint32_t before, uint32_t own, uint32_t after, double nominal) {
    uint32_t shortest = 0;
    for (const uint32_t delta : {before, own, after}) {
        if (delta > 0 && (shortest == 0 || delta < shortest)) shortest = delta;
    }
    return shortest > 0 ? static_cast<double>(shortest) : nominal;
}

double unitsPerPicture(const SampleTable& table, int32_t sample, double nominal) {
    const auto delta = [&table](int32_t row) { return static_cast<uint32_t>(table.getDecodeDelta(row)); };
    const int32_t count = table.getSampleCount();
    return unitsPerPicture(delta(std::max(sample - 1, 0)), delta(sample), sample + 1 < count ? delta(sample + 1) : 0,
                           nominal);
}

}  // namespace

Mpeg4Model::Mpeg4Model() { setClassType("Mpeg4Model"); }

Mpeg4Model::~Mpeg4Model() { dropFilters(); }

void Mpeg4Model::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkName == "inputFilter") {
        source_ = linkAs<SourceFilter>(linkName, object);
    } else if (linkName == "mpeg4Filter") {
        atomFilter_ = linkAs<Mpeg4AtomFilter>(linkName, object);
    } else if (linkName == "flexMuxFilter") {
        flexMux_ = linkAs<Mpeg4FlexMuxFilter>(linkName, object);
    } else if (linkName == "videoFilterReference") {
        // Taken over once it is known to be a reference; a refused object
        // stays with the caller.
        videoFilterReference_.reset(linkAs<GnpReference>(linkName, object));
    } else {
        MediaModelInterface::addObjectPointer(linkName, object);
    }
}

std::string Mpeg4Model::getObjectTypeName(uint32_t value) {
    auto found = objectTypeNames().find(value);
    return found == objectTypeNames().end() ? std::to_string(value) : found->second;
}

void Mpeg4Model::requireChain(bool needAtoms) {
    if (source_ == nullptr || flexMux_ == nullptr || videoFilterReference_ == nullptr ||
        (needAtoms && atomFilter_ == nullptr)) {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                                     getClassType() + " " + getName() + " needs inputFilter, flexMuxFilter, " +
                                         (needAtoms ? "mpeg4Filter, " : "") + "videoFilterReference");
    }
}

void Mpeg4Model::openSource(const std::string& fileName) {
    source_->open(fileName);
    if (source_->getSize() <= 0) {
        refuseOpen(Mpeg4Exception::AtomNotFound, "the file cannot be read or it is empty",
                   "cannot read the file or it is empty: " + fileName);
    }
    // The file's readers all read through the flex-mux filter.
    if (flexMux_->getInputFilter() == nullptr) flexMux_->setInputFilter(source_);
}

void Mpeg4Model::refuseOpen(const std::string& code, const std::string& words, const std::string& detail) {
    refuseWith(code, words, getClassType() + "::open() " + detail);
}

Mpeg4SyncLayerFilter* Mpeg4Model::makeSyncFilter(GnpReference* reference, const char* linkName) {
    std::unique_ptr<GraphNodePattern> made(reference->newInstance());
    auto* layer = dynamic_cast<Mpeg4SyncLayerFilter*>(made.get());
    if (layer == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                                     getClassType() + " " + getName() + " " + linkName +
                                         " must make an MP4 sync layer (Mpeg4SyncLayerFilter)");
    }
    made.release();
    layer->setPool(getMemoryBufferPool());
    syncFilters_.emplace_back(layer);
    return layer;
}

Mpeg4TrackFilter* Mpeg4Model::wireTrack(TrackAtom& track, Mpeg4SyncLayerFilter& layer) {
    std::unique_ptr<Mpeg4TrackFilter> reader = createTrackFilter();
    layer.reset();
    layer.setSampleTable(track.getSampleTable());
    layer.setTimeScale(track.getTimeScale());
    layer.setInputFilter(reader.get());
    layer.setTrack(&track);
    reader->setTrack(&track);
    reader->setTrackId(track.getTrackId());
    reader->setSampleTable(track.getSampleTable());
    reader->reset();
    reader->setPool(getMemoryBufferPool());
    flexMux_->addTrackFilter(reader.get());
    trackFilters_.push_back(std::move(reader));
    return trackFilters_.back().get();
}

// A time scale of 0 would be divided by, and a table that was never
// completed has no samples to play: such a track is refused here, with the
// file, rather than failing on the playback threads.
void Mpeg4Model::takeVideoTrack(TrackAtom& track, Mpeg4SyncLayerFilter& layer) {
    const std::string where = "video track " + std::to_string(track.getTrackId());
    if (track.getSampleTable() == nullptr || !track.getSampleTable()->isIndexed()) {
        refuseOpen(Mpeg4Exception::mpeg4IndexOutOfRange, unreadablePictures, where + ": its sample tables are damaged");
    }
    if (track.getTimeScale() == 0) {
        refuseOpen(Mpeg4Exception::mpeg4DOutOfRangeFieldValue,
                   "its video track is damaged: it gives its pictures no times", where + ": time scale of 0");
    }
    const int32_t count = track.getSampleTable()->getSampleCount();
    // A file cut short may keep none of the samples its tables list.
    if (count == 0) {
        refuseOpen(Mpeg4Exception::mpeg4IndexOutOfRange, endsBeforePictures,
                   where + ": no picture lies inside the file (is it cut short?)");
    }
    if (track.lostDecoderConfiguration() && !startsWithStreamHeader(track.getSampleTable()->getSample(0))) {
        refuseOpen(Mpeg4Exception::mpeg4UnhandledObjectTypeIndication,
                   "the description of its video is damaged, and its pictures do not carry one of their own",
                   where + ": no decoder configuration, and its first picture starts with no stream header");
    }
    const double rate = pictureRateOf(track, where);
    videoTrack_ = &track;
    videoSyncFilter_ = &layer;
    setVideoFilter(&layer);
    timeScale_ = track.getTimeScale();
    frameRate_ = rate;
    trackSeconds_ = static_cast<double>(lengthUnitsOf(track, rate, where)) / timeScale_;
    delaySeconds_ = 0.0;
    const double listed = std::round(trackSeconds_ * rate);
    lengthSamples_ = static_cast<int32_t>(std::clamp(listed, static_cast<double>(count),
                                                     static_cast<double>(std::numeric_limits<int32_t>::max())));
    videoTrackFilterIndex_ = static_cast<int32_t>(trackFilters_.size());
    wireTrack(track, layer);
    positionFrame_ = 0;
}

// Whether a sample starts with an MPEG-4 video stream header (of the
// stream, the visual object, the video object or its layer), as the key
// pictures of a movie copied from AVI do.
bool Mpeg4Model::startsWithStreamHeader(const SampleRow& row) {
    unsigned char bytes[4] = {};
    if (source_ == nullptr || row.size < 4 || source_->seekFromBeginning(static_cast<int64_t>(row.offset)) < 0) {
        return false;
    }
    ReadRequest request(RAW_BYTES, 4);
    request.setBuffer(bytes);
    source_->read(request);
    const uint8_t code = bytes[3];
    return request.getReturnedSize() == 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1 &&
           (code < 0x30 || code == 0xB0 || code == 0xB5);
}

// The pictures are shown at their sample times, so those say how many come
// a second, not the header's duration. A sample that lasts 0 (the last one
// of a track, often) has no time of its own: counted in, it made a short
// movie's rate N/(N-1) too high and a movie of one such picture "10^15
// pictures a second". No movie shows more than 1,000; times that say so (a
// time scale of 0xFFFFFFFF put a whole movie into microseconds: "0 s", the
// position standing at 0) are damaged. Where no sample lasts, the header's
// duration gives the rate if it gives one a movie shows, else 25.
double Mpeg4Model::pictureRateOf(const TrackAtom& track, const std::string& where) {
    const SampleTable& table = *track.getSampleTable();
    const int32_t timed = table.getTimedSampleCount();
    const double scale = track.getTimeScale();
    if (timed > 0) {
        const double rate = timed * scale / static_cast<double>(table.getDecodeSpan());
        if (!(rate <= fastestFrameRate)) {
            const std::string times =
                "its times give " + std::to_string(std::llround(std::min(rate, 1e15))) + " pictures a second";
            refuseWith(Mpeg4Exception::mpeg4DOutOfRangeFieldValue,
                       times + ", more than any movie shows (1,000): its timing is damaged",
                       "Mpeg4Model::open() " + where + ": " + times + " (time scale " + std::to_string(track.getTimeScale()) + ")");
        }
        return rate;
    }
    const double headerRate = table.getSampleCount() * scale / static_cast<double>(track.getDuration());
    const bool usable = headerRate <= fastestFrameRate && headerRate >= 1.0 / longestPictureSeconds;
    const double rate = usable ? headerRate : defaultFrameRate;
    char shown[32];
    std::snprintf(shown, sizeof(shown), "%.6g", rate);
    writeProcessLog("Mpeg4Model::open() " + where + ": no sample lasts any time; " +
                    (usable ? "the media header's duration gives " : "the media header's duration gives none, so ") +
                    shown + " pictures a second");
    return rate;
}

// The media header's duration is the length of the track's samples: where
// it says another (a version-1 header of 2^64-1 units showed "0 s" and sent
// every seek to the last key picture; 0x80000000 units made 4 s of pictures
// 46 hours), it cannot be true and the samples' length stands. One picture
// of slack, as a table may give its last sample no duration while the
// header counts it. A file cut short lasts as long as the samples it kept,
// which is what plays (it showed the whole movie's length, and ended at the
// cut); one whose tables lost samples to damage is held to those they list.
// Where no sample lasts any time, the header is the only length there is,
// unless it gives a picture more than a day.
uint64_t Mpeg4Model::lengthUnitsOf(const TrackAtom& track, double rate, const std::string& where) {
    const SampleTable& table = *track.getSampleTable();
    const uint64_t header = track.getDuration();
    const SampleTable::LostSamples& lost = table.getSamplesLost();
    if (lost.count > 0 && lost.cutShort && table.getTimedSampleCount() > 0) {
        const uint64_t kept = table.getDecodeSpan();
        char lengths[96];
        std::snprintf(lengths, sizeof(lengths), "%.6g s of its %.6g s", static_cast<double>(kept) / track.getTimeScale(),
                      static_cast<double>(table.getListedDecodeSpan()) / track.getTimeScale());
        writeProcessLog("Mpeg4Model::open() " + where + ": the file is cut short; the movie lasts the " + lengths +
                        " that its pictures before the cut last");
        return kept;
    }
    // Where the last picture shown is decoded before others (pictures left
    // out before it), it ends the track: its composition time counts.
    const uint64_t listed = table.getListedShownSpan();
    const double scale = track.getTimeScale();
    uint64_t length = header;
    if (listed > 0) {
        const double slack = scale / rate + 1.0;
        const double off = std::fabs(static_cast<double>(header) - static_cast<double>(listed));
        if (header == 0 || off > slack) length = listed;
    } else if (static_cast<double>(header) / scale > table.getSampleCount() * longestPictureSeconds) {
        length = 0;
    }
    if (length != header) {
        char lengths[96];
        std::snprintf(lengths, sizeof(lengths), "%.6g s, its samples %.6g s",
                      static_cast<double>(header) / scale, static_cast<double>(listed) / scale);
        writeProcessLog("Mpeg4Model::open() " + where + ": its media header gives a length of " + lengths +
                        "; the samples' length is used");
    }
    return length;
}

Mpeg4TrackFilter* Mpeg4Model::getVideoTrackFilter() const {
    if (videoTrack_ == nullptr || videoTrackFilterIndex_ >= static_cast<int32_t>(trackFilters_.size())) return nullptr;
    return trackFilters_[static_cast<size_t>(videoTrackFilterIndex_)].get();
}

void Mpeg4Model::dropFilters() {
    // A threaded layer's worker reads its track reader: stop it first.
    for (auto& layer : syncFilters_) layer->reset();
    if (flexMux_ != nullptr) flexMux_->clearTrackFilters();
    setVideoFilter(nullptr);
    setAudioFilter(nullptr);
    syncFilters_.clear();
    trackFilters_.clear();
    videoTrack_ = nullptr;
    videoSyncFilter_ = nullptr;
    movie_ = nullptr;
    timeScale_ = 0;
    trackSeconds_ = 0.0;
    delaySeconds_ = 0.0;
    frameRate_ = 0.0;
    lengthSamples_ = 0;
    positionFrame_ = 0;
    skipUnits_ = 0;
}

void Mpeg4Model::resetFilters() {
    if (source_ != nullptr) source_->reset();
}

// The video layer counts the pictures it delivered since its last reset;
// none yet means the model stands where it was moved to.
int32_t Mpeg4Model::currentFrame(int32_t) {
    if (videoSyncFilter_ == nullptr) return positionFrame_;
    return videoSyncFilter_->getFrameCounter() > 0 ? videoSyncFilter_->getCurrentFrame() : positionFrame_;
}

int32_t Mpeg4Model::getFrameFromFilePercentage(double percent) {
    try {
        const int32_t count = videoSyncFilter_ != nullptr ? videoSyncFilter_->getSampleCount() : 0;
        if (count <= 0 || videoSyncFilter_->getSampleTable()->getSyncCount() == 0) return -1;
        // Not above 0 (NaN included) is the start.
        const double share = percent > 0.0 ? std::min(percent, 100.0) : 0.0;
        // The share is of the movie's length, the delay before the first
        // picture included: a share inside the delay is the start.
        const double delayed = delaySeconds_ * frameRate_;
        // In picture times: a gap in the decode times holds pictures'
        // places too, but for the places a packed stream's delay leaves
        // empty, which show no picture.
        const double places = std::max({static_cast<double>(lengthSamples_), static_cast<double>(count),
                                        decodePlace(count - 1) + 1.0, lengthPlaces()}) -
                              static_cast<double>(emptyPlacesBefore(count));
        // The places before the movie's start (what the edit skips, a cut's
        // lead) are not the movie's: its shares start after them.
        const double skipped = std::clamp(std::round(skipSeconds() * frameRate_), 0.0, places - 1.0);
        const double length = places - skipped + delayed;
        const int32_t position = static_cast<int32_t>(
            skipped + std::clamp(length * share / 100.0 - delayed, 0.0, places - skipped - 1.0));
        // The first key sample shown at or after the position: the one
        // before it may be, when B pictures shown before it follow it, or
        // one after it; else the last key sample. The position is a place
        // in the movie's time: where pictures were left out (a variable
        // rate) the samples before it are fewer (a share seek landed a key
        // group late).
        SampleTable& table = *videoSyncFilter_->getSampleTable();
        int32_t row = table.findSyncIndex(sampleAtPlace(std::max(position - kMostLeadingPictures, 0)) - 1);
        // The key before may be shown after pictures left out that lie
        // between its decoding and its showing.
        if (row > 0) --row;
        int32_t last = -1;
        for (; row < table.getSyncCount(); ++row) {
            const auto key = static_cast<int32_t>(table.getSyncRow(row)->syncSample);
            if (key < 0 || key >= count || isPlaceholder(key)) continue;
            if (shownPlace(key) >= position) return key;
            last = key;
        }
        if (last >= 0) return last;
        // Past the last key picture (a placeholder marked as a key after it
        // is none): the last key sample that holds one.
        return resumableKey(
            static_cast<int32_t>(table.getSyncRow(table.findSyncIndex(sampleAtPlace(position) - 1))->syncSample));
    } catch (ZembException& e) {
        e.setMessage(e.getMessage() + " Called from " + getClassType() + "::getFrameFromFilePercentage ");
        throw;
    }
}

int32_t Mpeg4Model::shownPlace(int32_t sample) { return decodePlace(sample) + placeOf(sample).leading; }

int32_t Mpeg4Model::decodePlace(int32_t sample) const {
    const SampleTable* table = videoTrack_ != nullptr ? videoTrack_->getSampleTable() : nullptr;
    if (table == nullptr || !table->isIndexed() || timeScale_ == 0 || frameRate_ <= 0.0) return sample;
    const int32_t count = table->getSampleCount();
    if (sample <= 0 || count == 0) return 0;
    uint64_t units = 0;
    SampleTable::DeltaWalk deltas(*table);
    for (int32_t row = 0; row < sample && row < count; ++row) units += static_cast<uint32_t>(deltas.next());
    // In picture times of the sample's own duration: a gap in the decode
    // times (the empty frames a remux leaves out) lowers the track's
    // average rate. A sample that carries such a gap itself (the key
    // picture of a packed part joined after another) lasts several
    // pictures: a neighbour's duration is then the picture time (the key
    // picture at 4.12 s was placed at 1.04 s, and every share seek past
    // it passed it over).
    const double perPicture = unitsPerPicture(*table, std::min(sample, count - 1), timeScale_ / frameRate_);
    const double place = std::round(static_cast<double>(units) / perPicture);
    return static_cast<int32_t>(std::clamp(place, 0.0, 2147483647.0));
}

double Mpeg4Model::lengthPlaces() const {
    const SampleTable* table = videoTrack_ != nullptr ? videoTrack_->getSampleTable() : nullptr;
    if (table == nullptr || !table->isIndexed() || timeScale_ == 0 || frameRate_ <= 0.0) return 0.0;
    const int32_t count = table->getSampleCount();
    const double perPicture = unitsPerPicture(*table, count - 1, timeScale_ / frameRate_);
    return std::round(trackSeconds_ * timeScale_ / perPicture);
}

int32_t Mpeg4Model::compositionPlace(int32_t sample, int64_t mediaStart) const {
    const SampleTable* table = videoTrack_ != nullptr ? videoTrack_->getSampleTable() : nullptr;
    if (table == nullptr || !table->isIndexed() || timeScale_ == 0 || frameRate_ <= 0.0 || sample < 0 ||
        sample >= table->getComposedSampleCount() || !table->hasCompositionOffsets()) {
        return -1;
    }
    const uint32_t offset = table->getCompositionOffset(sample);
    if (offset == kUnsetRowField) return -1;
    int64_t units = 0;
    SampleTable::DeltaWalk deltas(*table);
    for (int32_t row = 0; row < sample; ++row) units += static_cast<uint32_t>(deltas.next());
    const double perPicture = unitsPerPicture(*table, sample, timeScale_ / frameRate_);
    const double shown = static_cast<double>(units + static_cast<int32_t>(offset) - mediaStart);
    return static_cast<int32_t>(std::clamp(std::round(shown / perPicture), 0.0, 2147483647.0));
}

int32_t Mpeg4Model::sampleAtPlace(int32_t place) const {
    const SampleTable* table = videoTrack_ != nullptr ? videoTrack_->getSampleTable() : nullptr;
    if (table == nullptr || !table->isIndexed() || timeScale_ == 0 || frameRate_ <= 0.0) return place;
    const int32_t count = table->getSampleCount();
    if (place <= 0 || count == 0) return 0;
    // One walk, each sample placed as decodePlace places it, the durations
    // of the sample and its neighbours read as the walk passes them (looked
    // up for each sample, they cost three searches of the table's runs a
    // sample: a share seek in a movie of 64k samples each of a duration of
    // its own took 140 M instructions).
    SampleTable::DeltaWalk deltas(*table);
    const auto next = [&deltas]() { return static_cast<uint32_t>(deltas.next()); };
    uint32_t before = next();
    uint32_t own = count > 1 ? next() : 0;
    uint64_t units = 0;
    for (int32_t row = 1; row < count; ++row) {
        const uint32_t after = row + 1 < count ? next() : 0;
        units += before;
        const double perPicture = unitsPerPicture(before, own, after, timeScale_ / frameRate_);
        if (std::round(static_cast<double>(units) / perPicture) >= place) return row;
        before = own;
        own = after;
    }
    return count;
}

bool Mpeg4Model::isPlaceholder(int32_t sample) const {
    // A start code and the few bits of a picture header: no macroblock.
    constexpr uint32_t kLargestPlaceholder = 7;
    const SampleTable* table = videoTrack_ != nullptr ? videoTrack_->getSampleTable() : nullptr;
    if (table == nullptr || !table->isIndexed() || sample <= 0 || sample >= table->getSampleCount()) return false;
    return table->getSample(sample).size <= kLargestPlaceholder;
}

int32_t Mpeg4Model::resumableKey(int32_t sample) {
    if (!isPlaceholder(sample)) return sample;
    SampleTable& table = *videoTrack_->getSampleTable();
    if (table.getSyncCount() == 0) return sample;
    // An empty sample that is no key sample is a picture left out, which
    // holds the picture before it: a move may land there.
    const int32_t at = table.findSyncIndex(sample - 1);
    if (static_cast<int32_t>(table.getSyncRow(at)->syncSample) != sample) return sample;
    for (int32_t row = at; row >= 0; --row) {
        const auto key = static_cast<int32_t>(table.getSyncRow(row)->syncSample);
        if (key < sample && !isPlaceholder(key)) return key;
    }
    return 0;
}

Mpeg4Model::PicturePlace Mpeg4Model::placeOf(int32_t sample) const {
    PicturePlace place;
    place.shownWith = sample;
    const SampleTable* table = videoTrack_ != nullptr ? videoTrack_->getSampleTable() : nullptr;
    const int32_t count = table != nullptr && table->isIndexed() ? table->getSampleCount() : 0;
    if (sample < 0 || sample >= count) return place;
    // Times from the picture's decoding on; the composition offsets as
    // signed numbers (negative ones are written so), which only compare
    // with each other.
    const auto offsetOf = [table](int32_t row) {
        return int64_t{static_cast<int32_t>(table->getCompositionOffset(row))};
    };
    const int64_t shown = offsetOf(sample);
    // A B picture (one shown before a picture decoded ahead of it) is shown
    // as it is decoded.
    int64_t before = 0;
    for (int32_t row = sample - 1; row >= 0 && row >= sample - kMostLeadingPictures - 1; --row) {
        before -= static_cast<uint32_t>(table->getDecodeDelta(row));
        if (before + offsetOf(row) > shown) return place;
    }
    int64_t decoded = 0;
    int64_t previous = shown;
    bool reordered = false;
    const int32_t end = static_cast<int32_t>(std::min<int64_t>(count, int64_t{sample} + kMostLeadingPictures + 2));
    for (int32_t row = sample + 1; row < end; ++row) {
        decoded += static_cast<uint32_t>(table->getDecodeDelta(row - 1));
        const int64_t time = decoded + offsetOf(row);
        if (time < shown) ++place.leading;
        reordered = reordered || time < previous;
        previous = time;
    }
    if (reordered) place.shownWith = std::min(sample + place.leading + 1, count);
    return place;
}

double Mpeg4Model::skipSeconds() const {
    return timeScale_ == 0 ? 0.0 : std::min(static_cast<double>(skipUnits_) / timeScale_, trackSeconds_);
}

double Mpeg4Model::timeSeconds(int32_t stream) {
    if (!(frameRate_ > 0.0)) return 0.0;
    return std::max(currentFrame(stream) / frameRate_ - skipSeconds(), 0.0) + delaySeconds_;
}

double Mpeg4Model::duration(int32_t) { return std::trunc(trackSeconds_ - skipSeconds() + delaySeconds_); }

int32_t Mpeg4Model::prepare() {
    VideoFormat* format = getVideoFormat();
    auto* info = format == nullptr ? nullptr : static_cast<MemoryBuffer*>(format->getDecoderInfo());
    if (info == nullptr || info->getLength() == 0) return 0;
    TavlonFrame headers{};
    headers.bitstream = info->getData();
    headers.length = static_cast<int32_t>(info->getLength());
    TavlonFrameInfo answer{};
    return tavlon(decoderHandle, TAVLON_DECODE_HEADERS, &headers, &answer);
}
