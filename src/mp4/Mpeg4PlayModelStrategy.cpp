#include "mp4/Mpeg4PlayModelStrategy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>

#include "codec/tavlon.h"
#include "framework/GnpReference.h"
#include "framework/ProcessLog.h"
#include "framework/TypedNameValueElements.h"
#include "framework/ZembException.h"
#include "mp4/LeftOutSamples.h"
#include "mp4/MovieAtom.h"
#include "mp4/Mpeg4Atom.h"
#include "mp4/Mpeg4AtomFilter.h"
#include "mp4/Mpeg4Exception.h"
#include "mp4/Mpeg4PlayTrackFilter.h"
#include "mp4/Mpeg4ReadRequest.h"
#include "mp4/Mpeg4SyncLayerFilter.h"
#include "mp4/SampleTable.h"
#include "mp4/TrackAtom.h"
#include "players/media/Chunk.h"
#include "players/media/LayerHeaderChoice.h"
#include "players/media/LeadingPictureCounter.h"
#include "players/media/Mp3LeadIn.h"
#include "players/media/MpegAudioFrameHeader.h"
#include "players/media/PackingDelay.h"
#include "players/media/PackingStretches.h"
#include "players/media/SourceFilter.h"
#include "players/media/SyncLayerFilter.h"
#include "players/media/VideoDecoderTavlonStrategy.h"
#include "players/media/VideoKind.h"
#include "tools/MemoryBuffer.h"

namespace {

// What the user is told of a file whose boxes cannot be read.
const char* const unreadableFile = "the file is damaged: the description of its pictures and sound cannot be read";
const char* const noDescription =
    "the file holds no description of its pictures and sound: it is incomplete or not an MP4 movie";

// MPEG-4 video's object type.
constexpr uint32_t kMpeg4Visual = 0x20;

// The video kinds the decoder takes, and the code that tells it which.
const char* fourCCFor(uint32_t objectTypeIndication) {
    switch (objectTypeIndication) {
    case kMpeg4Visual:
        return "ZB50";
    case 0xC0:
        return "ZEMB";
    default:
        return nullptr;
    }
}

// Picture sizes beyond this are not believed from a track header.
constexpr float kMaxTrackSide = 16384.0f;

// The key samples whose headers vote on a damaged first one: the first and
// 16 after it, as for an AVI file.
constexpr int32_t kKeySamplesForHeaders = 17;

// Sound samples read for the first frame header.
constexpr int32_t kHeaderSamples = 5;

int32_t side(float value) {
    return value >= 1.0f && value <= kMaxTrackSide ? static_cast<int32_t>(value) : 0;
}

[[noreturn]] void refuse(const std::string& code, const std::string& message) {
    throw Mpeg4Refusal(ExceptionType::errorStop, code, message);
}

// "mp4a" is told apart by its objectTypeIndication: "mp4a.40" (AAC).
std::string soundEntryOf(const TrackAtom& track) {
    const std::string& entry = track.getSampleEntryType();
    if (entry != "mp4a") return entry;
    char kind[8];
    std::snprintf(kind, sizeof kind, ".%02x", track.getObjectTypeIndication() & 0xFFu);
    return entry + kind;
}

}  // namespace

Mpeg4PlayModelStrategy::Mpeg4PlayModelStrategy() { setClassType("Mpeg4PlayModelStrategy"); }

Mpeg4PlayModelStrategy::~Mpeg4PlayModelStrategy() {
    dropFilters();
    if (getInputFilter() != nullptr) getInputFilter()->reset();
}

void Mpeg4PlayModelStrategy::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkName == "audioFilterReference") {
        audioFilterReference_.reset(linkAs<GnpReference>(linkName, object));
    } else {
        Mpeg4Model::addObjectPointer(linkName, object);
    }
}

std::unique_ptr<Mpeg4TrackFilter> Mpeg4PlayModelStrategy::createTrackFilter() {
    return std::make_unique<Mpeg4PlayTrackFilter>();
}

bool Mpeg4PlayModelStrategy::open(const std::string& fileName, int32_t, MediaModelInterface*, int32_t) {
    requireChain(true);
    forgetOpen();
    openSource(fileName);
    try {
        parseFile();
        chooseVideoTrack();
        wireSoundTracks();
        tellSamplesLeftOut();
        learnPacking();
        markReorderingKeys();
        readEdits();
        pairSamples();
        startPosition();
    } catch (const Mpeg4Refusal&) {
        throw;
    } catch (const Mpeg4Exception& e) {
        // A table that fails the players' reading of it: the detail is
        // the log's, the user hears that the file is damaged.
        refuseUnreadable(e);
    }
    return true;
}

// The chains of the previous open point into its tree: they go first.
void Mpeg4PlayModelStrategy::forgetOpen() {
    dropFilters();
    clearVideoFormats();
    clearAudioFormats();
    audioTrack_ = nullptr;
    audioTrackFilter_ = nullptr;
    idleSoundFilters_.clear();
    soundLeftOut_.clear();
    picturesLeftOut_.clear();
    pairingPoints_.clear();
    pairedPictures_ = 0;
    packing_.reset();
    pictureSamples_.reset();
    unstampedOrder_.clear();
    soundAtStart_ = 0;
    soundAtFirstPicture_ = 0;
    soundMediaStart_ = 0;
    heardFrameUnits_ = 0;
    jitteredSoundTimes_ = false;
    hiddenPictureUnits_ = 0;
    mostSilence_ = 0;
    firstPictureTime_ = 0.0;
    firstPictureLater_ = 0.0;
    root_ = nullptr;
    keyHeaders_.reset();
    parsedFile_.reset();
    resetFilters();
}

void Mpeg4PlayModelStrategy::parseFile() {
    parsedFile_ = getAtomFilter()->createFresh();
    if (parsedFile_->getInputFilter() == nullptr) parsedFile_->setInputFilter(getInputFilter());
    // The atom filter hands out its root once and then nothing.
    Chunk* last = nullptr;
    try {
        for (;;) {
            ReadRequest request(CHUNK, 1);
            parsedFile_->read(request);
            if (request.getReturnedSize() <= 0) break;
            last = request.getChunk();
        }
    } catch (const ZembException& e) {
        refuseUnreadable(e);
    }
    root_ = dynamic_cast<RootAtom*>(last);
    if (root_ == nullptr) refuseOpen(Mpeg4Exception::AtomNotFound, unreadableFile, "the file has no boxes");
    Mpeg4Box::BoxList movies = root_->getChildren("moov");
    auto* movie = movies.empty() ? nullptr : dynamic_cast<MovieAtom*>(movies.front());
    if (movie == nullptr) refuseOpen(Mpeg4Exception::AtomNotFound, noDescription, "the file has no movie box (\"moov\")");
    // The samples of a fragmented file lie in its movie fragments, which are
    // not read: its movie box lists none of them, or only the first
    // fragment's, and the movie would end there without a word.
    if (movie->getChild("mvex") != nullptr || root_->getChild("moof") != nullptr) {
        refuseOpen(Mpeg4Exception::mpeg4DataTypeNotSupported,
                   "the file is a fragmented MP4 (its pictures lie in movie fragments), which the player does not play",
                   "the file has movie fragments (\"moof\" or \"mvex\")");
    }
    setMovie(movie);
}

// What the reading of the boxes met, said as the user knows the file: cut
// short, without the description of its pictures and sound, or damaged.
void Mpeg4PlayModelStrategy::refuseUnreadable(const ZembException& e) {
    const auto* read = dynamic_cast<const Mpeg4Exception*>(&e);
    const Mpeg4Exception::Cause cause = read != nullptr ? read->getCause() : Mpeg4Exception::Cause::unreadable;
    const bool cut = cause == Mpeg4Exception::Cause::cutShort;
    const bool missing = e.getId() == Mpeg4Exception::AtomNotFound;
    std::string words = cut && missing ? "the file is incomplete: it ends before the description of its "
                                         "pictures and sound"
                        : cut          ? "the file is incomplete: it is cut short"
                        : missing      ? noDescription
                                       : unreadableFile;
    if (cause == Mpeg4Exception::Cause::beyondLimits && !read->getHeld().empty()) {
        words = "the file is larger than the player reads: it holds " + read->getHeld();
    }
    if (cause == Mpeg4Exception::Cause::kindNotRead && !read->getHeld().empty()) {
        words = "the file " + read->getHeld() + ", which the player does not read";
    }
    refuseOpen(e.getId().empty() ? Mpeg4Exception::mpeg4DataAlignmentError : e.getId(), words,
               "the file's boxes cannot be read: " + e.getMessage());
}

