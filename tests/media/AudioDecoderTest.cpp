// The sound decoder: the output format made at open, the context's choice of
// strategy, MP3 sound of generated movies read through the AVI chain and
// decoded as ffmpeg decodes it (within 1 LSB, same sample count), requests
// of any size, reset, streams whose format says no channel count, and
// input that is not clean MP3.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "AviModelHarness.h"
#include "AviSound.h"
#include "AviTestMedia.h"
#include "DecoderTestMedia.h"
#include "RiffWriter.h"
#include "TempFolder.h"
#include "framework/ZembException.h"
#include "players/control/PlayerModelFactory.h"
#include "players/media/AudioDecoderContext.h"
#include "players/media/AudioDecoderMp3Strategy.h"
#include "players/media/AudioFormat.h"
#include "players/media/MpgLib.h"
#include "tools/MemoryBuffer.h"

using avi_model_test::AviMedia;
using avi_model_test::AviSound;
using decoder_test::ByteChunkFilter;

namespace {

AudioFormat mp3Format(uint16_t channels, uint32_t rate, uint16_t bits = 0) {
    AudioFormat format;
    format.setFormatTag(0x55);
    format.setChannels(channels);
    format.setSamplesPerSecond(rate);
    format.setBitsPerSample(bits);
    return format;
}

// The MP3 frames of a movie's sound as they stand in the file (no Xing
// frame added).
std::string mp3Of(const std::string& movie) {
    std::string bytes;
    avi_test::runProgram({"ffmpeg", "-v", "error", "-nostdin", "-i", movie, "-map", "0:a:0", "-c", "copy",
                          "-write_xing", "0", "-id3v2_version", "0", "-f", "mp3", "-"},
                         &bytes);
    return bytes;
}

// Everything a decoder gives in requests of `request` bytes, up to three
// empty answers in a row (a failed frame may answer short mid-stream).
template <typename Decoder>
std::string decodeAll(Decoder& decoder, int32_t request) {
    std::string pcm;
    std::vector<unsigned char> buffer(static_cast<size_t>(request));
    for (int empty = 0; empty < 3;) {
        const int32_t got = decoder.decode(buffer.data(), request);
        EXPECT_GE(got, 0);
        EXPECT_LE(got, request);
        empty = got == 0 ? empty + 1 : 0;
        pcm.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(std::max(got, 0)));
    }
    return pcm;
}

// An MP3 strategy reading bytes served as the sync layer serves them.
struct Mp3Bytes {
    explicit Mp3Bytes(const std::string& bytes, AudioFormat format = mp3Format(2, 44100))
        : input(&pool.pool, bytes), format(format) {
        opened = strategy.open(&this->format);
        strategy.setInputFilter(&input);
        strategy.setMemoryBufferPool(&pool.pool);
    }
    media_test::TestPool pool;
    ByteChunkFilter input;
    AudioFormat format;
    AudioDecoderMp3Strategy strategy;
    bool opened = false;
};

// A movie whose sound is ffmpeg's variable-rate MP3 file with its Xing frame
// first, one MP3 frame a chunk, beside made-up pictures.
std::string xingMovie(const TempFolder& folder, const std::string& mp3File, uint16_t channels, uint32_t rate) {
    const std::vector<std::string> frames = avi_test::mp3Frames(TempFolder::read(avi_test::moviePath(mp3File)));
    riff_test::AviLayout layout;
    layout.withAudio = true;
    layout.audio.channels = channels;
    layout.audio.sampleRate = rate;
    layout.audio.rate = rate;
    layout.audio.scale = rate < 32000 ? 576 : 1152;
    layout.audio.averageBytesPerSecond = 0;
    const double frameSeconds = layout.audio.scale / double(rate);
    size_t next = 0;
    for (int i = 0; next < frames.size(); ++i) {
        while (next < frames.size() && (next == 0 || (next - 1) * frameSeconds < (i + 1) / 25.0)) {
            layout.movi.push_back({"01wb", frames[next++], 0x10});
        }
        layout.movi.push_back({"00dc", riff_test::mpeg4Picture(i % 25 == 0, 5), i % 25 == 0 ? 0x10u : 0u});
    }
    return folder.write(mp3File + ".avi", riff_test::buildAvi(layout).bytes);
}

