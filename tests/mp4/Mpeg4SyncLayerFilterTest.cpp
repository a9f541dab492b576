#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BoxWriter.h"
#include "MemoryMovie.h"
#include "mp4/Mpeg4PlayTrackFilter.h"
#include "mp4/Mpeg4ReadRequest.h"
#include "mp4/Mpeg4SyncLayerFilter.h"
#include "mp4/Mpeg4SyncLayerThreadedFilter.h"
#include "players/media/Chunk.h"
#include "support/Watchdog.h"

namespace {

using namespace mp4_test;

struct Stamped {
    int32_t returned = 0;
    double time = -1.0;
    std::string bytes;
};

Stamped readStamped(Filter& layer, int32_t requestedSize = 0) {
    ReadRequest request(MPEG4_VIDEO_CHUNK, requestedSize);
    layer.read(request);
    Stamped unit;
    unit.returned = request.getReturnedSize();
    if (Chunk* chunk = request.getChunk()) {
        unit.time = chunk->getTime();
        unit.bytes.assign(reinterpret_cast<const char*>(chunk->getPayload()), static_cast<size_t>(chunk->getSize()));
        releaseChunk(chunk, nullptr);
    }
    return unit;
}

// A track of the given tables whose samples lie in an "mdat" at the start
// of the file (data from offset 8).
std::string movieWithTables(const TrackSpec& track, const std::string& tables) {
    std::string data;
    for (int i = 0; i < 20000; ++i) data += static_cast<char>(patternByte(static_cast<uint64_t>(i) + 8));
    return box("mdat", data) + box("moov", trackBox(track, tables));
}

// A sync layer wired to a track reader of the movie, as the media model does.
template <class Layer>
struct Chain {
    Chain(Movie& movie, size_t track, int32_t chunkType) : reader(movie.reader<Mpeg4PlayTrackFilter>(track)) {
        layer.reset();
        layer.setChunkType(chunkType);
        layer.setSampleTable(movie.track(track).getSampleTable());
        layer.setTimeScale(movie.track(track).getTimeScale());
        layer.setInputFilter(reader.get());
        layer.setTrack(&movie.track(track));
    }
    // A move to a sample: the layer and the reader reset, the reader placed.
    void seek(int32_t sample) {
        layer.reset();
        reader->reset();
        reader->seekToSample(sample);
    }

