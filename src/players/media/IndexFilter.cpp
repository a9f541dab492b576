#include "players/media/IndexFilter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "framework/ProcessLog.h"
#include "framework/ZembException.h"
#include "players/media/AVIChunk.h"
#include "players/media/AviChunkFilter.h"
#include "players/media/HeaderChunk.h"
#include "players/media/IndexAVI.h"
#include "players/media/ReadRequest.h"
#include "players/media/RiffBytes.h"
#include "players/media/VideoDecoderTavlonStrategy.h"
#include "tools/MemoryBuffer.h"
#include "players/media/MediaException.h"

namespace {

constexpr int32_t kIndexEntrySize = 16;
constexpr uint32_t kKeyFrameFlags = 16;

// Index entries sampled to tell the form of their offsets.
constexpr int32_t kSampledEntries = 16;

bool isAudioId(const unsigned char* id) {
    return (id[2] == 'w' || id[2] == 'W') && (id[3] == 'b' || id[3] == 'B');
}

bool isVideoId(const unsigned char* id) {
    return (id[2] == 'd' || id[2] == 'D') && (id[3] == 'b' || id[3] == 'B' || id[3] == 'c' || id[3] == 'C');
}

// A chunk header whose FourCC is of the entry's kind: sound, picture, a
// record list for a "rec " entry, or for any other id the same characters.
bool isSameKind(const unsigned char* entry, const unsigned char* header) {
    if (isAudioId(entry) || isVideoId(entry)) {
        return isAudioId(entry) == isAudioId(header) && isVideoId(entry) == isVideoId(header);
    }
    if (riff::isFourCC(entry, "rec ")) return riff::isFourCC(header, "LIST");
    return std::memcmp(entry, header, 4) == 0;
}

// A 32-bit field of the file as a size; larger values cannot be a chunk
// anyway and stay at the largest size.
int32_t sizeField(const unsigned char* bytes) {
    return static_cast<int32_t>(std::min<uint32_t>(riff::read32(bytes), std::numeric_limits<int32_t>::max()));
}

int32_t clampToInt32(uint64_t value) {
    return static_cast<int32_t>(std::min<uint64_t>(value, std::numeric_limits<int32_t>::max()));
}

// The bytes of the chunk's buffer from its start, at most `count`. A chunk
// read without its payload (AviChunkFilter::setHeadersOnly) holds only the
// length of its buffer.
int64_t heldBytes(const AVIChunk& chunk, int64_t count) {
    const MemoryBuffer* buffer = chunk.getMemoryBuffer();
    if (buffer == nullptr || buffer->getData() == nullptr) return 0;
    const uint32_t held = buffer->getLength() > 0 ? buffer->getLength() : buffer->getSize();
    return std::clamp<int64_t>(count, 0, held);
}

// Room in the index for every entry of each kind.
void reserveFor(IndexAVI& index, const unsigned char* entries, int32_t count) {
    int32_t audioCount = 0;
    for (int32_t k = 0; k < count; ++k) audioCount += isAudioId(entries + k * kIndexEntrySize) ? 1 : 0;
    index.reserveEntries(count - audioCount, audioCount);
}

// Room for the chunks the headers announce, for a movie indexed by its
// chunks as they pass: growing the index entry by entry copies it again and
// again and touches fresh pages each time, which cost more than the walk's
// reads. The announced count is only believed as far as the movie data can
// hold chunks (by the list size, which nothing checks against the file) and
// up to about three hours at 25 pictures a second: a lying header reserves
// some 13 MB at most, a longer movie grows its index past that. The sound
// is taken as one chunk a picture.
void reserveAnnounced(IndexAVI& index, const HeaderChunk& header, uint32_t frames, bool sound) {
    constexpr int64_t kSmallestChunks = 2 * 8;
    constexpr int64_t kMostReserved = int64_t{1} << 18;
    const int64_t room = header.getMoviSize() / kSmallestChunks;
    const auto count = static_cast<int32_t>(std::min({static_cast<int64_t>(frames), room, kMostReserved}));
    index.reserveEntries(count, sound ? count : 0);
}

// Where the chunks of the movie data lie: the base of the index's offsets,
// the movi data start and the end of the movi list (0 when unknown); and
// which streams are played.
struct MovieData {
    int64_t base;
    int64_t start;
    int64_t end;
    AviPlayedStreams played;
};

// What the entries of an index named: how many were left out because they
// name no chunk of the movie data, and how many because they name a chunk
// that is not played (another stream's, a record list, a palette change).
struct LeftOut {
    int32_t unnamed = 0;
    int32_t notPlayed = 0;
};

int64_t chunkPosition(const unsigned char* entries, int32_t k, int64_t base) {
    return base + riff::read32(entries + static_cast<int64_t>(k) * kIndexEntrySize + 8);
}

// The entries in the file order of their chunks (the first of equal ones
// first); empty when they stand in it already, as a muxer writes them.
std::vector<int32_t> fileOrder(const unsigned char* entries, int32_t count, int64_t base) {
    std::vector<int32_t> order;
    int32_t k = 1;
    while (k < count && chunkPosition(entries, k - 1, base) <= chunkPosition(entries, k, base)) ++k;
    if (k >= count) return order;
    order.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) order[static_cast<size_t>(i)] = i;
    std::stable_sort(order.begin(), order.end(), [entries, base](int32_t a, int32_t b) {
        return chunkPosition(entries, a, base) < chunkPosition(entries, b, base);
    });
    return order;
}

