// The sync layers: one frame per video read with the frames before a resume
// point dropped, exactly the requested audio bytes per read gathered across
// chunks with a carry, and the AVI time stamps.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "FrameworkTestConfigure.h"
#include "MediaTestSupport.h"
#include "framework/ZembException.h"
#include "players/media/AVIChunk.h"
#include "players/media/AviSyncLayerFilter.h"
#include "players/media/IndexAVI.h"
#include "players/media/ReadRequest.h"
#include "players/media/SyncLayerFilter.h"
#include "tools/MemoryBuffer.h"

namespace {

class CountingBuffers : public MemoryBufferPoolImpl {
public:
    void* create() override {
        ++made;
        return MemoryBufferPoolImpl::create();
    }
    std::atomic<int> made{0};
};

// Hands out audio chunks of the scripted sizes as the splitter does: the
// bytes behind an 8-byte chunk header. The bytes of all chunks together are
// one pattern stream, so what a layer delivers can be checked byte by byte.
// A size of -1 throws a foreign exception instead.
class AudioChunks : public Filter {
public:
    AudioChunks(ObjectPool* pool, std::vector<int32_t> sizes) : sizes_(sizes.begin(), sizes.end()) {
        setPool(pool);
        int64_t total = 0;
        for (int32_t size : sizes) total += size > 0 ? size : 0;
        stream = media_test::patternBytes(static_cast<size_t>(total));
    }
    void read(ReadRequest& request) override {
        ++reads;
        lastRequestedSize = request.getRequestedSize();
        lastType = request.getType();
        if (sizes_.empty()) return;
        const int32_t size = sizes_.front();
        sizes_.pop_front();
        if (size < 0) throw std::runtime_error("injected failure");
        auto* chunk = new AudioChunk();
        auto* buffer = static_cast<MemoryBuffer*>(getPool()->acquire());
        ensureBufferSize(*buffer, static_cast<uint32_t>(size + 8));
        std::memcpy(buffer->getData() + 8, stream.data() + served_, static_cast<size_t>(size));
        served_ += size;
        chunk->setMemoryBuffer(buffer);
        chunk->setSize(size);
        chunk->setOffset(8);
        const auto gap = soundGaps.find(reads - 1);
        if (gap != soundGaps.end()) chunk->setSoundGapAfter(gap->second);
        request.setChunk(chunk);
        request.setReturnedSize(1);
    }
    std::vector<unsigned char> stream;
    // The sound gap after a chunk (by its number), as the container times it.
    std::map<int, int64_t> soundGaps;
    int reads = 0;
    int32_t lastRequestedSize = 0;
    int32_t lastType = -1;

private:
    std::deque<int32_t> sizes_;
    size_t served_ = 0;
};

struct AudioLayer {
    explicit AudioLayer(std::vector<int32_t> sizes) : pool(0, &buffers), input(&pool, std::move(sizes)) {
        layer.setChunkType(AVI_AUDIO_CHUNK);
        layer.setInputFilter(&input);
        layer.setPool(&pool);
    }
    // One read of `size` bytes; answers the bytes delivered (empty at the end)
    // and checks the chunk's form.
    std::vector<unsigned char> read(int32_t size, int64_t* position = nullptr, Chunk* said = nullptr) {
        ReadRequest request(CHUNK, size);
        layer.read(request);
        if (request.getReturnedSize() == 0) {
            EXPECT_EQ(request.getChunk(), nullptr);
            return {};
        }
        Chunk* chunk = request.getChunk();
        EXPECT_NE(chunk, nullptr);
        EXPECT_EQ(chunk->getFlag(), 1);
        EXPECT_EQ(chunk->getOffset(), 0);
        EXPECT_EQ(chunk->getSize(), request.getReturnedSize());
        EXPECT_EQ(request.getType(), AVI_AUDIO_CHUNK);
        if (position != nullptr) *position = request.getPosition();
        if (said != nullptr) {
            said->setSilenceSamples(chunk->getSilenceSamples());
            said->setDropSamples(chunk->getDropSamples());
        }
        std::vector<unsigned char> bytes(chunk->getData(), chunk->getData() + chunk->getSize());
        releaseChunk(chunk, &pool);
        return bytes;
    }
    std::vector<unsigned char> streamFrom(size_t at, size_t count) const {
        return std::vector<unsigned char>(input.stream.begin() + static_cast<long>(at),
                                          input.stream.begin() + static_cast<long>(at + count));
    }
    CountingBuffers buffers;
    ObjectPool pool;
    AudioChunks input;
    SyncLayerFilter layer;
};

// Hands out `count` video chunks, each holding its serial number, to
// video requests.
class VideoChunks : public Filter {
public:
    VideoChunks(ObjectPool* pool, int count) : count_(count) { setPool(pool); }
    void read(ReadRequest& request) override {
        ++reads;
        if (request.getType() != AVI_VIDEO_CHUNK || serial_ >= count_) return;
        auto* chunk = new VideoChunk();
        auto* buffer = static_cast<MemoryBuffer*>(getPool()->acquire());
        ensureBufferSize(*buffer, 16);
        buffer->getData()[8] = static_cast<unsigned char>(serial_++);
        chunk->setMemoryBuffer(buffer);
        chunk->setSize(1);
        request.setChunk(chunk);
        request.setReturnedSize(1);
    }
    int reads = 0;

private:
    int count_;
    int serial_ = 0;
};

struct VideoLayer {
    explicit VideoLayer(int chunks) : pool(0, &buffers), input(&pool, chunks) {
        layer.setChunkType(AVI_VIDEO_CHUNK);
        layer.setInputFilter(&input);
        layer.setPool(&pool);
    }
    // One read; answers the serial of the delivered chunk (-1 at the end).
    int read(double* time = nullptr, int64_t* position = nullptr) {
        ReadRequest request(CHUNK, 1);
        layer.read(request);
        if (request.getReturnedSize() == 0) return -1;
        EXPECT_EQ(request.getReturnedSize(), 1);
        Chunk* chunk = request.getChunk();
        const int serial = chunk->getData()[8];
        if (time != nullptr) *time = chunk->getTime();
        if (position != nullptr) *position = request.getPosition();
        releaseChunk(chunk, &pool);
        return serial;
    }
    CountingBuffers buffers;
    ObjectPool pool;
    VideoChunks input;
    AviSyncLayerFilter layer;
};

}  // namespace

