#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "MediaTestSupport.h"
#include "framework/ZembException.h"
#include "http/RecordingLog.h"
#include "players/media/AVIChunk.h"
#include "players/media/AviAudioVideoChunkSplitter.h"
#include "players/media/HeldChunkQueue.h"
#include "players/media/ReadRequest.h"
#include "tools/MemoryBuffer.h"

using media_test::ScriptedChunkFilter;

namespace {

// Counts the buffers it makes, so a test sees how many a run needed.
class CountingBuffers : public MemoryBufferPoolImpl {
public:
    void* create() override {
        ++made;
        return MemoryBufferPoolImpl::create();
    }
    std::atomic<int> made{0};
};

struct Chain {
    // The player's pool makes buffers of 64 KiB; 0 makes them as small as asked.
    explicit Chain(int32_t bufferSize = 0) : pool(0, &buffers), input(&pool), splitter(&input) {
        buffers.setInitialMemoryBufferSize(bufferSize);
        splitter.setPool(&pool);
    }
    CountingBuffers buffers;
    ObjectPool pool;
    ScriptedChunkFilter input;
    AviAudioVideoChunkSplitter splitter;
};

// Reads one chunk of the kind; answers its sequence number (-1 at the end)
// and gives the chunk back.
int take(Chain& chain, int32_t type) {
    ReadRequest request(type, 1);
    chain.splitter.read(request);
    if (request.getReturnedSize() == 0) {
        EXPECT_EQ(request.getChunk(), nullptr);
        return -1;
    }
    EXPECT_EQ(request.getReturnedSize(), 1);
    Chunk* chunk = request.getChunk();
    auto& avi = dynamic_cast<AVIChunk&>(*chunk);
    EXPECT_EQ(avi.getType(), type == AVI_AUDIO_CHUNK ? AVIChunk::audioChunk : AVIChunk::videoChunk);
    const int serial = static_cast<int>(chunk->getTime());
    releaseChunk(chunk, &chain.pool);
    return serial;
}

// One delivered chunk: its payload size, and whether its header and payload
// are what the scripted input wrote (every payload byte the chunk's serial).
struct Taken {
    bool end = true;
    int32_t size = 0;
    int serial = -1;
    bool intact = false;
};

Taken takeChunk(Chain& chain, int32_t type) {
    Taken taken;
    ReadRequest request(type, 1);
    chain.splitter.read(request);
    Chunk* chunk = request.getChunk();
    if (request.getReturnedSize() == 0 || chunk == nullptr) return taken;
    taken.end = false;
    taken.size = chunk->getSize();
    taken.serial = static_cast<int>(chunk->getTime());
    const unsigned char* data = chunk->getData();
    const unsigned char* payload = chunk->getPayload();
    taken.intact = data != nullptr && payload != nullptr &&
                   std::string(reinterpret_cast<const char*>(data), 4) == (type == AVI_AUDIO_CHUNK ? "01wb" : "00dc") &&
                   (data[4] | data[5] << 8 | data[6] << 16 | data[7] << 24) == taken.size;
    for (int32_t i = 0; taken.intact && i < taken.size; ++i) {
        taken.intact = payload[i] == static_cast<unsigned char>(taken.serial & 0xff);
    }
    releaseChunk(chunk, &chain.pool);
    return taken;
}

}  // namespace

TEST(ChunkSplitter, EachConsumerGetsItsKindInFileOrder) {
    Chain chain;
    using K = ScriptedChunkFilter::Kind;
    for (K kind : {K::Video, K::Audio, K::Video, K::Audio}) chain.input.add(kind);  // V0 A1 V2 A3
    EXPECT_EQ(take(chain, AVI_AUDIO_CHUNK), 1);  // V0 waits in the video queue
    EXPECT_EQ(chain.splitter.getQueuedVideoCount(), 1u);
    const int reads = chain.input.reads;
    EXPECT_EQ(take(chain, AVI_VIDEO_CHUNK), 0);
    EXPECT_EQ(chain.input.reads, reads);  // from the queue, without reading
    EXPECT_EQ(take(chain, AVI_VIDEO_CHUNK), 2);
    EXPECT_EQ(take(chain, AVI_AUDIO_CHUNK), 3);
    EXPECT_EQ(take(chain, AVI_AUDIO_CHUNK), -1);
    EXPECT_EQ(take(chain, AVI_VIDEO_CHUNK), -1);
}

