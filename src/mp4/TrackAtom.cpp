#include "mp4/TrackAtom.h"

#include <cmath>
#include <cstring>
#include <ostream>

#include "framework/TypedNameValueElements.h"
#include "mp4/EditListAtom.h"
#include "mp4/ElementaryStreamDescriptor.h"
#include "mp4/MediaAtom.h"
#include "mp4/Mpeg4Exception.h"
#include "mp4/SampleTable.h"
#include "mp4/SampleEntry.h"
#include "mp4/SampleTableAtom.h"
#include "players/media/SoundKind.h"
#include "players/media/VideoKind.h"
#include "tools/MemoryBuffer.h"

namespace {

const uint32_t mpeg4Visual = 0x20;
const uint32_t mpeg4Audio = 0x40;
const uint32_t mpeg2Audio = 0x69;
const uint32_t mpeg1Audio = 0x6B;

float floatField(const Mpeg4Box& box, const std::string& name) {
    NameValueElement* field = box.getField(name);
    if (auto* fixed = dynamic_cast<FloatNameValueElement*>(field)) return fixed->get();
    if (auto* fixed = dynamic_cast<Float16NameValueElement*>(field)) return fixed->get();
    return 0.0f;
}

bool isStartCode(const unsigned char* bytes, uint32_t at, uint32_t count) {
    return at + 3 < count && bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 1;
}

// MPEG-4 video headers: the stream's and the visual object's headers come
// before the video object's start code (00 00 01 00-1F), which comes before
// its layer's (00 00 01 20-2F). Where the headers before the layer hold no
// video object start code, one of theirs is damaged (one bit of its zeros
// set), and the decoder, reading them, lost the layer's settings (98 of 250
// pictures): the position of the layer's header then, else 0.
uint32_t damagedHeadersBeforeLayer(const unsigned char* bytes, uint32_t count) {
    if (!isStartCode(bytes, 0, count)) return 0;
    for (uint32_t at = 0; at + 3 < count; ++at) {
        if (!isStartCode(bytes, at, count)) continue;
        if (bytes[at + 3] < 0x20) return 0;
        if (bytes[at + 3] < 0x30) return at;
    }
    return 0;
}

[[noreturn]] void throwMissing(const std::string& className, const std::string& type) {
    throw Mpeg4Exception(ExceptionType::errorStop, Mpeg4Exception::AtomNotFound,
                         "TrackAtom::populateAttributes() parent: " + className + " child: " + type);
}

}  // namespace

TrackAtom::TrackAtom() = default;

TrackAtom::~TrackAtom() = default;

void TrackAtom::setDecoderSpecificInfo(std::unique_ptr<MemoryBuffer> info) { decoderSpecificInfo_ = std::move(info); }

// A missing "hdlr" is only recorded: the sample table and the codec are read
// all the same (an unhandled audio codec found there is what gets reported),
// and the pass fails at its end.
void TrackAtom::populateAttributes() {
    std::string missing = readTrackHeader();
    Mpeg4Box* media = missing.empty() ? getChild("mdia") : nullptr;
    if (missing.empty() && media == nullptr) missing = "mdia";
    if (missing.empty()) missing = readMediaHeader(*media);
    // Reading damage, a track whose media header is lost takes its times
    // from its sample table once that is read.
    const bool headerLost = missing == "mdhd" && getReadsDamage();
    if (headerLost) missing.clear();
    if (!missing.empty()) throwMissing(getClassName(), missing);

    Mpeg4Box* handler = media->getChild("hdlr");
    if (handler == nullptr) missing = "hdlr";
    Mpeg4Box* sampleDescription = nullptr;
    const std::string tableMissing = readSampleTable(*media, &sampleDescription);
    if (!tableMissing.empty()) throwMissing(getClassName(), missing.empty() ? tableMissing : missing);
    if (headerLost) timeWithoutMediaHeader(*sampleDescription);
    readSampleEntry(*sampleDescription);
    if (!missing.empty() && !describeWithoutHandler(*media)) throwMissing(getClassName(), missing);
    readHandlerType(*media);

    computeFrameRate();
    copyDecoderSpecificInfo();
    readEditList();
}