// A strategy that accepts every stream and writes nothing; counts its opens.
class AcceptingStrategy : public AudioDecoderInterface {
public:
    bool open(AudioFormat*) override { return ++opens, isOpen = true; }
    bool close() override { return std::exchange(isOpen, false); }
    int32_t decode(unsigned char*, int32_t) override { return 0; }
    AudioFormat* getOutputFormat() override { return nullptr; }
    std::shared_ptr<AudioFormat> sharedOutputFormat() override { return nullptr; }
    void reset() override {}
    int opens = 0;
    bool isOpen = false;
};

}  // namespace

// What the renderer is opened with: PCM of the stream's own channel count
// and rate, 16 bits, whatever the stream's record leaves unsaid.
TEST(AudioDecoderMp3, OutputFormatIsFixedAtOpen) {
    struct Case {
        uint16_t channels;
        uint32_t rate;
        uint16_t bits;
        uint16_t outChannels;
        uint32_t outRate;
        uint16_t blockAlign;
        uint32_t bytesPerSecond;
    };
    for (const Case& c : {Case{0, 0, 0, 2, 44100, 4, 176400}, Case{1, 22050, 0, 1, 22050, 2, 44100},
                          Case{2, 48000, 16, 2, 48000, 4, 192000}, Case{6, 32000, 0, 2, 32000, 4, 128000},
                          Case{1, 11025, 8, 1, 11025, 2, 22050}}) {
        SCOPED_TRACE(std::to_string(c.channels) + " " + std::to_string(c.rate) + " " + std::to_string(c.bits));
        AudioFormat input = mp3Format(c.channels, c.rate, c.bits);
        AudioDecoderMp3Strategy strategy;
        EXPECT_EQ(strategy.getOutputFormat(), nullptr);
        ASSERT_TRUE(strategy.open(&input));
        const AudioFormat* output = strategy.getOutputFormat();
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output->getFormatTag(), AudioFormat::pcm);
        EXPECT_EQ(output->getChannels(), c.outChannels);
        EXPECT_EQ(output->getSamplesPerSecond(), c.outRate);
        EXPECT_EQ(output->getBitsPerSample(), 16);
        EXPECT_EQ(output->getBlockAlign(), c.blockAlign);
        EXPECT_EQ(output->getAverageBytesPerSecond(), c.bytesPerSecond);
        EXPECT_EQ(output->getExtraSize(), 0);
        EXPECT_EQ(strategy.getStatus(), MP3_NEED_MORE);
        // A renderer that kept the record still reads it after the close.
        std::shared_ptr<AudioFormat> kept = strategy.sharedOutputFormat();
        EXPECT_TRUE(strategy.close());
        EXPECT_EQ(strategy.getOutputFormat(), nullptr);
        EXPECT_EQ(kept->getChannels(), c.outChannels);
        EXPECT_FALSE(strategy.close());
    }
}

TEST(AudioDecoderMp3, RefusesWhatIsNotMp3) {
    AudioDecoderMp3Strategy strategy;
    AudioFormat pcm = mp3Format(2, 44100);
    pcm.setFormatTag(AudioFormat::pcm);
    EXPECT_FALSE(strategy.open(&pcm));
    EXPECT_FALSE(strategy.open(nullptr));
    unsigned char buffer[16];
    EXPECT_EQ(strategy.decode(buffer, sizeof buffer), 0);
    AudioFormat mp3 = mp3Format(2, 44100);
    ASSERT_TRUE(strategy.open(&mp3));
    EXPECT_FALSE(strategy.open(&mp3));
    // Open without an input filter: nothing to decode.
    EXPECT_EQ(strategy.decode(buffer, sizeof buffer), 0);
}

