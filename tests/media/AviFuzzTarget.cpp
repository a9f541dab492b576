/*
 * Drives one fuzz input through the AVI reading chain and builds the inputs worth feeding it.
 * aviReader sets up a Reader from the mode byte and the file, lets indexPass read through the
 * index filter, then playPass read the same source again from the movie data. The first pass
 * leaves the header that tells the second where to start, and the second leaves the first sound
 * bytes that the timing step needs before the index is aligned and queried. The remaining
 * functions lay out damaged, empty-chunk and many-part movies and pair the seeds with a mode.
 */
#include "AviFuzzTarget.h"

#include <memory>
#include <sstream>

#include "RiffWriter.h"
#include "framework/ObjectPool.h"
#include "framework/ZembException.h"
#include "players/media/AviAudioTiming.h"
#include "players/media/AviChunkFilter.h"
#include "players/media/HeaderChunk.h"
#include "players/media/IndexAVI.h"
#include "players/media/IndexFilter.h"
#include "players/media/MemoryBufferPoolImpl.h"
#include "players/media/ReadRequest.h"
#include "players/media/StreamSourceFilter.h"
#include "players/media/XingHeader.h"
#include "tools/MemoryBuffer.h"

namespace avi_fuzz {

namespace {

// Enough for every chunk of an input of the fuzzer's sizes; a reader that
// went round in circles would exceed it.
constexpr int kChunkLimit = 200000;
// Indexed by the two low mode bits, so it needs exactly four entries. Blocks of 7 bytes are
// shorter than an 8-byte chunk header, so no header fits in a single block.
constexpr int32_t kBlockSizes[4] = {7, 100, 1000, 65536};

// The filters and the pool hold addresses of sibling members, so a Reader has to stay where it was
// built. Members are destroyed in reverse order, which lets the pool go before the buffers it was
// given.
struct Reader {
    Reader(const std::string& file, uint8_t mode)
        : pool(0, &buffers),
          source(nullptr, std::make_unique<std::istringstream>(file), kBlockSizes[mode & 3], (mode & 4) != 0) {
        // Only the low four mode bits count. Mode 10, for example, takes block size 1000 (10 & 3
        // is 2), leaves the source's flag off (10 & 4 is 0) and, as 10 & 8 is set, does not read
        // the index first.
        chunks.setInputFilter(&source);
        chunks.setPool(&pool);
        chunks.setReadIndexFirst((mode & 8) == 0);
        indexFilter.setInputFilter(&chunks);
        indexFilter.setPool(&pool);
        indexFilter.setIndexAVI(&index);
    }