void TrackAtom::markDamaged(const std::string& why, bool pastTheEnd) {
    damage_ = why.empty() ? "its boxes are damaged" : why;
    pastTheEnd_ = pastTheEnd;
    sampleTable_ = nullptr;
    if (Mpeg4Box* header = getChild("tkhd")) trackId_ = static_cast<uint32_t>(header->getUnsigned("trackId"));
    if (Mpeg4Box* media = getChild("mdia")) readHandlerType(*media);
}

namespace {

// The handler types of ISO/IEC 14496-12 and QuickTime media; any other is
// taken for damage.
bool isHandlerType(const std::string& type) {
    static const char* const known[] = {"vide", "soun", "hint", "odsm", "sdsm", "text", "sbtl", "subt", "subp",
                                        "meta", "tmcd", "clcp", "crsm", "ocsm", "ipsm", "mjsm", "auxv", "pict"};
    for (const char* handler : known) {
        if (type == handler) return true;
    }
    return false;
}

// The kind of media that a sample entry says the track holds; empty when
// it does not say.
std::string entryMediaTypeOf(const std::string& entry) {
    if (entry == "mp4v" || !VideoKind::ofSampleEntry(entry, 0).empty()) return "vide";
    if (SoundKind::isSoundEntry(entry)) return "soun";
    return "";
}

// The kind of media the media header beside the sample table says the
// track holds; empty when there is none.
std::string mediaHeaderTypeOf(const Mpeg4Box& media) {
    if (media.findAtom("vmhd") != nullptr) return "vide";
    if (media.findAtom("smhd") != nullptr) return "soun";
    return "";
}

// The kind of media that a sample entry, or the media header beside the
// sample table, says the track holds; empty when neither says.
std::string mediaTypeOf(const std::string& entry, const Mpeg4Box& media) {
    const std::string described = entryMediaTypeOf(entry);
    if (!described.empty()) return described;
    if (media.findAtom("vmhd") != nullptr) return "vide";
    if (media.findAtom("smhd") != nullptr) return "soun";
    return "";
}

}  // namespace

// A handler box whose type is no media's (zeroed or scrambled bytes) cannot
// be believed: the sample description says what the track holds, as ffmpeg
// reads it, and a log line says so. Nor can a handler of pictures whose
// sample entry is one of sound, or the other way round (one that said
// "vide" for the sound left the movie silent without a word).
void TrackAtom::readHandlerType(const Mpeg4Box& media) {
    const Mpeg4Box* handler = media.getChild("hdlr");
    NameValueElement* type = handler != nullptr ? handler->getField("handlerType") : nullptr;
    if (type == nullptr) return;
    handlerType_ = type->getValue();
    const bool saysMedia = handlerType_ == "vide" || handlerType_ == "soun";
    if (isHandlerType(handlerType_) && !saysMedia) return;
    const std::string described = saysMedia ? entryMediaTypeOf(sampleEntryType_) : mediaTypeOf(sampleEntryType_, media);
    if (described.empty() || described == handlerType_) return;
    // Where the media header beside the tables sides with the handler, the
    // sample description is the one out of place (another track's swapped
    // in: the sound's frames were taken for pictures).
    if (saysMedia && mediaHeaderTypeOf(media) == handlerType_) {
        getLogStream() << "TrackAtom::populateAttributes() the sample description \"" << readableType(sampleEntryType_)
                       << "\" of track " << trackId_ << " is not what its handler and media header say it holds, \""
                       << handlerType_ << "\"; it is another track's\n";
        return;
    }
    getLogStream() << "TrackAtom::populateAttributes() the handler type \"" << readableType(handlerType_)
                   << "\" of track " << trackId_ << " is not what it holds; its sample description makes it \""
                   << described << "\"\n";
    handlerType_ = described;
}

// A track read from a damaged file whose handler box is lost (its type
// damaged, "free" say) holds what its sample description, or the media
// header beside its sample table, says it holds, as ffmpeg reads it: the
// rest of the track is whole.
bool TrackAtom::describeWithoutHandler(const Mpeg4Box& media) {
    if (!getReadsDamage() || media.getChild("hdlr") != nullptr) return false;
    const std::string described = mediaTypeOf(sampleEntryType_, media);
    if (described.empty()) return false;
    getLogStream() << "TrackAtom::populateAttributes() track " << trackId_
                   << " has no handler box; its sample description makes it \"" << described << "\"\n";
    handlerType_ = described;
    return true;
}