// Every video track gets a sync layer; the first one of a kind the decoder
// takes is played.
void Mpeg4PlayModelStrategy::chooseVideoTrack() {
    const TrackAtom* unsupported = nullptr;
    TrackAtom* chosen = nullptr;
    Mpeg4SyncLayerFilter* chosenLayer = nullptr;
    const TrackAtom* damaged = nullptr;
    for (TrackAtom* track : getMovie()->getTracks()) {
        if (track->getHandlerType() != "vide") continue;
        const uint32_t kind = track->getObjectTypeIndication();
        Mpeg4SyncLayerFilter* layer = makeSyncFilter(getVideoFilterReference(), "videoFilterReference");
        if (chosen != nullptr) continue;
        if (track->isDamaged()) {
            if (damaged == nullptr) damaged = track;
            continue;
        }
        if (fourCCFor(kind) == nullptr && carriesMpeg4Video(*track)) {
            writeProcessLog("Mpeg4PlayModelStrategy: video track " + std::to_string(track->getTrackId()) +
                            " names the object type " + std::to_string(kind) +
                            ", but its stream headers are MPEG-4 video's; it is played as that");
            track->setObjectTypeIndication(kMpeg4Visual);
        } else if (fourCCFor(kind) == nullptr) {
            writeProcessLog("Mpeg4PlayModelStrategy: video track " + std::to_string(track->getTrackId()) +
                            " is of sample entry " + VideoKind::quoted(track->getSampleEntryType()) +
                            ", object type " + std::to_string(kind) + ", which the decoder does not take");
            unsupported = track;
            continue;
        }
        chosen = track;
        chosenLayer = layer;
    }
    // Only a movie without readable pictures is refused for a damaged track,
    // and then for the damage, not for a kind of picture it never read.
    if (chosen == nullptr && damaged != nullptr) {
        refuseOpen(Mpeg4Exception::mpeg4IndexOutOfRange,
                   damaged->liesPastTheEnd() ? endsBeforePictures : unreadablePictures,
                   "video track " + std::to_string(damaged->getTrackId()) + " cannot be read: " +
                       damaged->getDamage());
    }
    // A track damaged before its handler was read (its track or media
    // header destroyed) may still show that it held the pictures: the
    // user is told that their description is damaged, not that there are
    // none.
    if (chosen == nullptr && unsupported == nullptr) {
        for (const TrackAtom* track : getMovie()->getTracks()) {
            if (!track->isDamaged() || !track->getHandlerType().empty() ||
                !fileHoldsTrackOf("vide", track->getOffset(),
                                  track->getOffset() + track->getHeaderSize() + track->getPayloadSize())) {
                continue;
            }
            refuseOpen(Mpeg4Exception::mpeg4IndexOutOfRange,
                       "the description of its video track is damaged, so its pictures cannot be found",
                       "track " + std::to_string(track->getTrackId()) +
                           " holds a video track's boxes but cannot be read: " + track->getDamage());
        }
    }
    // Said as the user knows the kind ("H.264"): the objectTypeIndication
    // of a track that has none (every kind but MPEG-4 systems) said "0".
    if (chosen == nullptr && unsupported == nullptr) {
        refuseOpen(Mpeg4Exception::mpeg4UnhandledObjectTypeIndication, "the file holds no video track",
                   "no track of the file is a video track");
    }
    if (chosen == nullptr) {
        refuse(Mpeg4Exception::mpeg4UnhandledObjectTypeIndication,
               VideoKind::refusalOfSampleEntry(unsupported->getSampleEntryType(), unsupported->getObjectTypeIndication()));
    }
    takeVideoTrack(*chosen, *chosenLayer);
    describeVideo(*chosen);
}

namespace {

// What a block of stream headers says of the pictures; all zero where it
// gives no size (no video object layer in it).
TavlonStreamInfo pictureSizeOf(const MemoryBuffer* headers) {
    TavlonStreamInfo stream{};
    if (headers == nullptr || headers->getLength() == 0) return stream;
    TavlonFrame frame{};
    frame.bitstream = headers->getData();
    frame.length = static_cast<int32_t>(std::min<uint32_t>(headers->getLength(), INT32_MAX));
    if (tavlon(Mpeg4Model::decoderHandle, TAVLON_PARSE_HEADERS, &frame, &stream) != TAVLON_OK ||
        stream.width <= 0 || stream.height <= 0) {
        return TavlonStreamInfo{};
    }
    return stream;
}

std::vector<unsigned char> layerOf(const MemoryBuffer* headers) {
    if (headers == nullptr) return {};
    return LayerHeaderChoice::section(headers->getData(),
                                      static_cast<int32_t>(std::min<uint32_t>(headers->getLength(), INT32_MAX)));
}

// A layer header whose start code has a bit flipped, as the headers hold
// it; empty where they hold none.
std::vector<unsigned char> damagedLayerOf(const MemoryBuffer* headers) {
    if (headers == nullptr) return {};
    const auto length = static_cast<int32_t>(std::min<uint32_t>(headers->getLength(), INT32_MAX));
    int32_t begin = 0;
    int32_t end = 0;
    if (!LayerHeaderChoice::damagedSectionBounds(headers->getData(), length, &begin, &end)) return {};
    return std::vector<unsigned char>(headers->getData() + begin, headers->getData() + end);
}

std::unique_ptr<MemoryBuffer> copyOf(const MemoryBuffer& headers) {
    auto copy = std::make_unique<MemoryBuffer>();
    if (copy->set(headers.getData(), headers.getLength()) != 0) return nullptr;
    return copy;
}

}  // namespace

// An "mp4v" entry whose object type lies a flipped bit from MPEG-4 video's
// (0x21, which names H.264) while its decoder configuration holds MPEG-4
// video's stream headers, which give the pictures' size: the object type
// is what is damaged. (A kind further from it, or headers of another kind,
// stand.)
bool Mpeg4PlayModelStrategy::carriesMpeg4Video(const TrackAtom& track) {
    const uint32_t apart = (track.getObjectTypeIndication() ^ kMpeg4Visual) & 0xFFu;
    if (track.getSampleEntryType() != "mp4v" || apart == 0 || (apart & (apart - 1)) != 0) return false;
    return pictureSizeOf(track.getDecoderSpecificInfo()).width > 0;
}

// The picture size is the one the stream's own headers give (the decoder
// is made for it); the track header's serves when they give none. Where
// the decoder configuration holds no headers that give the size, those the
// first key sample opens with stand in for it, as an AVI file's first
// picture chunk does for its stream format: the decoder is then made for
// the pictures the stream holds, not for the size the boxes say.
void Mpeg4PlayModelStrategy::describeVideo(TrackAtom& track) {
    auto format = std::make_shared<VideoFormat>();
    format->setFourCC(fourCCFor(track.getObjectTypeIndication()));
    MemoryBuffer* info = track.getDecoderSpecificInfo();
    std::vector<std::unique_ptr<MemoryBuffer>> keys = keySampleHeaders(track);
    if (pictureSizeOf(info).width == 0 && !keys.empty() && pictureSizeOf(keys.front().get()).width > 0) {
        writeProcessLog("Mpeg4PlayModelStrategy: the decoder configuration of video track " +
                        std::to_string(track.getTrackId()) +
                        " holds no stream headers; those that open its first key sample are used");
        keyHeaders_ = copyOf(*keys.front());
        info = keyHeaders_.get();
    }
    std::vector<unsigned char> passedOver;
    if (info != nullptr) passOverDamagedLayerHeader(track, keys, &info, &passedOver);
    const TavlonStreamInfo stream = pictureSizeOf(info);
    format->setDecoderInfo(info);
    format->setPassedOverLayer(std::move(passedOver));
    if (stream.width > 0) {
        format->setWidth(stream.width);
        format->setHeight(stream.height);
    } else {
        format->setWidth(side(track.getWidth()));
        format->setHeight(side(track.getHeight()));
    }
    setVideoFormat(std::move(format));
}

// The decoder configuration's layer header and the one the first key
// sample opens with are both the stream's first: a bit flipped in either
// (a picture size of 65 x 48 in a movie of 64 x 48, an interlace flag)
// garbled every picture or refused the movie, though the key samples after
// them carry the good one. Each is put to the vote of the key samples after
// it (LayerHeaderChoice), the track header's picture size a witness too, as
// an AVI file's first header is; the decoder reads the good header in place
// of the one passed over wherever a sample opens with that.
void Mpeg4PlayModelStrategy::passOverDamagedLayerHeader(TrackAtom& track,
                                                       const std::vector<std::unique_ptr<MemoryBuffer>>& keys,
                                                       MemoryBuffer** info,
                                                       std::vector<unsigned char>* passedOver) {
    const int32_t fileWidth = side(track.getWidth());
    const int32_t fileHeight = side(track.getHeight());
    const std::string trackName = "video track " + std::to_string(track.getTrackId());
    {
        // A first key sample that repeats the header (or stands in for the
        // configuration's) is the same first header, not a witness for it.
        std::vector<std::unique_ptr<MemoryBuffer>> later;
        const bool repeated = !keys.empty() && layerOf(keys.front().get()) == layerOf(*info);
        for (size_t k = repeated ? 1 : 0; k < keys.size(); ++k) {
            later.push_back(keys[k] != nullptr ? copyOf(*keys[k]) : nullptr);
        }
        LayerHeaderChoice::Choice choice = LayerHeaderChoice::choose(**info, later, fileWidth, fileHeight);
        if (choice.good != nullptr) {
            writeProcessLog("Mpeg4PlayModelStrategy: " + choice.why + ": the first header of " + trackName +
                            " is damaged, and passed over for that of key sample " +
                            std::to_string(choice.index + (repeated ? 1 : 0)));
            keyHeaders_ = std::move(choice.good);
            *info = keyHeaders_.get();
            *passedOver = std::move(choice.passedOver);
        }
    }
    const bool witnessed = std::any_of(keys.begin(), keys.end(), [](const std::unique_ptr<MemoryBuffer>& key) {
        return !layerOf(key.get()).empty();
    });
    if (!witnessed && passedOver->empty()) {
        // No key sample carries a header (the encoder wrote it in the
        // configuration alone): the track's size is the one witness.
        LayerHeaderChoice::Choice choice = LayerHeaderChoice::resized(**info, fileWidth, fileHeight);
        if (choice.good == nullptr) return;
        writeProcessLog("Mpeg4PlayModelStrategy: " + choice.why + ": the header of " + trackName +
                        " is damaged there, and read with the track's size");
        keyHeaders_ = std::move(choice.good);
        *info = keyHeaders_.get();
        *passedOver = std::move(choice.passedOver);
        return;
    }
    if (keys.empty() || keys.front() == nullptr) return;
    const std::vector<unsigned char> good = layerOf(*info);
    std::vector<unsigned char> first = layerOf(keys.front().get());
    if (first.empty()) first = damagedLayerOf(keys.front().get());
    if (first.empty() || good.empty() || first == good || first == *passedOver) return;
    // The first key sample's own header, where it differs from the one
    // decoded by: the configuration's votes with the later key samples.
    std::vector<std::unique_ptr<MemoryBuffer>> later;
    later.push_back(copyOf(**info));
    for (size_t k = 1; k < keys.size(); ++k) later.push_back(keys[k] != nullptr ? copyOf(*keys[k]) : nullptr);
    LayerHeaderChoice::Choice choice = LayerHeaderChoice::choose(*keys.front(), later, fileWidth, fileHeight);
    if (choice.good == nullptr || layerOf(choice.good.get()) != good) return;
    writeProcessLog("Mpeg4PlayModelStrategy: " + choice.why + ": the header the first key sample of " + trackName +
                    " opens with is damaged, and passed over for the decoder configuration's");
    if (passedOver->empty()) *passedOver = std::move(choice.passedOver);
}

