#include "mp4/Mpeg4AtomFactory.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <iostream>
#include <map>
#include <sstream>

#include "mp4/BaseDescriptor.h"
#include "mp4/ChunkLayout.h"
#include "mp4/DataReferenceAtom.h"
#include "mp4/EditListAtom.h"
#include "mp4/ElementaryStreamDescriptor.h"
#include "mp4/ESDAtom.h"
#include "mp4/ExtensionDescriptor.h"
#include "mp4/MediaAtom.h"
#include "mp4/MediaDataAtom.h"
#include "mp4/MovieAtom.h"
#include "mp4/Mpeg4Exception.h"
#include "mp4/ObjectDescriptor.h"
#include "mp4/SampleEntry.h"
#include "mp4/SampleTable.h"
#include "mp4/SampleTableAtom.h"
#include "mp4/SLConfigDescriptor.h"
#include "mp4/TrackAtom.h"
#include "mp4/TrackHeaderAtom.h"
#include "mp4/TrackReferenceAtom.h"
#include "players/media/Filter.h"
#include "players/media/ReadRequest.h"
#include "tools/LargeBlock.h"
#include "tools/MovieBoxSearch.h"

namespace {

using BoxMaker = std::function<std::unique_ptr<Mpeg4Box>()>;

struct BoxClass {
    const char* className;
    BoxMaker make;
};

template <class Box>
BoxClass boxClass(const char* className) {
    return BoxClass{className, [] { return std::unique_ptr<Mpeg4Box>(new Box()); }};
}

const std::map<std::string, BoxClass>& atomClasses() {
    static const std::map<std::string, BoxClass> classes = {
        {"ctts", boxClass<CompositionOffsetAtom>("CompositionOffsetAtom")},
        {"dref", boxClass<DataReferenceAtom>("DataReferenceAtom")},
        {"dinf", boxClass<DataInformationAtom>("DataInformationAtom")},
        {"edts", boxClass<EditAtom>("EditAtom")},
        {"elst", boxClass<EditListAtom>("EditListAtom")},
        {"esds", boxClass<ESDAtom>("ESDAtom")},
        {"free", boxClass<FreeSpaceAtom>("FreeSpaceAtom")},
        {"skip", boxClass<FreeSpaceAtom>("FreeSpaceAtom")},
        {"hdlr", boxClass<HandlerAtom>("HandlerAtom")},
        {"hmhd", boxClass<HintMediaHeaderAtom>("HintMediaHeaderAtom")},
        {"iods", boxClass<InitialObjectDescriptorAtom>("InitialObjectDescriptorAtom")},
        {"mdat", boxClass<MediaDataAtom>("MediaDataAtom")},
        {"mdhd", boxClass<MediaHeaderAtom>("MediaHeaderAtom")},
        {"mdia", boxClass<MediaAtom>("MediaAtom")},
        {"minf", boxClass<MediaInformationAtom>("MediaInformationAtom")},
        {"moov", boxClass<MovieAtom>("MovieAtom")},
        {"mp4a", boxClass<AudioSampleEntry>("AudioSampleEntry")},
        {"mp4v", boxClass<VisualSampleEntry>("VisualSampleEntry")},
        {"mp4s", boxClass<MpegSampleEntry>("MpegSampleEntry")},
        {"mvhd", boxClass<MovieHeaderAtom>("MovieHeaderAtom")},
        {"root", boxClass<RootAtom>("RootAtom")},
        {"smhd", boxClass<SoundMediaHeaderAtom>("SoundMediaHeaderAtom")},
        {"stbl", boxClass<SampleTableAtom>("SampleTableAtom")},
        {"stsz", boxClass<SampleSizeAtom>("SampleSizeAtom")},
        {"stsd", boxClass<SampleDescriptionAtom>("SampleDescriptionAtom")},
        {"stss", boxClass<SyncSampleAtom>("SyncSampleAtom")},
        {"stts", boxClass<TimeToSampleAtom>("TimeToSampleAtom")},
        {"stdp", boxClass<DegradationPriorityAtom>("DegradationPriorityAtom")},
        {"stsh", boxClass<ShadowSyncSampleAtom>("ShadowSyncSampleAtom")},
        {"stco", boxClass<ChunkOffsetAtom>("ChunkOffsetAtom")},
        {"stsc", boxClass<SampleToChunkAtom>("SampleToChunkAtom")},
        {"trak", boxClass<TrackAtom>("TrackAtom")},
        {"tref", boxClass<TrackReferenceAtom>("TrackReferenceAtom")},
        {"tkhd", boxClass<TrackHeaderAtom>("TrackHeaderAtom")},
        {"udta", boxClass<UserDataAtom>("UserDataAtom")},
        {"vmhd", boxClass<VideoMediaHeaderAtom>("VideoMediaHeaderAtom")},
        {"url ", boxClass<UrlAtom>("UrlAtom")},
        {"urn ", boxClass<UrnAtom>("UrnAtom")},
        {"nmhd", boxClass<Mpeg4MediaHeaderAtom>("Mpeg4MediaHeaderAtom")},
        {"hint", boxClass<TrackReferenceTypeAtom>("TrackReferenceTypeAtom")},
        {"dpnd", boxClass<TrackReferenceTypeAtom>("TrackReferenceTypeAtom")},
        {"ipir", boxClass<TrackReferenceTypeAtom>("TrackReferenceTypeAtom")},
        {"mpod", boxClass<TrackReferenceTypeAtom>("TrackReferenceTypeAtom")},
        {"sync", boxClass<TrackReferenceTypeAtom>("TrackReferenceTypeAtom")},
    };
    return classes;
}

BoxClass descriptorClass(uint8_t tag) {
    switch (tag) {
    case 0x01: return boxClass<ObjectDescriptor>("ObjectDescriptor");
    case 0x03: return boxClass<ElementaryStreamDescriptor>("ElementaryStreamDescriptor");
    case 0x04: return boxClass<DecoderConfigDescriptor>("DecoderConfigDescriptor");
    case 0x05: return boxClass<DecoderSpecificDescriptor>("DecoderSpecificDescriptor");
    case 0x06: return boxClass<SLConfigDescriptor>("SLConfigDescriptor");
    case 0x0E: return boxClass<ES_ID_Inc>("ES_ID_Inc");
    case 0x0F: return boxClass<ES_ID_Ref>("ES_ID_Ref");
    case 0x10: return boxClass<InitialObjectDescriptor>("InitialObjectDescriptor");
    case 0x40: return boxClass<ContentClassificationDescriptor>("ContentClassificationDescriptor");
    default:
        if (tag >= 0x80 && tag <= 0xFE) return boxClass<ExtensionDescriptor>("ExtensionDescriptor");
        return BoxClass{nullptr, nullptr};
    }
}

std::string hex(uint32_t value) {
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
}

std::string describe(const Mpeg4Box& box) {
    return "\"" + Mpeg4Box::readableType(box.getType()) + "\" at offset " + std::to_string(box.getOffset());
}

// Keeps the nesting depth right when an exception leaves a level.
class DepthLevel {
public:
    explicit DepthLevel(Mpeg4AtomFactory& factory) : factory_(factory) { factory_.setDepth(factory_.getDepth() + 1); }
    ~DepthLevel() { factory_.setDepth(factory_.getDepth() - 1); }
    DepthLevel(const DepthLevel&) = delete;
    DepthLevel& operator=(const DepthLevel&) = delete;

private:
    Mpeg4AtomFactory& factory_;
};

}  // namespace

Mpeg4AtomFactory::Mpeg4AtomFactory() : log_(&std::cout) { readBuffer_.allocate(10000); }

Mpeg4AtomFactory::~Mpeg4AtomFactory() = default;

