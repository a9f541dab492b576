#include "players/media/AviPlayModelStrategy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>

#include "framework/ObjectPool.h"
#include "framework/ProcessLog.h"
#include "framework/ZembException.h"
#include "players/media/AVIChunk.h"
#include "players/media/AviAudioTiming.h"
#include "players/media/AviAudioVideoChunkSplitter.h"
#include "players/media/AviChunkFilter.h"
#include "players/media/AviExtendedIndex.h"
#include "players/media/AviLostStart.h"
#include "players/media/FileSourceFilter.h"
#include "players/media/HeaderChunk.h"
#include "players/media/IndexAVI.h"
#include "players/media/LayerHeaderChoice.h"
#include "players/media/MediaException.h"
#include "players/media/MpegAudioFrameHeader.h"
#include "players/media/IndexFilter.h"
#include "players/media/LeadingPictureCounter.h"
#include "players/media/Mp3LeadIn.h"
#include "players/media/PackingStretches.h"
#include "players/media/ReadRequest.h"
#include "players/media/RiffBytes.h"
#include "players/media/SourceFilter.h"
#include "players/media/SyncLayerFilter.h"
#include "players/media/VideoDecoderTavlonStrategy.h"
#include "players/media/VideoKind.h"
#include "tools/FileUtility.h"
#include "tools/MemoryBuffer.h"

namespace {

// An entry offset counts from the movi list's "LIST" header, 12 bytes
// before the movi data start.
constexpr int64_t kEntryBase = 12;
constexpr int kBlockAlignAt = 12;
constexpr int kWaveFormatSize = 18;
constexpr int kBitmapHeaderSize = 40;
// How far a movie without an index of its pictures is read at open for its
// first picture chunk.
constexpr int32_t kChunksToFirstPicture = 4096;
// The longest a picture may stand. No movie holds one longer (slide shows
// and a still over a song or an album last seconds to an hour); a header
// that says more is damaged or hostile, and the movie played as it says
// would sit on its first picture for the rest of the session.
constexpr double kLongestPictureSeconds = 86400.0;
// How many key pictures after the first are looked at for a layer header
// that gives the file's picture size, where the first gives another.
constexpr int32_t kKeyPicturesForHeaders = 16;
// How many picture chunks after the first picture are read for a B picture,
// which tells that the stream shows its pictures out of their coded order.
constexpr int32_t kChunksForOrder = 16;

// Whether a chunk holds a B picture: a video object plane coded as one.
bool holdsBPicture(const unsigned char* bytes, int64_t length) {
    constexpr uint32_t kPlaneStartCode = 0x000001B6;
    constexpr int kBPlane = 2;
    uint32_t code = 0xFFFFFFFFu;
    for (int64_t i = 0; bytes != nullptr && i + 1 < length; ++i) {
        code = code << 8 | bytes[i];
        if (code == kPlaneStartCode && (bytes[i + 1] >> 6) == kBPlane) return true;
    }
    return false;
}

int32_t clampToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, 0, std::numeric_limits<int32_t>::max()));
}

// While it lives, the chunk filter reads the chunk headers only: a pass
// that indexes the movie wants where the chunks lie, not what they hold.
class HeadersOnly {
public:
    explicit HeadersOnly(AviChunkFilter& chunks) : chunks_(chunks) { chunks_.setHeadersOnly(true); }
    ~HeadersOnly() {
        try {
            chunks_.setHeadersOnly(false);
        } catch (...) {
            // The next open or seek positions the input afresh.
        }
    }
    HeadersOnly(const HeadersOnly&) = delete;
    HeadersOnly& operator=(const HeadersOnly&) = delete;

private:
    AviChunkFilter& chunks_;
};

// While it lives, the chunk filter's movie data end at `end`.
class DataEnd {
public:
    DataEnd(AviChunkFilter& chunks, int64_t end) : chunks_(chunks) { chunks_.setDataEnd(end); }
    ~DataEnd() { chunks_.setDataEnd(0); }
    DataEnd(const DataEnd&) = delete;
    DataEnd& operator=(const DataEnd&) = delete;

private:
    AviChunkFilter& chunks_;
};

// "parts 2 to 5", "part 3": the parts [first, last] counted from 1.
std::string partsNamed(size_t first, size_t last) {
    if (first == last) return "RIFF part " + std::to_string(first + 1);
    return "RIFF parts " + std::to_string(first + 1) + " to " + std::to_string(last + 1);
}

}  // namespace

void AviPlayModelStrategy::ChunkReleaser::operator()(Chunk* chunk) const { releaseChunk(chunk, pool); }

AviPlayModelStrategy::AviPlayModelStrategy() { setClassType("AviPlayModelStrategy"); }

AviPlayModelStrategy::~AviPlayModelStrategy() {
    if (source_ != nullptr) source_->reset();
    if (index_ != nullptr) index_->clear();
}

void AviPlayModelStrategy::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkName == "inputFilter") {
        source_ = linkAs<SourceFilter>(linkName, object);
    } else if (linkName == "chunkFilter") {
        chunkFilter_ = linkAs<AviChunkFilter>(linkName, object);
    } else if (linkName == "indexFilter") {
        indexFilter_ = linkAs<IndexFilter>(linkName, object);
    } else if (linkName == "indexAVI") {
        index_ = linkAs<IndexAVI>(linkName, object);
    } else if (linkName == "chunkSplitter") {
        splitter_ = linkAs<AviAudioVideoChunkSplitter>(linkName, object);
    } else {
        MediaModelInterface::addObjectPointer(linkName, object);
    }
}

void AviPlayModelStrategy::requireChain() {
    if (source_ == nullptr || chunkFilter_ == nullptr || indexFilter_ == nullptr || index_ == nullptr ||
        splitter_ == nullptr || getVideoFilter() == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                                     "AviPlayModelStrategy " + getName() +
                                         " needs inputFilter, chunkFilter, indexFilter, indexAVI, chunkSplitter and "
                                         "videoFilter");
    }
}

void AviPlayModelStrategy::resetChain() {
    if (source_ != nullptr) source_->reset();
    if (chunkFilter_ != nullptr) {
        chunkFilter_->reset();
        chunkFilter_->setIndex(nullptr);
    }
    if (indexFilter_ != nullptr) indexFilter_->reset();
    if (index_ != nullptr) index_->clear();
    if (getAudioFilter() != nullptr) getAudioFilter()->reset();
    if (splitter_ != nullptr) splitter_->reset();
    if (getVideoFilter() != nullptr) getVideoFilter()->reset();
}

void AviPlayModelStrategy::resetForSeek() {
    if (source_ != nullptr) source_->reset();
    if (chunkFilter_ != nullptr) chunkFilter_->reset();
    if (indexFilter_ != nullptr) indexFilter_->reset();
    if (getAudioFilter() != nullptr) getAudioFilter()->reset();
    if (splitter_ != nullptr) splitter_->reset();
    if (getVideoFilter() != nullptr) getVideoFilter()->reset();
}

void AviPlayModelStrategy::givePool() {
    ObjectPool* pool = getMemoryBufferPool();
    chunkFilter_->setPool(pool);
    splitter_->setPool(pool);
    if (getAudioFilter() != nullptr) getAudioFilter()->setPool(pool);
    indexFilter_->setPool(pool);
    getVideoFilter()->setPool(pool);
}

