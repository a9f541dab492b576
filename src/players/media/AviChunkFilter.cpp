#include "players/media/AviChunkFilter.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <limits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "framework/ObjectPool.h"
#include "framework/ZembException.h"
#include "framework/ProcessLog.h"
#include "players/media/MediaException.h"
#include "players/media/HeaderChunk.h"
#include "players/media/IndexAVI.h"
#include "players/media/MpegAudioFrameHeader.h"
#include "players/media/ReadRequest.h"
#include "players/media/RiffBytes.h"
#include "players/media/SourceFilter.h"
#include "players/media/SourceFilterException.h"
#include "players/media/VideoDecoderTavlonStrategy.h"
#include "tools/MemoryBuffer.h"

namespace {

// A chunk must fit a 32-bit buffer size with its header and zero padding.
constexpr int64_t kLargestChunk = std::numeric_limits<int32_t>::max() - 16;
// The tail's bytes are never read; its buffer holds at most this many zeros.
constexpr int64_t kTailBufferBytes = 65536;
constexpr int32_t kVideoPad = 8;

const char* const kUnrecognizedHeader = "Unrecognized header found in AVI file before the index chunk.";
const char* const kHeaderTooLong = "The AVI file's header runs past 8 MB without reaching the movie data.";

// A buffer taken from the pool that goes back to it unless it was handed on.
class PooledBuffer {
public:
    explicit PooledBuffer(ObjectPool* pool) : pool_(pool) {
        if (pool_ != nullptr) buffer_ = static_cast<MemoryBuffer*>(pool_->acquire());
        if (buffer_ == nullptr) throw ExecutionException("AviChunkFilter has no buffer pool to read into");
    }
    ~PooledBuffer() {
        if (buffer_ != nullptr) pool_->release(buffer_);
    }
    PooledBuffer(const PooledBuffer&) = delete;
    PooledBuffer& operator=(const PooledBuffer&) = delete;

    MemoryBuffer& operator*() const { return *buffer_; }
    MemoryBuffer* get() const { return buffer_; }
    MemoryBuffer* operator->() const { return buffer_; }
    MemoryBuffer* release() { return std::exchange(buffer_, nullptr); }

private:
    ObjectPool* pool_;
    MemoryBuffer* buffer_ = nullptr;
};

void ensureSize(MemoryBuffer& buffer, int64_t size) {
    if (!ensureBufferSize(buffer, static_cast<uint32_t>(std::max<int64_t>(size, 1)))) {
        throw MediaMemoryException("AviChunkFilter cannot allocate a buffer of " + std::to_string(size) + " bytes");
    }
}

bool isVideoData(const unsigned char* c) {
    return (c[2] == 'd' || c[2] == 'D') && (c[3] == 'b' || c[3] == 'B' || c[3] == 'c' || c[3] == 'C');
}

bool isAudioData(const unsigned char* c) { return (c[2] == 'w' || c[2] == 'W') && (c[3] == 'b' || c[3] == 'B'); }

bool isJunk(const unsigned char* c) {
    // Standard index chunks of the extended format ("ix00", ...) are passed as junk.
    return riff::isFourCC(c, "JUNK") || riff::isFourCC(c, "junk") ||
           ((c[0] == 'i' || c[0] == 'I') && (c[1] == 'x' || c[1] == 'X') && c[2] == '0');
}

// A chunk header that may stand where the data resumes after damage: a data
// chunk with its stream number, a list, junk, an index.
bool isResumingHeader(const unsigned char* c) {
    if (riff::isFourCC(c, "LIST") || riff::isFourCC(c, "idx1") || isJunk(c)) return true;
    if (!riff::isHexDigit(c[0]) || !riff::isHexDigit(c[1])) return false;
    return isVideoData(c) || isAudioData(c) || ((c[2] == 'p' && c[3] == 'c') || (c[2] == 't' && c[3] == 'x'));
}

// Whether the four characters could be a chunk's name: printable, as every
// name a writer gives is. Anything else is a damaged name.
bool isPrintableName(const unsigned char* c) {
    return std::all_of(c, c + 4, [](unsigned char ch) { return ch >= 0x20 && ch < 0x7F; });
}

std::string nameText(const unsigned char* c) {
    if (isPrintableName(c)) return "\"" + std::string(reinterpret_cast<const char*>(c), 4) + "\"";
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) text += ' ';
        text += digits[c[i] >> 4];
        text += digits[c[i] & 15];
    }
    return text;
}

bool isRefusedSeek(const SourceFilterException& e) {
    return e.getId() == SourceFilterException::seekNotSupported || e.getId() == SourceFilterException::seekOutOfRange;
}

// The first of `count` entries in file order whose chunk lies after
// `position`; `count` when none does.
template <typename PositionOf>
int32_t firstEntryAfter(int32_t count, int64_t position, PositionOf positionOf) {
    int32_t low = 0;
    int32_t high = count;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (positionOf(middle) <= position) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

}  // namespace

AviChunkFilter::AviChunkFilter() : readIndexFirst_("readIndexFirst", true) {
    setClassType("AviChunkFilter");
    addAttribute(&readIndexFirst_);
}

AviChunkFilter::AviChunkFilter(Filter* inputFilter) : AviChunkFilter() { setInputFilter(inputFilter); }

AviChunkFilter::~AviChunkFilter() {
    try {
        tellDamageRun();
        tellUntoldRuns();
    } catch (...) {
        // The log is gone at the end of the program.
    }
}

SourceFilter& AviChunkFilter::byteSource() {
    Filter* input = getInputFilter();
    // Asked for several times a chunk: the cast is made again only when the
    // input is another object.
    if (input != sourceOf_.input || (input != nullptr && typeid(*input) != *sourceOf_.type)) {
        sourceOf_ = {input, input != nullptr ? &typeid(*input) : nullptr, dynamic_cast<SourceFilter*>(input)};
    }
    if (sourceOf_.source == nullptr) {
        throw ExecutionException("AviChunkFilter needs a byte source as its input filter");
    }
    return *sourceOf_.source;
}

int64_t AviChunkFilter::remainingInput() {
    SourceFilter& source = byteSource();
    return source.getSize() - source.getReadPosition();
}

void AviChunkFilter::reset() {
    tellDamageRun();
    tellUntoldRuns();
    damage_ = Damage();
    indexPosition_ = 0;
    streamPosition_ = 0;
    backToMovi_ = false;
    ended_ = false;
    afterJump_ = false;
}

int64_t AviChunkFilter::seekFromBeginning(int64_t position) {
    reset();
    return byteSource().seekFromBeginning(position);
}

int64_t AviChunkFilter::seekRelative(int64_t offset) {
    reset();
    return byteSource().seekRelative(offset);
}

int64_t AviChunkFilter::readFully(unsigned char* destination, int64_t count, int32_t requestSize) {
    SourceFilter& source = byteSource();
    int64_t done = 0;
    while (done < count) {
        ReadRequest request(RAW_BYTES, static_cast<int32_t>(std::min<int64_t>(requestSize, count - done)));
        request.setBuffer(destination + done);
        source.read(request);
        if (request.getReturnedSize() <= 0) break;
        done += std::min<int64_t>(request.getReturnedSize(), request.getRequestedSize());
    }
    return done;
}