std::unique_ptr<Mpeg4Box> Mpeg4AtomFactory::getAtom(const std::string& type, Mpeg4Box* parent) {
    try {
        const auto& classes = atomClasses();
        auto found = classes.find(type);
        std::unique_ptr<Mpeg4Box> box;
        if (found != classes.end()) {
            box = found->second.make();
            box->setClassName(found->second.className);
        } else {
            box = std::make_unique<UnknownAtom>();
            box->setClassName("UnknownAtom");
            if (parent == nullptr || parent->getType() != "udta") {
                *log_ << "Mpeg4AtomFactory::getAtom() : unhandled atom type : " << Mpeg4Box::readableType(type) << " using UnknownAtom for now.\n";
            }
        }
        box->setType(type);
        box->setLogStream(log_);
        return box;
    } catch (const ZembException&) {
        throw;
    } catch (...) {
        throw ZembException(ExceptionType::errorStop, ExceptionType::unknownSystemExceptionType,
                            "Mpeg4AtomFactory::getAtom() : unknown exception caught. " + type);
    }
}

std::unique_ptr<Mpeg4Box> Mpeg4AtomFactory::getDescriptor(uint8_t tag) {
    const BoxClass found = descriptorClass(tag);
    if (found.className == nullptr) {
        throw Mpeg4Exception(ExceptionType::errorStop, Mpeg4Exception::mpeg4UnhandledAtomType,
                             "Mpeg4AtomFactory::getDescriptor() : unhandled descriptor type : 0x" + hex(tag));
    }
    std::unique_ptr<Mpeg4Box> box = found.make();
    box->setClassName(found.className);
    static_cast<BaseDescriptor&>(*box).setTag(tag);
    box->setLogStream(log_);
    return box;
}

// Each file starts afresh: a factory may read another file after one whose
// reading failed.
void Mpeg4AtomFactory::parseFile(RootAtom& root, uint64_t fileSize) {
    position_ = 0;
    movieFitted_ = false;
    movieGrowth_ = 0;
    movieDeclaredEnd_ = 0;
    movieRead_ = false;
    boxesAfterMovie_ = 0;
    boxCount_ = 0;
    fieldCount_ = 0;
    trackCount_ = 0;
    root.setOffset(0);
    root.setPayloadSize(fileSize);
    root.setEnd(fileSize);
    root.getRowBudget().setLimit(fileSize > 0 ? fileSize : RowBudget::ceiling);
    DepthLevel level(*this);
    parseAtom(root);
    layOutChunks(root);
    followMovedMediaData(root);
}

namespace {

// What a damaged track's reading met: limits on the whole file are not
// a track's damage and still end the reading.
bool isTrackDamage(const Mpeg4Exception& e) {
    if (e.getCause() == Mpeg4Exception::Cause::kindNotRead) return false;
    return e.isWarning() || e.getId() == Mpeg4Exception::AtomNotFound ||
           e.getId() == Mpeg4Exception::mpeg4IndexOutOfRange ||
           e.getId() == Mpeg4Exception::mpeg4DataTypeNotSupported;
}

SampleTableAtom* tablesOf(const TrackAtom& track) { return dynamic_cast<SampleTableAtom*>(track.findAtom("stbl")); }

}  // namespace

// A track whose chunks are laid out anew is damaged only when its sample
// sizes do not fill its chunks' room; another track's chunks bound that
// room, so this waits for the whole file.
void Mpeg4AtomFactory::layOutChunks(RootAtom& root) {
    std::vector<TrackAtom*> waiting;
    for (Mpeg4Box* box : root.getChildren("moov")) {
        auto* movie = dynamic_cast<MovieAtom*>(box);
        if (movie == nullptr) continue;
        for (TrackAtom* track : movie->getTracks()) {
            SampleTableAtom* tables = tablesOf(*track);
            if (!track->isDamaged() && tables != nullptr && tables->awaitsLayout()) waiting.push_back(track);
        }
    }
    if (waiting.empty()) return;
    const ChunkLayout layout(root);
    for (TrackAtom* track : waiting) {
        try {
            tablesOf(*track)->placeByLayout(layout);
        } catch (const Mpeg4Exception& e) {
            if (!readsDamage_ || stopOnError_ || !isTrackDamage(e)) throw;
            keepDamaged(*track, e.getMessage());
        }
    }
}

// A box written twice in a movie box that comes first grew it, the
// boxes around it keeping their sizes (read to where their children end):
// the media data after it moved on by as many bytes, and the chunk offsets
// written for it point that many bytes early, the first into the media
// data's header, where no sample begins. Those offsets move with the data,
// so that the first chunk starts it (logged): read from where they pointed,
// every picture lost its end and every sound frame its start.
void Mpeg4AtomFactory::followMovedMediaData(RootAtom& root) {
    if (!readsDamage_ || stopOnError_ || movieGrowth_ == 0 || movieDeclaredEnd_ == 0 || movieDeclaredEnd_ > UINT32_MAX) {
        return;
    }
    const Mpeg4Box* data = nullptr;
    for (const auto& box : root.getChildList()) {
        if (box != nullptr && box->getType() == "mdat" && box->getOffset() >= movieDeclaredEnd_) {
            data = box;
            break;
        }
    }
    if (data == nullptr) return;
    std::vector<SampleTable*> tables;
    uint64_t first = UINT64_MAX;
    for (Mpeg4Box* box : root.getChildren("moov")) {
        auto* movie = dynamic_cast<MovieAtom*>(box);
        for (TrackAtom* track : movie != nullptr ? movie->getTracks() : std::vector<TrackAtom*>()) {
            SampleTable* table = track->isDamaged() ? nullptr : track->getSampleTable();
            if (table == nullptr || table->getChunkCount() == 0) continue;
            tables.push_back(table);
            first = std::min<uint64_t>(first, table->getFirstChunkOffset());
        }
    }
    const uint64_t payload = data->getOffset() + data->getHeaderSize();
    if (tables.empty() || first < movieDeclaredEnd_ || first >= payload || first + movieGrowth_ < payload) return;
    // Writers start the media data with the first chunk; the movie box's
    // growth may count a box beside the tracks (the user data a track's
    // walk took in).
    const uint64_t moved = payload - first;
    *log_ << "Mpeg4AtomFactory::parseAtom() the movie box's children grew by " << movieGrowth_
          << " bytes and its first chunk, at " << first << ", lies before the media data at " << payload
          << "; the chunks from offset " << movieDeclaredEnd_ << " on move on with the data by " << moved << " bytes\n";
    for (SampleTable* table : tables) {
        table->shiftChunkOffsets(static_cast<uint32_t>(movieDeclaredEnd_), static_cast<uint32_t>(moved));
    }
}

namespace {

bool isBoxType(const std::string& type) {
    return type.size() == 4 && std::all_of(type.begin(), type.end(), [](char c) {
               const auto byte = static_cast<unsigned char>(c);
               return byte >= 0x20 && byte < 0x7F;
           });
}

}  // namespace