bool AviPlayModelStrategy::open(const std::string& fileName, int32_t, MediaModelInterface*, int32_t) {
    requireChain();
    // A model opened again after a refused file starts from nothing.
    clearVideoFormats();
    clearAudioFormats();
    resetChain();
    headers_.clear();
    streamHeaders_.reset();
    streamKind_.clear();
    leadingPictures_.clear();
    start_ = {};
    packing_.reset();
    pictureChunks_.reset();
    frameRate_ = 0.0;
    duration_ = 0;
    indexedByParts_ = false;
    givePool();
    indexFilter_->setLeaveOutForeignEntries(true);
    // The parts of an extended file are indexed one by one, each by the
    // best index that holds for it.
    chunkFilter_->setPartsIndexedApart(true);
    source_->open(fileName);
    lostStart_.clear();
    readPastLostStart(fileName);

    try {
        indexPass();
    } catch (const ZembException& e) {
        if (getHeader() != nullptr) throw;
        // The header could not be read: the chunk filter says why in its
        // own terms ("the AVI file's header runs past 8 MB ...").
        writeProcessLog("AviPlayModelStrategy: " + fileName + ": its header cannot be read: " + e.getMessage());
        if (!FileUtility::isAviFile(fileName)) {
            throw MediaRefusal(FileUtility::whyNotAMovie(fileName));
        }
        throw MediaRefusal("its header is damaged: the player cannot find where its pictures begin");
    }
    if (getHeader() == nullptr) return false;
    if (getHeader()->getVideoStreamCount() == 0) {
        // Refused: the parser leaves the model not current.
        listAudioFormat();
        return false;
    }
    if (getHeader()->getAudioStreamCount() > 1) {
        writeProcessLog("AviPlayModelStrategy: the movie holds " +
                        std::to_string(getHeader()->getAudioStreamCount()) +
                        " sound streams; the first is played, the others are left out");
    }
    refuseUnplayableFrameRate();
    indexEveryPart();
    leaveOutSurplusGuesses();
    refuseWithoutPictures();
    limitLength();
    // Playback reads the data chunks straight from the chunk filter, which
    // steps over a damaged chunk by the index.
    splitter_->setInputFilter(chunkFilter_);
    chunkFilter_->reset();
    chunkFilter_->setIndex(index_);
    findStreamHeaders();
    learnPacking();
    tellSoundByItsFrames();
    timeSound();
    learnStart();
    index_->alignAudio();
    source_->seekFromBeginning(getHeader()->getMoviPosition() + 4);
    chunkFilter_->reset();

    listAudioFormat();
    if (!listVideoFormat()) return false;
    placeStart();
    return true;
}

void AviPlayModelStrategy::readPastLostStart(const std::string& fileName) {
    auto* file = dynamic_cast<FileSourceFilter*>(source_);
    if (file == nullptr || FileUtility::isAviFile(fileName)) return;
    const int64_t size = file->getSize();
    unsigned char head[8] = {};
    const AviByteReader read = [this](int64_t position, unsigned char* bytes, int64_t count) {
        return chunkFilter_->peekBytes(position, bytes, count);
    };
    if (size < 8 || !read(0, head, 8) || std::any_of(head, head + 8, [](unsigned char b) { return b != 0; })) return;
    const AviLostStart::Repair repair = AviLostStart::repair(read, size);
    if (!repair.detail.empty()) writeProcessLog("AviPlayModelStrategy: " + fileName + ": its start is zeros; " + repair.detail);
    if (repair.patches == nullptr) {
        if (!repair.refusal.empty()) throw MediaRefusal(repair.refusal);
        return;
    }
    file->setPatches(repair.patches);
    file->seekFromBeginning(0);
    chunkFilter_->reset();
    lostStart_ = repair.leftOut;
}

std::string AviPlayModelStrategy::soundLeftOut() const {
    if (chunkFilter_ == nullptr || !chunkFilter_->hasUnnamedSound()) return {};
    return "its sound stream's header is damaged and cannot be read";
}

void AviPlayModelStrategy::indexPass() {
    ObjectPool* pool = getMemoryBufferPool();
    // A movie without an index is indexed by where its chunks lie, which
    // their headers tell: their payloads are not read.
    const HeadersOnly headersOnly(*chunkFilter_);
    for (;;) {
        ReadRequest request(CHUNK, 1);
        indexFilter_->read(request);
        if (request.getReturnedSize() <= 0 || request.getChunk() == nullptr) return;
        std::unique_ptr<Chunk, ChunkReleaser> chunk(request.getChunk(), ChunkReleaser{pool});
        auto* avi = dynamic_cast<AVIChunk*>(chunk.get());
        if (avi == nullptr) continue;
        if (avi->getType() == AVIChunk::headerChunk) {
            if (auto* header = dynamic_cast<HeaderChunk*>(avi)) {
                // The stream records hold what the header says; its bytes
                // are not needed any more.
                MemoryBuffer* buffer = header->getMemoryBuffer();
                header->setMemoryBuffer(nullptr);
                if (pool != nullptr) pool->release(buffer);
                chunk.release();
                keepHeader(std::unique_ptr<HeaderChunk>(header));
            }
        } else if (avi->getType() == AVIChunk::indexChunk) {
            // The index chunk's buffer is as large as the index: it would
            // only bloat the pool.
            delete avi->getMemoryBuffer();
            avi->setMemoryBuffer(nullptr);
        }
    }
}

void AviPlayModelStrategy::indexEveryPart() {
    const std::vector<AviMoviPart> parts = chunkFilter_->getMoviParts();
    if (parts.size() < 2) return;
    AviChunkFilter& chunks = *chunkFilter_;
    AviExtendedIndex standard(
        [&chunks](int64_t position, unsigned char* bytes, int64_t count) {
            return chunks.peekBytes(position, bytes, count);
        },
        source_->getSize(), parts);
    standard.read(*getHeader());
    std::vector<AviPartChunks> taken(parts.size());
    // The first part by its "idx1" when the index pass took it.
    const bool byIdx1 = indexFilter_->isIndexComplete();
    if (byIdx1) taken.front() = chunksIndexed();
    size_t byStandard = 0;
    size_t walked = 0;
    std::string why;
    for (size_t first = byIdx1 ? 1 : 0; first < parts.size();) {
        if (standard.indexes(first)) {
            taken[first] = standard.chunksOf(first);
            ++byStandard;
            ++first;
            continue;
        }
        // A run of parts that no index holds is read by its chunks.
        size_t last = first;
        while (last + 1 < parts.size() && !standard.indexes(last + 1)) ++last;
        if (why.empty()) why = partsNamed(first, last) + ": " + standard.damageOf(first);
        walkParts(parts, first, last, &taken);
        walked += last - first + 1;
        first = last + 1;
    }
    fillIndex(taken);
    indexedByParts_ = true;
    writeProcessLog("AviPlayModelStrategy: the " + std::to_string(parts.size()) + " RIFF parts are indexed, " +
                    (byIdx1 ? "the first by its idx1, " : "") + std::to_string(byStandard) +
                    " by their standard indexes, " + std::to_string(walked) + " by their chunks: " +
                    std::to_string(index_->getVideoCount()) + " pictures, " + std::to_string(index_->getAudioCount()) +
                    " sound chunks");
    if (!why.empty()) writeProcessLog("AviPlayModelStrategy: the chunks are read instead in " + why);
    takeExtendedFrameCount(parts.front());
}