// The stream headers the track's first key samples open with (null where
// one opens with none). The reader is left at the track's start, as wiring
// leaves it. A sample that cannot be read costs only its headers: the
// movie plays as far as it can.
std::vector<std::unique_ptr<MemoryBuffer>> Mpeg4PlayModelStrategy::keySampleHeaders(TrackAtom& track) {
    std::vector<std::unique_ptr<MemoryBuffer>> headers;
    Mpeg4TrackFilter* reader = getVideoTrackFilter();
    SampleTable* table = track.getSampleTable();
    if (reader == nullptr || table == nullptr || table->getSampleCount() == 0) return headers;
    const int32_t keys = std::min(table->getSyncCount(), kKeySamplesForHeaders);
    try {
        for (int32_t k = 0; k < std::max(keys, 1); ++k) {
            const int32_t sample = keys > 0 ? static_cast<int32_t>(table->getSyncRow(k)->syncSample) : 0;
            if (sample < 0 || sample >= table->getSampleCount()) break;
            std::unique_ptr<MemoryBuffer> found;
            const bool read = readSample(sample, [&found](const unsigned char* bytes, int32_t size) {
                if (bytes != nullptr) found = VideoDecoderTavlonStrategy::leadingStreamHeaders(bytes, size);
            });
            if (!read) break;
            headers.push_back(std::move(found));
        }
    } catch (const ZembException& e) {
        writeProcessLog("Mpeg4PlayModelStrategy: no stream headers read from the key samples: " + e.getMessage());
    }
    reader->reset();
    return headers;
}

template <typename Inspect>
bool Mpeg4PlayModelStrategy::readSample(int32_t sample, Inspect inspect) {
    Mpeg4TrackFilter* reader = getVideoTrackFilter();
    if (reader == nullptr) return false;
    reader->reset();
    reader->seekToSample(sample);
    Mpeg4ReadRequest request(MPEG4_VIDEO_CHUNK, 0);
    request.setSamplesPerRead(1);
    reader->read(request);
    const Chunk* chunk = request.getReturnedSize() > 0 ? request.getChunk() : nullptr;
    if (chunk != nullptr) inspect(chunk->getPayload(), chunk->getPayload() != nullptr ? chunk->getSize() : 0);
    releaseChunk(request.getChunk(), getMemoryBufferPool());
    return chunk != nullptr;
}

// The video track's samples, each at its decoding time in picture times
// (a gap in the decoding times, where a remux leaves out the empty frames of
// a packed stream's delay, counts as those places), as the packing is read
// from them.
class Mpeg4PlayModelStrategy::PictureSamples : public PackingStretches::Frames {
public:
    PictureSamples(Mpeg4PlayModelStrategy& model, SampleTable& table) : model_(model), table_(table) {
        // One picture's time: the decoding time most samples take.
        std::map<int32_t, int32_t> durations;
        SampleTable::DeltaWalk deltas(table);
        for (int32_t k = 0; k < table.getSampleCount(); ++k) ++durations[deltas.next()];
        int32_t most = 0;
        for (const auto& [duration, samples] : durations) {
            if (duration > 0 && samples > most) {
                most = samples;
                picture_ = duration;
            }
        }
    }
    int32_t count() override { return table_.getSampleCount(); }
    int32_t span(int32_t sample) override {
        const int64_t delta = static_cast<uint32_t>(durationOf(sample));
        if (picture_ <= 0) return 1;
        return static_cast<int32_t>(std::clamp<int64_t>((delta + picture_ / 2) / picture_, 1, 1 << 16));
    }
    int64_t size(int32_t sample) override { return table_.getSampleSize(sample); }
    int32_t keyAtOrBefore(int32_t sample) override {
        if (table_.getSyncCount() == 0) return 0;
        // The first sync row after the sample (or the last one): the row
        // before it holds the key at or before the sample.
        int32_t row = table_.findSyncIndex(sample);
        for (; row >= 0; --row) {
            const auto key = static_cast<int32_t>(table_.getSyncRow(row)->syncSample);
            if (key <= sample) return key;
        }
        return -1;
    }
    // The sample's bytes straight from the file: the packing reads samples
    // one at a time (one after every gap, at the first far move of a movie
    // of thousands of them), and the track reader's unit, chunk and place
    // cost more than the bytes. A sample that lies past the end of the file
    // holds none.
    bool read(int32_t sample, const std::function<void(const unsigned char*, int64_t)>& inspect) override {
        Mpeg4TrackFilter* reader = model_.getVideoTrackFilter();
        if (reader == nullptr || !reader->copySample(sample, &bytes_)) return false;
        if (bytes_.empty()) {
            inspect(nullptr, 0);
        } else {
            inspect(bytes_.data(), table_.getSampleSize(sample));
        }
        return true;
    }

private:
    // The packing asks for every sample's span in turn (at the first far
    // move): the durations are read on from the sample asked for last, and
    // looked up only where the asking jumps (a lookup a sample searched the
    // table's runs, one a sample where every sample has a duration of its
    // own).
    int32_t durationOf(int32_t sample) {
        if (!durations_ || sample != nextDuration_) durations_.emplace(table_, static_cast<uint32_t>(sample));
        nextDuration_ = sample + 1;
        return durations_->next();
    }

    Mpeg4PlayModelStrategy& model_;
    SampleTable& table_;
    int64_t picture_ = 0;
    std::vector<unsigned char> bytes_;
    std::optional<SampleTable::DeltaWalk> durations_;
    int32_t nextDuration_ = 0;
};

int32_t Mpeg4PlayModelStrategy::timeIncrementResolution(const VideoFormat& format) {
    const auto* headers = static_cast<const MemoryBuffer*>(format.getDecoderInfo());
    return headers != nullptr ? VideoDecoderTavlonStrategy::timeIncrementResolution(*headers) : 0;
}

void Mpeg4PlayModelStrategy::learnPacking() {
    SampleTable* table = getVideoTrack() != nullptr ? getVideoTrack()->getSampleTable() : nullptr;
    const VideoFormat* format = getVideoFormat();
    if (table == nullptr || !table->isIndexed() || format == nullptr ||
        VideoDecoderTavlonStrategy::codecVersionOf(format->getFourCC()) == 311) {
        return;
    }
    pictureSamples_ = std::make_unique<PictureSamples>(*this, *table);
    packing_ = std::make_unique<PackingStretches>(*pictureSamples_, timeIncrementResolution(*format));
    // A remux keeps the AVI's empty chunks as gaps in the decoding times,
    // the muxer's start among them: they are the movie's start, as there.
    packing_->keepMuxerStart();
}

// A packed stream cut at a key picture without coding again (in AVI then
// remuxed, or remuxed then cut) keeps the key's sample, which stands the
// packing's delay after the picture's place, and the sound of that
// sample's time: the sound starts that much later, as in the AVI cut
// (PackingStretches::cutAheadPlaces). Its clicks came 120 ms before their
// places: -102.3 and -94.9 ms, where the AVI cut plays +17.7 and the
// source +25.1.
long double Mpeg4PlayModelStrategy::cutAheadSeconds() {
    const SampleTable& table = *getVideoTrack()->getSampleTable();
    const uint32_t scale = getTimeScale();
    if (packing_ == nullptr || scale == 0 || table.getSampleCount() < 2) return 0.0L;
    // A first sample that lasts longer than the next holds the places of
    // the packing (and of the pictures a cut after its input left out),
    // as the AVI's empty chunks do: no such cut.
    const auto place = static_cast<uint32_t>(table.getDecodeDelta(1));
    if (static_cast<uint32_t>(table.getDecodeDelta(0)) > place) return 0.0L;
    const int32_t places = packing_->cutAheadPlaces();
    if (Mpeg4TrackFilter* reader = getVideoTrackFilter()) reader->reset();
    return places > 0 ? places * static_cast<long double>(place) / scale : 0.0L;
}

// The places of the gap after the first picture that are the muxer's start
// (an AVI of sound at 22.05 or 8 kHz remuxed): every picture stands that
// much later from the start, as in the AVI (the packing took them for its
// own, and the clicks came 40 and 120 ms late: +50.2 and +138.2 ms).
double Mpeg4PlayModelStrategy::packedStartMs() {
    if (packing_ == nullptr) return 0.0;
    const int32_t places = packing_->startPlaces();
    if (Mpeg4TrackFilter* reader = getVideoTrackFilter()) reader->reset();
    return packedPlacesMs(places);
}

// The start's places beyond what the decoder holds the pictures after the
// first back by (PackingStretches::firstPictureLater): the key picture
// alone comes that much later, as in the AVI. A cut after its input with
// -c copy, remuxed, gives its key picture's sample the time of the 20
// pictures the cut left out and of the packing's delay: the key picture
// came at 160 ms, and the pictures after it up to the second packed sample
// in the 280 ms after it, 520 ms early.
double Mpeg4PlayModelStrategy::packedFirstLaterMs() {
    if (packing_ == nullptr) return 0.0;
    const int32_t places = packing_->firstPictureLater();
    if (Mpeg4TrackFilter* reader = getVideoTrackFilter()) reader->reset();
    return packedPlacesMs(places);
}

double Mpeg4PlayModelStrategy::packedPlacesMs(int32_t places) const {
    // A place lasts as long as the sample after the first (the gap makes
    // the track's average rate slower).
    const SampleTable& table = *getVideoTrack()->getSampleTable();
    const uint32_t scale = getTimeScale();
    if (places <= 0 || scale == 0 || table.getSampleCount() < 2) return 0.0;
    return places * static_cast<double>(static_cast<uint32_t>(table.getDecodeDelta(1))) / scale * 1000.0;
}