// A parent's children start right after its decoded fields (after its header
// for a pure container) and fill its payload. The root's end is the file's
// size, so nothing may reach past the file.
uint64_t Mpeg4AtomFactory::parseAtom(Mpeg4Box& parent) {
    if (!parent.hasChildren()) return 0;
    uint64_t used = parent.getSize() - parent.getHeaderSize();
    uint64_t limit = parent.getEnd();
    while (used < parent.getPayloadSize()) {
        const uint64_t left = limit > position_ ? limit - position_ : 0;
        if (left < 8) {
            // Too short for a header: padding (a zero word ends some "udta").
            *log_ << "Mpeg4AtomFactory::parseAtom() " << left << " bytes after the last child of "
                  << describe(parent) << " skipped\n";
            parent.setSkippedBytes(parent.getSkippedBytes() + left);
            used += left;
            position_ = limit;
            seekTo(position_);
            break;
        }
        const uint64_t offset = position_;
        if (auto* file = dynamic_cast<RootAtom*>(&parent); file != nullptr && endsAfterManyBoxes(*file, offset)) {
            return parent.getPayloadSize();
        }
        AtomHeader header;
        if (!readAtomHeader(&header)) return used;
        if (auto* file = dynamic_cast<RootAtom*>(&parent); file != nullptr && extendMediaData(*file, header, offset)) {
            return parent.getPayloadSize();
        }
        if (endsMovieBox(parent, header, offset)) return used;
        if (auto* file = dynamic_cast<RootAtom*>(&parent); file != nullptr && endsAfterMovieBox(*file, header, offset)) {
            return parent.getPayloadSize();
        }
        if (auto* file = dynamic_cast<RootAtom*>(&parent); file != nullptr && skipZeroedStart(*file, header, offset)) {
            used += position_ - offset;
            continue;
        }
        recogniseRenamed(parent, header, offset);
        std::unique_ptr<Mpeg4Box> made =
            standsOnlyAtTheTop(parent, header, offset) ? unreadBox(header.type) : getAtom(header.type, &parent);
        if (header.size == 1) {
            unsigned char wide[8];
            if (readBytes(wide, 8) == 0) return used;
            header.size = readUInt64BE(wide);
            header.headerSize = 16;
            *log_ << "Extended data size encountered. \n";
            if (auto* file = dynamic_cast<RootAtom*>(&parent); file != nullptr) {
                takeWideSizeToTheEnd(*file, header, offset);
                if (endsAfterMovieBox(*file, header, offset)) return parent.getPayloadSize();
            }
        } else if (header.size == 0) {
            // "To the end of the file": a last "mdat" may be written so.
            header.size = fileEnd(parent) - offset;
        }
        fitToWalkedChildren(parent, header, offset, limit);
        if (auto* file = dynamic_cast<RootAtom*>(&parent)) {
            fitToFile(*file, header, offset, limit);
        } else {
            limit = fitMovieBox(parent, header, offset, limit);
            fitToParent(parent, header, offset, limit);
            fitToChildren(parent, header, offset, limit);
        }
        used += header.size;
        made->setOffset(offset);
        checkAtomSize(parent, header, limit);
        countBox(*made);
        made->setHeaderSize(header.headerSize);
        made->setEnd(offset + header.size);
        made->setPayloadSize(header.size - header.headerSize);
        Mpeg4Box& box = *parent.addChild(std::move(made));
        box.setParent(&parent);
        position_ += header.headerSize;
        if (box.isParseable() && !readPayload(box)) return used;
        if (box.hasChildren()) {
            try {
                readChildren(box);
            } catch (const Mpeg4Exception& e) {
                if (!e.isWarning() || stopOnError_) throw;
                if (passOver(box, limit, e.getMessage())) continue;
                recover(parent, e.getMessage());
                return used;
            }
        }
        if (box.hasDescriptors() && box.getPayloadSize() > box.getFieldBytes()) {
            try {
                readDescriptorsOf(box);
            } catch (const Mpeg4Exception& e) {
                if (!e.isWarning() || stopOnError_ || !passOver(box, limit, e.getMessage())) throw;
                continue;
            }
        }
        box.validateParse();
        // A movie box read to where its children end.
        if (box.getEnd() != offset + header.size) used = used - header.size + (box.getEnd() - offset);
        if (parent.getParent() == nullptr) {
            if (movieRead_) ++boxesAfterMovie_;
            if (box.getType() == "moov") movieRead_ = true;
        }
    }
    return used;
}

namespace {

bool isTopLevelMovieBox(const Mpeg4Box& box) {
    return box.getType() == "moov" && box.getParent() != nullptr && box.getParent()->getParent() == nullptr;
}

// Boxes that only stand at the top of a file.
bool isTopLevelType(const std::string& type) {
    return type == "mdat" || type == "ftyp" || type == "moov" || type == "moof" || type == "mfra" || type == "styp";
}

// Boxes a track or a movie may do without: damage to one costs only it.
// ("dinf" says where the samples lie, and they always lie in this file.)
bool isOptionalType(const std::string& type) {
    return type == "edts" || type == "udta" || type == "tref" || type == "iods" || type == "meta" || type == "dinf";
}

// The tables of "stbl" whose entries their own count numbers: read as far
// as their parent goes, the count then says how many entries they hold.
bool isCountedTable(const std::string& type) {
    return type == "stts" || type == "ctts" || type == "stss" || type == "stsc" || type == "stsz" || type == "stco";
}

}  // namespace

// A movie box whose size is too large by some bytes reaches into the box
// after it: a header that only stands at the top of a file ends the movie
// box there.
bool Mpeg4AtomFactory::endsMovieBox(Mpeg4Box& parent, const AtomHeader& header, uint64_t offset) {
    if (!readsDamage_ || stopOnError_ || !isTopLevelMovieBox(parent) || !isTopLevelType(header.type)) return false;
    *log_ << "Mpeg4AtomFactory::parseAtom() \"" << header.type << "\" at offset " << offset << " inside "
          << describe(parent) << " stands at the top of a file: the movie box's size is damaged and it ends there\n";
    parent.setEnd(offset);
    parent.setPayloadSize(offset - parent.getOffset() - parent.getHeaderSize());
    position_ = offset;
    seekTo(position_);
    return true;
}

// A movie box whose size is too small by some bytes ends inside its last
// child: the movie box is read to where that child ends, when it ends
// inside the file. A movie box fitted to the file (its size too large at
// the file's end) must hold its children whole, or the file is cut short.
uint64_t Mpeg4AtomFactory::fitMovieBox(Mpeg4Box& parent, const AtomHeader& header, uint64_t offset, uint64_t limit) {
    if (!readsDamage_ || stopOnError_ || !isTopLevelMovieBox(parent) || header.size < header.headerSize ||
        header.size <= limit - offset) {
        return limit;
    }
    const uint64_t end = fileEnd(parent);
    // Where a box starts at the movie box's end, its size is right and the
    // child's is not; where none starts at the child's end, neither is it.
    const bool childEndsWell = !movieFitted_ && header.size <= end - offset && isBoxType(header.type) &&
                               !boxStartsAt(limit, end, offset + header.headerSize) &&
                               boxStartsAt(offset + header.size, end, offset + header.headerSize);
    if (!childEndsWell) {
        if (!movieFitted_) return limit;
        throw Mpeg4Exception(Mpeg4Exception::Cause::cutShort, ExceptionType::errorStop, Mpeg4Exception::mpeg4DataAlignmentError,
                             "Mpeg4AtomFactory::parseAtom() \"" + Mpeg4Box::readableType(header.type) +
                                 "\" at offset " + std::to_string(offset) + " of " + std::to_string(header.size) +
                                 " bytes runs past the end of the file inside " + describe(parent) +
                                 ": the file is cut short");
    }
    *log_ << "Mpeg4AtomFactory::parseAtom() \"" << Mpeg4Box::readableType(header.type) << "\" at offset " << offset
          << " ends " << header.size - (limit - offset) << " bytes past " << describe(parent)
          << "; the movie box's size is damaged and it is read to where its children end\n";
    parent.setEnd(offset + header.size);
    parent.setPayloadSize(parent.getEnd() - parent.getOffset() - parent.getHeaderSize());
    return parent.getEnd();
}