AviPartChunks AviPlayModelStrategy::chunksIndexed() const {
    AviPartChunks chunks;
    const int64_t base = index_->getMoviOffset() - kEntryBase;
    chunks.pictures.reserve(static_cast<size_t>(index_->getVideoCount()));
    for (int32_t i = 0; i < index_->getVideoCount(); ++i) {
        const int32_t size = index_->getVideoSize(i, 0);
        chunks.pictures.push_back({base + index_->getVideoOffset(i), size, index_->getVideoFlags(i)});
    }
    chunks.sounds.reserve(static_cast<size_t>(index_->getAudioCount()));
    for (int32_t i = 0; i < index_->getAudioCount(); ++i) {
        chunks.sounds.push_back({base + index_->getAudioOffset(i), index_->getAudioSize(i), 0});
    }
    return chunks;
}

void AviPlayModelStrategy::walkParts(const std::vector<AviMoviPart>& parts, size_t first, size_t last,
                                     std::vector<AviPartChunks>* taken) {
    const HeadersOnly headersOnly(*chunkFilter_);
    // Damage at the end of the last part is not searched past it: the
    // parts after it have an index of their own.
    const DataEnd dataEnd(*chunkFilter_, parts[last].end);
    source_->seekFromBeginning(parts[first].dataStart);
    chunkFilter_->reset();
    size_t p = first;
    for (;;) {
        // The chunks delivered stand one after the other from there.
        const int64_t position = parts[first].dataStart + chunkFilter_->getStreamPosition();
        ReadRequest request(CHUNK, 1);
        chunkFilter_->read(request);
        const ChunkHandle chunk(request.getChunk(), ChunkReleaser{getMemoryBufferPool()});
        if (request.getReturnedSize() <= 0 || chunk == nullptr) break;
        while (p <= last && position >= parts[p].end) ++p;
        if (p > last) break;
        auto* avi = dynamic_cast<AVIChunk*>(chunk.get());
        // The bytes between two parts arrive as junk.
        if (avi == nullptr || position < parts[p].dataStart) continue;
        // An empty chunk of its kind stands for one stepped over as damaged,
        // as in the pass over the movie's chunks: the times after it hold.
        if (avi->getType() == AVIChunk::videoChunk) {
            const uint32_t flags = indexFilter_->isKeyPicture(*avi) ? 16u : 0u;
            (*taken)[p].pictures.push_back({position, avi->getSize(), flags});
        } else if (avi->getType() == AVIChunk::audioChunk) {
            (*taken)[p].sounds.push_back({position, avi->getSize(), 0});
        }
    }
    chunkFilter_->reset();
}

void AviPlayModelStrategy::fillIndex(const std::vector<AviPartChunks>& taken) {
    size_t pictures = 0;
    size_t sounds = 0;
    for (const AviPartChunks& part : taken) {
        pictures += part.pictures.size();
        sounds += part.sounds.size();
    }
    // The index counts its entries in 32 bits.
    constexpr size_t most = static_cast<size_t>(std::numeric_limits<int32_t>::max());
    index_->dropEntries();
    index_->reserveEntries(static_cast<int32_t>(std::min(pictures, most)),
                           static_cast<int32_t>(std::min(sounds, most)));
    // File positions: the index stores them by the same rule as "idx1"
    // offsets. The parts come in file order, and so do their chunks.
    for (const AviPartChunks& part : taken) {
        for (const AviIndexedChunk& chunk : part.pictures) {
            if (index_->getVideoCount() == std::numeric_limits<int32_t>::max()) break;
            index_->addVideoEntry(chunk.position, chunk.size, chunk.flags, chunk.size);
        }
    }
    int64_t soundBefore = 0;
    for (const AviPartChunks& part : taken) {
        for (const AviIndexedChunk& chunk : part.sounds) {
            if (index_->getAudioCount() == std::numeric_limits<int32_t>::max()) break;
            index_->addAudioEntry(chunk.position, chunk.size, soundBefore);
            soundBefore += chunk.size;
        }
    }
}

void AviPlayModelStrategy::takeExtendedFrameCount(const AviMoviPart& first) {
    HeaderChunk& header = *getHeader();
    const uint32_t stated = header.getVideoFrameCount(0);
    const uint32_t extended = header.getExtendedFrameCount();
    if (extended <= stated) return;
    // Some writers count the first part's pictures only in the stream
    // header, as the main header does, and the whole movie's in the
    // extended header. Others count every stream's chunks there: a stream
    // header that counts more than the first part holds is believed.
    int64_t firstPart = 0;
    const int32_t count = index_->getVideoCount();
    while (firstPart < count &&
           index_->getMoviOffset() + index_->getVideoOffset(static_cast<int32_t>(firstPart)) - kEntryBase < first.end) {
        ++firstPart;
    }
    if (stated > firstPart) return;
    writeProcessLog("AviPlayModelStrategy: the video stream header gives " + std::to_string(stated) +
                    " pictures, those of the first RIFF part; the extended header " + std::to_string(extended));
    header.setVideoFrameCount(0, extended);
}

void AviPlayModelStrategy::refuseUnplayableFrameRate() {
    const double rate = getHeader()->getVideoFrameRate(0);
    // A rate of 0 has no times at all; it is played without them.
    if (!(rate > 0.0) || rate >= 1.0 / kLongestPictureSeconds) return;
    char apart[32];
    std::snprintf(apart, sizeof(apart), "%.0f", 1.0 / rate);
    throw MediaRefusal("its header puts its pictures " + std::string(apart) +
                             " seconds apart, and a picture may stand for a day at most");
}

AviPlayModelStrategy::ChunkHandle AviPlayModelStrategy::firstPictureChunk(bool withBytes) {
    source_->seekFromBeginning(getHeader()->getMoviPosition() + 4);
    chunkFilter_->reset();
    for (int32_t k = 0; k < kChunksToFirstPicture; ++k) {
        ReadRequest request(CHUNK, 1);
        chunkFilter_->read(request);
        ChunkHandle chunk(request.getChunk(), ChunkReleaser{getMemoryBufferPool()});
        if (request.getReturnedSize() <= 0 || chunk == nullptr) break;
        auto* avi = dynamic_cast<AVIChunk*>(chunk.get());
        if (avi == nullptr || avi->getType() != AVIChunk::videoChunk) continue;
        if (!withBytes || (avi->getSize() > 0 && avi->getPayload() != nullptr)) return chunk;
    }
    return ChunkHandle(nullptr, ChunkReleaser{getMemoryBufferPool()});
}