TEST(AudioDecoderContext, OpensTheFirstStrategyThatAcceptsTheStream) {
    AudioFormat mp3 = mp3Format(2, 44100);
    AudioFormat pcm = mp3;
    pcm.setFormatTag(AudioFormat::pcm);
    unsigned char buffer[16];

    AudioDecoderContext empty;
    EXPECT_FALSE(empty.open(&mp3));
    EXPECT_FALSE(empty.close());
    EXPECT_EQ(empty.decode(buffer, sizeof buffer), 0);
    EXPECT_EQ(empty.getOutputFormat(), nullptr);
    empty.reset();
    empty.setInputFilter(nullptr);
    empty.setMemoryBufferPool(nullptr);

    // Strategies outlive the context that closes them.
    AudioDecoderMp3Strategy strategy;
    AcceptingStrategy acm;
    AudioDecoderContext context;
    context.addObjectPointer("audioDecoderMp3", &strategy);
    EXPECT_FALSE(context.open(&pcm));
    EXPECT_EQ(context.getActive(), nullptr);
    ASSERT_TRUE(context.open(&mp3));
    EXPECT_EQ(context.getActive(), &strategy);
    EXPECT_EQ(context.getOutputFormat(), strategy.getOutputFormat());
    EXPECT_FALSE(context.open(&mp3));
    media_test::TestPool pool;
    context.setMemoryBufferPool(&pool.pool);
    EXPECT_EQ(strategy.getMemoryBufferPool(), &pool.pool);
    EXPECT_TRUE(context.close());
    EXPECT_FALSE(strategy.isOpen());
    EXPECT_FALSE(context.close());

    // A strategy linked as "audioDecoderACM" is asked first.
    context.addObjectPointer("audioDecoderACM", &acm);
    ASSERT_TRUE(context.open(&mp3));
    EXPECT_EQ(context.getActive(), &acm);
    EXPECT_FALSE(strategy.isOpen());
    {
        // The context closes its strategy when it goes, and deletes none.
        AudioDecoderContext owner;
        owner.setMp3Strategy(&strategy);
        ASSERT_TRUE(owner.open(&mp3));
    }
    EXPECT_FALSE(strategy.isOpen());
}

TEST(AudioDecoderContext, LinksAndFactory) {
    AudioDecoderContext context;
    context.setName("audioDecoder");
    context.setClassType("AudioDecoderContext");
    try {
        context.addObjectPointer("videoDecoderTavlon", nullptr);
        FAIL() << "no exception";
    } catch (const ZembException& e) {
        EXPECT_EQ(e.getMessage(), "audioDecoder ::addObjectPointer() :AudioDecoderContext Unhandled object: videoDecoderTavlon");
        EXPECT_EQ(e.getType(), ExceptionType::errorStop);
        EXPECT_EQ(e.getId(), ZembException::Unknown);
    }
    AudioDecoderMp3Strategy strategy;
    strategy.setName("mp3");
    EXPECT_THROW(strategy.addObjectPointer("audioDecoderMp3", nullptr), ZembException);
    EXPECT_THROW(context.addObjectPointer("audioDecoderMp3", &context), ZembException);

    PlayerModelFactory factory;
    for (const char* name : {"AudioDecoderContext", "AudioDecoderMp3Strategy"}) {
        std::unique_ptr<GraphNodePattern> made(factory.create(name));
        ASSERT_NE(made, nullptr) << name;
        EXPECT_EQ(made->getClassType(), name);
    }
    std::unique_ptr<GraphNodePattern> made(factory.create("AudioDecoderContext"));
    EXPECT_NE(dynamic_cast<AudioDecoderContext*>(made.get()), nullptr);
}

// The sound of generated movies read as the player reads it (AVI chain,
// sync layer, context, requests of 8192 bytes) equals ffmpeg's decode.
TEST(AudioDecoderMp3Sound, MatchesFfmpegOnGeneratedMovies) {
    TempFolder folder;
    struct Case {
        std::string path;
        uint16_t channels;
        uint32_t rate;
        // Samples of the Xing frame: ffmpeg decodes it as a frame of
        // silence, the player's decoder (and its frame index, which starts
        // the sound's time after it) takes it for the header it is.
        size_t xingSamples;
    };
    const std::vector<Case> cases = {
        {avi_test::moviePath("mp3-44k-stereo.avi"), 2, 44100, 0},
        {avi_test::moviePath("mp3-22k-mono.avi"), 1, 22050, 0},
        {avi_test::moviePath("mp3-128k-cbr.avi"), 2, 44100, 0},
        {xingMovie(folder, "xing-44k-stereo.mp3", 2, 44100), 2, 44100, 2 * 1152},
        {xingMovie(folder, "xing-22k-mono.mp3", 1, 22050), 1, 22050, 576},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_FALSE(c.path.empty());
        std::vector<int16_t> expected = decoder_test::ffmpegPcm(c.path);
        ASSERT_GT(expected.size(), c.rate / 2 + c.xingSamples);
        EXPECT_TRUE(std::all_of(expected.begin(), expected.begin() + c.xingSamples, [](int16_t s) { return s == 0; }));
        expected.erase(expected.begin(), expected.begin() + c.xingSamples);
        AviSound sound(c.path);
        ASSERT_TRUE(sound.opened);
        const AudioFormat* output = sound.context.getOutputFormat();
        EXPECT_EQ(output->getChannels(), c.channels);
        EXPECT_EQ(output->getSamplesPerSecond(), c.rate);
        const std::vector<int16_t> decoded = decoder_test::samples(decodeAll(sound.context, 8192));
        EXPECT_EQ(decoded.size(), expected.size());
        EXPECT_LE(decoder_test::maxDifference(decoded, expected), 1);
        EXPECT_GE(decoder_test::maxDifference(decoded, expected), 0);
    }
}