// Whether a box header that could stand at the top of a file starts at
// `position`, or the file ends there. The source is left at `resumeAt`.
bool Mpeg4AtomFactory::boxStartsAt(uint64_t position, uint64_t fileEnd, uint64_t resumeAt) {
    if (position == fileEnd) return true;
    if (position > fileEnd || fileEnd - position < 8) return false;
    seekTo(position);
    AtomHeader header;
    const bool read = readAtomHeader(&header);
    seekTo(resumeAt);
    const uint64_t left = fileEnd - position;
    return read && isBoxType(header.type) && (header.size == 0 || (header.size >= 8 && header.size <= left));
}

std::string Mpeg4AtomFactory::typeAt(uint64_t position, uint64_t resumeAt) {
    seekTo(position);
    AtomHeader header;
    const bool read = readAtomHeader(&header);
    seekTo(resumeAt);
    return read ? header.type : std::string();
}

namespace {

// The boxes that stand beside a box of the type but never inside it: where
// its children meet one, it has ended. Empty for a type not fitted so.
const std::vector<std::string>& boxesBeside(const std::string& type) {
    static const std::vector<std::string> none;
    static const std::vector<std::string> track = {"trak", "mvhd", "iods", "mvex"};
    static const std::vector<std::string> media = {"trak", "tkhd", "edts", "tref", "mdia", "udta"};
    static const std::vector<std::string> edits = {"trak", "tkhd", "tref", "mdia", "edts", "udta", "meta"};
    static const std::vector<std::string> userData = {"trak", "mvhd", "iods", "tkhd", "tref", "mdia", "edts"};
    static const std::vector<std::string> information = {"trak", "tkhd", "edts", "mdia", "mdhd", "minf", "udta"};
    static const std::vector<std::string> tables = {"trak", "tkhd", "edts", "mdia", "mdhd", "minf",
                                                    "vmhd", "smhd", "dinf", "stbl", "udta"};
    static const std::vector<std::string> references = {"trak", "tkhd", "mdia", "minf", "vmhd", "smhd", "stbl", "dinf"};
    if (type == "trak") return track;
    if (type == "mdia") return media;
    if (type == "edts" || type == "tref") return edits;
    if (type == "udta") return userData;
    if (type == "minf") return information;
    if (type == "stbl") return tables;
    if (type == "dinf") return references;
    return none;
}

// The movie box's children end at a box that only stands at the top of a
// file, which the walk stops at anyway.
const std::vector<std::string>& boxesBesideMovie() {
    static const std::vector<std::string> movie = {"moov"};
    return movie;
}

// Boxes that stand only inside a box of the type: one at its end says its
// size is wrong, whatever box it is (a track 100 bytes too long ended at the
// next track's "edts").
bool isChildType(const std::string& parent, const std::string& type) {
    static const std::map<std::string, std::vector<std::string>> children = {
        {"moov", {"mvhd", "trak"}},
        {"trak", {"tkhd", "edts", "mdia", "tref"}},
        {"mdia", {"mdhd", "hdlr", "minf"}},
        {"minf", {"vmhd", "smhd", "dinf", "stbl"}},
        {"stbl", {"stsd", "stts", "ctts", "stss", "stsc", "stsz", "stco", "co64"}},
        {"edts", {"elst"}},
        {"dinf", {"dref"}},
    };
    const auto found = children.find(parent);
    return found != children.end() &&
           std::find(found->second.begin(), found->second.end(), type) != found->second.end();
}

}  // namespace

// Each child moves the walk on by its size, so it ends within `limit`. No
// box of these holds hundreds of children: a walk that meets more says
// nothing, so that walks nested in hostile files cost little.
uint64_t Mpeg4AtomFactory::childrenEnd(const std::vector<std::string>& beside, uint64_t at, uint64_t limit) {
    int budget = 512;
    return walkChildren(beside, at, limit, budget);
}

// A box inserted into a container (a table duplicated), or one swapped for
// a longer or shorter one, leaves the sizes of the container and of every
// box around it as they were: each ends that many bytes before or after
// where its last child's children do. Where the walk meets no box after a
// last child that holds boxes, it goes on where that child's own children
// end. The budget counts the headers of every level.
uint64_t Mpeg4AtomFactory::walkChildren(const std::vector<std::string>& beside, uint64_t at, uint64_t limit,
                                        int& budget) {
    std::string lastType;
    uint64_t lastPayload = 0;
    while (at < limit) {
        if (budget-- <= 0) return 0;
        AtomHeader child;
        seekTo(at);
        const bool read = limit - at >= 8 && readAtomHeader(&child);
        const bool box = read && isBoxType(child.type);
        const bool sized = box && child.size >= 8 && child.size <= limit - at;
        const bool stops = !box || isTopLevelType(child.type) ||
                           std::find(beside.begin(), beside.end(), child.type) != beside.end();
        if (!stops && sized) {
            lastType = child.type;
            lastPayload = at + child.headerSize;
            at += child.size;
            continue;
        }
        // No box here (or one of the wrong size) may lie inside the last
        // child's last child.
        if (!lastType.empty() && (!box || !stops) && !boxesBeside(lastType).empty()) {
            const uint64_t deeper = walkChildren(boxesBeside(lastType), lastPayload, limit, budget);
            lastType.clear();
            if (deeper > lastPayload && deeper != at) {
                at = deeper;
                continue;
            }
        }
        if (stops) break;
        return 0;
    }
    return at;
}

// A container whose size is a little off ends inside its last child (too
// small) or inside the box after it (too large): no box starts at its end.
// Where its children, walked by their sizes, end at its parent's end or
// where a box stands that cannot be one of them, that is its end, as
// ffmpeg reads such a box's children; else the size stands.
void Mpeg4AtomFactory::fitToWalkedChildren(const Mpeg4Box& parent, AtomHeader& header, uint64_t offset,
                                           uint64_t limit) {
    const bool movie = header.type == "moov" && parent.getParent() == nullptr;
    const std::vector<std::string>& beside = movie ? boxesBesideMovie() : boxesBeside(header.type);
    if (!readsDamage_ || stopOnError_ || beside.empty() || header.size < header.headerSize || offset >= limit ||
        header.size >= limit - offset) {
        return;
    }
    const uint64_t start = offset + header.headerSize;
    const uint64_t end = offset + header.size;
    if (boxStartsAt(end, limit, start) && !isChildType(header.type, typeAt(end, start))) return;
    const uint64_t walked = childrenEnd(beside, start, limit);
    const bool fits = walked > start && walked != end && (walked == limit || boxStartsAt(walked, limit, start));
    seekTo(start);
    if (!fits) return;
    *log_ << "Mpeg4AtomFactory::parseAtom() \"" << Mpeg4Box::readableType(header.type) << "\" at offset " << offset
          << " of " << header.size << " bytes ends where no box begins in " << describe(parent)
          << "; its size is damaged and it is read to where its children end, " << walked - offset << " bytes\n";
    // What the movie box's children grew by is what a box written inside
    // them moved the media data after the movie box by (the walk of the
    // movie box itself takes in the free space after it too).
    if (movie && walked > end) movieDeclaredEnd_ = end;
    if (isTopLevelMovieBox(parent) && walked > end) movieGrowth_ += walked - end;
    header.size = walked - offset;
}

void Mpeg4AtomFactory::fitToChildren(const Mpeg4Box& parent, AtomHeader& header, uint64_t offset, uint64_t limit) {
    const std::vector<std::string>& beside = boxesBeside(header.type);
    if (!readsDamage_ || stopOnError_ || beside.empty() || header.size < header.headerSize ||
        header.size <= limit - offset) {
        return;
    }
    const uint64_t resumeAt = offset + header.headerSize;
    const uint64_t at = childrenEnd(beside, resumeAt, limit);
    seekTo(resumeAt);
    if (at == 0) return;
    *log_ << "Mpeg4AtomFactory::parseAtom() \"" << Mpeg4Box::readableType(header.type) << "\" at offset " << offset
          << " of " << header.size << " bytes runs past " << describe(parent)
          << "; its size is damaged and it is read to where its children end, " << at - offset << " bytes\n";
    header.size = at - offset;
}