void AviPlayModelStrategy::refuseWithoutPictures() {
    if (index_->getVideoCount() > 0) {
        if (!picturesAllEmpty()) return;
        // An empty chunk repeats the picture before it, and none comes first.
        writeProcessLog("AviPlayModelStrategy: its " + std::to_string(index_->getVideoCount()) +
                        " picture chunks are all empty");
        throw MediaRefusal("the file holds no pictures");
    }
    // An index without pictures (a file without "idx1" keeps none) says
    // nothing of them: the first picture chunk tells whether any can be read.
    if (firstPictureChunk(false) != nullptr) return;
    const std::string damage = chunkFilter_->getDamage();
    if (damage.empty()) {
        // Opened, it would show nothing and end at once, as if it had played.
        writeProcessLog("AviPlayModelStrategy: the movie data hold no picture chunk");
        throw MediaRefusal("the file holds no pictures");
    }
    writeProcessLog("AviPlayModelStrategy: no picture can be read: " + damage + ", and no index names one after it");
    // A movi list that runs past the end of the file: a download stopped
    // before the first picture came whole.
    const HeaderChunk& header = *getHeader();
    if (header.getMoviSize() > 0 && header.getMoviPosition() + header.getMoviSize() > source_->getSize()) {
        throw MediaRefusal("the file is incomplete: it ends before its pictures");
    }
    throw MediaRefusal("the file is damaged where its pictures begin, and it has no index to find them past "
                             "the damage");
}

bool AviPlayModelStrategy::picturesAllEmpty() {
    const int32_t count = index_->getVideoCount();
    for (int32_t i = 0; i < count; ++i) {
        if (index_->getVideoSize(i, 0) > 0) return false;
    }
    // An index whose sizes lie may call every chunk empty: the first chunks'
    // own headers tell.
    for (int32_t i = 0; i < std::min(count, kChunksForOrder); ++i) {
        if (!holdsNoPicture(i)) return false;
    }
    return true;
}

void AviPlayModelStrategy::leaveOutSurplusGuesses() {
    std::vector<AviChunkFilter::GuessedPicture> guesses = chunkFilter_->getGuessedPictures();
    const int64_t stated = getHeader()->getVideoFrameCount(0);
    const int64_t found = index_->getVideoCount();
    if (guesses.empty() || stated <= 0 || found <= stated) return;
    // A picture's name with a bit or two damaged is likelier a picture than
    // a name of no likeness that begins with the same bytes.
    std::stable_sort(guesses.begin(), guesses.end(),
                     [](const auto& a, const auto& b) { return a.nameBits > b.nameBits; });
    guesses.resize(static_cast<size_t>(std::min<int64_t>(found - stated, static_cast<int64_t>(guesses.size()))));
    std::vector<int64_t> out;
    for (const auto& guess : guesses) out.push_back(guess.position);
    std::sort(out.begin(), out.end());
    AviPartChunks chunks = chunksIndexed();
    chunks.pictures.erase(std::remove_if(chunks.pictures.begin(), chunks.pictures.end(),
                                         [&out](const AviIndexedChunk& chunk) {
                                             return std::binary_search(out.begin(), out.end(), chunk.position);
                                         }),
                          chunks.pictures.end());
    fillIndex({chunks});
    writeProcessLog("AviPlayModelStrategy: the video stream header gives " + std::to_string(stated) +
                    " pictures, the chunks " + std::to_string(found) + "; " + std::to_string(out.size()) +
                    (out.size() == 1 ? " chunk" : " chunks") +
                    " taken for pictures by their first bytes alone, from byte " + std::to_string(out.front()) +
                    ", are left out");
}

void AviPlayModelStrategy::limitLength() {
    const int32_t indexed = index_->getVideoCount();
    int64_t length = indexed;
    const int64_t stated = getHeader()->getVideoFrameCount(0);
    if (!indexFilter_->isIndexComplete() && !isExtendedFormat() && stated > indexed && endsInACutChunk()) {
        // Without an index chunk, the file may be cut short: its header then
        // gives the whole length, as far as the movie data the header
        // announces could hold it at the size of the pictures held (and a
        // second more, for the spread of their sizes).
        const int64_t held = std::max<int64_t>(source_->getSize() - index_->getMoviOffset(), 1);
        const double announced = std::max<double>(static_cast<double>(getHeader()->getMoviSize()), held);
        const double rate = index_->getFrameRate() > 0.0 ? index_->getFrameRate() : 25.0;
        const double couldHold = indexed * announced / held * 1.1 + rate;
        length = std::min<int64_t>(stated, static_cast<int64_t>(std::min(couldHold, 2147483647.0)));
        length = std::max<int64_t>(length, indexed);
    }
    if (length != stated) {
        writeProcessLog("AviPlayModelStrategy: the video stream header gives " + std::to_string(stated) +
                        " pictures, the file holds " + std::to_string(indexed) + "; the movie counts " +
                        std::to_string(length));
    }
    // Seeks take their share of the length from the index.
    index_->setVideoFrameCount(static_cast<int32_t>(length));
}

bool AviPlayModelStrategy::isExtendedFormat() {
    if (indexedByParts_) return true;
    HeaderChunk& header = *getHeader();
    const bool videoIndexed = header.getVideoStreamCount() > 0 && !header.getVideoStream(0).superIndex.empty();
    const bool soundIndexed = header.getAudioStreamCount() > 0 && !header.getAudioStream(0).superIndex.empty();
    return videoIndexed || soundIndexed || header.getExtendedFrameCount() > 0;
}

bool AviPlayModelStrategy::endsInACutChunk() {
    const int64_t base = index_->getMoviOffset() - kEntryBase;
    int64_t end = index_->getMoviOffset();
    if (index_->getVideoCount() > 0) {
        const int32_t last = index_->getVideoCount() - 1;
        const int64_t total = AVIChunk::totalSizeFor(index_->getVideoSize(last, 0));
        end = std::max(end, base + index_->getVideoOffset(last) + total);
    }
    if (index_->getAudioCount() > 0) {
        const int32_t last = index_->getAudioCount() - 1;
        end = std::max(end, base + index_->getAudioOffset(last) + AVIChunk::totalSizeFor(index_->getAudioSize(last)));
    }
    const int64_t size = source_->getSize();
    // The file ends with them (a last pad byte that was not written aside).
    if (end >= size - 1) return false;
    // What follows is a chunk header cut short, or a chunk that runs past
    // the end; anything else (a whole chunk, a header that lies) is not
    // what a download stopped early leaves.
    unsigned char header[8];
    if (size - end < static_cast<int64_t>(sizeof(header))) return true;
    if (!chunkFilter_->peekChunkHeader(end, header) || !riff::isStreamDataId(header)) return false;
    return end + AVIChunk::totalSizeFor(riff::read32(header + 4)) > size + 1;
}

void AviPlayModelStrategy::keepHeader(std::unique_ptr<HeaderChunk> header) { headers_.push_back(std::move(header)); }