bool AviChunkFilter::readChunkHeader() {
    try {
        return readFully(header_, sizeof(header_), sizeof(header_)) == static_cast<int64_t>(sizeof(header_));
    } catch (...) {
        throw ExecutionException("AviChunkFilter::read unknown exception");
    }
}

void AviChunkFilter::read(ReadRequest& request) {
    readNext(request);
    if (request.getReturnedSize() == 0) {
        tellDamageRun();
        tellUntoldRuns();
    }
}

void AviChunkFilter::readNext(ReadRequest& request) {
    request.setReturnedSize(0);
    request.setChunk(nullptr);
    SourceFilter& source = byteSource();
    if (ended_ || (dataEnd_ > 0 && source.getReadPosition() >= dataEnd_)) return;
    if (!afterJump_ && indexPosition_ < 1 && enterNextPart(request)) return;
    bool header = readChunkHeader();
    if (std::exchange(afterJump_, false)) {
        if (header && !riff::isFourCC(header_, "idx1") && !isJunk(header_)) header = indexBeforePadByte();
        header = skipPaddingBeforeIndex(header);
        if (!header || !riff::isFourCC(header_, "idx1")) {
            if (!walkInsteadOfIndex()) return;
            header = readChunkHeader();
        }
    }
    if (!header) return;
    // Once the index was met, whatever follows is the tail.
    if (indexPosition_ > 0) std::memset(header_, 0, sizeof(header_));
    const unsigned char* fourCC = header_;
    if (isRenamedDataChunk()) {
        readUnrecognized(request);
    } else if (riff::isFourCC(fourCC, "RIFF")) {
        if (isStrayPart()) {
            endAtForm();
        } else {
            readHeaderChunk(request);
        }
    } else if (isVideoData(fourCC)) {
        if (!readAsIndexed(request, true)) readStreamChunk(request, true);
    } else if (isAudioData(fourCC)) {
        if (!readAsIndexed(request, false)) readStreamChunk(request, false);
    } else if (riff::isFourCC(fourCC, "idx1")) {
        readIndexChunk(request);
    } else if (isJunk(fourCC)) {
        readDataChunk(request, std::make_unique<JunkChunk>(), 0);
    } else if (indexPosition_ < 1 && inMovieData()) {
        readUnrecognized(request);
    } else {
        readTail(request);
    }
}

bool AviChunkFilter::inMovieData() {
    // Before any header chunk (a file that is no AVI file) nothing is
    // stepped over: the file is refused.
    const int64_t position = byteSource().getReadPosition() - static_cast<int64_t>(sizeof(header_));
    return moviPosition_ > 0 && position >= moviPosition_ + 4;
}

bool AviChunkFilter::isRenamedDataChunk() {
    const bool form = riff::isFourCC(header_, "RIFF");
    if ((!form && !riff::isFourCC(header_, "idx1")) || indexPosition_ > 0 || !inMovieData()) return false;
    const int64_t position = byteSource().getReadPosition() - static_cast<int64_t>(sizeof(header_));
    if (form) {
        // A form of a movie is typed "AVI " (another movie) or "AVIX" (a
        // part of this one); any other type is the payload of a chunk whose
        // name is damaged.
        unsigned char type[4];
        return peekBytes(position + 8, type, sizeof(type)) && !riff::isFourCC(type, "AVI ") &&
               !riff::isFourCC(type, "AVIX");
    }
    // The index lies after the movi list: one named where the movie's index
    // names a chunk, or inside the movi list with the movie data going on
    // after it, is a data chunk whose name is damaged.
    if (indexedEntry(position, true) >= 0 || indexedEntry(position, false) >= 0) return true;
    if (moviEnd_ > 0 && position >= moviEnd_) return false;
    unsigned char next[8];
    const int64_t end = position + AVIChunk::totalSizeFor(riff::read32(header_ + 4));
    return peekChunkHeader(end, next) && riff::isStreamDataId(next);
}

bool AviChunkFilter::isStrayPart() {
    if (!inMovieData()) return false;
    if (parts_.size() > 1) return true;
    unsigned char type[4];
    const int64_t position = byteSource().getReadPosition() - static_cast<int64_t>(sizeof(header_));
    return peekBytes(position + 8, type, sizeof(type)) && riff::isFourCC(type, "AVIX");
}

void AviChunkFilter::endAtForm() {
    const int64_t position = byteSource().getReadPosition() - static_cast<int64_t>(sizeof(header_));
    writeProcessLog("AviChunkFilter: the RIFF form at byte " + std::to_string(position) +
                    " is no part of the movie; its data ends there");
    ended_ = true;
}

bool AviChunkFilter::skipPaddingBeforeIndex(bool header) {
    // Writers may pad the file between the movi list and its index.
    constexpr int kPaddingChunks = 16;
    SourceFilter& source = byteSource();
    for (int k = 0; header && isJunk(header_) && k < kPaddingChunks; ++k) {
        const int64_t next = source.getReadPosition() + AVIChunk::padToEven(riff::read32(header_ + 4));
        if (next > source.getSize()) break;
        source.seekFromBeginning(next);
        header = readChunkHeader();
    }
    return header;
}

bool AviChunkFilter::indexBeforePadByte() {
    // A movi list of odd size written without its pad byte: its index
    // begins a byte before the place the list's size gives.
    SourceFilter& source = byteSource();
    const int64_t position = source.getReadPosition() - static_cast<int64_t>(sizeof(header_));
    unsigned char before[8];
    if (!peekChunkHeader(position - 1, before) || !riff::isFourCC(before, "idx1")) return true;
    source.seekFromBeginning(position - 1);
    return readChunkHeader();
}

bool AviChunkFilter::walkInsteadOfIndex() {
    if (backToMovi_ || streamPosition_ != moviPosition_ + 4 || walksNoParts() || !seekToMoviData()) return false;
    writeProcessLog("AviChunkFilter: no index chunk after the movi list; the movie's chunks are read instead");
    return true;
}

void AviChunkFilter::readStreamChunk(ReadRequest& request, bool video) {
    if (!played_.plays(header_, video)) {
        readDataChunk(request, std::make_unique<JunkChunk>(), 0);
    } else if (video) {
        readDataChunk(request, std::make_unique<VideoChunk>(), kVideoPad);
    } else {
        readDataChunk(request, std::make_unique<AudioChunk>(), 0);
    }
}

bool AviChunkFilter::indexIsWhole() const {
    return index_ != nullptr && statedPictures_ > 0 && index_->getVideoCount() >= statedPictures_;
}