TEST(SyncLayer, ChunkTypeNamesChooseTheProtocol) {
    SyncLayerFilter layer;
    EXPECT_EQ(layer.getChunkType(), RAW_BYTES);  // never set: "VALUE NOT SET"
    struct Row {
        const char* text;
        int32_t code;
    };
    for (const Row& row : {Row{"AVI_AUDIO_CHUNK", 2}, Row{"AVI_VIDEO_CHUNK", 3}, Row{"MPEG4_VIDEO_CHUNK", 5},
                           Row{"MPEG4_AUDIO_CHUNK", 4}, Row{"MEMORY_BUFFER", 0}, Row{"CHUNK", 1},
                           Row{"RAW_BYTES", 6}, Row{"avi_video_chunk", 6}, Row{"", 6}}) {
        configureAttribute(layer, "chunkType", row.text);
        EXPECT_EQ(layer.getChunkType(), row.code) << row.text;
    }
    layer.setChunkType(42);
    EXPECT_EQ(layer.getChunkType(), RAW_BYTES);
    layer.setChunkType(MPEG4_AUDIO_CHUNK);
    EXPECT_EQ(layer.getChunkType(), MPEG4_AUDIO_CHUNK);
}

// A layer that names no stream leaves the request as the caller made it and
// reads nothing; so does a video layer without an input (the end).
TEST(SyncLayer, NoStreamNoRead) {
    VideoLayer video(3);
    for (const char* type : {"VALUE NOT SET", "CHUNK", "RAW_BYTES"}) {
        configureAttribute(video.layer, "chunkType", type);
        ReadRequest request(CHUNK, 1);
        request.setReturnedSize(77);
        video.layer.read(request);
        EXPECT_EQ(request.getReturnedSize(), 77);
        EXPECT_EQ(request.getChunk(), nullptr);
    }
    EXPECT_EQ(video.input.reads, 0);
    video.layer.setChunkType(AVI_VIDEO_CHUNK);
    video.layer.setInputFilter(nullptr);
    EXPECT_EQ(video.read(), -1);
}