void AviPlayModelStrategy::timeSound() {
    HeaderChunk& header = *getHeader();
    if (header.getAudioStreamCount() == 0 || index_->getAudioCount() == 0) return;
    const unsigned char* format = header.getAudioFormat(0);
    if (format == nullptr) return;
    if (riff::read16(format) != AudioFormat::mpegLayer3) {
        AviAudioTiming::apply(header, *index_, nullptr, 0);
        return;
    }
    // The first audio chunks tell whether the sound starts with a Xing
    // frame, and what their frames hold.
    AviAudioTiming::apply(header, *index_, [this](int32_t entry, std::string* bytes) {
        ChunkHandle chunk(nullptr, ChunkReleaser{getMemoryBufferPool()});
        try {
            chunk = soundChunk(entry);
        } catch (const ZembException& e) {
            // The chunks after the first only check the header: damage
            // there ends the look, as it ends nothing when the movie plays.
            if (entry == 0) throw;
            writeProcessLog("AviPlayModelStrategy: sound chunk " + std::to_string(entry) +
                            " could not be read for its frames: " + e.getMessage());
            return false;
        }
        const auto* avi = static_cast<const AVIChunk*>(chunk.get());
        if (avi == nullptr) return false;
        if (avi->getPayload() != nullptr && avi->getSize() > 0) {
            bytes->assign(reinterpret_cast<const char*>(avi->getPayload()), static_cast<size_t>(avi->getSize()));
        }
        return true;
    });
}

AviPlayModelStrategy::ChunkHandle AviPlayModelStrategy::soundChunk(int32_t entry) {
    return lookAtChunk(index_->getAudioOffset(entry), AVIChunk::audioChunk);
}

// A wave format tag of MPEG Layer I or II (0x50) over MP3 frames (the tag
// 0x55 with two bits cleared) named the sound "MPEG Layer I" and left it
// out: the first frame's own header tells the layer, and MP3 is played as
// MP3.
void AviPlayModelStrategy::tellSoundByItsFrames() {
    constexpr uint16_t kMpegLayer12 = 0x50;
    constexpr int32_t kLookedAt = 4096;
    HeaderChunk& header = *getHeader();
    if (header.getAudioStreamCount() == 0 || index_->getAudioCount() == 0) return;
    unsigned char* format = header.getAudioFormat(0);
    if (format == nullptr || header.getAudioFormatSize(0) < 2 || riff::read16(format) != kMpegLayer12) return;
    const ChunkHandle chunk = soundChunk(0);
    const auto* avi = static_cast<const AVIChunk*>(chunk.get());
    const unsigned char* payload = avi != nullptr ? avi->getPayload() : nullptr;
    if (payload == nullptr) return;
    const int32_t size = std::min(avi->getSize(), kLookedAt);
    MpegAudioFrameHeader frame;
    int32_t at = 0;
    while (at + 4 <= size && !frame.parse(payload + at, size - at)) ++at;
    if (at + 4 > size || frame.layer != 3) return;
    writeProcessLog("AviPlayModelStrategy: the sound's wave format says MPEG Layer I or II, its frames are MP3's; "
                    "it is played as MP3");
    format[0] = static_cast<unsigned char>(AudioFormat::mpegLayer3 & 0xFF);
    format[1] = static_cast<unsigned char>(AudioFormat::mpegLayer3 >> 8);
    header.setAudioFormatTag(0, AudioFormat::mpegLayer3);
}

void AviPlayModelStrategy::learnStart() {
    start_ = {};
    const int32_t count = index_->getVideoCount();
    // A first chunk left empty holds the pictures back already: only the
    // sound's start applies there.
    if (count >= 2 && index_->getVideoSize(0, 0) > 0) {
        int32_t run = 0;
        // Chunks the index calls empty cost nothing; of those it gives
        // bytes, only the first few are read for their own size, so that an
        // index that lies over a movie of empty chunks is not read chunk by
        // chunk at open.
        int32_t read = 0;
        while (1 + run < count && (index_->getVideoSize(1 + run, 0) <= 0 ||
                                   (read++ < kChunksForOrder && holdsNoPicture(1 + run)))) {
            ++run;
        }
        // A packed stream's delay is the packing's to place; of the empty
        // chunks beyond it, those the muxer wrote to start the pictures
        // after the sound are the start.
        if (1 + run < count && packingEmptiesBefore(1 + run) == 0) start_.empties = run;
        if (packing_ != nullptr) {
            start_.packedStart = packing_->startPlaces();
            start_.packedFirstLater = packing_->firstPictureLater();
        }
        // A cut keeps the pictures in their chunks and the sound of the key
        // chunk's time: the sound starts later by the delay the pictures lost.
        if (packing_ != nullptr && run == 0) start_.cutAhead = packing_->cutAheadPlaces();
        start_.reorders = bPicturesFrom(1 + run);
        // A movie cut at the key picture of an open group opens with B
        // pictures shown before that key picture, whose forward reference
        // was left behind (after the empty chunks of the pictures the cut
        // left out, where it cut after its input).
        start_.leadingLost = countLeadingPictures(0, true) > 0;
    }
    HeaderChunk& header = *getHeader();
    const double frameRate = index_->getFrameRate();
    if (header.getAudioStreamCount() == 0 || !(frameRate > 0.0)) return;
    // Never longer than the pictures: a hostile header would hold the
    // sound back for hours.
    const double stated = std::min(header.getAudioStartSeconds(0), count / frameRate);
    start_.soundSeconds = std::min(stated + start_.cutAhead / frameRate, count / frameRate);
    // A writer that delays the sound by the pictures' reordering delay,
    // rather than start the pictures a picture later, leaves each picture
    // at the place of the chunk whose decoding shows it, a call after its
    // own (mencoder's movies with B pictures: a start of a picture's time,
    // or of the whole MP3 frames that hold it); with the sound's start
    // applied, they stand where that writer put them.
    if (start_.reorders && stated * frameRate >= 0.5) start_.pictureShift = 1;
    index_->setSoundDelay(start_.soundSeconds - start_.pictureShift / frameRate);
}

bool AviPlayModelStrategy::holdsNoPicture(int32_t frame) {
    // An index whose sizes lie (each 100 bytes more, say) names an empty
    // chunk as one with bytes: the chunk's own header tells.
    int64_t size = -1;
    try {
        if (!readPictureChunk(frame, [&size](const unsigned char*, int64_t length) { size = length; })) return false;
    } catch (const ZembException&) {
        return false;
    }
    return size == 0;
}

bool AviPlayModelStrategy::bPicturesFrom(int32_t frame) {
    bool found = false;
    const auto look = [&found](const unsigned char* bytes, int64_t size) { found = found || holdsBPicture(bytes, size); };
    try {
        int32_t read = 0;
        for (int32_t k = frame; k < index_->getVideoCount() && read < kChunksForOrder && !found; ++k) {
            if (index_->getVideoSize(k, 0) <= 0) continue;
            if (!readPictureChunk(k, look)) break;
            ++read;
        }
    } catch (const ZembException& e) {
        writeProcessLog("AviPlayModelStrategy: the first pictures could not be read for their order: " + e.getMessage());
    }
    return found;
}

void AviPlayModelStrategy::placeStart() {
    if (auto* layer = dynamic_cast<SyncLayerFilter*>(getVideoFilter())) {
        layer->setPictureLead(-start_.pictureShift - start_.packedStart);
        // The first picture of a stream that reorders comes with the next
        // reference, at the last of the empty chunks before it.
        layer->setFirstPicturePlace((start_.reorders ? start_.empties : 0) + start_.packedFirstLater);
        layer->setFirstLeadingPicturesLost(start_.leadingLost);
    }
    auto* sound = dynamic_cast<SyncLayerFilter*>(getAudioFilter());
    if (sound != nullptr && hasSound()) sound->setAudioSilence(std::llround(start_.soundSeconds * soundRate()));
}