bool AviChunkFilter::insideIndexed(int64_t position, bool video) const {
    if (index_ == nullptr) return false;
    IndexAVI& index = *index_;
    const int32_t count = video ? index.getVideoCount() : index.getAudioCount();
    if (count == 0) return false;
    const int64_t base = index.getMoviOffset() - 12;
    const auto at = [&index, base, video](int32_t i) {
        return base + (video ? index.getVideoOffset(i) : index.getAudioOffset(i));
    };
    return position > at(0) && position < at(count - 1);
}

bool AviChunkFilter::indexedChunkEndsAt(int64_t position) const {
    IndexAVI& index = *index_;
    const int64_t base = index.getMoviOffset() - 12;
    for (const bool video : {true, false}) {
        const int32_t count = video ? index.getVideoCount() : index.getAudioCount();
        const auto at = [&index, base, video](int32_t i) {
            return base + (video ? index.getVideoOffset(i) : index.getAudioOffset(i));
        };
        const int32_t before = firstEntryAfter(count, position - 1, at) - 1;
        if (before < 0) continue;
        const int64_t size = video ? index.getVideoSize(before, 0) : index.getAudioSize(before);
        if (at(before) + AVIChunk::totalSizeFor(size) == position) return true;
    }
    return false;
}

bool AviChunkFilter::indexStandsOff(int64_t position) {
    const int64_t end = endBySizeField(position);
    if (end < 0) return false;
    const int64_t next = nextIndexedChunk(position);
    return next >= 0 && next != end && !startsChunk(next);
}

bool AviChunkFilter::readAsIndexed(ReadRequest& request, bool video) {
    // While the movie is indexed only, and its index stands for its chunks:
    // the name of one chunk may be damaged, the index's word on it is one
    // of thousands that agree.
    if (index_ == nullptr || headersOnly_ || !played_.plays(header_, video)) return false;
    const int64_t position = byteSource().getReadPosition() - static_cast<int64_t>(sizeof(header_));
    if (indexedEntry(position, video) >= 0) return false;
    const int64_t stated = riff::read32(header_ + 4);
    // Of the same size as the entry: the name is what is damaged. (Chunks
    // of other sizes that changed places are read as they are named.)
    if (indexedSize(position, !video) == stated) {
        // A sound chunk named as a picture would play as one more picture
        // and put every picture after it a picture time late; a picture
        // named as sound would garble the sound and lose the picture.
        tellChunk("the chunk at byte " + std::to_string(position) + " is named " + nameText(header_) +
                  ", its index entry names " + (video ? "sound" : "a picture") + "; read as the index says");
        if (video) {
            readDataChunk(request, std::make_unique<AudioChunk>(), 0);
        } else {
            readDataChunk(request, std::make_unique<VideoChunk>(), kVideoPad);
        }
        return true;
    }
    // A picture chunk the index does not name, between two chunks it names
    // that it stands right after and right before (written twice, or a
    // decoy), is no picture of the movie, when the index names every
    // picture the stream header gives; one that lacks some may have lost
    // this one's entry.
    if (!video || !indexIsWhole() || !insideIndexed(position, true) || !indexedChunkEndsAt(position) ||
        nextIndexedChunk(position) != position + AVIChunk::totalSizeFor(stated)) {
        return false;
    }
    tellChunk("the chunk at byte " + std::to_string(position) + " is named " + nameText(header_) +
              " but no index entry names it; passed over as the index says");
    readDataChunk(request, std::make_unique<JunkChunk>(), 0);
    return true;
}

void AviChunkFilter::deliver(ReadRequest& request, std::unique_ptr<AVIChunk> chunk) {
    streamPosition_ += chunk->getTotalSize();
    request.setChunk(chunk.release());
    request.setReturnedSize(1);
}

int64_t AviChunkFilter::readChunkData(uint32_t* size, MemoryBuffer& buffer, int32_t pad) {
    const uint32_t stated = riff::read32(header_ + 4);
    *size = stated;
    const int64_t padded = AVIChunk::padToEven(stated);
    const int64_t total = padded + 8;
    if (total + pad > kLargestChunk) return -1;
    // Checked before anything is sized for it: a chunk larger than what the
    // file still holds is cut short. Only a missing pad byte after the last
    // chunk of a file is no loss.
    const int64_t remaining = remainingInput();
    if (stated > remaining) return -1;
    const int64_t body = std::min(padded, remaining);
    ensureSize(buffer, total + pad);
    unsigned char* data = buffer.getData();
    std::memcpy(data, header_, sizeof(header_));
    if (resolveChunk(body, data + 8) < 0) return -1;
    const int64_t read = body > stated && isUnpadded(data + 8 + stated) ? stated : body;
    std::memset(data + 8 + read, 0, static_cast<size_t>(padded - read + pad));
    buffer.setLength(static_cast<uint32_t>(total + pad));
    return read;
}

int64_t AviChunkFilter::readChunkHead(uint32_t* size, MemoryBuffer& buffer, int32_t pad, bool video) {
    const uint32_t stated = riff::read32(header_ + 4);
    *size = stated;
    const int64_t padded = AVIChunk::padToEven(stated);
    if (padded + 8 + pad > kLargestChunk) return -1;
    SourceFilter& source = byteSource();
    // The file's size as the walk began: measuring it is a call per chunk.
    const int64_t remaining = walkSize_ - source.getReadPosition();
    if (stated > remaining) return -1;
    const int64_t head = video ? std::min<int64_t>(stated, keyTestBytes) : 0;
    ensureSize(buffer, 8 + head + pad);
    unsigned char* data = buffer.getData();
    std::memcpy(data, header_, sizeof(header_));
    if (resolveChunk(head, data + 8) < 0) return -1;
    std::memset(data + 8 + head, 0, static_cast<size_t>(pad));
    buffer.setLength(static_cast<uint32_t>(8 + head));
    const int64_t at = source.getReadPosition();
    const int64_t end = at - head + std::min(padded, remaining);
    if (padded == stated || padded > remaining) {
        // An empty chunk, or one read whole: the input stands at its end.
        if (end != at) source.seekFromBeginning(end);
        return std::min(padded, remaining);
    }
    // The pad byte tells whether the writer padded the chunk.
    source.seekFromBeginning(end - 1);
    unsigned char padByte = 0;
    if (readFully(&padByte, 1, 1) != 1) return -1;
    return isUnpadded(&padByte) ? stated : padded;
}

void AviChunkFilter::setHeadersOnly(bool headersOnly) {
    if (headersOnly == headersOnly_) return;
    headersOnly_ = headersOnly;
    // The input reads ahead a block that holds a chunk header, the start of
    // a picture and, often, the small chunks after it; read ahead further,
    // the skipped payloads would be read all the same.
    constexpr int32_t kWalkBlock = 4096;
    SourceFilter& source = byteSource();
    const int64_t at = source.getReadPosition();
    if (headersOnly) {
        walkSize_ = source.getSize();
        sourceReads_ = {source.getBufferReads(), source.getMaxBufferSize()};
        source.setBufferReads(true);
        source.setMaxBufferSize(kWalkBlock);
    } else {
        source.setBufferReads(sourceReads_.first);
        source.setMaxBufferSize(sourceReads_.second);
    }
    // Unbuffered, the input must drop what it read ahead: a seek does.
    source.seekFromBeginning(at);
}