// After a whole movie box the file needs nothing more to play: bytes there
// that cannot be a box's header (a type of other than letters, a size
// shorter than a header or past the end of the file: a tail a tool left,
// or decoys) are passed over, and so is a box past the end of the file but
// media data cut short, and any later movie box that runs past it. Media
// data cut short stays a cut.
bool Mpeg4AtomFactory::endsAfterMovieBox(RootAtom& root, const AtomHeader& header, uint64_t offset) {
    if (!readsDamage_ || stopOnError_ || !movieRead_) return false;
    const uint64_t fileEnd = root.getEnd();
    const uint64_t left = fileEnd - offset;
    // A size of 1 is followed by the 64-bit one, judged once it is read.
    const bool sized = header.size == 0 || header.size == 1 || header.size >= header.headerSize;
    const bool fits = header.size <= left + 8 || (header.type == "mdat" && header.size != 1);
    if (isBoxType(header.type) && sized && fits) return false;
    *log_ << "Mpeg4AtomFactory::parseAtom() the " << left << " bytes after the movie box from offset " << offset
          << " hold no box (\"" << Mpeg4Box::readableType(header.type) << "\", " << header.size
          << " bytes); they are passed over\n";
    root.setSkippedBytes(root.getSkippedBytes() + left);
    position_ = fileEnd;
    seekTo(position_);
    return true;
}

// A movie plays from its movie box and the media data its tables point
// into: the boxes after the movie box tell only whether the media data is
// cut and whether the file is fragmented, which its first boxes tell. A
// file of thousands of boxes of nothing after its movie box (15,000 empty
// media data boxes) cost a second under the sanitizers and 30 MB before it
// was refused at the field cap: the rest of such a file is passed over.
bool Mpeg4AtomFactory::endsAfterManyBoxes(RootAtom& root, uint64_t offset) {
    if (!readsDamage_ || stopOnError_ || boxesAfterMovie_ < maxBoxesAfterMovie) return false;
    const uint64_t left = root.getEnd() - offset;
    *log_ << "Mpeg4AtomFactory::parseAtom() " << boxesAfterMovie_ << " boxes after the movie box are read; the "
          << left << " bytes from offset " << offset << " are passed over\n";
    root.setSkippedBytes(root.getSkippedBytes() + left);
    position_ = root.getEnd();
    seekTo(position_);
    return true;
}

// A 64-bit size smaller than its header cannot be the box's size; after
// the movie box, a box so sized (media data, as a writer that left its
// size unwritten leaves it) holds the data to the file's end.
void Mpeg4AtomFactory::takeWideSizeToTheEnd(RootAtom& root, AtomHeader& header, uint64_t offset) {
    if (!readsDamage_ || stopOnError_ || !movieRead_ || header.size >= header.headerSize) return;
    const uint64_t left = root.getEnd() - offset;
    *log_ << "Mpeg4AtomFactory::parseAtom() \"" << Mpeg4Box::readableType(header.type) << "\" at offset " << offset
          << " gives a 64-bit size of " << header.size << ", less than its header; it is read to the end of the file, "
          << left << " bytes\n";
    header.size = left;
}

// A box that only stands at the top of a file ("moov", "mdat", ...) met
// deeper than the movie box's own children is another box renamed (a key
// sample table named "moov"): it is kept unread, so that its bytes are not
// taken for boxes, and the box it was is missing.
bool Mpeg4AtomFactory::standsOnlyAtTheTop(const Mpeg4Box& parent, const AtomHeader& header, uint64_t offset) {
    if (!readsDamage_ || stopOnError_ || parent.getParent() == nullptr || !isTopLevelType(header.type)) return false;
    *log_ << "Mpeg4AtomFactory::parseAtom() \"" << Mpeg4Box::readableType(header.type) << "\" at offset " << offset
          << " stands inside " << describe(parent) << ", where no such box stands; it is kept unread\n";
    return true;
}

namespace {

// The boxes that stand in a sample table.
bool isSampleTableChild(const std::string& type) {
    static const char* const tables[] = {"stsd", "stts", "ctts", "stss", "stsc", "stsz", "stz2", "stco", "co64",
                                         "sdtp", "sgpd", "sbgp", "stps", "stsh", "stdp", "cslg", "subs"};
    return std::find(std::begin(tables), std::end(tables), type) != std::end(tables);
}

}  // namespace

// A box whose type is damaged (one word written over: "moov", "free",
// letters of no box) is still what its place and its content say: in a
// media information box that holds no sample table yet, a box whose
// children are sample tables, a description among them, is the sample
// table; in a media box without a media header, a box of a media header's
// size whose version gives that size, flags none and a time scale, is the
// media header. Each cost its track ("its video track is damaged"), where
// the rest of the track was whole. The source is left after the header.
void Mpeg4AtomFactory::recogniseRenamed(const Mpeg4Box& parent, AtomHeader& header, uint64_t offset) {
    if (!readsDamage_ || stopOnError_ || header.size < 8 || header.size > parent.getEnd() - offset) return;
    const bool known = atomClasses().count(header.type) > 0 && header.type != "free" && header.type != "skip" &&
                       !isTopLevelType(header.type);
    if (known) return;
    std::string was;
    if (parent.getType() == "minf" && parent.getChild("stbl") == nullptr && holdsSampleTables(offset, header.size)) {
        was = "stbl";
    } else if (parent.getType() == "mdia" && parent.getChild("mdhd") == nullptr &&
               isMediaHeaderShaped(offset, header.size)) {
        was = "mdhd";
    }
    seekTo(offset + 8);
    if (was.empty()) return;
    *log_ << "Mpeg4AtomFactory::parseAtom() \"" << Mpeg4Box::readableType(header.type) << "\" at offset " << offset
          << " in " << describe(parent) << " holds what a \"" << was << "\" holds, and none stands there; its type is "
          << "damaged and it is read as one\n";
    header.type = was;
}

bool Mpeg4AtomFactory::holdsSampleTables(uint64_t offset, uint64_t size) {
    constexpr int kMostTables = 32;
    const uint64_t end = offset + size;
    bool described = false;
    uint64_t at = offset + 8;
    for (int walked = 0; at < end && walked < kMostTables; ++walked) {
        AtomHeader child;
        seekTo(at);
        if (end - at < 8 || !readAtomHeader(&child) || !isSampleTableChild(child.type) || child.size < 8 ||
            child.size > end - at) {
            return false;
        }
        described = described || child.type == "stsd";
        at += child.size;
    }
    return described && at == end;
}

bool Mpeg4AtomFactory::isMediaHeaderShaped(uint64_t offset, uint64_t size) {
    if (size != 32 && size != 44) return false;
    unsigned char payload[24];
    seekTo(offset + 8);
    if (readBytes(payload, sizeof payload) != sizeof payload) return false;
    const uint8_t version = size == 32 ? 0 : 1;
    const uint32_t timeScale = readUInt32BE(payload + (version == 0 ? 12 : 20));
    return payload[0] == version && payload[1] == 0 && payload[2] == 0 && payload[3] == 0 && timeScale != 0;
}

std::unique_ptr<Mpeg4Box> Mpeg4AtomFactory::unreadBox(const std::string& type) {
    auto box = std::make_unique<UnknownAtom>();
    box->setClassName("UnknownAtom");
    box->setType(type);
    box->setLogStream(log_);
    return box;
}