// After setCurrentFrame (f, k) the k-th chunk read is delivered (the first
// for k of 0 or 1), its position 0; positions then count on and the current
// frame is the frame delivered last.
TEST(SyncLayer, VideoResumesAtTheSkipCount) {
    struct Case {
        int32_t frame;
        int32_t skip;
        int firstSerial;
    };
    for (const Case& c : {Case{40, 3, 2}, Case{40, 0, 0}, Case{40, 1, 0}, Case{0, 5, 4}, Case{7, -2, 0}}) {
        SCOPED_TRACE(std::to_string(c.frame) + "/" + std::to_string(c.skip));
        VideoLayer video(8);
        video.layer.setCurrentFrame(c.frame, c.skip);
        EXPECT_EQ(video.layer.getCurrentFrame(), c.frame >= 1 ? c.frame - 1 : 0);
        int64_t position = -1;
        EXPECT_EQ(video.read(nullptr, &position), c.firstSerial);
        EXPECT_EQ(position, 0);
        EXPECT_EQ(video.layer.getCurrentFrame(), c.frame);
        EXPECT_EQ(video.read(nullptr, &position), c.firstSerial + 1);
        EXPECT_EQ(position, 1);
        EXPECT_EQ(video.layer.getCurrentFrame(), c.frame + 1);
    }
}

// The end of the stream changes no counter, also while frames are skipped;
// every dropped chunk's buffer is back in the pool.
TEST(SyncLayer, VideoEndOfStream) {
    VideoLayer video(3);
    video.layer.setCurrentFrame(10, 5);
    EXPECT_EQ(video.read(), -1);
    EXPECT_EQ(video.layer.getFrameCounter(), 10);
    EXPECT_EQ(video.layer.getFrameSkipCount(), 2);
    EXPECT_EQ(video.pool.getIdleCount(), static_cast<size_t>(video.buffers.made));
    EXPECT_EQ(video.read(), -1);
}

TEST(SyncLayer, AviTimeStamps) {
    VideoLayer video(12);
    IndexAVI index;
    index.setFrameRate(25.0);
    index.setAudioBytesPerSecond(16000.0);
    video.layer.addObjectPointer("indexAVI", &index);
    EXPECT_EQ(video.layer.getIndexAVI(), &index);
    ReadRequest request(AVI_VIDEO_CHUNK, 1);
    request.setPosition(10);
    EXPECT_DOUBLE_EQ(video.layer.timeStamp(request), 400.0);
    request.setType(AVI_AUDIO_CHUNK);
    request.setPosition(8000);
    EXPECT_DOUBLE_EQ(video.layer.timeStamp(request), 500.0);

    // Delivered frames count from the resume point.
    video.layer.setCurrentFrame(100, 2);
    double time = -1;
    EXPECT_EQ(video.read(&time), 1);
    EXPECT_DOUBLE_EQ(time, 0.0);
    EXPECT_EQ(video.read(&time), 2);
    EXPECT_DOUBLE_EQ(time, 40.0);

    // A movie that says nothing of its rates is stamped 0, never inf.
    index.setFrameRate(0.0);
    index.setAudioBytesPerSecond(0.0);
    request.setPosition(5);
    EXPECT_EQ(video.layer.timeStamp(request), 0.0);
    request.setType(AVI_VIDEO_CHUNK);
    EXPECT_EQ(video.layer.timeStamp(request), 0.0);
    video.layer.setIndexAVI(nullptr);
    EXPECT_EQ(video.layer.timeStamp(request), 0.0);

    EXPECT_THROW(video.layer.addObjectPointer("indexAVI", &video.pool), ConfigurationException);
    EXPECT_THROW(video.layer.addObjectPointer("index", &index), ZembException);
    SyncLayerFilter plain;
    EXPECT_THROW(plain.addObjectPointer("indexAVI", &index), ZembException);
}

// 4096 bytes over chunks of 1000: five reads, 904 bytes kept for the next
// request, which starts with them; a carry of exactly the request is served
// without a read; one chunk per upstream read.
TEST(SyncLayer, AudioGathersAcrossChunksWithACarry) {
    AudioLayer audio(std::vector<int32_t>(12, 1000));
    int64_t position = -1;
    EXPECT_EQ(audio.read(4096, &position), audio.streamFrom(0, 4096));
    EXPECT_EQ(position, 0);
    EXPECT_EQ(audio.input.reads, 5);
    EXPECT_EQ(audio.input.lastRequestedSize, 1);
    EXPECT_EQ(audio.input.lastType, AVI_AUDIO_CHUNK);
    EXPECT_EQ(audio.layer.getCarryCount(), 904);
    EXPECT_EQ(audio.read(4096, &position), audio.streamFrom(4096, 4096));
    EXPECT_EQ(position, 4096);
    EXPECT_EQ(audio.input.reads, 9);
    EXPECT_EQ(audio.layer.getCarryCount(), 808);
    EXPECT_EQ(audio.read(800), audio.streamFrom(8192, 800));  // from the carry alone
    EXPECT_EQ(audio.read(8), audio.streamFrom(8992, 8));      // exactly the carry
    EXPECT_EQ(audio.input.reads, 9);
    EXPECT_EQ(audio.layer.getCarryCount(), 0);
    EXPECT_EQ(audio.layer.getAudioBytePosition(), 9000);
}