void AviPlayModelStrategy::listAudioFormat() {
    HeaderChunk& header = *getHeader();
    if (header.getAudioStreamCount() == 0) return;
    auto format = std::make_shared<AudioFormat>();
    // A format copy holds at least the 18 bytes of a wave format record.
    const unsigned char* block = header.getAudioFormat(0);
    if (block != nullptr) {
        format->setFormatTag(riff::read16(block));
        format->setChannels(riff::read16(block + 2));
        format->setSamplesPerSecond(riff::read32(block + 4));
        format->setAverageBytesPerSecond(riff::read32(block + 8));
        format->setBlockAlign(riff::read16(block + kBlockAlignAt));
        format->setBitsPerSample(riff::read16(block + 14));
        const uint16_t extra = riff::read16(block + 16);
        // The extra bytes the file holds; a larger stated size is made up
        // with zero bytes.
        const int32_t held = std::max(header.getAudioFormatSize(0) - kWaveFormatSize, 0);
        format->setExtraBytes(block + kWaveFormatSize, static_cast<uint16_t>(std::min<int32_t>(extra, held)));
        format->setExtraSize(extra);
    }
    addAudioFormat(std::move(format));
}

bool AviPlayModelStrategy::listVideoFormat() {
    HeaderChunk& header = *getHeader();
    if (header.getVideoStreamCount() == 0) return false;
    auto format = std::make_shared<VideoFormat>();
    format->setWidth(header.getVideoWidth(0));
    format->setHeight(header.getVideoHeight(0));
    format->setFourCC(header.getVideoFourCC(0));
    format->setDecoderInfo(streamHeaders_.get());
    format->setPassedOverLayer(passedOverLayer_);
    format->setStreamKind(streamKind_);
    const double rate = header.getVideoFrameRate(0);
    if (rate > 0.0 && std::isfinite(rate)) {
        frameRate_ = rate;
        const double seconds = index_->getVideoFrameCount() / rate;
        duration_ = static_cast<int32_t>(std::min(seconds, static_cast<double>(std::numeric_limits<int32_t>::max())));
    }
    addVideoFormat(std::move(format));
    return true;
}

void AviPlayModelStrategy::findStreamHeaders() {
    HeaderChunk& header = *getHeader();
    streamHeaders_ = streamHeadersOf(header);
    passedOverLayer_.clear();
    streamKind_.clear();
    if (header.getVideoStreamCount() == 0) return;
    const int32_t version = videoCodecVersion();
    if (version == 0) {
        findStreamKind();
        return;
    }
    if (version == 311) return;
    std::unique_ptr<MemoryBuffer> fromFormat = std::move(streamHeaders_);
    // A movie whose first chunks cannot be read is played as far as it can
    // be: only its stream headers are missed here.
    try {
        const ChunkHandle first = firstPictureChunk(true);
        if (first != nullptr) {
            streamHeaders_ = VideoDecoderTavlonStrategy::leadingStreamHeaders(first->getPayload(), first->getSize());
        }
    } catch (const ZembException& e) {
        writeProcessLog("AviPlayModelStrategy: no stream headers read from the first picture chunk: " +
                        e.getMessage());
    }
    // The headers that open the first picture are the stream's own, which
    // the decoder meets there anyway: they describe the pictures, whatever
    // the format's bytes after its bitmap header hold. Those count only
    // where they read as headers that give a picture size; bytes of another
    // kind taken for them refused movies that play.
    const auto givesSize = [](const std::unique_ptr<MemoryBuffer>& headers) {
        return headers != nullptr && VideoDecoderTavlonStrategy::givesPictureSize(*headers);
    };
    if (givesSize(streamHeaders_)) {
        passOverDamagedLayerHeader();
        return;
    }
    // A first layer header damaged so that it gives no size at all.
    if (streamHeaders_ != nullptr && passOverDamagedLayerHeader()) return;
    if (fromFormat == nullptr) return;
    if (givesSize(fromFormat)) {
        streamHeaders_ = std::move(fromFormat);
        return;
    }
    writeProcessLog("AviPlayModelStrategy: the " + std::to_string(fromFormat->getLength()) +
                    " bytes after the video stream format's bitmap header are no stream headers; left out");
}

bool AviPlayModelStrategy::passOverDamagedLayerHeader() {
    HeaderChunk& header = *getHeader();
    const int32_t fileWidth = header.getVideoWidth(0);
    // A negative height (pictures stored top down) gives the same size.
    const int32_t fileHeight = header.getVideoHeight(0) < 0 && header.getVideoHeight(0) > INT32_MIN
                                   ? -header.getVideoHeight(0)
                                   : header.getVideoHeight(0);
    // The headers of the next key pictures vote (LayerHeaderChoice): a
    // damaged first header is passed over for the one they agree on, which
    // decodes the first pictures too (the decoder reads it in its place).
    std::vector<std::unique_ptr<MemoryBuffer>> later;
    std::vector<int32_t> frames;
    const int32_t count = index_->getVideoCount();
    const auto take = [&later](const unsigned char* bytes, int64_t size) {
        later.push_back(VideoDecoderTavlonStrategy::leadingStreamHeaders(
            bytes, static_cast<int32_t>(std::min<int64_t>(size, std::numeric_limits<int32_t>::max()))));
    };
    try {
        int32_t looked = 0;
        for (int32_t k = index_->findNextKeyFrame(1); k > 0 && k < count && looked < kKeyPicturesForHeaders;
             k = index_->findNextKeyFrame(k + 1), ++looked) {
            if (readPictureChunk(k, take)) frames.push_back(k);
        }
    } catch (const ZembException& e) {
        writeProcessLog("AviPlayModelStrategy: the key pictures could not be read for their headers: " + e.getMessage());
    }
    LayerHeaderChoice::Choice choice = LayerHeaderChoice::choose(*streamHeaders_, later, fileWidth, fileHeight);
    if (choice.good == nullptr) return false;
    writeProcessLog("AviPlayModelStrategy: " + choice.why + ": the first is damaged, and passed over for that of picture " +
                    std::to_string(frames[static_cast<size_t>(choice.index)]));
    streamHeaders_ = std::move(choice.good);
    passedOverLayer_ = std::move(choice.passedOver);
    return true;
}

void AviPlayModelStrategy::findStreamKind() {
    if (!VideoKind::ofFourCC(videoFourCC()).empty()) return;
    // Only the refusal's words depend on it: a chunk that cannot be read
    // leaves the kind unnamed.
    try {
        const ChunkHandle first = firstPictureChunk(true);
        if (first != nullptr) streamKind_ = VideoKind::ofStream(first->getPayload(), first->getSize());
    } catch (const ZembException& e) {
        writeProcessLog("AviPlayModelStrategy: the first picture chunk could not be read for its kind: " +
                        e.getMessage());
    }
}