// Decoded frames wait for the next request instead of being decoded again:
// any request size gives the same PCM; a request of 8192 bytes with frames
// of 4608 decodes two and keeps 1024 for the next.
TEST(AudioDecoderMp3, RequestsOfAnySizeGiveTheSamePcm) {
    const std::string movie = avi_test::moviePath("mp3-44k-stereo.avi");
    ASSERT_FALSE(movie.empty());
    const std::string mp3 = mp3Of(movie);
    ASSERT_GT(mp3.size(), 10000u);
    std::string reference;
    {
        Mp3Bytes bytes(mp3);
        ASSERT_TRUE(bytes.opened);
        std::vector<unsigned char> buffer(8192);
        EXPECT_EQ(bytes.strategy.decode(buffer.data(), 8192), 8192);
        EXPECT_EQ(bytes.strategy.getPending(), 2 * 4608 - 8192);
        reference.assign(reinterpret_cast<const char*>(buffer.data()), 8192);
        reference += decodeAll(bytes.strategy, 8192);
        EXPECT_EQ(bytes.pool.pool.getIdleCount(), 1u);
    }
    EXPECT_EQ(decoder_test::samples(reference).size(), decoder_test::ffmpegPcm(movie).size());
    for (int32_t request : {1, 2, 1000, 4608, 4609, 65536, 200000}) {
        SCOPED_TRACE(request);
        Mp3Bytes bytes(mp3);
        EXPECT_TRUE(decodeAll(bytes.strategy, request) == reference);
    }
}

// After a reset nothing of the old position is heard: the held-back bytes
// are gone and the decoder starts from the input that follows.
TEST(AudioDecoderMp3, ResetStartsAfresh) {
    const std::string mp3 = mp3Of(avi_test::moviePath("mp3-44k-stereo.avi"));
    Mp3Bytes fresh(mp3);
    const std::string whole = decodeAll(fresh.strategy, 8192);

    Mp3Bytes bytes(mp3);
    std::vector<unsigned char> buffer(8192);
    ASSERT_EQ(bytes.strategy.decode(buffer.data(), 6000), 6000);
    ASSERT_GT(bytes.strategy.getPending(), 0);
    bytes.strategy.reset();
    EXPECT_EQ(bytes.strategy.getPending(), 0);
    EXPECT_EQ(bytes.strategy.getStatus(), MP3_NEED_MORE);
    bytes.input.rewind();
    const int readsBefore = bytes.input.reads;
    EXPECT_TRUE(decodeAll(bytes.strategy, 8192) == whole);
    EXPECT_GT(bytes.input.reads, readsBefore);
}

// MP4 sound tracks arrive saying 0 channels and the renderer opens with 2:
// a mono stream then plays as stereo with its samples in both channels, at
// its own speed; a stereo stream whose record says mono plays mixed down.
TEST(AudioDecoderMp3, StreamsWhoseRecordMisstatesTheChannels) {
    const std::string monoMovie = avi_test::moviePath("mp3-22k-mono.avi");
    const std::vector<int16_t> mono = decoder_test::ffmpegPcm(monoMovie);
    Mp3Bytes unsaid(mp3Of(monoMovie), mp3Format(0, 22050));
    ASSERT_TRUE(unsaid.opened);
    EXPECT_EQ(unsaid.strategy.getOutputFormat()->getChannels(), 2);
    const std::vector<int16_t> stereo = decoder_test::samples(decodeAll(unsaid.strategy, 8192));
    ASSERT_EQ(stereo.size(), 2 * mono.size());
    int largest = 0;
    for (size_t i = 0; i < mono.size(); ++i) {
        largest = std::max({largest, std::abs(stereo[2 * i] - mono[i]), std::abs(stereo[2 * i + 1] - mono[i])});
    }
    EXPECT_LE(largest, 1);

    const std::string stereoMovie = avi_test::moviePath("mp3-44k-stereo.avi");
    Mp3Bytes saysMono(mp3Of(stereoMovie), mp3Format(1, 44100));
    EXPECT_EQ(decoder_test::samples(decodeAll(saysMono.strategy, 8192)).size(),
              decoder_test::ffmpegPcm(stereoMovie).size() / 2);
}