// Gives `take` every entry, in `order` (empty: as they stand), that names a
// played chunk of the movie data: its bytes, chunk position, size and
// whether it is sound. Answers how many were left out: those whose chunk
// lies outside the movi list or where one of their kind was named already,
// and those of chunks that are not played.
template <typename Take>
LeftOut forEachChunkNamed(const unsigned char* entries, int32_t count, const std::vector<int32_t>& order,
                          const MovieData& movie, Take take) {
    int64_t lastVideo = -1;
    int64_t lastAudio = -1;
    LeftOut leftOut;
    for (int32_t n = 0; n < count; ++n) {
        const int32_t k = order.empty() ? n : order[static_cast<size_t>(n)];
        const unsigned char* entry = entries + static_cast<int64_t>(k) * kIndexEntrySize;
        const bool audio = isAudioId(entry);
        if (!(audio || isVideoId(entry)) || !movie.played.plays(entry, !audio)) {
            ++leftOut.notPlayed;
            continue;
        }
        const int64_t position = chunkPosition(entries, k, movie.base);
        const int32_t size = sizeField(entry + 12);
        int64_t& last = audio ? lastAudio : lastVideo;
        const bool inMovi = position >= movie.start && (movie.end <= 0 || position + 8 + size <= movie.end);
        if (!inMovi || position <= last) {
            ++leftOut.unnamed;
            continue;
        }
        last = position;
        take(entry, position, size, audio);
    }
    return leftOut;
}

}  // namespace

IndexFilter::IndexFilter() { setClassType("IndexFilter"); }

IndexFilter::~IndexFilter() = default;

void IndexFilter::addObjectPointer(const std::string& linkName, GraphNodePattern* object) {
    if (linkName != "indexAVI") {
        Filter::addObjectPointer(linkName, object);
        return;
    }
    auto* index = dynamic_cast<IndexAVI*>(object);
    if (object != nullptr && index == nullptr) {
        throw ConfigurationException(ExceptionType::errorStop, ConfigurationException::addObjectPointerError,
                                     "IndexFilter::addObjectPointer indexAVI is not an IndexAVI: " + object->getName());
    }
    index_ = index;
}

void IndexFilter::reset() {
    frameList_.reset();
    position_ = 0;
    audioBytes_ = 0;
    pending_ = nullptr;
}

IndexAVI& IndexFilter::index() {
    if (index_ == nullptr) throw ExecutionException("IndexFilter::read without an indexAVI");
    return *index_;
}