bool AviChunkFilter::isUnpadded(const unsigned char* padByte) {
    // A writer's pad byte is a zero; anything else may be the first byte of
    // the next chunk header, of a writer that does not pad.
    if (*padByte == 0) return false;
    SourceFilter& source = byteSource();
    const int64_t padded = source.getReadPosition();
    if (startsChunk(padded) || !startsChunk(padded - 1)) return false;
    source.pushBack(1);
    return true;
}

int32_t AviChunkFilter::resolveChunk(int64_t n, unsigned char* destination) {
    if (n == 0) return 0;
    if (n < 0 || n > kLargestChunk) return -1;
    try {
        const int32_t requestSize = std::max(byteSource().getMaxBufferSize(), 1);
        return readFully(destination, n, requestSize) == n ? static_cast<int32_t>(n) : -1;
    } catch (...) {
        throw ExecutionException("AviChunkFilter::resolveChunk unknown exception");
    }
}

void AviChunkFilter::readDataChunk(ReadRequest& request, std::unique_ptr<AVIChunk> chunk, int32_t pad) {
    PooledBuffer buffer(getPool());
    uint32_t size = 0;
    const int64_t position = byteSource().getReadPosition() - static_cast<int64_t>(sizeof(header_));
    if (chunk->getType() != AVIChunk::junkChunk) takeIndexedSize(position, chunk->getType() == AVIChunk::videoChunk);
    const int64_t read = headersOnly_ ? readChunkHead(&size, *buffer, pad, chunk->getType() == AVIChunk::videoChunk)
                                      : readChunkData(&size, *buffer, pad);
    if (read < 0) {
        damage_ = damageAt(Damage::claimsTooMuch, position, size);
        if (!stepOver(request, std::move(chunk), position, position + 8)) ended_ = true;
        return;
    }
    try {
        chunk->setMemoryBuffer(buffer.release());
        chunk->setSize(static_cast<int32_t>(size));
        // Written without its pad byte, the chunk ends one byte sooner.
        if (read == size) chunk->setTotalSize(static_cast<int32_t>(8 + read));
        deliver(request, std::move(chunk));
        tellDamageRun();
    } catch (const ZembException&) {
        throw;
    } catch (...) {
        throw ExecutionException("AviChunkFilter::readChunkData, unknown exception");
    }
}

int64_t AviChunkFilter::nextIndexedChunk(int64_t position) const {
    if (index_ == nullptr) return -1;
    const int64_t base = index_->getMoviOffset() - 12;
    // Both lists run in file order (the index filter keeps them so).
    const auto firstAfter = [position, base](int32_t count, auto offsetOf) -> int64_t {
        const int32_t after = firstEntryAfter(count, position, [&](int32_t i) { return base + offsetOf(i); });
        return after < count ? base + offsetOf(after) : -1;
    };
    IndexAVI& index = *index_;
    const int64_t video = firstAfter(index.getVideoCount(), [&index](int32_t i) { return index.getVideoOffset(i); });
    const int64_t audio = firstAfter(index.getAudioCount(), [&index](int32_t i) { return index.getAudioOffset(i); });
    if (video < 0) return audio;
    return audio < 0 ? video : std::min(video, audio);
}

int32_t AviChunkFilter::indexedEntry(int64_t position, bool video) const {
    if (index_ == nullptr) return -1;
    IndexAVI& index = *index_;
    const int64_t base = index.getMoviOffset() - 12;
    const int32_t count = video ? index.getVideoCount() : index.getAudioCount();
    const auto positionOf = [&index, base, video](int32_t i) {
        return base + (video ? index.getVideoOffset(i) : index.getAudioOffset(i));
    };
    const int32_t at = firstEntryAfter(count, position - 1, positionOf);
    return at < count && positionOf(at) == position ? at : -1;
}

int64_t AviChunkFilter::indexedSize(int64_t position, bool video) const {
    const int32_t entry = indexedEntry(position, video);
    if (entry < 0) return -1;
    return video ? index_->getVideoSize(entry, 0) : index_->getAudioSize(entry);
}

int64_t AviChunkFilter::markLostSound(AVIChunk& chunk, int64_t position) const {
    if (chunk.getType() != AVIChunk::audioChunk) return 0;
    const int32_t entry = indexedEntry(position, false);
    if (entry < 0) return 0;
    // The sound the entry held is played as silence, so the sound after it
    // keeps its time against the pictures.
    const int32_t rate = index_->getSoundRate();
    const int64_t samples = index_->getAudioEntrySamples(entry, rate);
    chunk.setLostBytes(index_->getAudioSize(entry));
    chunk.setSilenceSamples(samples);
    if (samples <= 0 || rate <= 0) return 0;
    return (samples * 1000 + rate / 2) / rate;
}

AviChunkFilter::Damage AviChunkFilter::damageAt(Damage::Kind kind, int64_t position, uint32_t size) const {
    Damage damage;
    damage.kind = kind;
    damage.position = position;
    damage.size = size;
    std::memcpy(damage.name, header_, sizeof(damage.name));
    return damage;
}

std::string AviChunkFilter::damageText(const Damage& damage) {
    const std::string at = std::to_string(damage.position);
    switch (damage.kind) {
        case Damage::claimsTooMuch:
            return "the chunk at byte " + at + " claims " + std::to_string(damage.size) +
                   " bytes, more than the file holds";
        case Damage::unreadable:
            return "the chunk at byte " + at + " cannot be read (named " + nameText(damage.name) + ", " +
                   std::to_string(damage.size) + " bytes)";
        case Damage::noChunkHeader:
            return "the bytes at byte " + at + " are no chunk header (named " + nameText(damage.name) + ")";
        case Damage::none:
            break;
    }
    return std::string();
}

void AviChunkFilter::noteSteppedOver(int64_t position, int64_t next, int64_t silenceMs, bool byIndex) {
    // Damage over many chunks (a hole) is told once, with its extent.
    if (run_.chunks > 0 && (position != run_.to || byIndex != run_.byIndex)) tellDamageRun();
    if (run_.chunks == 0) {
        run_.damage = damage_;
        run_.from = position;
        run_.byIndex = byIndex;
    }
    run_.to = next;
    run_.silenceMs += silenceMs;
    ++run_.chunks;
}

void AviChunkFilter::tellDamageRun() {
    if (run_.chunks == 0) return;
    if (!damageTold_) {
        run_ = DamageRun();
        return;
    }
    if (runsTold_ >= kRunsTold) {
        if (untold_.runs == 0) untold_.from = run_.from;
        ++untold_.runs;
        untold_.chunks += run_.chunks;
        untold_.to = run_.to;
        untold_.silenceMs += run_.silenceMs;
        run_ = DamageRun();
        return;
    }
    ++runsTold_;
    std::string text = "AviChunkFilter: " + damageText(run_.damage);
    if (run_.chunks > 1) {
        text += "; " + std::to_string(run_.chunks) + " chunks from byte " + std::to_string(run_.from) + " to byte " +
                std::to_string(run_.to) + " stepped over";
    }
    text += run_.byIndex ? "; skipped to the next chunk of the index, at byte " : "; skipped to the next readable chunk, at byte ";
    text += std::to_string(run_.to);
    if (run_.silenceMs > 0) {
        text += std::string(run_.chunks > 1 ? "; their " : "; its ") + std::to_string(run_.silenceMs) +
                " ms of sound play as silence";
    }
    writeProcessLog(text);
    run_ = DamageRun();
}