    std::unique_ptr<Mpeg4PlayTrackFilter> reader;
    Layer layer;
};

TEST(Mpeg4SyncLayerFilterTest, VideoUnitsAreStampedByTheDurationsBeforeThem) {
    TrackSpec video;
    video.timeScale = 90000;
    video.duration = 15000;
    video.sampleCount = 4;
    const std::string tables = fullBox("stts", 0, 0, u32(3) + u32(2) + u32(3000) + u32(1) + u32(6000) + u32(1) +
                                                         u32(3000)) +
                               fullBox("stsc", 0, 0, u32(1) + u32(1) + u32(4) + u32(1)) +
                               fullBox("stsz", 0, 0, u32(100) + u32(4)) + fullBox("stco", 0, 0, u32(1) + u32(8));
    Movie movie({video}, movieWithTables(video, tables));
    Chain<Mpeg4SyncLayerFilter> chain(movie, 0, MPEG4_VIDEO_CHUNK);
    const double times[] = {0.0, 100.0 / 3, 200.0 / 3, 400.0 / 3};
    for (int32_t sample = 0; sample < 4; ++sample) {
        const Stamped unit = readStamped(chain.layer);
        ASSERT_EQ(unit.returned, 1);
        EXPECT_NEAR(unit.time, times[sample], 1e-9) << sample;
        EXPECT_EQ(unit.bytes, movie.file.substr(8 + 100 * static_cast<size_t>(sample), 100));
        EXPECT_EQ(chain.layer.getCurrentFrame(), sample);
    }
    EXPECT_EQ(readStamped(chain.layer).returned, 0);

    // After a move into the middle the first unit is at 0 again.
    chain.seek(2);
    EXPECT_DOUBLE_EQ(readStamped(chain.layer).time, 0.0);
    EXPECT_EQ(chain.layer.getCurrentFrame(), 2);
    EXPECT_NEAR(readStamped(chain.layer).time, 200.0 / 3, 1e-9);
}

TEST(Mpeg4SyncLayerFilterTest, SoundUnitsAreStampedByTheirBytes) {
    TrackSpec audio;
    audio.video = false;
    audio.objectTypeIndication = 0x6B;
    audio.timeScale = 44100;
    audio.sampleCount = 40;
    audio.duration = 40 * 1152;
    const std::string tables = fullBox("stts", 0, 0, u32(1) + u32(40) + u32(1152)) +
                               fullBox("stsc", 0, 0, u32(1) + u32(1) + u32(8) + u32(1)) +
                               fullBox("stsz", 0, 0, u32(418) + u32(40)) +
                               fullBox("stco", 0, 0, u32(5) + u32(8) + u32(8 + 3344) + u32(8 + 2 * 3344) +
                                                         u32(8 + 3 * 3344) + u32(8 + 4 * 3344));
    Movie movie({audio}, movieWithTables(audio, tables));
    Chain<Mpeg4SyncLayerFilter> chain(movie, 0, MPEG4_AUDIO_CHUNK);
    std::string all;
    double expected = 0.0;
    for (int read = 0; read < 3; ++read) {
        const Stamped unit = readStamped(chain.layer, 4180);
        ASSERT_EQ(unit.returned, 4180);
        EXPECT_NEAR(unit.time, expected, 1e-9) << read;
        expected += 4180.0 * 1152 / 418 / 44100 * 1000;
        all += unit.bytes;
    }
    // A piece of another size is stamped by the bytes before it.
    EXPECT_NEAR(readStamped(chain.layer, 1000).time, expected, 1e-9);
    EXPECT_NEAR(readStamped(chain.layer, 2000).time, expected + 1000.0 * 1152 / 418 / 44100 * 1000, 1e-9);
    EXPECT_NEAR(4180.0 * 1152 / 418 / 44100 * 1000, 261.2244, 1e-4);
    EXPECT_DOUBLE_EQ(chain.layer.getTimePerByte(), 1152.0 / 418);
    EXPECT_EQ(all, movie.file.substr(8, 3 * 4180));
    // The sound layer does not move the picture position.
    EXPECT_EQ(chain.layer.getCurrentFrame(), 0);
}

// Records what a sync layer asks of the track reader below it.
class RecordingReader : public Filter {
public:
    void read(ReadRequest& request) override {
        auto* mp4 = dynamic_cast<Mpeg4ReadRequest*>(&request);
        asked.push_back(mp4 == nullptr ? -1 : mp4->getSamplesPerRead());
        request.setReturnedSize(0);
    }
    std::vector<int32_t> asked;
};

TEST(Mpeg4SyncLayerFilterTest, AsksForOnePictureOrFiveSoundSamplesAndAcceptsAnAviIndexLink) {
    for (const auto& c : {std::make_pair(MPEG4_VIDEO_CHUNK, 1), std::make_pair(MPEG4_AUDIO_CHUNK, 5)}) {
        RecordingReader reader;
        Mpeg4SyncLayerFilter layer;
        layer.setChunkType(c.first);
        layer.setInputFilter(&reader);
        EXPECT_EQ(readStamped(layer, 100).returned, 0);
        EXPECT_EQ(reader.asked, std::vector<int32_t>{c.second});
    }
    Mpeg4SyncLayerFilter layer;
    Filter other;
    layer.addObjectPointer("indexAVI", &other);
    layer.addObjectPointer("inputFilter", &other);
    EXPECT_EQ(layer.getInputFilter(), &other);
    EXPECT_THROW(layer.addObjectPointer("somethingElse", &other), ZembException);
}

TEST(Mpeg4SyncLayerFilterTest, ThePositionIsTheCurrentSampleOverTheFrameRate) {
    TrackSpec video;
    video.sampleCount = 300;
    video.timeScale = 12800;
    video.duration = 300 * 512;
    video.sizeBase = 20;
    video.sizeSpread = 3;
    video.chunkStride = 64;
    Movie movie({video});
    ASSERT_DOUBLE_EQ(movie.track(0).getFrameRate(), 25.0);
    Chain<Mpeg4SyncLayerFilter> chain(movie, 0, MPEG4_VIDEO_CHUNK);
    chain.seek(250);
    EXPECT_EQ(readStamped(chain.layer).returned, 1);
    EXPECT_EQ(chain.layer.getCurrentFrame(), 250);
    EXPECT_DOUBLE_EQ(chain.layer.getCurrentTime(), 10.0);
    EXPECT_EQ(chain.layer.getSampleCount(), 300);
    // Without a frame rate there is no time to divide by.
    chain.layer.setTrack(nullptr);
    EXPECT_DOUBLE_EQ(chain.layer.getCurrentTime(), 0.0);
}

// The threaded layer delivers what the plain one delivers, one unit ahead.
TEST(Mpeg4SyncLayerThreadedFilterTest, DeliversTheUnitsOfThePlainLayer) {
    TrackSpec video;
    video.sampleCount = 40;
    video.samplesPerChunk = 3;
    video.sizeBase = 50;
    video.sizeSpread = 7;
    video.chunkStride = 1024;
    video.firstChunkOffset = 8192;
    TrackSpec audio = video;
    audio.video = false;
    audio.trackId = 2;
    audio.objectTypeIndication = 0x6B;
    audio.sampleDelta = 1152;
    audio.timeScale = 44100;
    audio.firstChunkOffset = 8192 + 512;
    Movie movie({video, audio});
    for (const auto& stream : {std::make_pair(size_t{0}, MPEG4_VIDEO_CHUNK), std::make_pair(size_t{1}, MPEG4_AUDIO_CHUNK)}) {
        Chain<Mpeg4SyncLayerFilter> plain(movie, stream.first, stream.second);
        Chain<Mpeg4SyncLayerThreadedFilter> threaded(movie, stream.first, stream.second);
        for (int read = 0;; ++read) {
            ASSERT_LT(read, 100);
            const Stamped expected = readStamped(plain.layer, 300);
            const Stamped unit = readStamped(threaded.layer, 300);
            EXPECT_EQ(unit.returned, expected.returned) << read;
            EXPECT_EQ(unit.bytes, expected.bytes) << read;
            EXPECT_DOUBLE_EQ(unit.time, expected.time) << read;
            if (expected.returned == 0) break;
        }
        EXPECT_FALSE(threaded.layer.isWorkerRunning());
        EXPECT_EQ(readStamped(threaded.layer, 300).returned, 0);
    }

    // A move stops the worker (the unit it held goes back) and the next read
    // starts a new one at the new place.
    Chain<Mpeg4SyncLayerThreadedFilter> threaded(movie, 0, MPEG4_VIDEO_CHUNK);
    for (int read = 0; read < 5; ++read) readStamped(threaded.layer);
    EXPECT_TRUE(threaded.layer.isWorkerRunning());
    // The worker is reading the unit after the one taken.
    const auto start = std::chrono::steady_clock::now();
    while (threaded.layer.getCurrentFrame() != 5 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(threaded.layer.getCurrentFrame(), 5);
    threaded.seek(20);
    EXPECT_FALSE(threaded.layer.isWorkerRunning());
    const Stamped unit = readStamped(threaded.layer);
    EXPECT_EQ(unit.bytes, movie.file.substr(sampleOffset(video, 20), sampleSize(video, 20)));
    EXPECT_DOUBLE_EQ(unit.time, 0.0);
}

TEST(Mpeg4SyncLayerThreadedFilterTest, AnEmptyTrackEndsAtOnce) {
    TrackSpec video;
    video.sampleCount = 0;
    Movie movie({video}, box("moov", trackBox(video, fullBox("stts", 0, 0, u32(0)) + fullBox("stsc", 0, 0, u32(0)) +
                                                         fullBox("stsz", 0, 0, u32(0) + u32(0)) +
                                                         fullBox("stco", 0, 0, u32(0)))));
    Chain<Mpeg4SyncLayerThreadedFilter> chain(movie, 0, MPEG4_VIDEO_CHUNK);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(readStamped(chain.layer).returned, 0);
    EXPECT_EQ(readStamped(chain.layer).returned, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// A reader that fails on its third read.
class FailingReader : public Filter {
public:
    void read(ReadRequest& request) override {
        if (++reads == 3) throw ZembException("the file went away");
        auto* chunk = new Chunk();
        chunk->setMemoryBuffer(new MemoryBuffer());
        chunk->getMemoryBuffer()->allocate(8);
        chunk->setSize(1);
        request.setChunk(chunk);
        request.setReturnedSize(1);
    }
    int reads = 0;
};

TEST(Mpeg4SyncLayerThreadedFilterTest, AFailureOfTheWorkerReachesTheReader) {
    FailingReader reader;
    Mpeg4SyncLayerThreadedFilter layer;
    layer.setChunkType(MPEG4_VIDEO_CHUNK);
    layer.setInputFilter(&reader);
    EXPECT_EQ(readStamped(layer).returned, 1);
    EXPECT_EQ(readStamped(layer).returned, 1);
    try {
        readStamped(layer);
        ADD_FAILURE() << "no exception";
    } catch (const ZembException& e) {
        EXPECT_NE(e.getMessage().find("Mpeg4SyncLayerThreadedFilter::execute reported an error"), std::string::npos);
        EXPECT_NE(e.getMessage().find("the file went away"), std::string::npos);
    }
    EXPECT_EQ(readStamped(layer).returned, 0);
}

// Units of one byte, counted as they are read and as they are released; a
// read may be held at a gate until the test lets it go.
class GatedReader : public Filter {
public:
    class CountedChunk : public Chunk {
    public:
        explicit CountedChunk(std::atomic<int>& alive) : alive_(alive) { ++alive_; }
        ~CountedChunk() override { --alive_; }

    private:
        std::atomic<int>& alive_;
    };

    void read(ReadRequest& request) override {
        {
            std::unique_lock<std::mutex> guard(lock_);
            ++reads;
            changed_.notify_all();
            changed_.wait(guard, [this] { return open_; });
        }
        if (reads > units) {
            request.setReturnedSize(0);
            return;
        }
        auto* chunk = new CountedChunk(alive);
        chunk->setMemoryBuffer(new MemoryBuffer());
        chunk->getMemoryBuffer()->allocate(8);
        chunk->setSize(1);
        request.setChunk(chunk);
        request.setReturnedSize(1);
    }
    void setOpen(bool open) {
        std::lock_guard<std::mutex> guard(lock_);
        open_ = open;
        changed_.notify_all();
    }
    // Waits until the reader has been asked for that many reads.
    void awaitReads(int count) {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [this, count] { return reads >= count; });
    }

    std::atomic<int> reads{0};
    std::atomic<int> alive{0};
    int units = 1000;

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = true;
};

// Context switches of the process's threads but the calling one.
long othersSwitches() {
    rusage all{};
    rusage own{};
    getrusage(RUSAGE_SELF, &all);
    getrusage(RUSAGE_THREAD, &own);
    return (all.ru_nvcsw + all.ru_nivcsw) - (own.ru_nvcsw + own.ru_nivcsw);
}

// A threaded picture layer over the reader.
std::unique_ptr<Mpeg4SyncLayerThreadedFilter> threadedLayerOver(Filter& reader) {
    auto layer = std::make_unique<Mpeg4SyncLayerThreadedFilter>();
    layer->setChunkType(MPEG4_VIDEO_CHUNK);
    layer->setInputFilter(&reader);
    return layer;
}

// The worker keeps exactly one unit ahead and sleeps while it waits to be
// taken, as a paused movie's sound layer does for the whole pause. (It
// polled every millisecond, and a paused MP4 kept a tenth of a core busy.)
TEST(Mpeg4SyncLayerThreadedFilterTest, AWorkerWhoseUnitWaitsSleeps) {
    Watchdog watchdog("the sync layer's hand-over", 60);
    GatedReader reader;
    auto layer = threadedLayerOver(reader);
    for (int taken = 1; taken <= 3; ++taken) {
        EXPECT_EQ(readStamped(*layer).returned, 1);
        reader.awaitReads(taken + 1);
    }
    const long before = othersSwitches();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(othersSwitches() - before, 20) << "the worker woke while its unit waited";
    EXPECT_EQ(reader.reads.load(), 4) << "the worker read more than one unit ahead";
}

// A reset and the destruction stop the worker wherever it is: waiting for
// its unit to be taken, or in the middle of a read (they wait for that read
// to end). Each unit read and not taken is given back, and the next read
// after the reset starts a new worker.
TEST(Mpeg4SyncLayerThreadedFilterTest, AResetOrTheEndStopsTheWorkerAndGivesItsUnitBack) {
    Watchdog watchdog("stopping the sync layer's worker", 60);
    GatedReader reader;
    {
        auto layer = threadedLayerOver(reader);
        EXPECT_EQ(readStamped(*layer).returned, 1);
        reader.awaitReads(2);
        // Waiting for its unit to be taken.
        layer->reset();
        EXPECT_FALSE(layer->isWorkerRunning());
        EXPECT_EQ(reader.alive.load(), 0);

        // In the middle of a read: the reset waits for it.
        EXPECT_EQ(readStamped(*layer).returned, 1);
        reader.awaitReads(4);
        reader.setOpen(false);
        EXPECT_EQ(readStamped(*layer).returned, 1);
        // The worker's next read has begun and is held.
        reader.awaitReads(5);
        std::thread resetter([&] { layer->reset(); });
        reader.setOpen(true);
        resetter.join();
        EXPECT_FALSE(layer->isWorkerRunning());
        EXPECT_EQ(reader.alive.load(), 0);

        // Destroyed with a unit waiting.
        EXPECT_EQ(readStamped(*layer).returned, 1);
        reader.awaitReads(7);
    }
    EXPECT_EQ(reader.alive.load(), 0);
}

// The end of the track: the last unit is delivered, then every read
// answers 0 (the worker has ended), and a reset starts over.
TEST(Mpeg4SyncLayerThreadedFilterTest, TheEndComesAfterTheLastUnitAndAResetStartsOver) {
    Watchdog watchdog("the end of the sync layer's track", 60);
    GatedReader reader;
    reader.units = 2;
    auto layer = threadedLayerOver(reader);
    EXPECT_EQ(readStamped(*layer).returned, 1);
    EXPECT_EQ(readStamped(*layer).returned, 1);
    EXPECT_EQ(readStamped(*layer).returned, 0);
    EXPECT_EQ(readStamped(*layer).returned, 0);
    EXPECT_FALSE(layer->isWorkerRunning());
    reader.units = 4;
    layer->reset();
    EXPECT_EQ(readStamped(*layer).returned, 1);
    EXPECT_EQ(readStamped(*layer).returned, 0);
}

}  // namespace