// A track whose media header is lost (its type damaged past knowing, or
// swapped into another track) keeps its samples, as the rest of its boxes
// are whole: its length is the time its time table spans, and its time
// scale a sound track's sample rate, or what makes that span the track's
// length by its track header, in the movie header's time scale (ffmpeg
// played 20 pictures of 250 of such a track). Logged; the track times'
// witnesses check it as any other time scale.
void TrackAtom::timeWithoutMediaHeader(const Mpeg4Box& sampleDescription) {
    const Mpeg4Box::BoxList& entries = sampleDescription.getChildList();
    const auto* sound = entries.empty() ? nullptr : dynamic_cast<const AudioSampleEntry*>(entries.front());
    const Mpeg4Box* movieHeader = getParent() != nullptr ? getParent()->getChild("mvhd") : nullptr;
    const Mpeg4Box* trackHeader = getChild("tkhd");
    const uint64_t movieScale = movieHeader != nullptr ? movieHeader->getUnsigned("timeScale") : 0;
    const uint64_t length = trackHeader != nullptr ? trackHeader->getUnsigned("duration") : 0;
    const uint64_t span = sampleTable_->getDecodeSpan();
    double scale = sound != nullptr ? static_cast<double>(sound->getUnsigned("timeScale")) : 0.0;
    const char* from = "its sample rate";
    if (scale <= 0.0 && movieScale > 0 && length > 0 && span > 0) {
        scale = std::round(static_cast<double>(span) * static_cast<double>(movieScale) / static_cast<double>(length));
        from = "its length by its track header";
    }
    if (scale < 1.0 || scale > UINT32_MAX) {
        scale = static_cast<double>(movieScale);
        from = "the movie header";
    }
    if (scale < 1.0 || scale > UINT32_MAX) throwMissing(getClassName(), "mdhd");
    timeScale_ = static_cast<uint32_t>(scale);
    duration_ = span;
    getLogStream() << "TrackAtom::populateAttributes() track " << trackId_ << " has no media header; its time scale "
                   << timeScale_ << " is taken from " << from << ", its length from its time table, " << span
                   << " units\n";
}

// Only the first edit list counts, as only one may stand in a track.
void TrackAtom::readEditList() {
    Mpeg4Box* edits = getChild("edts");
    auto* list = edits != nullptr ? dynamic_cast<EditListAtom*>(edits->getChild("elst")) : nullptr;
    if (list == nullptr) return;
    editDelay_ = list->getLeadingEmpty();
    editMediaStart_ = list->getFirstMediaTime();
}

std::string TrackAtom::readTrackHeader() {
    Mpeg4Box* header = getChild("tkhd");
    if (header == nullptr) return "tkhd";
    trackId_ = static_cast<uint32_t>(header->getUnsigned("trackId"));
    width_ = floatField(*header, "trackWidth");
    height_ = floatField(*header, "trackHeight");
    return "";
}

std::string TrackAtom::readMediaHeader(Mpeg4Box& media) {
    auto* header = dynamic_cast<MediaHeaderAtom*>(media.getChild("mdhd"));
    if (header == nullptr) return "mdhd";
    duration_ = header->getUnsigned("duration");
    timeScale_ = static_cast<uint32_t>(header->getUnsigned("timeScale"));
    language_ = header->getLanguage();
    return "";
}

// "stbl" normally lies inside "minf"; it is searched for, so one directly
// under "mdia" is found as well.
std::string TrackAtom::readSampleTable(Mpeg4Box& media, Mpeg4Box** sampleDescription) {
    Mpeg4Box* table = media.findAtom("stbl");
    auto* holder = dynamic_cast<TableAtom*>(table);
    if (holder == nullptr) return "stbl";
    sampleTable_ = holder->getSampleTable();
    *sampleDescription = table->getChild("stsd");
    return *sampleDescription == nullptr ? "stsd" : "";
}