// A file whose first bytes are zeros (a download not completed, its start
// still missing) gives no box to walk from: where its movie box came at
// its end, the walk goes on there, and the samples are found by their
// offsets, those in the zeros holding nothing.
bool Mpeg4AtomFactory::skipZeroedStart(RootAtom& root, const AtomHeader& header, uint64_t offset) {
    if (!readsDamage_ || stopOnError_ || offset != 0 || header.size != 0 || !header.type.empty()) return false;
    const auto fileSize = static_cast<int64_t>(root.getEnd());
    const int64_t movie = MovieBoxSearch::findFromEnd(
        [this](int64_t position, unsigned char* bytes, int64_t count) -> int64_t {
            seekTo(static_cast<uint64_t>(position));
            return readBytes(bytes, static_cast<uint32_t>(count));
        },
        fileSize);
    if (movie <= 0) {
        seekTo(offset + 8);
        return false;
    }
    *log_ << "Mpeg4AtomFactory::parseAtom() the file starts with zeros, where no box stands (a download not "
          << "completed?); its movie box is found at offset " << movie << ", and the bytes before it are passed over\n";
    root.setSkippedBytes(root.getSkippedBytes() + static_cast<uint64_t>(movie));
    position_ = static_cast<uint64_t>(movie);
    seekTo(position_);
    return true;
}

// An optional box that cannot be read is passed over; the boxes after it
// are read.
bool Mpeg4AtomFactory::passOver(Mpeg4Box& box, uint64_t limit, const std::string& message) {
    if (!readsDamage_ || !isOptionalType(box.getType()) || box.getEnd() > limit) return false;
    *log_ << message << "\n";
    *log_ << "Mpeg4AtomFactory::parseAtom() " << describe(box) << " cannot be read and is passed over\n";
    const uint64_t whole = box.getHeaderSize() + box.getPayloadSize();
    const uint64_t read = box.getSize() - box.getSkippedBytes();
    box.setSkippedBytes(whole > read ? whole - read : 0);
    position_ = box.getEnd();
    seekTo(position_);
    return true;
}

// A top-level box that ends a few bytes past the file (no more than its
// header could be) is read as far as the file goes, and so is the media
// data of a file cut short (a download stopped half way): its samples up to
// the end are there. Any other box past the end stays an error, which names
// the cut.
void Mpeg4AtomFactory::fitToFile(RootAtom& root, AtomHeader& header, uint64_t offset, uint64_t fileEnd) {
    if (header.size < header.headerSize || header.size <= fileEnd - offset) return;
    const uint64_t missing = header.size - (fileEnd - offset);
    const bool mediaData = header.type == "mdat";
    // A movie box at the file's end whose size is too large is read as far
    // as the file goes: its children say whether the file is cut short.
    if (header.type == "moov" && missing > 8 && readsDamage_ && !stopOnError_ && fileEnd - offset >= header.headerSize) {
        *log_ << "Mpeg4AtomFactory::parseAtom() \"moov\" at offset " << offset << " ends " << missing
              << " bytes past the end of the file; read as far as the file goes\n";
        header.size = fileEnd - offset;
        movieFitted_ = true;
        return;
    }
    if (!mediaData && missing > 8) {
        throw Mpeg4Exception(Mpeg4Exception::Cause::cutShort, stopOnError_ ? ExceptionType::errorStop : ExceptionType::errorWarning,
                             Mpeg4Exception::mpeg4DataAlignmentError,
                             "Mpeg4AtomFactory::parseAtom() dataSize " +
                                 std::to_string(static_cast<uint32_t>(header.size)) + " exceeds parents size limit " +
                                 std::to_string(root.getPayloadSize()) + " (\"" + Mpeg4Box::readableType(header.type) + "\" at offset " +
                                 std::to_string(offset) + " needs " + std::to_string(missing) +
                                 " bytes more than the file holds: the file is cut short)");
    }
    if (fileEnd - offset < header.headerSize) return;
    *log_ << "Mpeg4AtomFactory::parseAtom() \"" << Mpeg4Box::readableType(header.type) << "\" at offset " << offset
          << " ends " << missing
          << " bytes past the end of the file; read as far as the file goes\n";
    header.size = fileEnd - offset;
    if (mediaData) root.setCut(true);
}


// One damaged bit of a media data box's size makes it end inside its
// samples, and the bytes after it read as a box no file holds (a type of
// no letters, a size past the file's end): the file is not cut, its media
// data goes on to the end.
bool Mpeg4AtomFactory::extendMediaData(RootAtom& root, const AtomHeader& header, uint64_t offset) {
    const Mpeg4Box::BoxList& children = root.getChildList();
    if (children.empty() || children.back()->getType() != "mdat") return false;
    const uint64_t left = root.getEnd() - offset;
    const bool sized = header.size == 0 || header.size == 1 || (header.size >= 8 && header.size <= left);
    // A movie box whose size runs past the end is fitted to the file.
    if (isBoxType(header.type) && (sized || (header.type == "moov" && readsDamage_))) return false;
    Mpeg4Box& media = *children.back();
    *log_ << "Mpeg4AtomFactory::parseAtom() the media data " << describe(media) << " ends at " << offset
          << ", where no box begins (\"" << Mpeg4Box::readableType(header.type) << "\", " << header.size
          << " bytes); its size is damaged and it is read to the end of the file\n";
    media.setEnd(root.getEnd());
    media.setPayloadSize(root.getEnd() - media.getOffset() - media.getHeaderSize());
    position_ = root.getEnd();
    seekTo(position_);
    return true;
}

// A last child whose size runs a few bytes past its parent (less than a
// header: no box can follow it there) has one of the two sizes off by
// those bytes; it is read as far as its parent goes, as ffmpeg reads it.
// A sample description cut short keeps what its entry holds: the entry,
// and the boxes inside it, are read as far as it goes, as ffmpeg reads them;
// so does a table of "stbl" whose size runs further past it (a damaged
// size of the last table), whose count says what it holds.
void Mpeg4AtomFactory::fitToParent(const Mpeg4Box& parent, AtomHeader& header, uint64_t offset, uint64_t limit) {
    const uint64_t room = limit > offset ? limit - offset : 0;
    const Mpeg4Box* above = parent.getParent();
    const bool describes = parent.getType() == "stsd" || (above != nullptr && above->getType() == "stsd");
    const bool counted = parent.getType() == "stbl" && isCountedTable(header.type);
    if (!readsDamage_ || header.size <= room || (header.size - room >= 8 && !describes && !counted) ||
        room < header.headerSize) {
        return;
    }
    *log_ << "Mpeg4AtomFactory::parseAtom() \"" << Mpeg4Box::readableType(header.type) << "\" at offset " << offset
          << " ends " << header.size - room << " bytes past " << describe(parent)
          << "; read as far as its parent goes\n";
    header.size = room;
}

bool Mpeg4AtomFactory::readAtomHeader(AtomHeader* header) {
    unsigned char bytes[8];
    if (readBytes(bytes, 4) == 0) return false;
    if (readBytes(bytes + 4, 4) == 0) return false;
    header->size = readUInt32BE(bytes);
    header->headerSize = 8;
    const char* type = reinterpret_cast<const char*>(bytes + 4);
    header->type.assign(type, strnlen(type, 4));
    return true;
}