    MemoryBufferPoolImpl buffers;
    ObjectPool pool;
    StreamSourceFilter source;
    AviChunkFilter chunks;
    IndexFilter indexFilter;
    IndexAVI index;
    std::unique_ptr<HeaderChunk> header;
    std::string firstAudio;
};

// A delivered chunk's payload lies inside its buffer.
bool whole(const AVIChunk& chunk) {
    const std::string type = chunk.getType();
    // A tail chunk and a chunk of total size 0 pass unexamined. Of the others, a size of 0 may
    // come without a payload, but a positive size may not, and a negative size fails.
    if (type == AVIChunk::tailChunk || chunk.getTotalSize() == 0) return true;
    if (chunk.getSize() < 0) return false;
    return chunk.getSize() == 0 || chunk.getPayload() != nullptr;
}

// A read that does not return exactly one chunk is the normal end and answers true; using up
// kChunkLimit answers false.
bool indexPass(Reader& reader) {
    for (int n = 0; n < kChunkLimit; ++n) {
        ReadRequest request(CHUNK, 1);
        reader.indexFilter.read(request);
        if (request.getReturnedSize() != 1) return true;
        auto* chunk = dynamic_cast<AVIChunk*>(request.getChunk());
        if (chunk == nullptr) return false;
        // Judged before the release below, which gives the buffer up, and acted on only
        // afterwards, so that a bad chunk is released as well.
        const bool ok = whole(*chunk);
        if (auto* header = dynamic_cast<HeaderChunk*>(chunk)) {
            // The header outlives this pass while its buffer goes back to the pool, so the pointer
            // is cleared before the header is kept. A later header would replace this one.
            reader.pool.release(header->getMemoryBuffer());
            header->setMemoryBuffer(nullptr);
            reader.header.reset(header);
        } else {
            releaseChunk(chunk, &reader.pool);
        }
        if (!ok) return false;
    }
    return false;
}

// Reads from the chunk filter directly, so the index filter does not see the chunks a second time.
// Without a header it starts at 0, and a start beyond the end of the source leaves nothing to
// play, which is no failure.
bool playPass(Reader& reader) {
    const int64_t start = reader.header ? reader.header->getTotalSize() : 0;
    if (start > reader.source.getSize()) return true;
    reader.source.seekFromBeginning(start);
    // The chunk filter has already been read to its end by the first pass, so it is reset once the
    // source stands at the new position.
    reader.chunks.reset();
    for (int n = 0; n < kChunkLimit; ++n) {
        ReadRequest request(CHUNK, 1);
        reader.chunks.read(request);
        if (request.getReturnedSize() != 1) return true;
        auto* chunk = static_cast<AVIChunk*>(request.getChunk());
        const bool ok = whole(*chunk);
        // Copied because the chunk is released just below. Empty sound chunks are passed over, so
        // an empty firstAudio means that none with data has been met yet.
        if (ok && reader.firstAudio.empty() && chunk->getType() == AVIChunk::audioChunk && chunk->getSize() > 0) {
            reader.firstAudio.assign(reinterpret_cast<const char*>(chunk->getPayload()),
                                     static_cast<size_t>(chunk->getSize()));
        }
        releaseChunk(chunk, &reader.pool);
        if (!ok) return false;
    }
    return false;
}

// What the play model and trick play ask of the index.
bool queries(IndexAVI& index) {
    const int32_t videos = index.getVideoCount();
    const int32_t audios = index.getAudioCount();
    // Probes both ends, the middle and one step outside each end: with 10 pictures 0, 1, 5, 9, 10
    // and -1. Calls whose result is dropped are made only to run them on such frames.
    for (int32_t frame : {0, 1, videos / 2, videos - 1, videos, -1}) {
        index.getVideoOffset(frame);
        index.getVideoSize(frame, 1);
        const int32_t audio = index.getAudioIndexForFrame(frame);
        // With sound entries the answer must be one of them, even for a frame out of range;
        // without any, every value from 0 up is accepted.
        if (audio < 0 || (audios > 0 && audio >= audios)) return false;
        if (index.getAudioSkipBytes(frame) < 0) return false;
        index.getAudioOffset(audio);
        index.countVideoEntriesTo(index.getAudioOffset(audio), frame);
        index.countAudioBytesTo(index.getVideoOffset(frame), audio);
        const int32_t next = index.findNextKeyFrame(frame);
        const int32_t previous = index.findPreviousKeyFrame(frame);
        // -1 is the lowest answer allowed, and the only one when there are no pictures.
        if (next >= videos || previous >= videos || next < -1 || previous < -1) return false;
    }
    if (const XingHeader* xing = index.getXingHeader()) {
        xing->seekPoint(37.5, index.getAudioTotalBytes());
    }
    return true;
}

}  // namespace

std::string input(uint8_t mode, const std::string& file) { return std::string(1, static_cast<char>(mode)) + file; }

// An empty input has no mode byte and passes. A ZembException counts as a proper refusal of the
// file, so it also answers true and skips the remaining steps.
bool aviReader(const uint8_t* data, size_t size) {
    if (size == 0) return true;
    Reader reader(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), data[0]);
    try {
        if (!indexPass(reader) || !playPass(reader)) return false;
        if (reader.header) {
            const auto* first = reinterpret_cast<const unsigned char*>(reader.firstAudio.data());
            AviAudioTiming::apply(*reader.header, reader.index, reader.firstAudio.empty() ? nullptr : first,
                                  static_cast<int32_t>(reader.firstAudio.size()));
        }
        reader.index.alignAudio();
        if (!queries(reader.index)) return false;
    } catch (const ZembException&) {
    }
    return true;
}