void AviChunkFilter::tellChunk(const std::string& text) {
    // A look at a few chunks: the playing pass tells them.
    if (!damageTold_) return;
    if (chunksTold_ < kRunsTold) {
        ++chunksTold_;
        writeProcessLog("AviChunkFilter: " + text);
    } else {
        ++chunksUntold_;
    }
}

void AviChunkFilter::tellUntoldRuns() {
    runsTold_ = 0;
    chunksTold_ = 0;
    if (chunksUntold_ > 0) {
        writeProcessLog("AviChunkFilter: " + std::to_string(std::exchange(chunksUntold_, 0)) +
                        " more damaged chunks read by their index entries or their own sizes");
    }
    if (untold_.runs == 0) return;
    std::string text = "AviChunkFilter: " + std::to_string(untold_.runs) + " more runs of damaged chunks (" +
                       std::to_string(untold_.chunks) + " chunks) from byte " + std::to_string(untold_.from) +
                       " to byte " + std::to_string(untold_.to) + " stepped over";
    if (untold_.silenceMs > 0) text += "; their " + std::to_string(untold_.silenceMs) + " ms of sound play as silence";
    writeProcessLog(text);
    untold_ = UntoldRuns();
}

bool AviChunkFilter::startsChunk(int64_t position) {
    if (position == byteSource().getSize()) return true;
    unsigned char next[8];
    if (!peekChunkHeader(position, next)) return false;
    return isVideoData(next) || isAudioData(next) || isJunk(next) || riff::isFourCC(next, "idx1") ||
           riff::isFourCC(next, "LIST") || riff::isFourCC(next, "RIFF");
}

bool AviChunkFilter::endsAtChunk(int64_t position, int64_t size) {
    const int64_t end = position + 8 + size;
    return startsChunk(end + size % 2) || (size % 2 == 1 && startsChunk(end));
}

void AviChunkFilter::takeIndexedSize(int64_t position, bool video) {
    const int64_t indexed = indexedSize(position, video);
    const uint32_t stated = riff::read32(header_ + 4);
    if (indexed < 0 || indexed == static_cast<int64_t>(stated)) return;
    // A field whose size leads to the next chunk is the chunk's own; the
    // index may be the one that lies.
    if (endsAtChunk(position, stated)) return;
    // A field that says more is believed unless the entry's size leads to
    // the next chunk: then the field is damaged, and the bytes it claims
    // beyond the entry's are other chunks.
    if (indexed < static_cast<int64_t>(stated) && !endsAtChunk(position, indexed)) return;
    tellChunk("the chunk at byte " + std::to_string(position) + " claims " + std::to_string(stated) +
              " bytes, its index entry " + std::to_string(indexed) + "; read as the index says");
    riff::write32(header_ + 4, static_cast<uint32_t>(indexed));
}

bool AviChunkFilter::stepOver(ReadRequest& request, std::unique_ptr<AVIChunk> chunk, int64_t position,
                              int64_t searchFrom) {
    const int64_t silenceMs = markLostSound(*chunk, position);
    int64_t next = nextIndexedChunk(position);
    const bool byIndex = next > position && next < byteSource().getSize();
    if (!byIndex) {
        next = findReadableHeader(searchFrom);
        if (next < 0) {
            tellDamageRun();
            const bool cut = moviEnd_ > byteSource().getSize();
            writeProcessLog("AviChunkFilter: " + damageText(damage_) + "; no readable chunk follows within " +
                            std::to_string(resyncDistance) + " bytes, the movie data ends there" +
                            (cut ? " (the file is cut short)" : ""));
            return false;
        }
    }
    noteSteppedOver(position, next, silenceMs, byIndex);
    deliverInPlace(request, std::move(chunk), position, next);
    return true;
}

void AviChunkFilter::deliverInPlace(ReadRequest& request, std::unique_ptr<AVIChunk> chunk, int64_t position,
                                    int64_t next) {
    byteSource().seekFromBeginning(next);
    PooledBuffer buffer(getPool());
    ensureSize(*buffer, sizeof(header_));
    std::memcpy(buffer->getData(), header_, 4);
    riff::write32(buffer->getData() + 4, 0);
    buffer->setLength(sizeof(header_));
    chunk->setMemoryBuffer(buffer.release());
    chunk->setSize(0);
    // The chunk stands for all the bytes stepped over.
    chunk->setTotalSize(static_cast<int32_t>(std::min<int64_t>(next - position, std::numeric_limits<int32_t>::max())));
    deliver(request, std::move(chunk));
}