std::unique_ptr<MemoryBuffer> AviPlayModelStrategy::streamHeadersOf(HeaderChunk& header) const {
    const int32_t size = header.getVideoFormatSize(0);
    const unsigned char* format = header.getVideoFormat(0);
    // The format copy is even-padded: a pad byte after the headers is read
    // as stuffing.
    if (format == nullptr || size < kBitmapHeaderSize + 4) return nullptr;
    const unsigned char* bytes = format + kBitmapHeaderSize;
    if (bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 1) return nullptr;
    auto headers = std::make_unique<MemoryBuffer>();
    if (headers->set(bytes, static_cast<uint32_t>(size - kBitmapHeaderSize)) != 0) return nullptr;
    return headers;
}

int32_t AviPlayModelStrategy::prepare() {
    const VideoFormat* format = getVideoFormat();
    if (format == nullptr || format->getDecoderInfo() == nullptr) return 0;
    return VideoDecoderTavlonStrategy::giveStreamHeaders(*format) ? 0 : 1;
}

bool AviPlayModelStrategy::close() {
    resetChain();
    clearVideoFormats();
    clearAudioFormats();
    headers_.clear();
    streamHeaders_.reset();
    passedOverLayer_.clear();
    leadingPictures_.clear();
    start_ = {};
    packing_.reset();
    pictureChunks_.reset();
    return true;
}

bool AviPlayModelStrategy::hasSound() const {
    return getAudioFormatCount() > 0 && getAudioFilter() != nullptr && index_->getAudioCount() > 0;
}

void AviPlayModelStrategy::seekToEntry(int64_t offset) {
    source_->seekFromBeginning(index_->getMoviOffset() + offset - kEntryBase);
}

AviPlayModelStrategy::ChunkHandle AviPlayModelStrategy::lookAtChunk(int64_t offset, const std::string& type) {
    seekToEntry(offset);
    chunkFilter_->reset();
    ReadRequest request(CHUNK, 1);
    {
        // A look at one chunk: the damage it meets is told when it plays.
        struct Untold {
            AviChunkFilter& filter;
            explicit Untold(AviChunkFilter& f) : filter(f) { filter.setDamageTold(false); }
            ~Untold() {
                filter.reset();
                filter.setDamageTold(true);
            }
        } untold(*chunkFilter_);
        chunkFilter_->read(request);
    }
    ChunkHandle chunk(request.getChunk(), ChunkReleaser{getMemoryBufferPool()});
    const auto* avi = dynamic_cast<const AVIChunk*>(chunk.get());
    if (request.getReturnedSize() <= 0 || avi == nullptr || avi->getType() != type) chunk.reset();
    return chunk;
}

template <typename Inspect>
bool AviPlayModelStrategy::readPictureChunk(int32_t frame, Inspect inspect) {
    const ChunkHandle chunk = lookAtChunk(index_->getVideoOffset(frame), AVIChunk::videoChunk);
    const auto* avi = static_cast<const AVIChunk*>(chunk.get());
    if (avi == nullptr) return false;
    inspect(avi->getPayload(), avi->getPayload() != nullptr ? avi->getSize() : 0);
    return true;
}

int32_t AviPlayModelStrategy::videoCodecVersion() {
    HeaderChunk* header = getHeader();
    if (header == nullptr || header->getVideoStreamCount() == 0) return 0;
    return VideoDecoderTavlonStrategy::codecVersionOf(videoFourCC());
}

std::string AviPlayModelStrategy::videoFourCC() {
    const uint32_t code = getHeader()->getVideoFourCC(0);
    return {static_cast<char>(code), static_cast<char>(code >> 8), static_cast<char>(code >> 16),
            static_cast<char>(code >> 24)};
}

int32_t AviPlayModelStrategy::leadingPictures(int32_t frame) {
    const int32_t count = index_ != nullptr ? index_->getVideoCount() : 0;
    if (frame <= 0 || frame >= count || chunkFilter_ == nullptr || source_ == nullptr) return 0;
    const auto known = leadingPictures_.find(frame);
    if (known != leadingPictures_.end()) return known->second;
    const int32_t leading = countLeadingPictures(frame);
    leadingPictures_[frame] = leading;
    return leading;
}

int32_t AviPlayModelStrategy::countLeadingPictures(int32_t frame, bool overEmptyChunks) {
    LeadingPictureCounter counter;
    const auto add = [&counter](const unsigned char* bytes, int64_t size) { counter.add(bytes, size); };
    try {
        for (int32_t k = frame; k < index_->getVideoCount() && !counter.isDone(); ++k) {
            if (overEmptyChunks && k > frame && index_->getVideoSize(k, 0) <= 0) continue;
            if (!readPictureChunk(k, add)) break;
        }
    } catch (const ZembException& e) {
        // A damaged chunk there: the pictures are timed as the file holds them.
        writeProcessLog("AviPlayModelStrategy: the pictures after frame " + std::to_string(frame) +
                        " could not be read for their order: " + e.getMessage());
        return 0;
    }
    return counter.count();
}

int32_t AviPlayModelStrategy::shownPlace(int32_t frame) {
    if (frame <= 0) return 0;
    return std::max(frame + leadingPictures(frame) - packingDelayAt(frame), 0);
}

// The index's picture chunks, one place each (an empty chunk too), as the
// packing is read from them.
class AviPlayModelStrategy::PictureChunks : public PackingStretches::Frames {
public:
    explicit PictureChunks(AviPlayModelStrategy& model) : model_(model) {}
    int32_t count() override { return model_.index_->getVideoCount(); }
    int32_t span(int32_t) override { return 1; }
    int64_t size(int32_t frame) override { return model_.index_->getVideoSize(frame, 0); }
    int32_t keyAtOrBefore(int32_t frame) override { return model_.index_->findPreviousKeyFrame(frame); }
    bool read(int32_t frame, const std::function<void(const unsigned char*, int64_t)>& inspect) override {
        return model_.readPictureChunk(frame, inspect);
    }

private:
    AviPlayModelStrategy& model_;
};

void AviPlayModelStrategy::learnPacking() {
    const int32_t version = videoCodecVersion();
    if (version == 0 || version == 311) return;
    pictureChunks_ = std::make_unique<PictureChunks>(*this);
    const int32_t resolution =
        streamHeaders_ != nullptr ? VideoDecoderTavlonStrategy::timeIncrementResolution(*streamHeaders_) : 0;
    packing_ = std::make_unique<PackingStretches>(*pictureChunks_, resolution);
    packing_->keepMuxerStart();
}

int32_t AviPlayModelStrategy::packingDelayAt(int32_t frame) {
    return packing_ != nullptr ? packing_->delayOrNoneAt(frame) : 0;
}

int64_t AviPlayModelStrategy::packingEmptiesBefore(int32_t frame) {
    return packing_ != nullptr ? packing_->emptyPlacesOrNoneBefore(frame) : 0;
}

int32_t AviPlayModelStrategy::keyFrameAtShare(double percent) {
    requireChain();
    // In pictures shown: the places of the frames less the empty chunks of
    // the packing before them, where the key picture stands after the B
    // pictures of an open group that follow it.
    // The empty chunks after the first picture hold none of the movie's
    // either: the share is of the pictures, from the first one on (in a
    // movie of key pictures alone it landed on the picture before it).
    const int32_t startEmpties = start_.empties + start_.packedStart + start_.packedFirstLater;
    const int64_t empties = packingEmptiesBefore(index_->getVideoCount()) + startEmpties;
    return index_->findKeyFrameAtShare(
        percent,
        [this, startEmpties](int32_t key) {
            if (key <= 0) return 0;
            const int64_t place =
                key + leadingPictures(key) - packingEmptiesBefore(key) - (key > startEmpties ? startEmpties : 0);
            return static_cast<int32_t>(std::max<int64_t>(place, 0));
        },
        empties);
}