// Gives 20 files: 14 layouts, 4 cut copies and 2 with damaged later parts. The seeds test reports
// a failure by position, so inserting a layout renumbers those after it.
std::vector<std::string> malformedCorpus() {
    using namespace riff_test;
    std::vector<AviLayout> layouts;
    AviLayout sound = plainMovie(8, 21, 3, 2, 13);
    layouts.push_back(sound);
    AviLayout absolute = sound;
    absolute.index = IndexForm::absolute;
    layouts.push_back(absolute);
    for (IndexForm form : {IndexForm::none, IndexForm::truncated, IndexForm::longerThanFile}) {
        AviLayout damaged = sound;
        damaged.index = form;
        layouts.push_back(damaged);
    }
    AviLayout odd = plainMovie(4, 4095, 2);
    odd.afterIndex = std::string(20, 'z');
    layouts.push_back(odd);
    AviLayout kinds = plainMovie(5);
    kinds.movi.insert(kinds.movi.begin() + 1, {"JUNK", "junk!", 0, false});
    kinds.movi.insert(kinds.movi.begin() + 2, {"ix00", std::string(24, 'i'), 0, false});
    kinds.afterIndex = "RIFF" + le32(16) + "AVIX" + list("movi", chunk("00dc", "late"));
    layouts.push_back(kinds);
    AviLayout palette = plainMovie(3);
    palette.movi.insert(palette.movi.begin() + 1, {"00pc", std::string(8, 'p'), 0, false});
    layouts.push_back(palette);
    AviLayout record = plainMovie(3);
    record.movi.insert(record.movi.begin() + 1, {"", list("rec ", chunk("00dc", "in a list")), 0, true, true});
    layouts.push_back(record);
    AviLayout lying = plainMovie(3);
    // Claims 4294967280 bytes and holds three; taken as a signed 32-bit number the size would be
    // -16.
    lying.movi.push_back({"", chunkHeader("00dc", 0xFFFFFFF0u) + "xyz", 0, false, true});
    layouts.push_back(lying);
    AviLayout xing;
    xing.withAudio = true;
    xing.audio.averageBytesPerSecond = 0;
    std::string frame = std::string("\xFF\xFB\x50\x00", 4) + std::string(32, '\0') + "Xing" + std::string(4, '\0');
    frame[39] = 0x0F;
    frame += std::string("\0\0\0\x40\0\0\x40\0", 8) + std::string(100, '\x20') + std::string(4, '\0');
    xing.movi.push_back({"01wb", frame, 0x10});
    for (int i = 0; i < 6; ++i) {
        xing.movi.push_back({"00dc", mpeg4Picture(i == 0, 30), i == 0 ? 0x10u : 0u});
        xing.movi.push_back({"01wb", std::string(417, 'm'), 0x10});
    }
    layouts.push_back(xing);
    AviLayout zeroRate = plainMovie(4, 20, 2, 1, 8);
    zeroRate.video.rate = 0;
    zeroRate.audio.scale = 0;
    zeroRate.audio.rate = 0;
    layouts.push_back(zeroRate);
    AviLayout junkHeader = plainMovie(2);
    junkHeader.headerJunk = 4000;
    layouts.push_back(junkHeader);
    // Padding before the movi list that runs past the first header read.
    AviLayout padded = plainMovie(3, 24, 12, 1, 16);
    padded.moviJunk = 120000;
    layouts.push_back(padded);

    std::vector<std::string> files;
    for (const AviLayout& layout : layouts) files.push_back(buildAvi(layout).bytes);
    // Cut short in the header, in the movi list and in the index.
    const std::string whole = files.front();
    // The cuts are made from the first layout, so that one has to stay in front. `whole` is a copy
    // because push_back may move the strings of the vector. 11 bytes end one short of the 12-byte
    // form header.
    for (size_t cut : {size_t{11}, size_t{70}, whole.size() / 2, whole.size() - 20}) files.push_back(whole.substr(0, cut));
    // Without an index, going on after the first RIFF form in further parts
    // whose headers are damaged: zeros over the form header; bytes over both
    // headers, then a whole part.
    AviLayout unindexed = plainMovie(4, 24, 2);
    unindexed.index = IndexForm::none;
    const std::string first = buildAvi(unindexed).bytes;
    const std::string later = chunk("00dc", "later") + chunk("00dc", "last");
    const std::string lastPart = "AVIX" + list("movi", chunk("00dc", "end"));
    // 12 bytes stand in for a form's tag, size and type; the 24 below also cover the tag, size and
    // type of its movi list.
    files.push_back(first + std::string(12, '\0') + list("movi", later));
    files.push_back(first + std::string(24, 'z') + later + "RIFF" + le32(static_cast<uint32_t>(lastPart.size())) +
                    lastPart);
    return files;
}

std::string emptyChunksMovie(const std::string& fourCC, int count, bool indexed) {
    riff_test::AviLayout layout;
    layout.withAudio = true;
    layout.index = indexed ? riff_test::IndexForm::relative : riff_test::IndexForm::none;
    // The count is cast to an unsigned size, so it must not be negative.
    layout.movi.assign(static_cast<size_t>(count), {fourCC, "", 0x10});
    if (fourCC == "00dc") {
        for (char fill : {'a', 'b', 'c'}) layout.movi.push_back({"01wb", std::string(100, fill), 0x10});
    }
    return riff_test::buildAvi(layout).bytes;
}

// manyPartSeeds names the movies by position, so the order of the shapes here must match its list.
std::vector<std::string> manyPartsMovies(int parts) {
    std::vector<std::string> movies;
    for (const riff_test::PartShape shape :
         {riff_test::PartShape::damagedSize, riff_test::PartShape::empty, riff_test::PartShape::damagedHeader,
          riff_test::PartShape::unsized}) {
        movies.push_back(riff_test::manyPartsMovie(shape, parts));
    }
    return movies;
}

std::vector<Seed> manyPartSeeds() {
    const std::vector<std::string> movies = manyPartsMovies(20000);
    // The four modes together use each block size once and both values of each flag: 0x00 and 0x05
    // read the index first, 0x0A and 0x0F do not.
    return {{"parts-claiming-4-GB", input(0x00, movies[0])},
            {"empty-parts", input(0x05, movies[1])},
            {"parts-with-damaged-headers", input(0x0A, movies[2])},
            {"parts-of-size-0", input(0x0F, movies[3])}};
}

// The counts stay well below kChunkLimit, since a pass that delivered that many chunks would be
// reported as failing. The seed with an index has a mode that reads it first.
std::vector<Seed> emptyChunkSeeds() {
    return {{"empty-sound-chunks", input(0x00, emptyChunksMovie("01wb", 16000, false))},
            {"empty-sound-chunks-indexed", input(0x05, emptyChunksMovie("01wb", 5000, true))},
            {"empty-pictures-then-sound", input(0x0A, emptyChunksMovie("00dc", 16000, false))}};
}

}  // namespace avi_fuzz