void Mpeg4AtomFactory::checkAtomSize(const Mpeg4Box& parent, const AtomHeader& header, uint64_t limit) const {
    const uint64_t offset = position_;
    const std::string& severity = stopOnError_ ? ExceptionType::errorStop : ExceptionType::errorWarning;
    const std::string where = " (\"" + Mpeg4Box::readableType(header.type) + "\" at offset " +
                              std::to_string(offset) + " in " + describe(parent) + ")";
    if (header.size < header.headerSize) {
        throw Mpeg4Exception(severity, Mpeg4Exception::mpeg4DataAlignmentError,
                             "Mpeg4AtomFactory::parseAtom() dataSize " + std::to_string(header.size) +
                                 " is smaller than its header of " + std::to_string(header.headerSize) +
                                 " bytes" + where);
    }
    if (header.size > limit - offset) {
        throw Mpeg4Exception(severity, Mpeg4Exception::mpeg4DataAlignmentError,
                             "Mpeg4AtomFactory::parseAtom() dataSize " +
                                 std::to_string(static_cast<uint32_t>(header.size)) +
                                 " exceeds parents size limit " + std::to_string(parent.getPayloadSize()) + where);
    }
}

bool Mpeg4AtomFactory::readPayload(Mpeg4Box& box) {
    const uint64_t payload = box.getPayloadSize();
    if (!box.isSkipped() && payload > 0) {
        if (payload > maxPayloadSize_) {
            if (!box.isOpaque()) {
                throw Mpeg4Exception(ExceptionType::errorStop, Mpeg4Exception::mpeg4DataAlignmentError,
                                     "Mpeg4AtomFactory::parseAtom() payload of " + std::to_string(payload) +
                                         " bytes is more than a box may hold: " + describe(box));
            }
            *log_ << "Mpeg4AtomFactory::parseAtom() payload of " << payload << " bytes of " << describe(box)
                  << " passed over\n";
            box.setSkippedBytes(payload);
        } else {
            const uint32_t trailing = trailingBytesOf(box);
            unsigned char* bytes = payloadBuffer(payload + trailing);
            seekTo(box.getOffset() + box.getHeaderSize());
            if (readBytes(bytes, static_cast<uint32_t>(payload + trailing)) == 0) return false;
            box.setTrailingBytes(trailing);
            box.setReadsDamage(readsDamage_ && !stopOnError_);
            const size_t made = box.getFields().size();
            parseKeepingDamage(box, bytes, payload);
            countFields(box, made);
        }
    }
    position_ += payload;
    if (payload > 0) seekTo(position_);
    return true;
}

// The parent's rest after its last box, too short for another header: a
// table whose size is short by a few bytes keeps its last entry there.
// Where a box follows, those bytes are its header, not an entry.
uint32_t Mpeg4AtomFactory::trailingBytesOf(const Mpeg4Box& box) const {
    const Mpeg4Box* parent = box.getParent();
    if (!readsDamage_ || parent == nullptr || parent->getEnd() <= box.getEnd()) return 0;
    const uint64_t rest = parent->getEnd() - box.getEnd();
    return rest < 8 ? static_cast<uint32_t>(rest) : 0;
}

// Entries that do not fit their box's payload are damage like a size that
// does not fit its parent: given up on where damaged tracks are kept.
void Mpeg4AtomFactory::parseKeepingDamage(Mpeg4Box& box, const unsigned char* bytes, uint64_t payload) {
    try {
        box.parse(bytes, static_cast<size_t>(payload), fieldParser_);
    } catch (const Mpeg4Exception& e) {
        if (!readsDamage_ || stopOnError_ || e.getId() != Mpeg4Exception::mpeg4DataAlignmentError) throw;
        throw Mpeg4Exception(e.getCause(), ExceptionType::errorWarning, e.getId(), e.getMessage(), e.getHeld());
    }
}

// Grows the read buffer to the largest payload so far; it never shrinks.
// The tables of a long movie take megabytes: once a payload passes 64 KiB
// the buffer takes at least a huge page, so that it grows once or twice,
// not with every table.
unsigned char* Mpeg4AtomFactory::payloadBuffer(uint64_t payload) {
    if (payload > readBuffer_.getSize()) {
        const uint64_t wanted = payload < (64u << 10) ? payload : std::max<uint64_t>(payload, LargeBlock::threshold);
        readBuffer_.deallocate();
        if (readBuffer_.allocate(static_cast<uint32_t>(wanted)) != 0) {
            throw Mpeg4Exception(ExceptionType::errorStop, Mpeg4Exception::mpeg4DataAlignmentError,
                                 "Mpeg4AtomFactory::parseAtom() no memory for a payload of " +
                                     std::to_string(payload) + " bytes");
        }
    }
    return readBuffer_.getData();
}

void Mpeg4AtomFactory::readChildren(Mpeg4Box& box) {
    if (auto* track = dynamic_cast<TrackAtom*>(&box); track != nullptr && readsDamage_) {
        readTrackChildren(*track);
        return;
    }
    if (box.isParseable()) {
        position_ = box.getOffset() + box.getSize();
        seekTo(position_);
    }
    DepthLevel level(*this);
    checkDepth(box);
    parseAtom(box);
    box.populateAttributes();
}

// A sound track whose tables are damaged would otherwise refuse a movie
// whose pictures are whole. A size given up on inside the track is its
// damage too when it cost the track its sample table.
void Mpeg4AtomFactory::readTrackChildren(TrackAtom& track) {
    trackRecovery_.clear();
    track.setReadsDamage(!stopOnError_);
    try {
        DepthLevel level(*this);
        checkDepth(track);
        parseAtom(track);
        track.populateAttributes();
    } catch (const Mpeg4Exception& e) {
        if (!isTrackDamage(e) || stopOnError_) throw;
        track.markDamaged(trackRecovery_.empty() ? e.getMessage() : trackRecovery_);
    }
    const SampleTable* table = track.getSampleTable();
    const SampleTableAtom* tables = tablesOf(track);
    const bool waits = tables != nullptr && tables->awaitsLayout();
    if (!track.isDamaged() && !waits && (table == nullptr || !table->isIndexed())) {
        track.markDamaged(trackRecovery_.empty() ? "its sample tables are incomplete" : trackRecovery_);
    }
    // A sound track that lost its sample entry to the damage says nothing
    // of its sound.
    if (!track.isDamaged() && !trackRecovery_.empty() && track.getHandlerType() == "soun" &&
        track.getObjectTypeIndication() == 0) {
        track.markDamaged(trackRecovery_);
    }
    trackRecovery_.clear();
    if (!track.isDamaged()) return;
    keepDamaged(track, track.getDamage());
    position_ = track.getEnd();
    seekTo(position_);
}

void Mpeg4AtomFactory::keepDamaged(TrackAtom& track, const std::string& why) {
    if (!track.isDamaged()) track.markDamaged(why);
    *log_ << "Mpeg4AtomFactory::parseAtom() " << describe(track) << " is damaged and kept without its samples: "
          << track.getDamage() << "\n";
}

// The rest of `parent`, the rest of the child that failed included, is given
// up; its reader's caller goes on with the box after it.
void Mpeg4AtomFactory::recover(Mpeg4Box& parent, const std::string& message) {
    if (trackRecovery_.empty()) trackRecovery_ = message;
    *log_ << message << "\n";
    *log_ << "Mpeg4AtomFactory::parseAtom() skipping child data and attempting to recover parent "
          << parent.getType() << "\n";
    const uint64_t whole = parent.getHeaderSize() + parent.getPayloadSize();
    const uint64_t read = parent.getSize() - parent.getSkippedBytes();
    parent.setSkippedBytes(whole > read ? whole - read : 0);
    position_ = parent.getEnd();
    seekTo(position_);
}

void Mpeg4AtomFactory::readDescriptorsOf(Mpeg4Box& box) {
    position_ = box.getOffset() + box.getSize();
    seekTo(position_);
    DepthLevel level(*this);
    checkDepth(box);
    parseDescriptor(box, box.getPayloadSize() - box.getFieldBytes());
}