// The sample entry decides the codec; the handler type is not consulted.
void TrackAtom::readSampleEntry(Mpeg4Box& sampleDescription) {
    const Mpeg4Box::BoxList& entries = sampleDescription.getChildList();
    if (!entries.empty() && entries.front() != nullptr) sampleEntryType_ = entries.front()->getType();
    if (Mpeg4Box* visual = sampleDescription.getChild("mp4v")) {
        width_ = static_cast<float>(visual->getUnsigned("width"));
        height_ = static_cast<float>(visual->getUnsigned("height"));
        if (auto* config = dynamic_cast<DecoderConfigDescriptor*>(visual->findAtom("DecoderConfigDescriptor"))) {
            objectTypeIndication_ = config->getObjectTypeIndication();
        }
        // An "mp4v" entry holds MPEG-4 video: where its decoder configuration
        // is lost (an "esds" zeroed) the pictures are taken for that, as
        // ffmpeg takes them, and their own headers serve.
        if (objectTypeIndication_ == 0) {
            getLogStream() << "TrackAtom::populateAttributes() track " << trackId_
                           << " has no decoder configuration; its \"mp4v\" pictures are taken for MPEG-4 video\n";
            objectTypeIndication_ = mpeg4Visual;
            configurationLost_ = true;
        }
        return;
    }
    Mpeg4Box* audio = sampleDescription.getChild("mp4a");
    if (audio == nullptr) return;
    if (auto* config = dynamic_cast<DecoderConfigDescriptor*>(audio->findAtom("DecoderConfigDescriptor"))) {
        readAudioConfig(*config);
    }
}

void TrackAtom::readAudioConfig(const DecoderConfigDescriptor& config) {
    avgBitrate_ = static_cast<uint32_t>(config.getUnsigned("avgBitrate") / 8);
    objectTypeIndication_ = config.getObjectTypeIndication();
    switch (objectTypeIndication_) {
    case mpeg2Audio:
    case mpeg1Audio:
        audioFormatTag_ = 0x55;
        return;
    case mpeg4Audio:
        audioFormatTag_ = 0x1500;
        sampleTable_->getChunkRow(0);
        return;
    default:
        // Sound of a kind the player does not decode: the pictures play
        // without it, and the player says what the sound is.
        return;
    }
}

// A duration or time scale of 0 (or both) gives a frame rate of 0, never a
// division by zero.
void TrackAtom::setTimeScale(uint32_t timeScale) {
    timeScale_ = timeScale;
    computeFrameRate();
}

void TrackAtom::computeFrameRate() {
    const double seconds = static_cast<double>(duration_) / static_cast<double>(timeScale_);
    const double samples = sampleTable_ == nullptr ? 0.0 : sampleTable_->getSampleCount();
    frameRate_ = seconds > 0.0 ? samples / seconds : 0.0;
}

// The first DecoderSpecificDescriptor below the track, whichever sample entry
// holds it. The 8 zero bytes after it let decoders read a little past the end.
void TrackAtom::copyDecoderSpecificInfo() {
    auto info = std::make_unique<MemoryBuffer>();
    auto* descriptor = findAtom("DecoderSpecificDescriptor");
    auto* all = descriptor == nullptr ? nullptr
                                      : dynamic_cast<BitArrayNameValueElement*>(descriptor->getField("all"));
    if (all == nullptr) {
        info->allocate(0);
        decoderSpecificInfo_ = std::move(info);
        return;
    }
    uint32_t count = all->getBitCount() > 0 ? static_cast<uint32_t>(all->getBitCount()) / 8 : 0;
    const unsigned char* bytes = all->getRawBytes();
    const bool video = objectTypeIndication_ == mpeg4Visual && handlerType_ == "vide";
    const uint32_t layer = video && bytes != nullptr ? damagedHeadersBeforeLayer(bytes, count) : 0;
    if (layer > 0) {
        getLogStream() << "TrackAtom::populateAttributes() the decoder information of track " << trackId_
                       << " has no video object start code before its video object layer (a start code is "
                       << "damaged); it is handed over from the layer's header at byte " << layer << "\n";
        bytes += layer;
        count -= layer;
    }
    if (info->allocate(count + 8) != 0) {
        throw Mpeg4Exception(ExceptionType::errorStop, Mpeg4Exception::mpeg4DataTypeNotSupported,
                             "TrackAtom::populateAttributes() no memory for " + std::to_string(count) +
                                 " bytes of decoder specific information");
    }
    std::memset(info->getData(), 0, count + 8);
    if (count > 0 && bytes != nullptr) std::memcpy(info->getData(), bytes, count);
    info->setLength(count);
    decoderSpecificInfo_ = std::move(info);
}