void AviChunkFilter::readUnrecognized(ReadRequest& request) {
    SourceFilter& source = byteSource();
    const int64_t position = source.getReadPosition() - static_cast<int64_t>(sizeof(header_));
    if (riff::isFourCC(header_, "LIST")) {
        unsigned char type[4];
        if (readFully(type, sizeof(type), sizeof(type)) == static_cast<int64_t>(sizeof(type)) &&
            riff::isFourCC(type, "rec ")) {
            // A record list: its header passes as junk, and the chunks it
            // holds follow as they stand.
            deliverInPlace(request, std::make_unique<JunkChunk>(), position, position + 12);
            return;
        }
        source.seekFromBeginning(position + 8);
    }
    // The index may know what should stand here: a chunk whose name alone is
    // damaged is read as its entry says.
    const uint32_t stated = riff::read32(header_ + 4);
    for (const bool video : {true, false}) {
        const int64_t indexed = indexedSize(position, video);
        if (indexed < 0) continue;
        if (indexed == static_cast<int64_t>(stated)) {
            tellChunk("the chunk at byte " + std::to_string(position) + " is named " + nameText(header_) +
                      "; read as the " + (video ? "picture" : "sound") + " its index entry names");
            if (video) {
                readDataChunk(request, std::make_unique<VideoChunk>(), kVideoPad);
            } else {
                readDataChunk(request, std::make_unique<AudioChunk>(), 0);
            }
            return;
        }
        damage_ = damageAt(Damage::unreadable, position, stated);
        if (indexStandsOff(position)) {
            // A chunk put in after the index was written (written twice, a
            // decoy) moves every chunk after it off the index's places:
            // stepped over by the index, all of them would be lost. Its own
            // size leads on, and the chunks after it are read by theirs.
            tellChunk(damageText(damage_) + ", where its index entry names one of " + std::to_string(indexed) +
                      " bytes; the index's next chunk is no chunk header, so the chunks are read by their own sizes "
                      "from here");
            deliverInPlace(request, std::make_unique<JunkChunk>(), position, endBySizeField(position));
            return;
        }
        std::unique_ptr<AVIChunk> lost;
        if (video) {
            lost = std::make_unique<VideoChunk>();
        } else {
            lost = std::make_unique<AudioChunk>();
        }
        if (!stepOver(request, std::move(lost), position, position + 1)) ended_ = true;
        return;
    }
    if (isPrintableName(header_)) {
        // A list or a chunk of a kind the player does not read, passed
        // whole, its bytes unread.
        const int64_t end = endBySizeField(position);
        if (end >= 0) {
            const bool inMovi = moviEnd_ <= 0 || position < moviEnd_;
            if ((riff::isFourCC(header_, "RIFF") || riff::isFourCC(header_, "idx1")) && inMovi) {
                const std::string what = "the chunk at byte " + std::to_string(position) + " is named " +
                                         nameText(header_) + " inside the movie data, where no index names it";
                if (readByItsBytes(request, position, what)) return;
                tellChunk(what + "; it is passed over");
            } else if (inMovi && !riff::isFourCC(header_, "LIST")) {
                // A name of no kind the player reads may be a picture's with
                // a letter damaged ("00dc" read as "00lc"): passed over, it
                // would move every picture after it a picture time early.
                const std::string what = "the chunk at byte " + std::to_string(position) + " is named " +
                                         nameText(header_) + ", no kind of chunk the player reads";
                if (readByItsBytes(request, position, what)) return;
            }
            deliverInPlace(request, std::make_unique<JunkChunk>(), position, end);
            return;
        }
    }
    damage_ = damageAt(Damage::noChunkHeader, position, 0);
    if (moviEnd_ > 0 && position >= moviEnd_) {
        // Past the movie data: nothing of the movie is lost.
        ended_ = true;
        return;
    }
    // Past the chunks the index names, or where its places stand off the
    // chunks (a chunk put in after it was written), the chunk's own size
    // leads on.
    const int64_t end = nextIndexedChunk(position) < 0 || indexStandsOff(position) ? endBySizeField(position) : -1;
    if (end >= 0) {
        const std::string what = damageText(damage_) + "; its size leads to the next chunk, at byte " + std::to_string(end);
        if (readByItsBytes(request, position, what)) return;
        tellChunk(what);
        deliverInPlace(request, std::make_unique<JunkChunk>(), position, end);
        return;
    }
    if (!stepOver(request, std::make_unique<JunkChunk>(), position, position + 1)) ended_ = true;
}

void AviChunkFilter::learnPlayedCoding(HeaderChunk& header) {
    coding_ = PlayedCoding();
    if (header.getVideoStreamCount() > 0) {
        unsigned char code[4];
        riff::write32(code, header.getVideoStream(0).fourCC);
        const int32_t version =
            VideoDecoderTavlonStrategy::codecVersionOf(std::string(reinterpret_cast<const char*>(code), sizeof(code)));
        coding_.pictureStartCodes = version != 0 && version != 311;
    }
    if (header.getAudioStreamCount() > 0) {
        const AviAudioStreamInfo& sound = header.getAudioStream(0);
        coding_.mpegSound = sound.formatTag == 0x55 || sound.formatTag == 0x50;
        coding_.soundRate = sound.sampleRate;
    }
}

int32_t AviChunkFilter::bitsFromPictureName(const unsigned char* name) const {
    unsigned char picture[4];
    const int32_t stream = std::clamp(played_.video, 0, 99);
    picture[0] = static_cast<unsigned char>('0' + stream / 10);
    picture[1] = static_cast<unsigned char>('0' + stream % 10);
    picture[2] = 'd';
    int32_t nearest = 32;
    for (const unsigned char last : {'c', 'b'}) {
        picture[3] = last;
        int32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits += std::bitset<8>(static_cast<unsigned char>(name[i] ^ picture[i])).count();
        nearest = std::min(nearest, bits);
    }
    return nearest;
}

bool AviChunkFilter::readByItsBytes(ReadRequest& request, int64_t position, const std::string& what) {
    // Where the index names every picture the stream header gives, a chunk
    // it does not name in its movie list is none: the index was written from
    // the chunks themselves. Chunks put in after it was written move the
    // chunks after them off its places, and a decoy among them, before its
    // first picture or past its last, would be one picture more and put
    // every picture after it late.
    const bool inIndexedList = moviEnd_ <= 0 || position < moviEnd_;
    if (indexIsWhole() && (inIndexedList || insideIndexed(position, true))) return false;
    unsigned char start[4];
    if (riff::read32(header_ + 4) < sizeof(start) || !peekBytes(position + 8, start, sizeof(start))) return false;
    // A picture's start code (00 00 01), or the short header's (22 bits,
    // 00 00 8x); a sound frame's header at the stream's rate.
    const bool picture = coding_.pictureStartCodes && start[0] == 0 && start[1] == 0 &&
                         (start[2] == 1 || (start[2] & 0xFC) == 0x80);
    MpegAudioFrameHeader frame;
    const bool sound = !picture && coding_.mpegSound && frame.parse(start, sizeof(start)) &&
                       (coding_.soundRate == 0 || frame.sampleRate == coding_.soundRate);
    if (!picture && !sound) return false;
    tellChunk(what + (picture ? "; read as a picture by the start code it begins with"
                              : "; read as sound by the frame header it begins with"));
    if (picture) {
        // The walk that indexes the movie keeps the guess, for the play
        // model to weigh against the pictures the stream header gives.
        if (headersOnly_) guessedPictures_.push_back({position, bitsFromPictureName(header_)});
        readDataChunk(request, std::make_unique<VideoChunk>(), kVideoPad);
    } else {
        readDataChunk(request, std::make_unique<AudioChunk>(), 0);
    }
    return true;
}

int64_t AviChunkFilter::endBySizeField(int64_t position) {
    const int64_t end = position + AVIChunk::totalSizeFor(riff::read32(header_ + 4));
    if (end > byteSource().getSize()) return -1;
    if (end == byteSource().getSize() || (moviEnd_ > 0 && end == moviEnd_)) return end;
    return startsChunk(end) ? end : -1;
}

int64_t AviChunkFilter::findReadableHeader(int64_t from) {
    const int64_t size = byteSource().getSize();
    int64_t limit = std::min(size, from + resyncDistance + 8);
    if (dataEnd_ > 0) limit = std::min(limit, dataEnd_ + 8);
    const auto part = partEndingAfter(from);
    if (parts_.size() < 2 || part == parts_.end()) {
        // Past the movi list stands the index, whose header is found;
        // nothing after it is movie data.
        const int64_t end = moviEnd_ > 0 && moviEnd_ <= size ? moviEnd_ : size;
        return findReadableHeaderIn(from, std::min({limit, size, end + 8}), end);
    }
    // Damage that runs to the end of a part goes on in the next one: the
    // bytes between them (an index, the next part's headers) hold no movie
    // data, and are not searched.
    for (auto p = part; p != parts_.end() && p->dataStart < limit; ++p) {
        const int64_t to = p + 1 == parts_.end() ? std::min(size, p->end + 8) : p->end;
        const int64_t found = findReadableHeaderIn(std::max(p->dataStart, from), std::min(limit, to), p->end);
        if (found >= 0) return found;
    }
    return -1;
}