TEST(ChunkSplitter, OtherChunksGoBackToThePool) {
    Chain chain;
    using K = ScriptedChunkFilter::Kind;
    for (K kind : {K::Header, K::Junk, K::Video, K::Audio}) chain.input.add(kind);
    EXPECT_EQ(take(chain, AVI_VIDEO_CHUNK), 2);
    // The header's buffer went back and served the junk chunk, then the video chunk.
    EXPECT_EQ(chain.buffers.made.load(), 1);
    EXPECT_EQ(chain.pool.getIdleCount(), 1u);
    EXPECT_EQ(take(chain, AVI_AUDIO_CHUNK), 3);
}

TEST(ChunkSplitter, TypesItDoesNotServeGetNothing) {
    Chain chain;
    chain.input.add(ScriptedChunkFilter::Video);
    EXPECT_EQ(take(chain, AVI_AUDIO_CHUNK), -1);  // the video chunk is queued
    for (int32_t type : {int32_t{CHUNK}, int32_t{MPEG4_AUDIO_CHUNK}, int32_t{MPEG4_VIDEO_CHUNK}, int32_t{RAW_BYTES},
                         int32_t{MEMORY_BUFFER}, int32_t{99}}) {
        ReadRequest request(type, 1);
        chain.splitter.read(request);
        EXPECT_EQ(request.getReturnedSize(), 0);
        EXPECT_EQ(request.getChunk(), nullptr);
    }
    EXPECT_EQ(chain.splitter.getQueuedVideoCount(), 1u);
}

TEST(ChunkSplitter, ResetGivesTheQueuedChunksBack) {
    Chain chain;
    using K = ScriptedChunkFilter::Kind;
    chain.input.add(K::Video, 3);
    chain.input.add(K::Audio);
    chain.input.add(K::Video);
    EXPECT_EQ(take(chain, AVI_AUDIO_CHUNK), 3);
    EXPECT_EQ(chain.splitter.getQueuedVideoCount(), 3u);
    const size_t idle = chain.pool.getIdleCount();
    chain.splitter.reset();
    EXPECT_EQ(chain.pool.getIdleCount(), idle + 3);
    EXPECT_EQ(take(chain, AVI_VIDEO_CHUNK), 4);  // pulled from the input again
}

// The end of the input is remembered: neither consumer makes the input
// read on at its end (where a chunk filter would read a cut chunk's bytes as
// the next header) until a reset repositions the chain.
TEST(ChunkSplitter, TheEndOfTheInputIsNotReadAgainUntilAReset) {
    Chain chain;
    using K = ScriptedChunkFilter::Kind;
    chain.input.add(K::Video, 2);
    EXPECT_EQ(take(chain, AVI_AUDIO_CHUNK), -1);
    const int reads = chain.input.reads;
    chain.input.add(K::Audio);  // would be read if the input were asked
    EXPECT_EQ(take(chain, AVI_AUDIO_CHUNK), -1);
    EXPECT_EQ(take(chain, AVI_VIDEO_CHUNK), 0);  // queued before the end
    EXPECT_EQ(take(chain, AVI_VIDEO_CHUNK), 1);
    EXPECT_EQ(take(chain, AVI_VIDEO_CHUNK), -1);
    EXPECT_EQ(chain.input.reads, reads);
    chain.splitter.reset();
    EXPECT_EQ(take(chain, AVI_AUDIO_CHUNK), 2);
}