// Input that is not clean MP3: decoding goes on past the damage to the end
// of the stream, never answers more than asked, and never crashes.
TEST(AudioDecoderMp3BadInput, DamagedStreamsDecodeOn) {
    const std::string movie = avi_test::moviePath("mp3-44k-stereo.avi");
    const std::string mp3 = mp3Of(movie);
    const size_t clean = decoder_test::ffmpegPcm(movie).size() * 2;
    const size_t frameBytes = 4608;
    std::mt19937 random(5);
    auto noise = [&random](size_t size) {
        std::string bytes(size, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        return bytes;
    };
    struct Case {
        std::string name;
        std::string bytes;
        size_t atLeast;
        size_t atMost;
    };
    std::string damaged = mp3;
    damaged.replace(5000, 200, noise(200));
    std::string junk = mp3;
    junk.insert(10000, noise(10000));
    const std::vector<Case> cases = {
        {"damaged frame", damaged, clean - 2 * frameBytes, clean},
        {"starts mid-frame", mp3.substr(777), clean - 5 * frameBytes, clean - 3 * frameBytes},
        {"junk in the middle", junk, clean - 2 * frameBytes, clean + 2 * frameBytes},
        {"silence first", std::string(20000, '\0') + mp3, clean, clean},
        {"no MP3 at all", noise(50000), 0, 4 * frameBytes},
        {"one byte", "\xff", 0, 0},
        {"a lone header", mp3.substr(0, 4), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t request : {8192, 333}) {
            Mp3Bytes bytes(c.bytes);
            const std::string pcm = decodeAll(bytes.strategy, request);
            EXPECT_GE(pcm.size(), c.atLeast);
            EXPECT_LE(pcm.size(), c.atMost);
            // Everything was read: the decoder got past the damage.
            std::vector<unsigned char> buffer(64);
            EXPECT_EQ(bytes.strategy.decode(buffer.data(), 64), 0);
        }
    }
}

// Sound chunks overwritten with frames of another layer (chained MPEG-1
// layer II headers, 96 bytes each, over five frames of the stream) stand in
// the place of the frames they replaced: the sound after them keeps its
// time, the lost stretch playing as silence, as if the frames were there.
TEST(AudioDecoderMp3BadInput, FramesOfAnotherLayerKeepTheTimeOfWhatTheyReplaced) {
    const std::vector<std::string> frames = avi_test::mp3Frames(mp3Of(avi_test::moviePath("mp3-10s.avi")));
    ASSERT_GT(frames.size(), 200u);
    const unsigned char layerTwo[4] = {0xFF, 0xFD, 0x14, 0x70};
    const size_t firstLost = 100;
    const size_t lostFrames = 5;
    std::mt19937 random(7);
    std::string clean;
    std::string damaged;
    for (size_t i = 0; i < frames.size(); ++i) {
        clean += frames[i];
        std::string frame = frames[i];
        if (i >= firstLost && i < firstLost + lostFrames) {
            for (size_t at = 0; at < frame.size(); ++at) {
                frame[at] = at % 96 < 4 ? static_cast<char>(layerTwo[at % 96]) : static_cast<char>(random());
            }
        }
        damaged += frame;
    }
    Mp3Bytes cleanBytes(clean);
    Mp3Bytes damagedBytes(damaged);
    const std::vector<int16_t> expected = decoder_test::samples(decodeAll(cleanBytes.strategy, 8192));
    const std::vector<int16_t> got = decoder_test::samples(decodeAll(damagedBytes.strategy, 8192));
    const size_t frameValues = 1152 * 2;
    // The bit reservoir and the filter bank are whole again a few frames on.
    const size_t from = (firstLost + lostFrames + 4) * frameValues;
    ASSERT_GT(expected.size(), from + 20 * frameValues);
    auto mismatch = [&](std::ptrdiff_t shift) {
        int64_t total = 0;
        for (size_t i = from; i < expected.size(); ++i) {
            const auto at = static_cast<std::ptrdiff_t>(i) + shift;
            const int value = at >= 0 && at < static_cast<std::ptrdiff_t>(got.size()) ? got[static_cast<size_t>(at)] : 0;
            total += std::abs(value - expected[i]);
        }
        return total / static_cast<int64_t>(expected.size() - from);
    };
    // How far the sound after the damage moved, in samples (negative: early).
    std::ptrdiff_t moved = 0;
    for (std::ptrdiff_t shift = -8 * 1152; shift <= 8 * 1152; shift += 64) {
        if (mismatch(2 * shift) < mismatch(2 * moved)) moved = shift;
    }
    EXPECT_EQ(moved, 0) << moved * 1000 / 44100 << " ms";
    EXPECT_LE(mismatch(0), 8);
    EXPECT_EQ(got.size(), expected.size());
}

// Bytes changed at random places of a stream, read in requests of random
// sizes: every answer stays within its request and the stream ends.
TEST(AudioDecoderMp3BadInput, RandomDamage) {
    const std::string mp3 = mp3Of(avi_test::moviePath("mp3-22k-mono.avi"));
    ASSERT_GT(mp3.size(), 1000u);
    for (uint32_t seed = 1; seed <= 16; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::string bytes = mp3;
        for (int i = 0; i < 40; ++i) bytes[random() % bytes.size()] = static_cast<char>(random());
        Mp3Bytes input(bytes, mp3Format(seed % 3 == 0 ? 0 : 1, 22050));
        std::vector<unsigned char> buffer(20000);
        int empty = 0;
        for (int calls = 0; empty < 3 && calls < 100000; ++calls) {
            const int32_t request = 1 + static_cast<int32_t>(random() % buffer.size());
            const int32_t got = input.strategy.decode(buffer.data(), request);
            ASSERT_GE(got, 0);
            ASSERT_LE(got, request);
            empty = got == 0 ? empty + 1 : 0;
        }
        EXPECT_EQ(empty, 3);
    }
}

// Reads that bring no sound: an empty chunk, one without the sync layer's
// flag, one that lies outside its own buffer and one larger than the
// request (cut to the input buffer) all end the decode call without harm.
TEST(AudioDecoderMp3BadInput, ChunksThatBringNoSound) {
    class OneChunk : public Filter {
    public:
        OneChunk(ObjectPool* pool, int32_t size, int32_t flag, int32_t offset, uint32_t allocated)
            : size_(size), flag_(flag), offset_(offset), allocated_(allocated) {
            setPool(pool);
        }
        void read(ReadRequest& request) override {
            ++reads;
            if (reads > 1) return;
            auto* buffer = static_cast<MemoryBuffer*>(getPool()->acquire());
            ensureBufferSize(*buffer, allocated_);
            std::fill(buffer->getData(), buffer->getData() + buffer->getSize(), 0xff);
            auto* chunk = new Chunk();
            chunk->setMemoryBuffer(buffer);
            chunk->setSize(size_);
            chunk->setFlag(flag_);
            chunk->setOffset(offset_);
            request.setChunk(chunk);
            request.setReturnedSize(std::max(size_, 1));
        }
        int reads = 0;

    private:
        int32_t size_, flag_, offset_;
        uint32_t allocated_;
    };
    struct Case {
        const char* name;
        int32_t size, flag, offset;
        uint32_t allocated;
    };
    for (const Case& c : {Case{"empty", 0, 1, 0, 64}, Case{"not flagged", 64, 0, 0, 64},
                          Case{"outside its buffer", 64, 1, 32, 64}, Case{"negative size", -5, 1, 0, 64},
                          Case{"larger than asked", 100000, 1, 0, 100000}}) {
        SCOPED_TRACE(c.name);
        media_test::TestPool pool;
        OneChunk input(&pool.pool, c.size, c.flag, c.offset, c.allocated);
        AudioFormat format = mp3Format(2, 44100);
        AudioDecoderMp3Strategy strategy;
        ASSERT_TRUE(strategy.open(&format));
        strategy.setInputFilter(&input);
        strategy.setMemoryBufferPool(&pool.pool);
        std::vector<unsigned char> buffer(8192);
        EXPECT_EQ(strategy.decode(buffer.data(), 8192), 0);
        EXPECT_EQ(strategy.decode(buffer.data(), 8192), 0);
        EXPECT_EQ(pool.pool.getIdleCount(), 1u);
    }
}