// A track whose samples cannot be read plays as if it did not pack (see
// PackingStretches); the reader the packing moved starts again.
int32_t Mpeg4PlayModelStrategy::packingDelayAt(int32_t sample) {
    if (packing_ == nullptr) return 0;
    const int32_t delay = packing_->delayOrNoneAt(sample);
    if (Mpeg4TrackFilter* reader = getVideoTrackFilter()) reader->reset();
    return delay;
}

int64_t Mpeg4PlayModelStrategy::emptyPlacesBefore(int32_t sample) {
    if (packing_ == nullptr) return 0;
    const int64_t places = packing_->emptyPlacesOrNoneBefore(sample);
    if (Mpeg4TrackFilter* reader = getVideoTrackFilter()) reader->reset();
    return places;
}

// A track whose table gives no composition offsets (an AVI file with B
// pictures remuxed, or an encoder that gives its pictures no times of their
// own) is stamped at its decoding times, and the decoder shows each
// reference picture one sample late, when the next reference is decoded:
// after a seek, the key picture is in its place at the decoding time of the
// reference after it and its leading B pictures, as ffmpeg shows it. Parts
// joined without coding again may differ in that: the stream from each key
// sample on tells, up to the next stream's headers.
bool Mpeg4PlayModelStrategy::isUnstamped(int32_t sample) const {
    const SampleTable* table = getVideoTrack() != nullptr ? getVideoTrack()->getSampleTable() : nullptr;
    const VideoFormat* format = getVideoFormat();
    if (table == nullptr || !table->isIndexed() || format == nullptr ||
        VideoDecoderTavlonStrategy::codecVersionOf(format->getFourCC()) == 311) {
        return false;
    }
    return !table->hasCompositionOffsets() || sample >= table->getComposedSampleCount();
}

bool Mpeg4PlayModelStrategy::reordersUnstampedAt(int32_t sample) {
    return unstampedOrderAt(sample) == UnstampedOrder::reordered;
}

bool Mpeg4PlayModelStrategy::packsUnstampedAt(int32_t sample) {
    return unstampedOrderAt(sample) == UnstampedOrder::packed;
}

Mpeg4PlayModelStrategy::UnstampedOrder Mpeg4PlayModelStrategy::unstampedOrderAt(int32_t sample) {
    if (!isUnstamped(sample)) return UnstampedOrder::inOrder;
    const auto known = unstampedOrder_.find(sample);
    if (known != unstampedOrder_.end()) return known->second;
    SampleTable* table = getVideoTrack()->getSampleTable();
    // Up to the next key picture: parts joined whose stream headers stand
    // in their decoder configurations alone (written straight to MP4) give
    // no sign of where the next part begins, and its B pictures would be
    // taken for this part's.
    const int32_t end = static_cast<int32_t>(std::min<int64_t>(
        {table->getSampleCount(), int64_t{sample} + PackingDelay::mostFrames, nextPictureKey(sample)}));
    int32_t resolution = timeIncrementResolution(*getVideoFormat());
    bool found = false;
    // B pictures packed with the reference after them (a packed stream
    // whose empty frames a cut or its muxer left out) are shown in order by
    // the decoder: that is no reordering of the samples.
    bool packed = false;
    try {
        for (int32_t k = sample; k < end && !found && !packed; ++k) {
            bool otherStream = false;
            const bool read = readSample(k, [&](const unsigned char* bytes, int32_t size) {
                const std::unique_ptr<MemoryBuffer> headers = VideoDecoderTavlonStrategy::leadingStreamHeaders(bytes, size);
                const int32_t own = headers != nullptr ? VideoDecoderTavlonStrategy::timeIncrementResolution(*headers) : 0;
                if (own > 0 && k > sample) otherStream = true;
                if (own > 0 && k == sample) resolution = own;
                if (otherStream || !PackingDelay::holdsBPicture(bytes, size, resolution)) return;
                packed = PackingDelay::isPackedFrame(bytes, size, resolution);
                found = !packed;
            });
            if (!read || otherStream) break;
        }
    } catch (const ZembException& e) {
        writeProcessLog("Mpeg4PlayModelStrategy: the pictures after sample " + std::to_string(sample) +
                        " could not be read for their order: " + e.getMessage());
    }
    if (Mpeg4TrackFilter* reader = getVideoTrackFilter()) reader->reset();
    const UnstampedOrder order =
        found ? UnstampedOrder::reordered : (packed ? UnstampedOrder::packed : UnstampedOrder::inOrder);
    unstampedOrder_[sample] = order;
    return order;
}

// An encoder that reorders sends its first B picture as the third sample of
// a group at the latest (a key picture, the reference after the B
// pictures, the B pictures); a key sample that opens with stream headers
// begins a stream of its own, which the decoder reads the order of itself
// (marked inOrder: nothing to tell).
Mpeg4PlayModelStrategy::UnstampedOrder Mpeg4PlayModelStrategy::orderAfterKey(int32_t sample) {
    constexpr int32_t kFirstBPictureBy = 3;
    const int32_t end =
        static_cast<int32_t>(std::min<int64_t>(nextPictureKey(sample), int64_t{sample} + kFirstBPictureBy));
    int32_t resolution = timeIncrementResolution(*getVideoFormat());
    UnstampedOrder order = UnstampedOrder::inOrder;
    bool ownStream = false;
    try {
        for (int32_t k = sample; k < end && order == UnstampedOrder::inOrder && !ownStream; ++k) {
            const bool read = readSample(k, [&](const unsigned char* bytes, int32_t size) {
                if (k == sample) {
                    const std::unique_ptr<MemoryBuffer> headers =
                        VideoDecoderTavlonStrategy::leadingStreamHeaders(bytes, size);
                    ownStream = sample > 0 && headers != nullptr;
                    return;
                }
                if (!PackingDelay::holdsBPicture(bytes, size, resolution)) return;
                order = PackingDelay::isPackedFrame(bytes, size, resolution) ? UnstampedOrder::packed
                                                                             : UnstampedOrder::reordered;
            });
            if (!read) break;
        }
    } catch (const ZembException& e) {
        writeProcessLog("Mpeg4PlayModelStrategy: the pictures after sample " + std::to_string(sample) +
                        " could not be read for their order: " + e.getMessage());
    }
    if (Mpeg4TrackFilter* reader = getVideoTrackFilter()) reader->reset();
    return ownStream ? UnstampedOrder::inOrder : order;
}

int64_t Mpeg4PlayModelStrategy::nextPictureKey(int32_t sample) {
    SampleTable* table = getVideoTrack()->getSampleTable();
    if (table->getSyncCount() == 0) return table->getSampleCount();
    for (int32_t row = table->findSyncIndex(sample); row < table->getSyncCount(); ++row) {
        const auto key = static_cast<int32_t>(table->getSyncRow(row)->syncSample);
        if (key > sample && !isPlaceholder(key)) return key;
    }
    return table->getSampleCount();
}

int32_t Mpeg4PlayModelStrategy::leadingPictures(int32_t sample) {
    const SampleTable* table = getVideoTrack()->getSampleTable();
    LeadingPictureCounter counter;
    try {
        for (int32_t k = sample; k < table->getSampleCount() && !counter.isDone(); ++k) {
            const bool read = readSample(k, [&counter](const unsigned char* bytes, int32_t size) {
                counter.add(bytes, size);
            });
            if (!read) break;
        }
    } catch (const ZembException& e) {
        writeProcessLog("Mpeg4PlayModelStrategy: the pictures after sample " + std::to_string(sample) +
                        " could not be read for their order: " + e.getMessage());
        return 0;
    }
    return counter.count();
}

// Two parts joined with -c copy keep only the first part's stream headers:
// where the first has no B pictures and the second has, the decoder would
// learn them only at the first B picture, after it had shown the key
// picture and the reference after it at once (the B pictures between them
// were lost, that reference held four picture times); where the first has
// them and the second not, it would show every picture of the second a
// picture late.
//
// A track without composition offsets tells by its pictures, the first few
// of each group (`orderAfterKey`): where a part another
// encoder wrote straight to MP4 (B pictures, no composition offsets) was
// joined after one without them, two of its B pictures were lost at every
// join and the reference after them stood four picture times. Only such
// key samples, whose stream reorders after one in order, are marked: the
// decoder takes the first stream's order from its pictures, and a stream
// joined with its own headers in its key picture tells it the change
// itself (marked in order too, the part of a remuxed AVI join after one
// with B pictures showed a picture out of its turn). Those of the first
// `kMostOrderedKeys` key samples are read at the open, so that a long
// movie opens nearly as fast as before; a join past them is learnt by the
// decoder at its first B picture, as before.
void Mpeg4PlayModelStrategy::markReorderingKeys() {
    auto* layer = dynamic_cast<Mpeg4SyncLayerFilter*>(getVideoFilter());
    SampleTable* table = getVideoTrack() != nullptr ? getVideoTrack()->getSampleTable() : nullptr;
    if (layer == nullptr || table == nullptr || !table->isIndexed()) return;
    std::vector<int32_t> reordering;
    std::vector<int32_t> inOrder;
    int32_t unstampedKeys = 0;
    bool inOrderBefore = false;
    for (int32_t k = 0; k < table->getSyncCount(); ++k) {
        const auto sample = static_cast<int32_t>(table->getSyncRow(k)->syncSample);
        if (sample < 0 || sample >= table->getSampleCount() || isPlaceholder(sample)) continue;
        if (isUnstamped(sample)) {
            if (++unstampedKeys > kMostOrderedKeys) continue;
            const UnstampedOrder order = orderAfterKey(sample);
            if (order == UnstampedOrder::reordered && inOrderBefore) reordering.push_back(sample);
            // Every key sample of the reordering part is marked, not its
            // first alone: a seek past that one reads none of the part's
            // pictures before it, which would tell the decoder (it showed
            // the reference after the key picture for the key picture and
            // the two B pictures). The decoder takes the mark as news only
            // where it does not reorder yet.
            if (order != UnstampedOrder::reordered) inOrderBefore = order == UnstampedOrder::inOrder;
            continue;
        }
        if (sample >= table->getComposedSampleCount()) continue;
        (placeOf(sample).shownWith != sample ? reordering : inOrder).push_back(sample);
    }
    for (std::vector<int32_t>* keys : {&reordering, &inOrder}) {
        std::sort(keys->begin(), keys->end());
        keys->erase(std::unique(keys->begin(), keys->end()), keys->end());
    }
    // A track whose pictures all come in their order says nothing new:
    // only a join of both kinds does.
    if (reordering.empty()) inOrder.clear();
    layer->setKeyOrders(std::move(reordering), std::move(inOrder));
}