TEST(ChunkSplitter, AudioOnlyInputWaitsForTheAudioConsumer) {
    Chain chain;
    chain.input.add(ScriptedChunkFilter::Audio, 5);
    EXPECT_EQ(take(chain, AVI_VIDEO_CHUNK), -1);
    EXPECT_EQ(chain.splitter.getQueuedAudioCount(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(take(chain, AVI_AUDIO_CHUNK), i);
    EXPECT_EQ(take(chain, AVI_AUDIO_CHUNK), -1);
}

TEST(ChunkSplitter, WithoutAnAudioConsumerAudioIsGivenBackAtOnce) {
    Chain chain;
    using K = ScriptedChunkFilter::Kind;
    chain.input.add(K::Video);
    chain.input.add(K::Audio, 2);
    chain.input.add(K::Video);
    EXPECT_EQ(take(chain, AVI_VIDEO_CHUNK), 0);
    EXPECT_EQ(take(chain, AVI_VIDEO_CHUNK), 3);
    EXPECT_EQ(chain.splitter.getQueuedAudioCount(), 2u);
    chain.splitter.setAudioConsumer(false);  // the sound could not be opened
    EXPECT_EQ(chain.splitter.getQueuedAudioCount(), 0u);

    // A long movie: the memory stays that of a few chunks.
    const int frames = 20000;
    for (int i = 0; i < frames; ++i) {
        chain.input.add(K::Video);
        chain.input.add(K::Audio, 1 + i % 3);
    }
    const int made = chain.buffers.made.load();
    int delivered = 0;
    while (take(chain, AVI_VIDEO_CHUNK) >= 0) {
        ++delivered;
        ASSERT_EQ(chain.splitter.getQueuedAudioCount(), 0u);
    }
    EXPECT_EQ(delivered, frames);
    EXPECT_LE(chain.buffers.made.load() - made, 2);
}

TEST(ChunkSplitter, TwoConsumerThreadsLoseNothing) {
    Chain chain;
    using K = ScriptedChunkFilter::Kind;
    std::mt19937 random(7);
    std::vector<int> audioSerials, videoSerials;
    int serial = 0;
    // Bursts of one kind, as a badly interleaved file has them.
    for (int burst = 0; burst < 400; ++burst) {
        const bool audio = random() % 2 == 0;
        const int length = 1 + static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i) {
            chain.input.add(audio ? K::Audio : K::Video);
            (audio ? audioSerials : videoSerials).push_back(serial++);
        }
    }
    std::vector<int> gotAudio, gotVideo;
    auto consume = [&chain](int32_t type, std::vector<int>* got) {
        std::mt19937 pace(static_cast<unsigned>(type));
        for (int serial = take(chain, type); serial >= 0; serial = take(chain, type)) {
            got->push_back(serial);
            if (pace() % 64 == 0) std::this_thread::yield();
        }
    };
    std::thread audioThread(consume, AVI_AUDIO_CHUNK, &gotAudio);
    std::thread videoThread(consume, AVI_VIDEO_CHUNK, &gotVideo);
    audioThread.join();
    videoThread.join();
    EXPECT_EQ(gotAudio, audioSerials);
    EXPECT_EQ(gotVideo, videoSerials);
    EXPECT_EQ(chain.input.remaining(), 0u);
}

TEST(ChunkSplitter, InputFailuresReachTheCallerAndReleaseTheLock) {
    Chain chain;
    using K = ScriptedChunkFilter::Kind;
    chain.input.add(K::Video);
    chain.input.add(K::Fail);
    chain.input.add(K::Audio);
    try {
        take(chain, AVI_AUDIO_CHUNK);
        FAIL();
    } catch (const ExecutionException& e) {
        EXPECT_EQ(e.getMessage(), "AviAudioVideoChunkSplitter::readAudio unknown exception");
    }
    // The lock is free again and the queued chunk is still there.
    EXPECT_EQ(take(chain, AVI_VIDEO_CHUNK), 0);
    EXPECT_EQ(take(chain, AVI_AUDIO_CHUNK), 1);

    AviAudioVideoChunkSplitter unwired;
    ReadRequest request(AVI_VIDEO_CHUNK, 1);
    unwired.read(request);
    EXPECT_EQ(request.getReturnedSize(), 0);
}

// While one reader runs ahead, the chunks it passes wait for the other. A
// file of nothing but empty chunks (a movie's header and then 20000 empty
// pieces of sound, or empty pictures) made every one of them hold a 64 KiB
// buffer of the pool: runs of empty chunks are held as one, and each is
// delivered in its place, empty, with its header.
TEST(ChunkSplitter, RunsOfEmptyChunksAreHeldAsOne) {
    using K = ScriptedChunkFilter::Kind;
    struct Case {
        const char* what;
        K lagging;
        int32_t wanted;
    };
    const Case cases[] = {{"empty sound while the pictures are read", K::Audio, AVI_VIDEO_CHUNK},
                          {"empty pictures while the sound is read", K::Video, AVI_AUDIO_CHUNK}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Chain chain(65536);
        const int32_t other = c.wanted == AVI_VIDEO_CHUNK ? AVI_AUDIO_CHUNK : AVI_VIDEO_CHUNK;
        const K wantedKind = c.lagging == K::Audio ? K::Video : K::Audio;
        const int empties = 20000;
        chain.input.add(c.lagging, empties, 0);
        chain.input.add(c.lagging, 1, 300);  // a run, a chunk with bytes, a run
        chain.input.add(c.lagging, 5, 0);
        chain.input.add(wantedKind);
        EXPECT_FALSE(takeChunk(chain, c.wanted).end);
        auto& splitter = chain.splitter;
        const size_t queued = c.lagging == K::Audio ? splitter.getQueuedAudioCount() : splitter.getQueuedVideoCount();
        const int64_t bytes = c.lagging == K::Audio ? splitter.getQueuedAudioBytes() : splitter.getQueuedVideoBytes();
        EXPECT_EQ(queued, static_cast<size_t>(empties + 6));
        EXPECT_LE(bytes, 300 + 1024);
        // One buffer for each chunk held as itself (two runs and the chunk
        // with bytes), one for the chunk delivered.
        EXPECT_EQ(chain.buffers.made.load(), 4);

        std::vector<int32_t> sizes;
        for (Taken t = takeChunk(chain, other); !t.end; t = takeChunk(chain, other)) {
            ASSERT_TRUE(t.intact) << sizes.size();
            sizes.push_back(t.size);
        }
        std::vector<int32_t> expected(empties, 0);
        expected.push_back(300);
        expected.insert(expected.end(), 5, 0);
        EXPECT_EQ(sizes, expected);
        EXPECT_EQ(chain.buffers.made.load(), 4);
        EXPECT_EQ(splitter.getDroppedAudioCount() + splitter.getDroppedVideoCount(), 0);
    }
}

// A chunk that would take a queue beyond its limits (in chunks with bytes,
// or in bytes) loses its bytes but keeps its place: the lagging reader still
// meets it, empty, so the pictures after it keep their times. The first one
// of a stretch is logged; the next stretch, after the queue has emptied, is
// logged again. Held bytes are the bytes used, not the pool's 64 KiB blocks.
TEST(ChunkSplitter, ChunksBeyondTheLimitsLoseTheirBytesButKeepTheirPlace) {
    using K = ScriptedChunkFilter::Kind;
    const int64_t held = 8 + 100 + HeldChunkQueue::chunkOverhead;  // one chunk of 100 bytes
    struct Case {
        const char* what;
        K lagging;
        int64_t byteLimit;
        size_t chunkLimit;
        int kept;
        const char* logged;
    };
    const Case cases[] = {
        {"sound beyond the chunk limit", K::Audio, int64_t{1} << 20, 4, 4, "the sound beyond is dropped"},
        {"pictures beyond the byte limit", K::Video, 3 * held, 1000, 3, "the pictures beyond are left empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingLog log;
        Chain chain(65536);
        chain.splitter.setQueueLimits(c.byteLimit, c.chunkLimit);
        const bool sound = c.lagging == K::Audio;
        const int32_t wanted = sound ? AVI_VIDEO_CHUNK : AVI_AUDIO_CHUNK;
        const int32_t lagging = sound ? AVI_AUDIO_CHUNK : AVI_VIDEO_CHUNK;
        const K wantedKind = sound ? K::Video : K::Audio;
        auto dropped = [&] {
            return sound ? chain.splitter.getDroppedAudioCount() : chain.splitter.getDroppedVideoCount();
        };
        auto logLines = [&] {
            int n = 0;
            for (const std::string& line : log.lines()) n += line.find(c.logged) != std::string::npos ? 1 : 0;
            return n;
        };
        for (int stretch = 1; stretch <= 2; ++stretch) {
            chain.input.add(c.lagging, 10, 100);
            chain.input.add(wantedKind);
            EXPECT_FALSE(takeChunk(chain, wanted).end);
            EXPECT_EQ(sound ? chain.splitter.getQueuedAudioCount() : chain.splitter.getQueuedVideoCount(), 10u);
            EXPECT_LE(sound ? chain.splitter.getQueuedAudioBytes() : chain.splitter.getQueuedVideoBytes(),
                      (c.kept + 1) * held);  // the emptied ones held as one
            EXPECT_EQ(dropped(), stretch * (10 - c.kept));
            EXPECT_EQ(logLines(), stretch);
            for (int i = 0; i < 10; ++i) {
                const Taken t = takeChunk(chain, lagging);
                ASSERT_FALSE(t.end) << i;
                EXPECT_TRUE(t.intact) << i;
                EXPECT_EQ(t.size, i < c.kept ? 100 : 0) << i;
            }
        }
        EXPECT_TRUE(takeChunk(chain, lagging).end);
        EXPECT_EQ(chain.buffers.made.load(), c.kept + 2);
    }
}