void AviPlayModelStrategy::seekToFrame(int32_t frame) {
    requireChain();
    frame = std::clamp(frame, 0, std::max(index_->getVideoCount() - 1, 0));
    // The placeholder a remux marks as a key frame after a key picture
    // holds no picture to start from: the key picture before it does.
    if (frame > 0 && index_->hasKeyFlag(frame) && !index_->isKeyFrame(frame)) {
        frame = std::max(index_->findPreviousKeyFrame(frame), 0);
    }
    // The pictures between a key picture and its showing (the B pictures of
    // an open group) are decoded before it is shown: the frame shown first
    // is the key picture at its own time, where the sound starts too. A
    // packed stream shows each picture as many frames after its own as the
    // file holds them back, the key picture too.
    const int32_t delay = frame > 0 ? packingDelayAt(frame) : 0;
    const int32_t lead = leadingPictures(frame) - delay;
    const int32_t shown = std::clamp(frame + lead, 0, std::max(index_->getVideoCount() - 1, 0));
    resetForSeek();
    Filter* video = getVideoFilter();
    Filter* audio = getAudioFilter();
    auto* videoLayer = dynamic_cast<SyncLayerFilter*>(video);
    const bool sound = hasSound();
    if (frame == 0) {
        source_->seekFromBeginning(index_->getMoviOffset());
        if (sound) audio->setAudioPosition(0, 0);
        video->setCurrentFrame(0, 0);
        placeStart();
        return;
    }
    if (videoLayer != nullptr) {
        videoLayer->setPictureLead(lead);
        videoLayer->setPictureDelay(delay);
    }
    const int64_t picture = index_->getVideoOffset(frame);
    if (!sound) {
        seekToEntry(picture);
        video->setCurrentFrame(frame, 0);
        return;
    }
    AudioStart start = audioStartFor(shown);
    addLeadIn(start);
    if (auto* layer = dynamic_cast<SyncLayerFilter*>(audio)) {
        layer->setAudioLeadIn(start.leadIn);
        layer->setAudioDropSamples(start.dropSamples);
        // A picture before the sound's start: silence until it begins.
        layer->setAudioSilence(index_->getSilenceBefore(shown, soundRate()));
    }
    if (picture > start.offset) {
        // The sound comes first: read from there and drop the frames met
        // before the one sought.
        seekToEntry(start.offset);
        audio->setAudioPosition(start.position, clampToInt32(start.skip));
        video->setCurrentFrame(frame, videoEntriesAfter(start.offset, frame));
    } else {
        // The picture comes first: drop the sound met before its entry.
        seekToEntry(picture);
        audio->setAudioPosition(start.position, clampToInt32(start.skip + audioBytesAfter(picture, start.entry)));
        video->setCurrentFrame(frame, 0);
    }
}

AviPlayModelStrategy::AudioStart AviPlayModelStrategy::audioStartFor(int32_t frame) const {
    AudioStart start{};
    start.entry = index_->getAudioIndexForFrame(frame);
    start.skip = index_->getAudioSkipBytes(frame);
    start.shown = index_->getAudioStart(start.entry) + start.skip;
    start.dropSamples = index_->getAudioSkipSamples(frame, soundRate());
    const unsigned char* format = index_->getAudioFormat();
    const uint16_t blockAlign = format != nullptr ? riff::read16(format + kBlockAlignAt) : 0;
    if (blockAlign != 0) {
        // Sound resumes on a block boundary of the stream.
        start.skip -= (start.skip + index_->getAudioStart(start.entry)) % blockAlign;
        if (start.skip < 0 && start.entry > 0) {
            --start.entry;
            start.skip += index_->getAudioSize(start.entry);
        }
        start.skip = std::max<int64_t>(start.skip, 0);
    }
    start.offset = index_->getAudioOffset(start.entry);
    start.position = index_->getAudioStart(start.entry) + start.skip;
    start.leadIn = 0;
    return start;
}

bool AviPlayModelStrategy::isMp3() const {
    const unsigned char* format = index_->getAudioFormat();
    return format != nullptr && riff::read16(format) == AudioFormat::mpegLayer3;
}

int32_t AviPlayModelStrategy::soundRate() const { return index_->getSoundRate(); }

void AviPlayModelStrategy::addLeadIn(AudioStart& start) const {
    if (!isMp3()) return;
    const int32_t framesPerChunk = index_->getAudioFramesPerChunk();
    const bool wholeChunks = framesPerChunk > 0 && start.skip == 0;
    // Sound timed by bytes resumes at the byte of the picture's time, inside
    // its frame: the decoder plays that frame from there, so a block
    // boundary of the stream means nothing to it.
    const int64_t resume = wholeChunks ? start.position : start.shown;
    if (wholeChunks) {
        // Chunks start frames: whole chunks before the entry.
        const int32_t entry = start.entry;
        start.entry -= Mp3LeadIn::unitsBefore(entry, framesPerChunk,
                                              [this, entry](int32_t k) { return index_->getAudioSize(entry - k); });
        start.skip = 0;
    } else {
        // Not into the bytes before the sound's first frame (a tag), which a
        // decoder would search for frames.
        const int64_t from = std::max<int64_t>(resume - Mp3LeadIn::byteSpan, index_->getAudioSoundStart());
        start.entry = std::min(index_->findAudioEntry(from), start.entry);
        start.skip = std::max<int64_t>(from - index_->getAudioStart(start.entry), 0);
    }
    start.offset = index_->getAudioOffset(start.entry);
    start.position = index_->getAudioStart(start.entry) + start.skip;
    start.leadIn = std::max<int64_t>(resume - start.position, 0);
}

int32_t AviPlayModelStrategy::videoEntriesAfter(int64_t offset, int32_t frame) const {
    int32_t count = 0;
    for (int32_t i = frame; i >= 0 && index_->getVideoOffset(i) > offset; --i) ++count;
    return count;
}

int64_t AviPlayModelStrategy::audioBytesAfter(int64_t offset, int32_t entry) const {
    int64_t bytes = 0;
    for (int32_t i = entry - 1; i >= 0 && index_->getAudioOffset(i) > offset; --i) bytes += index_->getAudioSize(i);
    return bytes;
}

void AviPlayModelStrategy::seek(double percent) {
    seekToFrame(std::max(keyFrameAtShare(percent), 0));
}

int32_t AviPlayModelStrategy::currentFrame(int32_t) {
    return getVideoFilter() != nullptr ? getVideoFilter()->getCurrentFrame() : 0;
}

double AviPlayModelStrategy::timeSeconds(int32_t stream) {
    return frameRate_ > 0.0 ? currentFrame(stream) / frameRate_ : 0.0;
}

double AviPlayModelStrategy::duration(int32_t) { return duration_; }

void AviPlayModelStrategy::setAudioConsumer(bool present) {
    if (splitter_ != nullptr) splitter_->setAudioConsumer(present);
}
