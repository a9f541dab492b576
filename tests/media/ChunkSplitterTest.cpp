#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "MediaTestSupport.h"
#include "framework/ZembException.h"
#include "players/media/AVIChunk.h"
#include "players/media/AviAudioVideoChunkSplitter.h"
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
    Chain() : pool(0, &buffers), input(&pool), splitter(&input) { splitter.setPool(&pool); }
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