int64_t AviChunkFilter::findReadableHeaderIn(int64_t from, int64_t to, int64_t dataEnd) {
    SourceFilter& source = byteSource();
    const int64_t size = source.getSize();
    constexpr int32_t kBlock = 65536;
    // Kept for the next search: a file of many damaged chunks searches for
    // each of them.
    std::vector<unsigned char>& block = searchBlock_;
    if (block.size() < static_cast<size_t>(kBlock) + 8) block.resize(static_cast<size_t>(kBlock) + 8);
    for (int64_t at = std::max<int64_t>(from, 0); at + 8 <= to;) {
        source.seekFromBeginning(at);
        const int64_t held = readFully(block.data(), std::min<int64_t>(kBlock + 8, to - at), kBlock + 8);
        for (int64_t i = 0; i + 8 <= held; ++i) {
            const unsigned char* candidate = block.data() + i;
            if (!isResumingHeader(candidate)) continue;
            const int64_t found = at + i;
            const int64_t end = found + AVIChunk::totalSizeFor(riff::read32(candidate + 4));
            if (end > size) continue;
            // A header whose size leads to another (or to the end of the
            // data) is no chance pattern in a picture's bytes.
            const int64_t next = riff::isFourCC(candidate, "LIST") ? found + 12 : end;
            if (next == size || next == dataEnd || (moviEnd_ > 0 && next == moviEnd_) || startsChunk(next)) {
                return found;
            }
        }
        if (held < 8) break;
        at += held - 7;
    }
    return -1;
}

void AviChunkFilter::readHeaderChunk(ReadRequest& request) {
    indexPosition_ = 0;
    backToMovi_ = false;
    SourceFilter& source = byteSource();
    PooledBuffer buffer(getPool());
    source.pushBack(static_cast<int32_t>(sizeof(header_)));
    int64_t n = 0;
    std::unique_ptr<HeaderChunk> header = readHeaderBytes(*buffer, &n);
    if (!header) return;
    // The input goes on at the movi data start. (Without a movi list the
    // total size is above the count read.)
    if (n > header->getTotalSize()) source.pushBack(static_cast<int32_t>(n - header->getTotalSize()));
    const int64_t moviDataStart = streamPosition_ + header->getTotalSize();
    moviPosition_ = moviDataStart - 4;
    header->setMoviPosition(moviPosition_);
    moviEnd_ = header->getMoviSize() > 0 ? moviDataStart + header->getMoviSize() : 0;
    played_ = header->playedStreams();
    guessedPictures_.clear();
    statedPictures_ = header->getVideoStreamCount() > 0 ? static_cast<int64_t>(header->getVideoFrameCount(0)) : 0;
    learnPlayedCoding(*header);
    findMoviParts(*header, moviDataStart - header->getTotalSize(), riff::read32(buffer->getData() + 4));
    lookForUnnamedSound(*header, buffer->getData(), n);
    if (getReadIndexFirst() && header->getMoviSize() > 0) jumpToIndex(*header);
    buffer.release();
    deliver(request, std::move(header));
}

std::unique_ptr<HeaderChunk> AviChunkFilter::readHeaderBytes(MemoryBuffer& buffer, int64_t* count) {
    // Eight bytes to spare after those read, so that the payload of a header
    // chunk that never met the movi list (its size is the count read, after
    // an 8-byte header) lies inside the buffer; they read as zeros.
    constexpr int64_t kSpare = 8;
    ensureSize(buffer, headerReadSize + kSpare);
    int64_t wanted = headerReadSize;
    int64_t& n = *count;
    n = readFully(buffer.getData(), wanted, wanted);
    if (n <= 0) return nullptr;
    for (;;) {
        std::memset(buffer.getData() + n, 0, kSpare);
        auto header = std::make_unique<HeaderChunk>(&buffer, static_cast<int32_t>(n));
        int64_t needed = 0;
        // Read on while the walk reaches beyond the bytes read and the file
        // goes on: writers pad a header to leave room or to align the data.
        const bool metMovi = parser_.parseRiff(*header, &needed);
        if (metMovi || n < wanted) return header;
        if (needed > largestHeaderSize) throw MediaRefusal(kHeaderTooLong);
        wanted = std::min<int64_t>(std::max(needed, 2 * n), largestHeaderSize);
        // The block grows by a copy: the pool's buffers do not keep their
        // bytes when they grow.
        std::vector<unsigned char> held(buffer.getData(), buffer.getData() + n);
        ensureSize(buffer, wanted + kSpare);
        std::memcpy(buffer.getData(), held.data(), held.size());
        n += readFully(buffer.getData() + n, wanted - n, static_cast<int32_t>(wanted - n));
    }
}

void AviChunkFilter::findMoviParts(HeaderChunk& header, int64_t riffStart, uint32_t riffSize) {
    parts_.clear();
    const AviByteReader read = [this](int64_t position, unsigned char* bytes, int64_t count) {
        return peekBytes(position, bytes, count);
    };
    const int64_t dataStart = moviPosition_ + 4;
    const bool videoIndexed = header.getVideoStreamCount() > 0 && !header.getVideoStream(0).superIndex.empty();
    const bool soundIndexed = header.getAudioStreamCount() > 0 && !header.getAudioStream(0).superIndex.empty();
    const bool extended = videoIndexed || soundIndexed || header.getExtendedFrameCount() > 0;
    parts_ = AviRiffParts::find(read, byteSource().getSize(), riffStart, riffSize, AviMoviPart{dataStart, moviEnd_},
                                extended);
    // The walk mends the first part's end where the first movi list's size
    // is damaged in a file of further parts: the index that follows it is
    // found there, and its chunks are read no further.
    if (parts_.front().end != moviEnd_ && parts_.front().end > dataStart) {
        moviEnd_ = parts_.front().end;
        header.setMoviSize(moviEnd_ - dataStart);
    }
    if (moviEnd_ <= 0) {
        parts_.clear();
        return;
    }
    if (parts_.size() > 1) {
        writeProcessLog("AviChunkFilter: the movie data run on in " + std::to_string(parts_.size() - 1) +
                        " more RIFF parts");
    }
}

void AviChunkFilter::lookForUnnamedSound(const HeaderChunk& header, const unsigned char* bytes, int64_t count) {
    // Writers interleave the sound with the pictures from the start.
    constexpr int kChunksLookedAt = 16;
    unnamedSound_ = false;
    if (header.getVideoStreamCount() == 0 || header.getAudioStreamCount() > 0) return;
    // Only among the bytes the header read holds: a note is no reason to
    // read more.
    int64_t at = header.getTotalSize();
    for (int k = 0; k < kChunksLookedAt && at >= 0 && at + 8 <= count; ++k) {
        const unsigned char* chunk = bytes + at;
        if (riff::isStreamDataId(chunk) && riff::isSoundId(chunk)) {
            unnamedSound_ = true;
            return;
        }
        if (!riff::isStreamDataId(chunk) && !isJunk(chunk)) return;
        at += AVIChunk::totalSizeFor(riff::read32(chunk + 4));
    }
}