FrameList& IndexFilter::frameList() {
    if (!frameList_) frameList_ = std::make_unique<FrameList>();
    return *frameList_;
}

void IndexFilter::read(ReadRequest& request) {
    request.setReturnedSize(0);
    AVIChunk* chunk = nullptr;
    try {
        index();
        addPendingEntry();
        chunk = pullChunk();
        if (chunk == nullptr) return;
        if (!take(*chunk)) {
            releaseChunk(chunk, getPool());
            return;
        }
        deliver(request, chunk);
    } catch (const ZembException&) {
        releaseChunk(chunk, getPool());
        throw;
    } catch (...) {
        releaseChunk(chunk, getPool());
        throw ExecutionException("IndexFilter::read unknown exception");
    }
}

void IndexFilter::addPendingEntry() {
    AviFrameHeader* pending = std::exchange(pending_, nullptr);
    if (pending == nullptr || indexComplete_) return;
    pending->addToIndex(index());
    index().alignAudio();
}

AVIChunk* IndexFilter::pullChunk() {
    Filter* input = getInputFilter();
    if (input == nullptr) return nullptr;
    ReadRequest inner(CHUNK, 1);
    input->read(inner);
    Chunk* chunk = inner.getChunk();
    if (inner.getReturnedSize() != 1) {
        if (chunk != nullptr) releaseChunk(chunk, getPool());
        return nullptr;
    }
    auto* aviChunk = dynamic_cast<AVIChunk*>(chunk);
    if (aviChunk == nullptr) releaseChunk(chunk, getPool());
    return aviChunk;
}

bool IndexFilter::take(AVIChunk& chunk) {
    const std::string type = chunk.getType();
    if (type == AVIChunk::headerChunk) {
        auto* header = dynamic_cast<HeaderChunk*>(&chunk);
        position_ += chunk.getTotalSize();
        if (header != nullptr) takeHeader(*header);
    } else if (type == AVIChunk::junkChunk || type == AVIChunk::tailChunk) {
        position_ += chunk.getTotalSize();
    } else if (type == AVIChunk::audioChunk) {
        takeAudio(chunk);
    } else if (type == AVIChunk::videoChunk) {
        takeVideo(chunk);
    } else if (type == AVIChunk::indexChunk) {
        takeIndex(chunk);
    } else {
        return false;
    }
    return true;
}

void IndexFilter::takeHeader(HeaderChunk& header) {
    // A header begins a new movie, whose data chunks are indexed until its
    // own "idx1" chunk fills the index.
    indexComplete_ = false;
    IndexAVI& target = index();
    target.setMoviOffset(position_);
    moviEnd_ = header.getMoviSize() > 0 ? position_ + header.getMoviSize() : 0;
    played_ = header.playedStreams();
    olderVariant_ = false;
    if (header.getVideoStreamCount() > 0) {
        AviVideoStreamInfo& video = header.getVideoStream(0);
        target.setFrameRate(video.frameRate);
        target.setVideoFrameCount(clampToInt32(video.frameCount));
        target.setVideoHeight(video.height);
        target.setVideoWidth(video.width);
        unsigned char code[4];
        riff::write32(code, video.fourCC);
        const std::string fourCC(reinterpret_cast<const char*>(code), sizeof(code));
        target.setVideoCodec(fourCC);
        olderVariant_ = VideoDecoderTavlonStrategy::codecVersionOf(fourCC) == 311;
        target.setVideoFormat(header.getVideoFormat(0));
    }
    if (header.getAudioStreamCount() > 0) {
        AviAudioStreamInfo& audio = header.getAudioStream(0);
        target.setAudioSampleRate(clampToInt32(audio.sampleRate));
        target.setAudioFormat(header.getAudioFormat(0));
        target.setAudioLength(clampToInt32(audio.length));
    }
    if (header.getVideoStreamCount() > 0) {
        reserveAnnounced(target, header, header.getVideoStream(0).frameCount, header.getAudioStreamCount() > 0);
    }
    target.setRelativeOffsets(1);
}