int32_t Mpeg4PlayModelStrategy::shownPlace(int32_t sample) {
    if (sample <= 0) return Mpeg4Model::shownPlace(sample);
    const int64_t empties = emptyPlacesBefore(sample);
    if (empties > 0) {
        return static_cast<int32_t>(std::max<int64_t>(decodePlace(sample) + leadingPictures(sample) - empties, 0));
    }
    if (reordersUnstampedAt(sample)) return decodePlace(sample) + leadingPictures(sample) + 1;
    // Packed without gaps: shown after the B pictures packed with or after
    // it, which the file holds back by nothing (as its AVI).
    if (packsUnstampedAt(sample)) return decodePlace(sample) + leadingPictures(sample);
    if (isUnstamped(sample)) return decodePlace(sample);
    // Its decoding and the B pictures it leads may lie on both sides of
    // pictures left out (a variable rate): where the composition offsets
    // show it, after the edit's start (it was placed a gap too early, and a
    // share passed over it).
    // In places from the track's first sample, as the share counts them:
    // the movie's places after what the edit skips.
    const int32_t composed =
        compositionPlace(sample, static_cast<int64_t>(pictureMediaStart_) - static_cast<int64_t>(getVideoSkip()));
    return composed >= 0 ? composed : Mpeg4Model::shownPlace(sample);
}

// Every sound track whose tables are whole gets its chain; the first one is
// the sound played, as the first sound stream of an AVI file is. Without an
// audio reference in the configuration the movie plays silent.
void Mpeg4PlayModelStrategy::wireSoundTracks() {
    if (audioFilterReference_ == nullptr) return;
    for (TrackAtom* track : getMovie()->getTracks()) {
        SampleTable* table = track->getSampleTable();
        if (track->isDamaged() && track->getHandlerType() != "vide") tellSoundLeftOut(*track);
        if (track->getHandlerType() != "soun" || track->isDamaged()) continue;
        if (table == nullptr || !table->isIndexed()) {
            tellSoundLeftOut(*track);
            continue;
        }
        Mpeg4SyncLayerFilter* layer = makeSyncFilter(audioFilterReference_.get(), "audioFilterReference");
        Mpeg4TrackFilter* reader = wireTrack(*track, *layer);
        if (audioTrack_ != nullptr) {
            idleSoundFilters_.push_back(reader);
            continue;
        }
        audioTrack_ = track;
        audioTrackFilter_ = reader;
        setAudioFilter(layer);
        describeAudio(*track);
    }
    if (audioTrack_ == nullptr && soundLeftOut_.empty()) tellLostSoundTrack();
}