// Whatever the chunk sizes (empty ones, ones larger than any request and
// than the carry's first allocation) and request sizes, the layer delivers
// the stream after the skipped bytes exactly once, each read exactly the
// request but the last; the end of the stream delivers what was gathered.
TEST(SyncLayer, AudioDeliversTheStreamExactly) {
    struct Case {
        std::vector<int32_t> chunks;
        std::vector<int32_t> requests;  // repeated in turn
        int32_t skip;
    };
    const Case cases[] = {
        {{1000, 1000, 1000, 1000, 1000, 700}, {4096}, 0},
        {{0, 0, 300, 0, 50000, 0, 17, 90000, 1}, {4096, 1, 333}, 0},
        {{100, 250, 4000, 4000}, {4096}, 300},    // skip beyond the first chunk, then into the next
        {{100, 250, 9000, 9000}, {4096}, 350},    // skip ends exactly at a chunk boundary
        {{5000}, {1000}, 4500},                   // skipped into and split
        {{5000}, {4096}, 5000},                   // everything skipped
        {{1, 1, 1, 1, 1, 1, 1}, {3}, 0},          // end in the middle of a request
        {{25000, 25000, 60000}, {24000, 4096}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.chunks) + " skip " + std::to_string(c.skip));
        AudioLayer audio(c.chunks);
        audio.layer.setAudioPosition(1000000, c.skip);
        std::vector<unsigned char> delivered;
        int64_t expectedPosition = 1000000;
        const size_t total = audio.input.stream.size();
        const size_t expectedTotal = total > static_cast<size_t>(c.skip) ? total - static_cast<size_t>(c.skip) : 0;
        for (size_t i = 0;; ++i) {
            const int32_t want = c.requests[i % c.requests.size()];
            int64_t position = -1;
            const std::vector<unsigned char> got = audio.read(want, &position);
            if (got.empty()) break;
            EXPECT_EQ(position, expectedPosition);
            expectedPosition += static_cast<int64_t>(got.size());
            delivered.insert(delivered.end(), got.begin(), got.end());
            if (delivered.size() < expectedTotal) {
                EXPECT_EQ(got.size(), static_cast<size_t>(want));
            }
            ASSERT_LT(i, 100000u);
        }
        ASSERT_EQ(delivered.size(), expectedTotal);
        EXPECT_TRUE(delivered == audio.streamFrom(total - expectedTotal, expectedTotal));
        EXPECT_TRUE(audio.read(4096).empty());  // and stays at the end
        EXPECT_EQ(audio.pool.getIdleCount(), static_cast<size_t>(audio.buffers.made));
    }
}

// Once the sound the index lists is delivered, an AVI audio read answers
// the end without asking the input: in a movie whose sound ends before its
// pictures, asking would read (and queue) every picture left in the file.
// An index without audio entries says nothing of the length.
TEST(SyncLayer, AviAudioEndsWithTheSoundItsIndexLists) {
    CountingBuffers buffers;
    ObjectPool pool(0, &buffers);
    AudioChunks input(&pool, std::vector<int32_t>(6, 1000));
    IndexAVI index;
    AviSyncLayerFilter layer;
    layer.setChunkType(AVI_AUDIO_CHUNK);
    layer.setInputFilter(&input);
    layer.setPool(&pool);
    layer.setIndexAVI(&index);
    auto read = [&](int32_t size) {
        ReadRequest request(CHUNK, size);
        layer.read(request);
        const int32_t got = request.getReturnedSize();
        releaseChunk(request.getChunk(), &pool);
        return got;
    };
    EXPECT_EQ(read(1500), 1500);  // no audio entries: read as the input has it
    EXPECT_EQ(input.reads, 2);

    for (int i = 0; i < 3; ++i) index.addAudioEntry(4 + i * 1008, 1000, i * 1000);
    layer.reset();
    EXPECT_EQ(read(4096), 3000);
    EXPECT_EQ(input.reads, 5);
    EXPECT_EQ(read(4096), 0);
    EXPECT_EQ(read(4096), 0);
    EXPECT_EQ(input.reads, 5);

    // Resumed in the middle of the last entry: what that chunk holds, then
    // the end.
    layer.reset();
    layer.setAudioPosition(2500, 0);
    EXPECT_EQ(read(4096), 1000);
    EXPECT_EQ(read(4096), 0);
    EXPECT_EQ(input.reads, 6);
    EXPECT_EQ(pool.getIdleCount(), static_cast<size_t>(buffers.made));
}