void IndexFilter::takeAudio(AVIChunk& chunk) {
    const int32_t size = chunk.getSize();
    frameList().append(position_, size);
    audioHeader_.set(position_, size, audioBytes_);
    pending_ = &audioHeader_;
    audioBytes_ += size;
    position_ += chunk.getTotalSize();
}

bool IndexFilter::isKeyPicture(AVIChunk& chunk) {
    const int32_t size = chunk.getSize();
    // The scan starts at the chunk header, so it covers the first
    // payload-size bytes of the buffer.
    return olderVariant_ ? keyFrames_.isOlderVariantKeyFrame(chunk.getPayload(), heldBytes(chunk, size))
                         : keyFrames_.isKeyFrame(chunk.getData(), heldBytes(chunk, size));
}

void IndexFilter::takeVideo(AVIChunk& chunk) {
    const int32_t size = chunk.getSize();
    const bool key = isKeyPicture(chunk);
    frameList().append(position_, size);
    videoHeader_.set(position_, size, key ? kKeyFrameFlags : 0, size);
    pending_ = &videoHeader_;
    position_ += chunk.getTotalSize();
}

void IndexFilter::takeIndex(AVIChunk& chunk) {
    unsigned char* entries = chunk.getPayload();
    const int32_t count = entries != nullptr ? chunk.getSize() / kIndexEntrySize : 0;
    if (frameList_) {
        rewriteIndexEntries(entries, count);
    } else if (addIndexEntries(entries, count)) {
        indexComplete_ = true;
    } else if (auto* chunks = dynamic_cast<AviChunkFilter*>(getInputFilter());
               chunks != nullptr && chunks->readMoviDataInstead()) {
        writeProcessLog("IndexFilter: the movie is indexed by its chunks");
        // The data chunks follow from the movi data start, where the
        // position stands.
        return;
    }
    position_ += chunk.getTotalSize();
}

bool IndexFilter::addIndexEntries(const unsigned char* entries, int32_t count) {
    if (!leaveOutForeign_) {
        addEveryEntry(entries, count);
        return true;
    }
    return addEntriesOfTheMovie(entries, count);
}

void IndexFilter::addEveryEntry(const unsigned char* entries, int32_t count) {
    IndexAVI& target = index();
    reserveFor(target, entries, count);
    int64_t audioBefore = 0;
    for (int32_t k = 0; k < count; ++k) {
        const unsigned char* entry = entries + k * kIndexEntrySize;
        const int64_t offset = riff::read32(entry + 8);
        const int32_t size = sizeField(entry + 12);
        if (isAudioId(entry)) {
            target.addAudioEntry(offset, size, audioBefore);
            audioBefore += size;
        } else {
            target.addVideoEntry(offset, size, riff::read32(entry + 4), size);
        }
    }
}

bool IndexFilter::addEntriesOfTheMovie(const unsigned char* entries, int32_t count) {
    const int64_t base = offsetBase(entries, count);
    if (base < 0) {
        writeProcessLog("IndexFilter: the AVI index names no picture of the movie data");
        return false;
    }
    const std::vector<int32_t> order = fileOrder(entries, count, base);
    if (!order.empty()) writeProcessLog("IndexFilter: the entries of the AVI index are out of file order; put in order");
    IndexAVI& target = index();
    reserveFor(target, entries, count);
    int64_t audioBefore = 0;
    // File positions: the index stores them by the same rule as "idx1" offsets.
    const LeftOut leftOut = forEachChunkNamed(
        entries, count, order, MovieData{base, target.getMoviOffset(), moviEnd_, played_},
        [&](const unsigned char* entry, int64_t position, int32_t size, bool audio) {
            if (audio) {
                target.addAudioEntry(position, size, audioBefore);
                audioBefore += size;
            } else {
                target.addVideoEntry(position, size, riff::read32(entry + 4), size);
            }
        });
    if (leftOut.unnamed > 0) {
        writeProcessLog("IndexFilter: " + std::to_string(leftOut.unnamed) + " of the " + std::to_string(count) +
                        " entries of the AVI index name no chunk of the movie data; left out");
    }
    if (leftOut.notPlayed > 0) {
        writeProcessLog("IndexFilter: " + std::to_string(leftOut.notPlayed) + " of the " + std::to_string(count) +
                        " entries of the AVI index name chunks that are not played (other streams, record lists); "
                        "left out");
    }
    const int32_t pictures = target.getVideoCount();
    // An index that had to leave entries out and is left with fewer
    // pictures than the stream header gives cannot tell where the others
    // lie (60,000 entries that all name one picture made a movie of it):
    // the chunks can.
    const bool lacksPictures = leftOut.unnamed > 0 && pictures < target.getVideoFrameCount();
    if (pictures > 0 && !lacksPictures) return true;
    writeProcessLog("IndexFilter: the AVI index names " + std::to_string(pictures) + " of the " +
                    std::to_string(target.getVideoFrameCount()) + " pictures the video stream header gives");
    target.dropEntries();
    return false;
}