namespace {

// Whether the bytes hold what only a track of the media holds ("soun" or
// "vide"): its media header ("smhd", "vmhd"), or a handler that names it.
bool holdsTrackOf(const char* media, const unsigned char* bytes, size_t size) {
    const char* header = std::strcmp(media, "soun") == 0 ? "smhd" : "vmhd";
    for (size_t at = 0; at + 4 <= size; ++at) {
        if (std::memcmp(bytes + at, header, 4) == 0) return true;
        // "hdlr", version and flags, the predefined field, then the type.
        if (std::memcmp(bytes + at, "hdlr", 4) == 0 && at + 16 <= size && std::memcmp(bytes + at + 12, media, 4) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

// A sound track whose own box header is destroyed reads as a box of no
// known kind, or, with a size past the movie box, costs the rest of the
// movie box: its sound was left out without a word. Where such a box, or
// the part of the movie box given up, holds a sound track's boxes, the user
// hears that the sound cannot be read.
void Mpeg4PlayModelStrategy::tellLostSoundTrack() {
    const auto tell = [this](uint64_t at) {
        writeProcessLog("Mpeg4PlayModelStrategy: the movie box holds a sound track's boxes at byte " +
                        std::to_string(at) + ", but the track's own header is damaged; the pictures play without it");
        soundLeftOut_ = "its sound track is damaged and cannot be read";
    };
    const MovieAtom* movie = getMovie();
    for (Mpeg4Box* child : movie->getChildList()) {
        if (child == nullptr || dynamic_cast<TrackAtom*>(child) != nullptr) continue;
        const auto* bytes = dynamic_cast<const UnsignedCharArrayNameValueElement*>(child->getField("unknown"));
        if (bytes != nullptr && bytes->getData() != nullptr &&
            holdsTrackOf("soun", bytes->getData(), bytes->getSize())) {
            tell(child->getOffset());
            return;
        }
    }
    // What the movie box's size holds past its last box read.
    uint64_t from = movie->getOffset() + movie->getHeaderSize();
    for (const Mpeg4Box* child : movie->getChildList()) {
        if (child != nullptr) from = std::max(from, child->getOffset() + child->getSize());
    }
    const uint64_t declared = movie->getOffset() + movie->getHeaderSize() + movie->getPayloadSize();
    if (declared > from && fileHoldsTrackOf("soun", from, declared)) tell(from);
}

// A track's handler lies within its first few hundred bytes: no more than
// these are read.
bool Mpeg4PlayModelStrategy::fileHoldsTrackOf(const char* media, uint64_t from, uint64_t end) {
    constexpr uint64_t kLooked = 4096;
    SourceFilter* source = getInputFilter();
    if (source == nullptr || end <= from || from > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return false;
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(std::min(end - from, kLooked)));
    if (source->seekFromBeginning(static_cast<int64_t>(from)) < 0) return false;
    ReadRequest request(RAW_BYTES, static_cast<int32_t>(bytes.size()));
    request.setBuffer(bytes.data());
    source->read(request);
    const int32_t read = request.getReturnedSize();
    return read > 0 && holdsTrackOf(media, bytes.data(), std::min(static_cast<size_t>(read), bytes.size()));
}

// A damaged sound track (or a track whose boxes were too damaged to say
// what it holds) would otherwise leave the movie silent without a word.
// The user hears of the first, in a phrase of theirs; the log has each,
// with its damage.
void Mpeg4PlayModelStrategy::tellSoundLeftOut(const TrackAtom& track) {
    const bool sound = track.getHandlerType() == "soun";
    const std::string damage = track.isDamaged() ? track.getDamage() : "its sample tables were never completed";
    writeProcessLog("Mpeg4PlayModelStrategy: " + std::string(sound ? "sound track " : "track ") +
                    std::to_string(track.getTrackId()) + " is damaged (" + damage + "); the pictures play without it");
    if (!soundLeftOut_.empty() || !(sound || track.getHandlerType().empty())) return;
    // A track damaged before its handler was read (its header destroyed)
    // may still show what it held.
    const uint64_t trackEnd = track.getOffset() + track.getHeaderSize() + track.getPayloadSize();
    const bool heldSound = sound || fileHoldsTrackOf("soun", track.getOffset(), trackEnd);
    soundLeftOut_ = !heldSound              ? "one of its tracks is damaged and cannot be read"
                    : track.liesPastTheEnd() ? "its sound lies past the end of the file"
                                             : "its sound track is damaged and cannot be read";
}

// Shuffled chunk offsets or sizes put samples past the end of the file:
// the readers pass them over, and the pictures would otherwise go missing
// without a word.
void Mpeg4PlayModelStrategy::tellSamplesLeftOut() {
    const int64_t size = getInputFilter()->getSize();
    for (const TrackAtom* track : {getVideoTrack(), audioTrack_}) {
        if (track == nullptr) continue;
        const LeftOutSamples left(*track, size > 0 ? static_cast<uint64_t>(size) : 0);
        for (const std::string& line : left.logLines()) writeProcessLog("Mpeg4PlayModelStrategy: " + line);
        if (track == getVideoTrack()) picturesLeftOut_ = left.note();
    }
    if (picturesLeftOut_.empty() && getVideoTrack() != nullptr) picturesLeftOut_ = lostPictures(*getVideoTrack());
}

// The pictures the tables list but left out: lost to their damage (a size
// or chunk offset table that stops short): "its pictures 125-249
// (5.00-9.96 s) cannot be found, the file's index of them is damaged; they
// are left out"; or past the end of a file cut short (a download stopped
// half way), which played to the cut without a word: "the file is
// incomplete: it ends before its pictures 150-249 (6.00-9.96 s); they are
// left out".
std::string Mpeg4PlayModelStrategy::lostPictures(const TrackAtom& track) {
    const SampleTable::LostSamples& lost = track.getSampleTable()->getSamplesLost();
    if (lost.count == 0 || track.getTimeScale() == 0) return {};
    const auto seconds = [&track](uint64_t units) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(units) / track.getTimeScale());
        return std::string(text);
    };
    const bool one = lost.count == 1;
    const std::string which =
        one ? std::to_string(lost.first) + " (" + seconds(lost.firstUnits) + " s)"
            : std::to_string(lost.first) + "-" + std::to_string(lost.first + lost.count - 1) + " (" +
                  seconds(lost.firstUnits) + "-" + seconds(lost.lastUnits) + " s)";
    const std::string pictures = one ? "picture " : "pictures ";
    const std::string note =
        lost.cutShort ? "the file is incomplete: it ends before its " + pictures + which +
                            (one ? "; it is left out" : "; they are left out")
                      : "its " + pictures + which +
                            (one ? " cannot be found, the file's index of it is damaged; it is left out"
                                 : " cannot be found, the file's index of them is damaged; they are left out");
    writeProcessLog("Mpeg4PlayModelStrategy: video track " + std::to_string(track.getTrackId()) + ": " + note);
    return note;
}

void Mpeg4PlayModelStrategy::describeAudio(TrackAtom& track) {
    auto format = std::make_shared<AudioFormat>();
    format->setFormatTag(static_cast<uint16_t>(track.getAudioFormatTag()));
    format->setSampleEntry(soundEntryOf(track));
    format->setSamplesPerSecond(track.getTimeScale());
    const MemoryBuffer* info = track.getDecoderSpecificInfo();
    if (info != nullptr && info->getLength() > 0) {
        format->setExtraBytes(info->getData(), static_cast<uint16_t>(std::min<uint32_t>(info->getLength(), 0xFFFF)));
    }
    if (format->getFormatTag() == AudioFormat::mpegLayer3) readSoundHeader(*format);
    setAudioFormat(std::move(format));
}

// An MP4 sound track gives no channel count, and its time scale need not be
// the sound's rate; the decoder's output is fixed from the format, so the
// format takes both from the stream itself.
void Mpeg4PlayModelStrategy::readSoundHeader(AudioFormat& format) {
    Mpeg4ReadRequest request(MPEG4_AUDIO_CHUNK, 0);
    // Empty samples bring no bytes: a few samples find the first frame.
    request.setSamplesPerRead(kHeaderSamples);
    audioTrackFilter_->read(request);
    Chunk* chunk = request.getReturnedSize() > 0 ? request.getChunk() : nullptr;
    MpegAudioFrameHeader header;
    const bool found = chunk != nullptr && header.parse(chunk->getPayload(), chunk->getSize());
    releaseChunk(request.getChunk(), getMemoryBufferPool());
    audioTrackFilter_->reset();
    if (!found) return;
    if (format.getChannels() == 0) format.setChannels(header.channels);
    format.setSamplesPerSecond(header.sampleRate);
    learnHeardFrames(header.samplesPerFrame, header.sampleRate);
}

namespace {

// Times from hostile headers are kept well inside what 64 bits and the
// exact comparisons of the pairing (128 bits) hold.
constexpr long double kMostUnits = 1e15L;

long double seconds(long double units, uint32_t scale) { return scale == 0 ? 0.0L : units / scale; }

int64_t unitsOf(long double seconds, uint32_t scale) {
    return static_cast<int64_t>(std::llround(std::clamp(seconds * scale, -kMostUnits, kMostUnits)));
}

}  // namespace

// An edit whose media time lies at or past the end of its track's samples
// shows none of them: the whole track would be hidden (2 s of sound and
// never a picture, without a word). Such an edit cannot be meant; it is
// passed over and the track plays from its start, after the empty edits
// before it.
uint64_t Mpeg4PlayModelStrategy::editMediaStart(const TrackAtom& track) {
    const auto start = static_cast<uint64_t>(std::max<int64_t>(track.getEditMediaStart(), 0));
    const SampleTable* table = track.getSampleTable();
    if (start == 0 || table == nullptr || !table->isIndexed()) return start;
    const uint64_t span = table->getListedDecodeSpan();
    if (start < span) return start;
    writeProcessLog("Mpeg4PlayModelStrategy: the edit list of " + track.getHandlerType() + " track " +
                    std::to_string(track.getTrackId()) + " starts at media time " + std::to_string(start) +
                    ", at or past the end of its samples (" + std::to_string(span) +
                    "); the edit is passed over and the track plays from its start");
    return 0;
}

// The edit list names a composition time; the pictures are stamped at
// their decoding times, and the decoder shows a picture shown as it is
// decoded (a B picture, or any picture of a track without them) at its
// decoding time and a reference one sample late, when the next reference is
// decoded, in the place the composition times give it where the least
// offset is 0, as version 0 tables write it. A version 1 table writes
// negative offsets instead (ffmpeg's -movflags +negative_cts_offsets): its
// pictures are shown that much before their decoding times, so the
// decoding time the edit starts from lies that much later (the first
// picture stood 80 ms and every picture came 40 ms after its sound).
int64_t Mpeg4PlayModelStrategy::decodingStartOf(const TrackAtom& track, uint64_t mediaStart) {
    const SampleTable* table = track.getSampleTable();
    if (table == nullptr || !table->isIndexed() || !table->hasCompositionOffsets()) {
        return static_cast<int64_t>(mediaStart);
    }
    const int64_t least = table->leastCompositionOffset();
    const int64_t start = static_cast<int64_t>(std::min<uint64_t>(mediaStart, INT64_MAX / 2)) - least;
    const auto span = static_cast<int64_t>(std::min<uint64_t>(table->getListedDecodeSpan(), INT64_MAX / 2));
    // An offset that would hide every picture cannot be meant; one that
    // holds the first picture back does so at most as long as the pictures
    // last, as an empty edit does.
    if (start >= span) return static_cast<int64_t>(mediaStart);
    return std::max(start, -span);
}

// The decoder shows the first picture as it decodes it, and again where
// its composition time puts it: a track whose first picture is shown after
// the next reference's decoding (B pictures after it) hides its decoding,
// so the first picture comes once, at its time (it stood 80 ms in a file
// without an edit list, whose first picture ffmpeg shows at 40 ms).
uint64_t Mpeg4PlayModelStrategy::unitsBeforeFirstShown() const {
    const SampleTable* table = getVideoTrack()->getSampleTable();
    if (table == nullptr || !table->isIndexed() || !table->hasCompositionOffsets()) return 0;
    const int32_t shownWith = placeOf(0).shownWith;
    uint64_t units = 0;
    for (int32_t row = 0; row < shownWith; ++row) units += static_cast<uint32_t>(table->getDecodeDelta(row));
    return units;
}

// Where each track begins in the movie, from its edit list: after the
// empty edits before its first segment, with the media time that segment
// starts from, before which nothing of the track is heard or shown. The
// pictures from that media time on play from the movie's start; the sound
// is read from the media time that sounds then, with silence first when it
// begins later. An empty edit before the pictures lasts at most as long as
// they do, as the silence before the sound does. Later segments are not
// applied.
void Mpeg4PlayModelStrategy::readEdits() {
    const Mpeg4Box* header = getMovie()->getChild("mvhd");
    const auto movieScale = static_cast<uint32_t>(header != nullptr ? header->getUnsigned("timeScale") : 0);
    TrackAtom& video = *getVideoTrack();
    // The decoding time from which the pictures are shown (video units;
    // negative where the first picture is shown after the movie's start).
    // An edit that starts inside a picture (a cut made without coding
    // again: at 3.3 s, in the picture shown from 3.28 s) hides that
    // picture, and the next one comes at its own time after the edit
    // (20 ms into the movie), where the sound, which the edit starts at
    // the same media time, has it. Started with the next picture at 0, every
    // picture came that much after its sound.
    pictureMediaStart_ = editMediaStart(video);
    const int64_t pictureSkip = decodingStartOf(video, pictureMediaStart_);
    const uint64_t firstShown = unitsBeforeFirstShown();
    const auto skipped = static_cast<uint64_t>(std::max<int64_t>(pictureSkip, 0));
    hiddenPictureUnits_ = std::max(skipped, firstShown);
    // What the edit skips beyond the reordering delay of a track with B
    // pictures (whose first picture is shown where its edit starts) is
    // media before the movie's start: a cut's lead.
    setVideoSkip(skipped > firstShown ? skipped - firstShown : 0);
    const long double pictureDelay = std::min(seconds(static_cast<long double>(video.getEditDelay()), movieScale),
                                              static_cast<long double>(getTrackSeconds()));
    setVideoDelay(static_cast<double>(pictureDelay));
    // The movie's time at the video track's time 0 (seconds).
    const long double pictureLead = pictureDelay - seconds(static_cast<long double>(pictureSkip), getTimeScale());
    firstPictureTime_ =
        static_cast<double>(std::clamp(pictureLead * 1000.0L + packedStartMs(), -kMostUnits, kMostUnits));
    firstPictureLater_ = std::min(packedFirstLaterMs(), static_cast<double>(getTrackSeconds()) * 1000.0);
    placePictures(0, 0);
    if (audioTrack_ == nullptr) return;
    const uint32_t soundScale = audioTrack_->getTimeScale();
    const long double soundStart = seconds(static_cast<long double>(editMediaStart(*audioTrack_)), soundScale);
    const long double soundLead =
        seconds(static_cast<long double>(audioTrack_->getEditDelay()), movieScale) - soundStart + cutAheadSeconds();
    soundAtStart_ = unitsOf(-soundLead, soundScale);
    soundAtFirstPicture_ = unitsOf(pictureLead - soundLead, soundScale);
    soundMediaStart_ = unitsOf(soundStart, soundScale);
    // Silence never lasts longer than the pictures.
    const AudioFormat* format = getAudioFormat();
    const uint32_t rate = format != nullptr ? format->getSamplesPerSecond() : 0;
    mostSilence_ = unitsOf(getTrackSeconds(), rate);
}

// Picture i is shown at its decoding time, the sum of the durations before
// it (the video layer stamps it so). The sound that plays with it is the
// first sound sample that ends after that time, the last one once the sound
// has ended. The sound's bytes say nothing of its time when its rate varies,
// its durations do. Both walks go forward once; the times of the two tracks
// are compared exactly, each scaled by the other's time scale. A point is
// kept for every pairEvery-th picture, and a seek walks on from the one
// before it: a long movie pairs its pictures without a table as long as the
// picture track.
void Mpeg4PlayModelStrategy::pairSamples() {
    pairingPoints_.clear();
    pairedPictures_ = 0;
    if (audioTrack_ == nullptr || audioTrack_->getSampleTable()->getSampleCount() == 0) return;
    if (auto* reader = dynamic_cast<Mpeg4PlayTrackFilter*>(audioTrackFilter_)) {
        const AudioFormat* format = getAudioFormat();
        reader->setSoundTimes(jitteredSoundTimes_ ? 0 : heardFrameUnits_, format != nullptr ? format->getSamplesPerSecond() : 0,
                              audioTrack_->getTimeScale(), mostSilence_);
    }
    const auto pictures = static_cast<size_t>(getVideoTrack()->getSampleTable()->getSampleCount());
    if (pictures == 0) return;
    pairingPoints_.reserve(pictures / pairEvery + 1);
    walkPairing(firstPairing(), 0, pictures, &pairingPoints_, soundAtFirstPicture_);
    pairedPictures_ = pictures;
}

Mpeg4PlayModelStrategy::PairingPoint Mpeg4PlayModelStrategy::firstPairing() const {
    PairingPoint start;
    start.pairedEnd = heardSoundDuration(0);
    start.pairedLength = start.pairedEnd;
    return start;
}

uint64_t Mpeg4PlayModelStrategy::heardEnd(const PairingPoint& point) const {
    if (heardFrameUnits_ == 0 || point.pairedLength >= heardFrameUnits_) return point.pairedEnd;
    return point.pairedEnd - point.pairedLength + heardFrameUnits_;
}

// A file without edit lists (ffmpeg's -use_editlist 0) writes the time
// before the sound's first frame into a first sample longer than the rest
// (1,811 units where the others last 1,152: the pictures' reordering delay
// less the encoder's; 8,867 where the sound begins 0.2 s after the
// pictures). Where the track holds one frame a sample, the track reader
// has the sound after it wait for its time (setSoundTimes), so it lasts
// what the table says, played through and after a seek alike (the sound
// came 14.9 ms and 174.9 ms early). Otherwise the decoder plays it as
// long as the others and the samples after it follow at once.
uint64_t Mpeg4PlayModelStrategy::heardSoundDuration(int32_t sample) const {
    const SampleTable& sound = *audioTrack_->getSampleTable();
    const auto duration = uint64_t{static_cast<uint32_t>(sound.getDecodeDelta(sample))};
    if (jitteredSoundTimes_) return heardFrameUnits_;
    if (sample != 0 || sound.getSampleCount() < 2) return duration;
    if (heardFrameUnits_ > 0) return std::max(duration, heardFrameUnits_);
    return std::min(duration, uint64_t{static_cast<uint32_t>(sound.getDecodeDelta(1))});
}

// A join of movies each with its own MP3 sound (ffmpeg's concat, or its
// -stream_loop, with -c copy) times the frames at a boundary apart from
// their length: the last one of a part without its padding and the first
// one of the next without its encoder's priming (37.6 ms short in all), or
// the last one of a part longer than it sounds (1,620 units for a frame of
// 1,152). The decoder plays every frame whole; the sound keeps the table's
// times all the same: the track reader marks each sample whose duration
// is not its frame's, and the decoder plays silence after it, or leaves
// out the overlap of the sound after it (played whole, each click of a
// join of 120 parts ran 10.6 ms further ahead of its flash at each
// boundary, and 37.6 ms behind it after a join of two). A track whose
// second sample lasts one frame holds one frame a sample, as every muxer
// writes MP3 in MP4; one of several frames a sample keeps its times.
//
// A converter that stamps each frame with the time of the sound it was made
// from writes durations that jitter about the frame's (1,151, 2,074, 2,028,
// 1,143 ...), the first few a frame or two ahead of the frames: such a
// track is taken for one frame a sample where its samples last a frame on
// average, and each is heard for its frame, the table's times left aside.
// The decoder plays them so from the start, and a seek pairs the pictures
// with them so (paired by the table's times, the sound after a seek came
// 55 ms later than played through).
void Mpeg4PlayModelStrategy::learnHeardFrames(uint32_t samplesPerFrame, uint32_t rate) {
    heardFrameUnits_ = 0;
    jitteredSoundTimes_ = false;
    const SampleTable* sound = audioTrack_ != nullptr ? audioTrack_->getSampleTable() : nullptr;
    if (sound == nullptr || rate == 0 || sound->getSampleCount() < 2) return;
    const uint64_t units = uint64_t{samplesPerFrame} * audioTrack_->getTimeScale();
    if (units == 0 || units % rate != 0) return;
    const uint64_t frame = units / rate;
    if (uint64_t{static_cast<uint32_t>(sound->getDecodeDelta(1))} == frame) {
        heardFrameUnits_ = frame;
        return;
    }
    // Within 1 % of the track's length, and at least four frames: the
    // lead of the first samples in a short track.
    const auto frames = static_cast<long double>(frame) * sound->getSampleCount();
    const auto listed = static_cast<long double>(sound->getListedDecodeSpan());
    if (std::fabs(listed - frames) <= std::max(listed / 100.0L, 4.0L * frame)) {
        heardFrameUnits_ = frame;
        jitteredSoundTimes_ = true;
        writeProcessLog("Mpeg4PlayModelStrategy: the times of sound track " +
                        std::to_string(audioTrack_->getTrackId()) +
                        " jitter about its frames (one a sample); each sample is heard for its frame");
    }
}

Mpeg4PlayModelStrategy::PairingPoint Mpeg4PlayModelStrategy::walkPairing(PairingPoint point, size_t from, size_t to,
                                                                        std::vector<PairingPoint>* points,
                                                                        int64_t soundOffset) const {
    const SampleTable& video = *getVideoTrack()->getSampleTable();
    const SampleTable& sound = *audioTrack_->getSampleTable();
    const int32_t soundCount = sound.getSampleCount();
    __extension__ using Wide = __int128;
    const Wide videoScale = getTimeScale();
    const Wide soundScale = audioTrack_->getTimeScale();
    // The sound's time at a picture, scaled by the video time scale: at
    // the earliest the media time its edit starts from.
    const Wide soundFrom = Wide(soundMediaStart_) * videoScale;
    const auto soundTime = [&](uint64_t shown) {
        return std::max(Wide(shown) * soundScale + Wide(soundOffset) * videoScale, soundFrom);
    };
    SampleTable::DeltaWalk pictureDurations(video, static_cast<uint32_t>(from));
    SampleTable::DeltaWalk soundDurations(sound, static_cast<uint32_t>(point.paired) + 1);
    // The durations as the file gives them (unsigned counts), read from the
    // tables' runs: a lasting row per sample would cost a long sound track
    // (millions of PCM samples) hundreds of megabytes.
    const auto duration = [](SampleTable::DeltaWalk& walk) { return uint64_t{static_cast<uint32_t>(walk.next())}; };
    const auto soundDuration = [&]() { return jitteredSoundTimes_ ? heardFrameUnits_ : duration(soundDurations); };
    for (size_t i = from; i < to; ++i) {
        if (points != nullptr && i % pairEvery == 0) points->push_back(point);
        // The pictures before the sound's time 0 (or at it) start with the
        // first sound sample.
        while (soundTime(point.shown) > 0 && point.paired + 1 < soundCount &&
               Wide(heardEnd(point)) * videoScale <= soundTime(point.shown)) {
            point.pairedLength = soundDuration();
            point.pairedEnd += point.pairedLength;
            ++point.paired;
        }
        if (i + 1 == to) return point;
        point.shown += duration(pictureDurations);
    }
    return point;
}

Mpeg4PlayModelStrategy::PairingPoint Mpeg4PlayModelStrategy::pairingOf(int32_t frame) const {
    if (frame > 0 && static_cast<size_t>(frame) == pairedPictures_) {
        // The time the last picture's decoding ends, where the last
        // reference picture of a track with B pictures is shown.
        PairingPoint last = pairingOf(frame - 1);
        if (last.paired < 0) return last;
        last.shown += static_cast<uint32_t>(getVideoTrack()->getSampleTable()->getDecodeDelta(frame - 1));
        return walkPairing(last, static_cast<size_t>(frame) - 1, static_cast<size_t>(frame), nullptr,
                           soundAtFirstPicture_);
    }
    if (frame < 0 || static_cast<size_t>(frame) >= pairedPictures_) {
        PairingPoint none;
        none.paired = -1;
        return none;
    }
    const size_t point = static_cast<size_t>(frame) / pairEvery;
    return walkPairing(pairingPoints_[point], point * pairEvery, static_cast<size_t>(frame) + 1, nullptr,
                       soundAtFirstPicture_);
}

namespace {

// A time in samples at `rate`, rounded to its sample, as the decoded sound
// counts them; a damaged table's times stay within range.
int64_t samplesAt(int64_t time, uint32_t scale, uint32_t rate) {
    constexpr long double most = 1e18L;
    const long double samples = static_cast<long double>(time) * rate / scale;
    return static_cast<int64_t>(std::llround(std::clamp(samples, -most, most)));
}

}  // namespace

Mpeg4PlayModelStrategy::SoundStart Mpeg4PlayModelStrategy::soundBeforePicture(const PairingPoint& point) const {
    const AudioFormat* format = getAudioFormat();
    const uint32_t rate = format != nullptr ? format->getSamplesPerSecond() : 0;
    const uint32_t soundScale = audioTrack_->getTimeScale();
    if (rate == 0 || soundScale == 0 || getTimeScale() == 0) return SoundStart{};
    const uint64_t length = point.pairedLength;
    const uint64_t pairedStart = point.pairedEnd - std::min(length, point.pairedEnd);
    // A sample of one frame sounds for that frame, whatever its duration:
    // no more than the frame is dropped (a sample that lasts longer is
    // silent after it).
    const uint64_t heard = heardFrameUnits_ > 0 ? heardFrameUnits_ : length;
    const auto wide = [](uint64_t time) {
        return static_cast<int64_t>(std::min<uint64_t>(time, std::numeric_limits<int64_t>::max()));
    };
    // The sound's time at the picture; where the picture comes before the
    // media the sound's edit starts from, the silence before that media.
    const int64_t atPicture =
        samplesAt(wide(point.shown), getTimeScale(), rate) + samplesAt(soundAtFirstPicture_, soundScale, rate);
    const int64_t from = samplesAt(soundMediaStart_, soundScale, rate);
    return startFrom(atPicture, from, samplesAt(wide(pairedStart), soundScale, rate),
                     samplesAt(wide(heard), soundScale, rate));
}

// The paired sample's sound before the time heard first (the picture's, or
// the edit's media time when that comes later) is not played, at most the
// whole sample; silence stands for the time before that media time, at most
// as long as the pictures.
Mpeg4PlayModelStrategy::SoundStart Mpeg4PlayModelStrategy::startFrom(int64_t atPicture, int64_t mediaFrom,
                                                                    int64_t pairedStart, int64_t pairedLength) const {
    SoundStart start;
    start.drop = std::clamp<int64_t>(std::max(atPicture, mediaFrom) - pairedStart, 0, pairedLength);
    // A picture whose time lies in the silence a join's table leaves after
    // a frame waits for the sample after it as well.
    start.silence = std::clamp<int64_t>(std::max(mediaFrom, pairedStart) - atPicture, 0, mostSilence_);
    return start;
}

bool Mpeg4PlayModelStrategy::close() {
    for (const auto& layer : getSyncFilters()) layer->reset();
    resetFilters();
    clearVideoFormats();
    clearAudioFormats();
    return true;
}

void Mpeg4PlayModelStrategy::seekToFrame(int32_t frame) {
    Mpeg4TrackFilter* video = getVideoTrackFilter();
    if (video == nullptr) return;
    const int32_t count = getVideoTrack()->getSampleTable()->getSampleCount();
    frame = std::clamp(frame, 0, count - 1);
    // The picture sought is shown after the B pictures that follow it in the
    // file and belong before it: the movie's time, and the sound, start
    // where it is shown. A packed stream shows it as many samples after its
    // own as the file holds every picture back, which may be before it.
    // A key sample that holds no picture (the placeholder a packed stream
    // marks as a key) is no place to start decoding: its key picture is.
    frame = resumableKey(frame);
    const int32_t delay = frame > 0 ? packingDelayAt(frame) : 0;
    // A stream that packs without gaps for it holds its pictures back by
    // nothing, and shows the key picture after those packed with it.
    const bool packed = delay > 0 || (frame > 0 && packsUnstampedAt(frame));
    int32_t shownWith = frame == 0 || isUnstamped(frame) ? frame : placeOf(frame).shownWith;
    if (packed) shownWith = std::clamp(frame + leadingPictures(frame) - delay, 0, count - 1);
    // Without composition offsets the key picture is shown with the
    // reference after its leading B pictures.
    if (!packed && frame > 0 && reordersUnstampedAt(frame)) {
        shownWith = std::min(frame + leadingPictures(frame) + 1, count);
    }
    for (const auto& layer : getSyncFilters()) layer->reset();
    // Once the layer's reading has stopped. The decoder shows the key
    // picture as it decodes it (the first reference after a seek holds
    // nothing back) and again with the next reference; the leading B
    // pictures cannot be decoded and leave it standing. With no reference
    // after them (a key picture among the last pictures), where its sound
    // starts after the last sample, nothing shows it then: the last sample
    // does, a picture time early (no picture came at all).
    const uint64_t early = packed ? 0 : shownBeforeItsSample(frame, std::min(shownWith, count - 1));
    placePictures(frame, std::min(shownWith, count - 1), early);
    if (packed) getVideoSyncFilter()->setPictureDelay(delay);
    video->reset();
    video->seekToSample(frame);
    if (audioConsumer_) positionSound(shownWith, early);
    setPositionFrame(frame);
}

// The sound tracks that are not played stay at their start.
void Mpeg4PlayModelStrategy::positionSound(int32_t frame, uint64_t early) {
    for (Mpeg4TrackFilter* idle : idleSoundFilters_) idle->reset();
    if (audioTrackFilter_ == nullptr) return;
    audioTrackFilter_->reset();
    auto* layer = dynamic_cast<SyncLayerFilter*>(getAudioFilter());
    if (frame == 0) {
        // The movie's start: the sound is decoded from its first sample, as
        // ffmpeg decodes it, and what sounds before the movie's time 0 is
        // not played; silence comes first where it begins later.
        if (pairedPictures_ == 0 || layer == nullptr) return;
        audioTrackFilter_->seekToSample(0);
        const AudioFormat* format = getAudioFormat();
        const uint32_t rate = format != nullptr ? format->getSamplesPerSecond() : 0;
        const uint32_t soundScale = audioTrack_->getTimeScale();
        const SoundStart start = soundScale == 0 ? SoundStart{}
                                                 : startFrom(samplesAt(soundAtStart_, soundScale, rate),
                                                             samplesAt(soundMediaStart_, soundScale, rate), 0,
                                                             std::numeric_limits<int64_t>::max());
        layer->setAudioDropSamples(start.drop);
        layer->setAudioSilence(start.silence);
        return;
    }
    const PairingPoint pairing = early > 0 ? pairingBefore(frame, early) : pairingOf(frame);
    const int32_t paired = pairing.paired;
    if (paired < 0) return;
    int32_t first = paired;
    int64_t leadIn = 0;
    if (audioTrack_->getAudioFormatTag() == AudioFormat::mpegLayer3) {
        SampleTable& sound = *audioTrack_->getSampleTable();
        // Each sample is one MP3 frame.
        first -= Mp3LeadIn::unitsBefore(
            paired, 1, [&sound, paired](int32_t k) { return int64_t{sound.getSample(paired - k).size}; });
        // The bytes the track reader delivers for those samples.
        for (int32_t i = first; i < paired; ++i) leadIn += sound.getSample(i).size;
    }
    audioTrackFilter_->seekToSample(first);
    if (layer != nullptr) {
        const SoundStart start = soundBeforePicture(pairing);
        layer->setAudioLeadIn(leadIn);
        layer->setAudioDropSamples(start.drop);
        layer->setAudioSilence(start.silence);
    }
}

// From the first picture the pictures play on the movie's time, which the
// sound follows; from any other the movie's time starts where the picture
// is shown.
void Mpeg4PlayModelStrategy::placePictures(int32_t frame, int32_t shownWith, uint64_t early) {
    auto* layer = dynamic_cast<Mpeg4SyncLayerFilter*>(getVideoFilter());
    if (layer == nullptr) return;
    layer->setHiddenUnits(frame == 0 ? hiddenPictureUnits_ : 0);
    layer->setFirstUnitLater(frame == 0 ? firstPictureLater_ : 0.0);
    if (frame == 0) {
        layer->setStartTime(firstPictureTime_);
        return;
    }
    const SampleTable& table = *getVideoTrack()->getSampleTable();
    // Units from the sample that shows the picture to the one sought: a
    // sample shown before the sought one's decoding stands before 0.
    int64_t before = 0;
    for (int32_t row = frame; row < shownWith; ++row) before += static_cast<uint32_t>(table.getDecodeDelta(row));
    for (int32_t row = shownWith; row < frame; ++row) before -= static_cast<uint32_t>(table.getDecodeDelta(row));
    before -= static_cast<int64_t>(early);
    const uint32_t scale = getTimeScale();
    layer->setStartTime(scale == 0 ? 0.0 : -static_cast<double>(before) / scale * 1000.0);
}

// The decoder shows a held reference at its own composition time, which
// is the decoding time of the reference after it everywhere but at a join
// of parts with B pictures (ffmpeg's concat or -stream_loop with -c copy):
// there the gap lies in the decoding time of the part's last B picture, so
// the next part's key picture is decoded that gap after the last reference
// of the part before is due. A seek onto that reference (a key picture)
// starts the movie's time, and the sound, at its composition time; from the
// decoding of the sample that shows it, the reference came at once and the
// next part's key picture a picture time after it, the gap (22.9 ms for a
// part with MP3 at 44.1 kHz) short.
uint64_t Mpeg4PlayModelStrategy::shownBeforeItsSample(int32_t frame, int32_t shownWith) const {
    if (shownWith <= frame || frame <= 0 || isUnstamped(frame)) return 0;
    const SampleTable& table = *getVideoTrack()->getSampleTable();
    const uint32_t stored = table.getCompositionOffset(frame);
    if (stored == kUnsetRowField) return 0;
    const int64_t shown = int64_t{static_cast<int32_t>(stored)} - table.leastCompositionOffset();
    int64_t decoded = 0;
    for (int32_t row = frame; row < shownWith; ++row) decoded += static_cast<uint32_t>(table.getDecodeDelta(row));
    // A composition time after that decoding is no picture the decoder
    // holds back longer: it shows the picture as the sample is decoded.
    return static_cast<uint64_t>(std::clamp<int64_t>(decoded - shown, 0, decoded));
}

Mpeg4PlayModelStrategy::PairingPoint Mpeg4PlayModelStrategy::pairingBefore(int32_t frame, uint64_t early) const {
    const SampleTable& table = *getVideoTrack()->getSampleTable();
    // The last picture decoded at or before that time, then the sound on
    // from it to that time.
    int32_t from = frame;
    uint64_t back = 0;
    while (from > 0 && back < early) back += static_cast<uint32_t>(table.getDecodeDelta(--from));
    PairingPoint point = pairingOf(from);
    if (point.paired < 0) return point;
    point.shown += back - std::min(back, early);
    return walkPairing(point, static_cast<size_t>(from), static_cast<size_t>(from) + 1, nullptr,
                       soundAtFirstPicture_);
}

// Where an open leaves the movie: at its start, the sound positioned for it
// as after a seek there.
void Mpeg4PlayModelStrategy::startPosition() {
    if (audioConsumer_) positionSound(0);
}

void Mpeg4PlayModelStrategy::seek(double percent) {
    const int32_t key = getFrameFromFilePercentage(percent);
    if (key >= 0) seekToFrame(key);
}

void Mpeg4PlayModelStrategy::setAudioConsumer(bool present) {
    if (present == audioConsumer_) return;
    audioConsumer_ = present;
    if (getAudioFilter() != nullptr) getAudioFilter()->reset();
    if (present) {
        positionSound(currentFrame(getVideoStream()));
    } else if (audioTrackFilter_ != nullptr) {
        audioTrackFilter_->reset();
    }
}