// A skip larger than the first chunk drops it whole and the rest of the skip
// from the next one.
TEST(SyncLayer, AudioSkipSpansChunks) {
    AudioLayer audio({100, 250, 1000});
    audio.layer.setAudioPosition(0, 300);
    EXPECT_EQ(audio.read(10), audio.streamFrom(300, 10));
    EXPECT_EQ(audio.layer.getAudioSkipBytes(), 0);
    EXPECT_EQ(audio.layer.getCarryCount(), 40);
    EXPECT_EQ(audio.input.reads, 2);
}

// A chunk whose sound the container times apart from the sound after it
// ends its delivery, also where its last bytes wait in the carry; the next
// delivery carries the silence between them, or the samples not played of
// the sound after it. One that ends the lead-in is not played, nor is its
// gap.
TEST(SyncLayer, SoundTimedApartEndsADelivery) {
    struct Said {
        size_t bytes;
        int64_t silence;
        int64_t drop;
    };
    const struct {
        std::vector<int32_t> chunks;
        std::map<int, int64_t> gaps;
        int64_t leadIn;
        std::vector<int32_t> reads;
        std::vector<Said> said;
    } cases[] = {
        {{1000, 1000, 1000, 1000}, {{1, 468}, {2, -100}}, 0, {4096, 4096, 4096},
         {{2000, 0, 0}, {1000, 468, 0}, {1000, 0, 100}}},
        {{3000, 3000, 1000}, {{1, 50}}, 0, {4096, 1000, 4096, 4096}, {{4096, 0, 0}, {1000, 0, 0}, {904, 0, 0}, {1000, 50, 0}}},
        {{1000, 1000, 1000}, {{1, 468}}, 2000, {4096, 4096}, {{2000, 0, 0}, {1000, 0, 0}}},
    };
    for (const auto& c : cases) {
        AudioLayer audio(c.chunks);
        audio.input.soundGaps = c.gaps;
        audio.layer.setAudioLeadIn(c.leadIn);
        size_t at = 0;
        for (size_t k = 0; k < c.reads.size(); ++k) {
            SCOPED_TRACE("read " + std::to_string(k));
            Chunk said;
            EXPECT_EQ(audio.read(c.reads[k], nullptr, &said), audio.streamFrom(at, c.said[k].bytes));
            EXPECT_EQ(said.getSilenceSamples(), c.said[k].silence);
            EXPECT_EQ(said.getDropSamples(), c.said[k].drop);
            at += c.said[k].bytes;
        }
    }
}

// Reset clears the counters and the carry; setCurrentFrame and
// setAudioPosition leave the carry alone.
TEST(SyncLayer, ResetForgetsTheCarry) {
    AudioLayer audio({3000, 3000});
    audio.read(1000);
    EXPECT_EQ(audio.layer.getCarryCount(), 2000);
    audio.layer.setAudioPosition(5, 7);
    audio.layer.setCurrentFrame(3, 4);
    EXPECT_EQ(audio.layer.getCarryCount(), 2000);
    audio.layer.reset();
    EXPECT_EQ(audio.layer.getCarryCount(), 0);
    EXPECT_EQ(audio.layer.getAudioBytePosition(), 0);
    EXPECT_EQ(audio.layer.getAudioSkipBytes(), 0);
    EXPECT_EQ(audio.layer.getStartFrame(), 0);
    EXPECT_EQ(audio.layer.getFrameCounter(), 0);
    EXPECT_EQ(audio.layer.getFrameSkipCount(), 0);
    EXPECT_EQ(audio.read(1000), audio.streamFrom(3000, 1000));
}

// A request of no bytes delivers nothing and reads nothing; a foreign
// exception from upstream arrives as the layer's own, with every buffer
// back in the pool.
TEST(SyncLayer, AudioBadRequestsAndFailures) {
    AudioLayer audio({500, -1, 500});
    EXPECT_TRUE(audio.read(0).empty());
    EXPECT_TRUE(audio.read(-5).empty());
    EXPECT_EQ(audio.input.reads, 0);
    ReadRequest request(CHUNK, 1000);
    try {
        audio.layer.read(request);
        FAIL() << "no exception";
    } catch (const ExecutionException& e) {
        EXPECT_EQ(e.getMessage(), "SyncLayerFilter::readAudio unknown exception");
    }
    EXPECT_EQ(request.getChunk(), nullptr);
    EXPECT_EQ(audio.pool.getIdleCount(), static_cast<size_t>(audio.buffers.made));
}