int64_t IndexFilter::offsetBase(const unsigned char* entries, int32_t count) {
    const int64_t moviData = index().getMoviOffset();
    // What a reader that cannot look at the file goes by: the first offset.
    const int64_t byFirst = count > 0 && riff::read32(entries + 8) < moviData ? moviData - 4 : 0;
    auto* chunks = dynamic_cast<AviChunkFilter*>(getInputFilter());
    unsigned char header[8];
    if (count <= 0 || chunks == nullptr || !chunks->peekChunkHeader(moviData, header)) return byFirst;
    int32_t relative = 0;
    int32_t absolute = 0;
    const int32_t samples = std::min(count, kSampledEntries);
    for (int32_t s = 0; s < samples; ++s) {
        const unsigned char* entry = entries + static_cast<int64_t>(s) * count / samples * kIndexEntrySize;
        const int64_t offset = riff::read32(entry + 8);
        relative += chunks->peekChunkHeader(moviData - 4 + offset, header) && isSameKind(entry, header) ? 1 : 0;
        absolute += chunks->peekChunkHeader(offset, header) && isSameKind(entry, header) ? 1 : 0;
    }
    if (relative == 0 && absolute == 0) {
        writeProcessLog("IndexFilter: none of " + std::to_string(samples) +
                        " entries of the AVI index lands on a chunk of its kind in the movie data");
        return -1;
    }
    if (relative == absolute) return byFirst;
    return relative > absolute ? moviData - 4 : 0;
}

void IndexFilter::rewriteIndexEntries(unsigned char* entries, int32_t count) {
    int32_t used = 0;
    const unsigned char* pairs = frameList_->getData(&used);
    const int32_t rewritten = std::min(count, used / 8);
    for (int32_t k = 0; k < rewritten; ++k) {
        std::memcpy(entries + k * kIndexEntrySize + 8, pairs + k * 8, 8);
    }
}

void IndexFilter::deliver(ReadRequest& request, AVIChunk* chunk) {
    if (request.getType() != MEMORY_BUFFER) {
        request.setChunk(chunk);
        request.setReturnedSize(1);
        return;
    }
    const int32_t total = std::max(chunk->getTotalSize(), 0);
    if (MemoryBuffer* target = request.getMemoryBuffer()) {
        if (!ensureBufferSize(*target, static_cast<uint32_t>(std::max(total, 1)))) {
            throw MediaMemoryException("IndexFilter::read cannot allocate " + std::to_string(total) + " bytes");
        }
        // A tail holds fewer bytes than it counts; the rest are its zeros.
        const int64_t held = heldBytes(*chunk, total);
        if (held > 0) std::memcpy(target->getData(), chunk->getData(), static_cast<size_t>(held));
        std::memset(target->getData() + held, 0, static_cast<size_t>(total - held));
        target->setLength(static_cast<uint32_t>(total));
    }
    request.setReturnedSize(total);
    releaseChunk(chunk, getPool());
}