// Each descriptor must lie inside the bytes given; the next one is read at
// the previous one's declared end, whatever its fields took.
uint64_t Mpeg4AtomFactory::parseDescriptor(Mpeg4Box& parent, uint64_t limit) {
    const uint64_t start = position_;
    const uint64_t end = start + limit;
    while (position_ < end) {
        const uint64_t offset = position_;
        unsigned char tag = 0;
        if (readBytes(&tag, 1) == 0) break;
        std::unique_ptr<Mpeg4Box> made = descriptorFor(tag, offset, parent);
        unsigned char sizeBytes[4];
        if (readBytes(sizeBytes, 4) == 0) break;
        int used = 0;
        const uint32_t size = BaseDescriptor::readExpandableSize(sizeBytes, &used);
        const uint32_t headerSize = static_cast<uint32_t>(used) + 1;
        made->setOffset(offset);
        if (headerSize > end - offset || size > end - offset - headerSize) {
            throw Mpeg4Exception(stopOnError_ ? ExceptionType::errorStop : ExceptionType::errorWarning,
                                 Mpeg4Exception::mpeg4DataAlignmentError,
                                 "Mpeg4AtomFactory::parseDescriptor() " + made->getClassName() + " at offset " +
                                     std::to_string(offset) + " of " + std::to_string(size) +
                                     " bytes runs past the end of " + describe(parent) + " at " +
                                     std::to_string(end));
        }
        countBox(*made);
        made->setHeaderSize(headerSize);
        made->setEnd(offset + headerSize + size);
        made->setPayloadSize(size);
        Mpeg4Box& descriptor = *parent.addDescriptor(std::move(made));
        descriptor.setParent(&parent);
        if (descriptor.isParseable() && !readDescriptorPayload(descriptor)) break;
        if (descriptor.hasDescriptors() && descriptor.getPayloadSize() > descriptor.getFieldBytes()) {
            readDescriptorsOf(descriptor);
        }
        descriptor.populateAttributes();
        descriptor.validateParse();
        position_ = descriptor.getEnd();
        seekTo(position_);
    }
    return position_ > start ? position_ - start : 0;
}

// A tag no descriptor has is damage to the descriptors' box (zeroed or
// scrambled bytes) like a size that does not fit: where damaged tracks are
// kept, it costs that box's track, not the file.
std::unique_ptr<Mpeg4Box> Mpeg4AtomFactory::descriptorFor(uint8_t tag, uint64_t offset, const Mpeg4Box& parent) {
    try {
        return getDescriptor(tag);
    } catch (const Mpeg4Exception& e) {
        if (!readsDamage_ || stopOnError_) throw;
        throw Mpeg4Exception(e.getCause(), ExceptionType::errorWarning, e.getId(),
                             e.getMessage() + " at offset " + std::to_string(offset) + " in " + describe(parent), e.getHeld());
    }
}

bool Mpeg4AtomFactory::readDescriptorPayload(Mpeg4Box& descriptor) {
    const uint64_t size = descriptor.getPayloadSize();
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[size == 0 ? 1 : size]);
    if (size > 0) {
        seekTo(descriptor.getOffset() + descriptor.getHeaderSize());
        if (readBytes(bytes.get(), static_cast<uint32_t>(size)) == 0) return false;
    }
    const size_t made = descriptor.getFields().size();
    descriptor.parseHeader(bytes.get(), static_cast<size_t>(size));
    countFields(descriptor, made);
    return true;
}

void Mpeg4AtomFactory::checkDepth(const Mpeg4Box& box) const {
    if (depth_ <= maxDepth) return;
    throw Mpeg4Exception(ExceptionType::errorStop, Mpeg4Exception::mpeg4DataAlignmentError,
                         "Mpeg4AtomFactory::parseAtom() boxes nest deeper than " + std::to_string(maxDepth) +
                             " levels at " + describe(box));
}

void Mpeg4AtomFactory::countBox(const Mpeg4Box& box) {
    if (box.getType() == "trak" && ++trackCount_ > maxTrackCount_) {
        throw Mpeg4Exception(Mpeg4Exception::Cause::beyondLimits, ExceptionType::errorStop, Mpeg4Exception::mpeg4DataAlignmentError,
                             "Mpeg4AtomFactory::parseAtom() more than " + std::to_string(maxTrackCount_) +
                                 " tracks in the file at " + describe(box), "more than " + std::to_string(maxTrackCount_) + " tracks");
    }
    if (++boxCount_ > maxBoxCount_) {
        throw Mpeg4Exception(Mpeg4Exception::Cause::beyondLimits, ExceptionType::errorStop,
                             Mpeg4Exception::mpeg4DataAlignmentError,
                             "Mpeg4AtomFactory::parseAtom() more than " + std::to_string(maxBoxCount_) +
                                 " boxes in the file at " + describe(box),
                             "more than " + std::to_string(maxBoxCount_) + " boxes");
    }
    // The fields a box is made with count as well: a box whose payload is
    // never decoded (media data, an empty payload) holds them all the same,
    // and thousands of such boxes held 45 MB uncounted.
    countFields(box, 0);
}

void Mpeg4AtomFactory::countFields(const Mpeg4Box& box, size_t counted) {
    fieldCount_ += box.getFields().size() - counted;
    if (fieldCount_ <= maxFieldCount_) return;
    throw Mpeg4Exception(Mpeg4Exception::Cause::beyondLimits, ExceptionType::errorStop, Mpeg4Exception::mpeg4DataAlignmentError,
                         "Mpeg4AtomFactory::parseAtom() more than " + std::to_string(maxFieldCount_) +
                             " fields in the file at " + describe(box), "more than " + std::to_string(maxFieldCount_) + " fields");
}

uint64_t Mpeg4AtomFactory::fileEnd(const Mpeg4Box& box) const {
    const Mpeg4Box* root = &box;
    while (root->getParent() != nullptr) root = root->getParent();
    return root->getEnd();
}

uint32_t Mpeg4AtomFactory::readBytes(unsigned char* bytes, uint32_t count) {
    if (source_ == nullptr || count == 0) return 0;
    uint32_t got = 0;
    while (got < count) {
        ReadRequest request(RAW_BYTES, static_cast<int32_t>(count - got));
        request.setBuffer(bytes + got);
        source_->read(request);
        const int32_t returned = request.getReturnedSize();
        if (returned <= 0) break;
        got += static_cast<uint32_t>(returned) < count - got ? static_cast<uint32_t>(returned) : count - got;
    }
    if (got > 0 && got < count) std::memset(bytes + got, 0, count - got);
    return got;
}

void Mpeg4AtomFactory::seekTo(uint64_t position) { seekFromBeginning(static_cast<int64_t>(position)); }

int64_t Mpeg4AtomFactory::seekRelative(int64_t offset) {
    return source_ == nullptr ? -1 : source_->seekRelative(offset);
}

int64_t Mpeg4AtomFactory::seekFromBeginning(int64_t position) {
    return source_ == nullptr ? -1 : source_->seekFromBeginning(position);
}

void Mpeg4AtomFactory::putUInt32BE(uint32_t value, unsigned char* bytes) {
    bytes[0] = static_cast<unsigned char>(value >> 24);
    bytes[1] = static_cast<unsigned char>(value >> 16);
    bytes[2] = static_cast<unsigned char>(value >> 8);
    bytes[3] = static_cast<unsigned char>(value);
}

uint32_t Mpeg4AtomFactory::readUInt32BE(const unsigned char* bytes) {
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | static_cast<uint32_t>(bytes[3]);
}

uint64_t Mpeg4AtomFactory::readUInt64BE(const unsigned char* bytes) {
    return static_cast<uint64_t>(readUInt32BE(bytes)) << 32 | readUInt32BE(bytes + 4);
}