bool AviChunkFilter::enterNextPart(ReadRequest& request) {
    if (parts_.size() < 2) return false;
    const int64_t position = byteSource().getReadPosition();
    const auto part = partEndingAfter(position);
    if (part == parts_.end()) {
        moviEnd_ = parts_.back().end;
        return false;
    }
    moviEnd_ = part->end;
    // Before the first part's data stands its header.
    if (part == parts_.begin() || position >= part->dataStart) return false;
    std::memcpy(header_, "JUNK", 4);
    riff::write32(header_ + 4, 0);
    deliverInPlace(request, std::make_unique<JunkChunk>(), position, part->dataStart);
    return true;
}

std::vector<AviMoviPart>::const_iterator AviChunkFilter::partEndingAfter(int64_t position) {
    // Read forward, a position lies in the part the one before lay in, or
    // in the next.
    const size_t k = partCursor_;
    if (k < parts_.size() && (k == 0 || parts_[k - 1].end <= position)) {
        if (position < parts_[k].end) return parts_.begin() + static_cast<std::ptrdiff_t>(k);
        if (k + 1 < parts_.size() && position < parts_[k + 1].end) {
            partCursor_ = k + 1;
            return parts_.begin() + static_cast<std::ptrdiff_t>(k + 1);
        }
    }
    const auto part = std::upper_bound(parts_.cbegin(), parts_.cend(), position,
                                       [](int64_t at, const AviMoviPart& p) { return at < p.end; });
    partCursor_ = static_cast<size_t>(part - parts_.cbegin());
    return part;
}

void AviChunkFilter::jumpToIndex(HeaderChunk& header) {
    header.setIndexPosition(moviPosition_ + header.getMoviSize());
    const int64_t size = byteSource().getSize();
    if (header.getIndexPosition() + 4 > size) {
        // A file cut short: no index, and no failure either.
        writeProcessLog("AviChunkFilter: the movi list ends at byte " + std::to_string(header.getIndexPosition() + 4) +
                        ", past the end of the file at byte " + std::to_string(size) +
                        "; the file is cut short, its chunks are read as they come");
        return;
    }
    try {
        byteSource().seekFromBeginning(header.getIndexPosition() + 4);
        afterJump_ = true;
    } catch (const SourceFilterException& e) {
        // A movi list that claims more than the file holds: the data chunks
        // are read as they come instead.
        if (!isRefusedSeek(e)) throw;
    }
}

void AviChunkFilter::readIndexChunk(ReadRequest& request) {
    indexPosition_ = streamPosition_;
    // After the jump the index was delivered already: here the movi data ends.
    if (streamPosition_ > moviPosition_ + 4 && getReadIndexFirst()) {
        ended_ = true;
        return;
    }
    PooledBuffer buffer(getPool());
    uint32_t size = 0;
    const int64_t got = readChunkData(&size, *buffer, 0);
    try {
        std::unique_ptr<AVIChunk> chunk;
        if (got >= 0) {
            chunk = std::make_unique<IndexChunk>();
            chunk->setSize(static_cast<int32_t>(got));
        } else {
            if (!returnToMoviData()) {
                ended_ = true;
                return;
            }
            chunk = std::make_unique<JunkChunk>();
            chunk->setTotalSize(0);
        }
        chunk->setMemoryBuffer(buffer.release());
        deliver(request, std::move(chunk));
    } catch (const ZembException&) {
        throw;
    } catch (...) {
        throw ExecutionException("AviChunkFilter::read processing idx chunk, unknown exception");
    }
}

bool AviChunkFilter::returnToMoviData() {
    // Going back helps once, right after the jump to the index (nothing but
    // the header delivered): the data chunks that follow end at this index
    // again. Met after data chunks, the index ends them; going back would
    // deliver them all a second time.
    if (backToMovi_ || !getReadIndexFirst() || streamPosition_ != moviPosition_ + 4 || walksNoParts()) return false;
    return seekToMoviData();
}

bool AviChunkFilter::readMoviDataInstead() {
    // The same rule, for the index chunk once delivered.
    if (backToMovi_ || !getReadIndexFirst() || indexPosition_ != moviPosition_ + 4 || walksNoParts()) return false;
    if (!seekToMoviData()) return false;
    streamPosition_ = moviPosition_ + 4;
    ended_ = false;
    return true;
}

bool AviChunkFilter::walksNoParts() const { return partsIndexedApart_ && parts_.size() > 1; }

bool AviChunkFilter::seekToMoviData() {
    try {
        byteSource().seekFromBeginning(moviPosition_ + 4);
    } catch (const SourceFilterException& e) {
        if (isRefusedSeek(e)) return false;
        throw;
    }
    backToMovi_ = true;
    indexPosition_ = 0;
    return true;
}

bool AviChunkFilter::peekChunkHeader(int64_t position, unsigned char* header) {
    return peekBytes(position, header, sizeof(header_));
}

bool AviChunkFilter::peekBytes(int64_t position, unsigned char* bytes, int64_t count) {
    SourceFilter& source = byteSource();
    if (position < 0 || count < 0 || position > source.getSize() - count) return false;
    const int64_t back = source.getReadPosition();
    try {
        source.seekFromBeginning(position);
        const bool read =
            readFully(bytes, count, static_cast<int32_t>(std::min<int64_t>(count, kLargestChunk))) == count;
        source.seekFromBeginning(back);
        return read;
    } catch (const SourceFilterException& e) {
        if (!isRefusedSeek(e)) throw;
        return false;
    }
}

void AviChunkFilter::readTail(ReadRequest& request) {
    if (indexPosition_ < 1) throw MediaRefusal(kUnrecognizedHeader);
    try {
        // Only the tail's length counts, so it is measured, not read.
        SourceFilter& source = byteSource();
        const int64_t tail = std::max<int64_t>(remainingInput(), 0);
        source.seekFromBeginning(source.getSize());
        PooledBuffer buffer(getPool());
        const int64_t zeros = std::min(tail, kTailBufferBytes);
        ensureSize(*buffer, zeros);
        std::memset(buffer->getData(), 0, static_cast<size_t>(zeros));
        auto chunk = std::make_unique<TailChunk>();
        chunk->setMemoryBuffer(buffer.release());
        chunk->setSize(static_cast<int32_t>(std::clamp<int64_t>(tail - 8, 0, kLargestChunk)));
        chunk->setTotalSize(static_cast<int32_t>(std::min<int64_t>(tail, std::numeric_limits<int32_t>::max())));
        deliver(request, std::move(chunk));
    } catch (const ZembException&) {
        throw;
    } catch (...) {
        throw ExecutionException("AviChunkFilter::read processing tail, unknown exception");
    }
}
