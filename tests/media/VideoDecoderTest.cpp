// The video decoder: the FourCC and output format tables, what the strategy
// asks of the decoder core and when (opens, settings sent with the next
// decoded picture only when they changed, reset, close), the answers of
// decode and skip for empty, refused and damaged frames and at the end, and
// the pictures of the test clips read through the AVI chain, which equal
// tavlon-decode's in every output format the renderers ask for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "AviModelHarness.h"
#include "AviTestMedia.h"
#include "MovieCuts.h"
#include "DecoderTestMedia.h"
#include "FixtureMedia.h"
#include "ReferencePictures.h"
#include "TempFolder.h"
#include "framework/ZembException.h"
#include "players/control/PlayerModelFactory.h"
#include "players/media/ColorSpaceList.h"
#include "players/media/VideoDecoderContext.h"
#include "players/media/VideoDecoderTavlonStrategy.h"
#include "players/media/VideoFormat.h"

using avi_model_test::AviMedia;
using decoder_test::FrameChunkFilter;

namespace {

// One call of the core as the strategy made it: opcode and what it said.
struct CoreCall {
    int32_t opcode;
    int32_t first = 0;
    int32_t second = 0;
    bool operator==(const CoreCall& other) const {
        return opcode == other.opcode && first == other.first && second == other.second;
    }
};

std::ostream& operator<<(std::ostream& out, const CoreCall& call) {
    return out << "{" << call.opcode << ", " << call.first << ", " << call.second << "}";
}

std::vector<CoreCall> calls;
std::vector<uint32_t> handles;
bool recordsZeroedAtInit = false;

bool allZero(const void* buffer, uint32_t size) {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; });
}

// Records each call (the values it passes) and hands it to the core; the
// status query after each decode changes nothing and is not recorded.
int32_t recordingEntry(uint32_t handle, int32_t opcode, void* param1, void* param2) {
    if (opcode == TAVLON_FRAME_INFO) return tavlon(handle, opcode, param1, param2);
    CoreCall call{opcode};
    const auto* init = static_cast<const TavlonInitParams*>(param1);
    switch (opcode) {
        case TAVLON_MEMORY_SIZES:
            call.first = init->width;
            call.second = init->height;
            break;
        case TAVLON_INIT: {
            TavlonMemorySizes sizes{};
            tavlon(handle, TAVLON_MEMORY_SIZES, param1, &sizes);
            recordsZeroedAtInit = allZero(init->state, sizes.state) && allZero(init->tables, sizes.tables) &&
                                  allZero(init->bit_reader, sizes.bit_reader) && allZero(init->instance, sizes.instance);
            call.first = init->codec_version;
            call.second = init->output_format;
            break;
        }
        case TAVLON_SET_POSTPROCESSING:
            call.first = *static_cast<const int32_t*>(param1);
            break;
        case TAVLON_SET_OUTPUT_FORMAT:
            call.first = init->output_format;
            break;
        case TAVLON_SET_ADJUSTMENT:
            call.first = static_cast<int32_t>(reinterpret_cast<intptr_t>(param1));
            call.second = static_cast<int32_t>(reinterpret_cast<intptr_t>(param2));
            break;
        case TAVLON_DECODE:
            call.first = static_cast<const TavlonFrame*>(param1)->render;
            break;
        default:
            break;
    }
    calls.push_back(call);
    handles.push_back(handle);
    return tavlon(handle, opcode, param1, param2);
}

// The calls made since the last look.
std::vector<CoreCall> takeCalls() { return std::exchange(calls, {}); }

const CoreCall kDecode{TAVLON_DECODE, 1};
const CoreCall kSkip{TAVLON_DECODE, 0};

VideoFormat formatOf(const std::string& fourCC, int32_t width, int32_t height) {
    VideoFormat format;
    format.setFourCC(fourCC);
    format.setWidth(width);
    format.setHeight(height);
    return format;
}

// A clip read through the AVI play model into the context and its
// strategy, wired as the playback facade wires them, into a frame buffer of
// the size the renderer would give.
struct ClipDecoder {
    explicit ClipDecoder(const std::string& path, int32_t colorSpace = ColorSpace::YV12) {
        strategy.setCoreEntry(recordingEntry);
        context.setStrategy(&strategy);
        if (path.empty() || !media.open(path)) return;
        media.model()->setVideoStream(0);
        format = media.model()->getVideoFormat();
        if (!context.open(format)) return;
        format->setColorSpace(colorSpace);
        format->setStride(format->getWidth());
        const int32_t core = VideoDecoderTavlonStrategy::coreOutputFormatOf(colorSpace);
        picture.assign(decoder_test::pictureBytes(core, format->getWidth(), format->getHeight()), '\0');
        format->setFrameBuffer(reinterpret_cast<unsigned char*>(&picture[0]));
        context.setInputFilter(media.model()->getVideoFilter());
        context.setMemoryBufferPool(&media.pool.pool);
        opened = context.setOutputFormat(colorSpace);
    }
    // Every picture decoded up to the end of the stream, with the answers.
    std::vector<std::string> decodeAll(std::vector<int32_t>* answers = nullptr, std::vector<double>* times = nullptr) {
        std::vector<std::string> pictures;
        for (int32_t answer = 0; answer != VideoDecoderInterface::noInput && pictures.size() < 1000;) {
            answer = context.decode(format);
            if (answers != nullptr) answers->push_back(answer);
            if (answer == VideoDecoderInterface::pictureDecoded) {
                pictures.push_back(picture);
                if (times != nullptr) times->push_back(format->getFrameTime());
            }
        }
        return pictures;
    }

    AviMedia media;
    VideoDecoderTavlonStrategy strategy;
    VideoDecoderContext context;
    VideoFormat* format = nullptr;
    std::string picture;
    bool opened = false;
};

// The frames of a clip as the video sync layer delivers them.
std::vector<std::string> framesOf(const std::string& path) {
    AviMedia media;
    std::vector<std::string> frames;
    if (!media.open(path)) return frames;
    for (auto d = media.readFrame(); !d.end; d = media.readFrame()) frames.push_back(d.bytes);
    return frames;
}

// A strategy over scripted frames.
struct ScriptedDecoder {
    explicit ScriptedDecoder(const std::string& fourCC = "ZB50", int32_t width = 176, int32_t height = 144)
        : input(&pool.pool), format(formatOf(fourCC, width, height)) {
        strategy.setCoreEntry(recordingEntry);
        opened = strategy.open(&format);
        format.setStride(width);
        picture.assign(decoder_test::pictureBytes(TAVLON_FORMAT_PLANAR_VU, width, height), '\0');
        format.setFrameBuffer(reinterpret_cast<unsigned char*>(&picture[0]));
        strategy.setOutputFormat(ColorSpace::YV12);
        strategy.setInputFilter(&input);
        strategy.setMemoryBufferPool(&pool.pool);
        takeCalls();
    }
    media_test::TestPool pool;
    FrameChunkFilter input;
    VideoFormat format;
    VideoDecoderTavlonStrategy strategy;
    std::string picture;
    bool opened = false;
};

}  // namespace

TEST(VideoDecoderTavlon, CodecVersionOfTheFourCC) {
    struct Case {
        const char* fourCC;
        int32_t version;
    };
    for (const Case& c : {Case{"ZEM3", 311}, Case{"ZEM4", 311}, Case{"zem5", 311}, Case{"Zem6", 311},
                          Case{"ZEMB", 412}, Case{"ZB45", 450}, Case{"ZB50", 500}, Case{"zb50", 500},
                          Case{"ZB500", 0}, Case{"ZB5", 0}, Case{"ZEM7", 0}, Case{"QQQQ", 0}, Case{"", 0},
                          Case{" ZB50", 0}}) {
        EXPECT_EQ(VideoDecoderTavlonStrategy::codecVersionOf(c.fourCC), c.version) << c.fourCC;
    }
}

TEST(VideoDecoderTavlon, OutputFormatOfTheColourSpace) {
    const int32_t expected[] = {0, 0, 9, 11, 7, 5, 1, 2, 13, 0, 0};
    for (int32_t colorSpace = 0; colorSpace <= 10; ++colorSpace) {
        EXPECT_EQ(VideoDecoderTavlonStrategy::coreOutputFormatOf(colorSpace), expected[colorSpace]) << colorSpace;
    }
    EXPECT_EQ(VideoDecoderTavlonStrategy::coreOutputFormatOf(-1), 0);
}

// Open sizes the eight buffers as the core asks, clears the four that hold
// its records, creates instance 32769 with output format 9, and lists the
// colour spaces the strategy delivers; a FourCC without a codec version or
// a size the core refuses allocates nothing.
TEST(VideoDecoderTavlon, OpensOneCoreInstance) {
    takeCalls();
    VideoDecoderTavlonStrategy strategy;
    strategy.setCoreEntry(recordingEntry);
    VideoFormat unknown = formatOf("QQQQ", 176, 144);
    EXPECT_FALSE(strategy.open(&unknown));
    EXPECT_FALSE(strategy.open(nullptr));
    EXPECT_TRUE(takeCalls().empty());
    for (const auto& size : {std::pair<int32_t, int32_t>{0, 144}, {5000, 144}, {176, -16}}) {
        VideoFormat refused = formatOf("ZB50", size.first, size.second);
        EXPECT_FALSE(strategy.open(&refused));
        EXPECT_EQ(takeCalls(), (std::vector<CoreCall>{{TAVLON_MEMORY_SIZES, size.first, size.second}}));
        EXPECT_EQ(strategy.getInitParams().state, nullptr);
    }

    VideoFormat format = formatOf("zb50", 176, 144);
    format.getColorSpaces().add(1);
    ASSERT_TRUE(strategy.open(&format));
    EXPECT_EQ(takeCalls(), (std::vector<CoreCall>{{TAVLON_MEMORY_SIZES, 176, 144}, {TAVLON_INIT, 500, 9}}));
    EXPECT_TRUE(recordsZeroedAtInit);
    EXPECT_TRUE(std::all_of(handles.begin(), handles.end(), [](uint32_t h) { return h == 32769; }));
    EXPECT_EQ(strategy.getMemorySizes().frame[0], 55936u);
    const TavlonInitParams& init = strategy.getInitParams();
    EXPECT_EQ(init.time_increment_resolution, 15);
    EXPECT_EQ(init.build, 0);
    EXPECT_EQ(init.reserved, 0);
    EXPECT_EQ(init.bframe_buffering, 0);
    EXPECT_EQ(init.noise, 0);
    ASSERT_EQ(format.getColorSpaces().size(), 7u);
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(format.getColorSpaces().at(i), static_cast<int32_t>(i + 2));

    EXPECT_FALSE(strategy.open(&format));
    EXPECT_TRUE(strategy.close());
    EXPECT_EQ(takeCalls(), (std::vector<CoreCall>{{TAVLON_RELEASE}}));
    EXPECT_FALSE(strategy.close());
    EXPECT_EQ(strategy.getInitParams().instance, nullptr);
    VideoFormat older = formatOf("ZEM3", 200, 120);
    ASSERT_TRUE(strategy.open(&older));
    EXPECT_EQ(takeCalls(), (std::vector<CoreCall>{{TAVLON_MEMORY_SIZES, 200, 120}, {TAVLON_INIT, 311, 9}}));
    // The strategy releases its instance when it goes.
}

// Settings are requests: the next decoded picture takes those that changed
// (a skipped frame takes none); the level is sent as level times 10, 40
// before the first picture when nobody chose one.
TEST(VideoDecoderTavlon, SettingsGoWithTheNextDecodedPicture) {
    takeCalls();
    ClipDecoder clip(decoder_test::clipPath("mpeg4-176x144.avi"));
    ASSERT_TRUE(clip.opened);
    takeCalls();
    VideoFormat* format = clip.format;
    EXPECT_EQ(clip.context.decode(format), 0);
    EXPECT_EQ(takeCalls(), (std::vector<CoreCall>{{TAVLON_SET_POSTPROCESSING, 40}, kDecode}));

    clip.context.setPostProcessingLevel(3);
    EXPECT_EQ(clip.context.skip(), 0);
    EXPECT_EQ(takeCalls(), (std::vector<CoreCall>{kSkip}));
    EXPECT_EQ(clip.context.decode(format), 0);
    EXPECT_EQ(takeCalls(), (std::vector<CoreCall>{{TAVLON_SET_POSTPROCESSING, 30}, kDecode}));

    clip.context.setPictureSettings(10, 0, 0);
    clip.context.setPictureSettings(0, 0, 0);
    EXPECT_EQ(clip.context.decode(format), 0);
    EXPECT_EQ(takeCalls(), (std::vector<CoreCall>{kDecode}));

    clip.context.setPictureSettings(10, -20, 30);
    clip.context.setPostProcessingLevel(11);
    EXPECT_EQ(clip.context.decode(format), 0);
    EXPECT_EQ(takeCalls(), (std::vector<CoreCall>{{TAVLON_SET_POSTPROCESSING, 110},
                                                  {TAVLON_SET_ADJUSTMENT, 0, 10},
                                                  {TAVLON_SET_ADJUSTMENT, 1, -20},
                                                  {TAVLON_SET_ADJUSTMENT, 2, 30},
                                                  kDecode}));
    // The core refused 110; it is not sent again until the level changes.
    EXPECT_EQ(clip.context.decode(format), 0);
    EXPECT_EQ(takeCalls(), (std::vector<CoreCall>{kDecode}));

    clip.context.reset();
    EXPECT_FALSE(clip.context.setOutputFormat(9));
    EXPECT_FALSE(clip.context.setOutputFormat(1));
    EXPECT_TRUE(clip.context.setOutputFormat(ColorSpace::RGB565));
    EXPECT_EQ(takeCalls(), (std::vector<CoreCall>{{TAVLON_RESET}, {TAVLON_SET_OUTPUT_FORMAT, 11}}));

    // A new instance starts without post-processing and with neutral
    // settings: the next movie gets what was chosen with its first picture.
    EXPECT_TRUE(clip.context.close());
    ASSERT_TRUE(clip.context.open(format));
    clip.context.setInputFilter(clip.media.model()->getVideoFilter());
    clip.context.setMemoryBufferPool(&clip.media.pool.pool);
    EXPECT_TRUE(clip.context.setOutputFormat(ColorSpace::YV12));
    clip.media.playModel()->seekToFrame(0);
    takeCalls();
    EXPECT_EQ(clip.context.decode(format), 0);
    EXPECT_EQ(takeCalls(), (std::vector<CoreCall>{{TAVLON_SET_POSTPROCESSING, 110},
                                                  {TAVLON_SET_ADJUSTMENT, 0, 10},
                                                  {TAVLON_SET_ADJUSTMENT, 1, -20},
                                                  {TAVLON_SET_ADJUSTMENT, 2, 30},
                                                  kDecode}));

    // At the end of the stream both answer 2 and nothing reaches the core.
    // (Skips leave the stream's last frame to the decode.)
    while (clip.context.skip() == 0) {
    }
    EXPECT_EQ(clip.context.decode(format), 0);
    takeCalls();
    EXPECT_EQ(clip.context.decode(format), 2);
    EXPECT_EQ(clip.context.skip(), 2);
    EXPECT_TRUE(takeCalls().empty());
}

// Before open the context answers 2, 2 and false and keeps nothing but the
// settings, which the wired strategy uses from its first picture.
TEST(VideoDecoderContext, ForwardsToItsStrategyWhileItIsOpen) {
    VideoDecoderContext none;
    VideoFormat format = formatOf("ZB50", 176, 144);
    EXPECT_FALSE(none.open(&format));
    EXPECT_FALSE(none.close());
    EXPECT_EQ(none.decode(&format), 2);
    EXPECT_EQ(none.skip(), 2);
    EXPECT_FALSE(none.setOutputFormat(ColorSpace::YV12));
    none.setPostProcessingLevel(5);
    none.setPictureSettings(1, 2, 3);
    none.reset();
    none.setInputFilter(nullptr);
    none.setMemoryBufferPool(nullptr);

    takeCalls();
    ScriptedDecoder scripted;
    ASSERT_TRUE(scripted.strategy.close());
    VideoDecoderContext context;
    context.addObjectPointer("videoDecoderTavlon", &scripted.strategy);
    EXPECT_EQ(context.decode(&scripted.format), 2);
    EXPECT_EQ(context.skip(), 2);
    EXPECT_FALSE(context.setOutputFormat(ColorSpace::YV12));
    context.setPostProcessingLevel(6);
    context.setInputFilter(&scripted.input);
    EXPECT_EQ(scripted.strategy.getInputFilter(), &scripted.input);  // from the scripted wiring
    ASSERT_TRUE(context.open(&scripted.format));
    EXPECT_EQ(context.getActive(), &scripted.strategy);
    EXPECT_FALSE(context.open(&scripted.format));
    EXPECT_TRUE(context.setOutputFormat(ColorSpace::YV12));
    const std::vector<std::string> frames = framesOf(decoder_test::clipPath("mpeg4-176x144.avi"));
    ASSERT_FALSE(frames.empty());
    scripted.input.add(frames[0], 0.0);
    takeCalls();
    EXPECT_EQ(context.decode(&scripted.format), 0);
    EXPECT_EQ(takeCalls(), (std::vector<CoreCall>{{TAVLON_SET_POSTPROCESSING, 60}, kDecode}));
    EXPECT_TRUE(context.close());
    EXPECT_FALSE(scripted.strategy.isOpen());
    EXPECT_EQ(context.decode(&scripted.format), 2);
}

TEST(VideoDecoderContext, LinksAndFactory) {
    VideoDecoderContext context;
    context.setName("videoDecoder");
    try {
        context.addObjectPointer("audioDecoderMp3", nullptr);
        FAIL() << "no exception";
    } catch (const ZembException& e) {
        EXPECT_EQ(e.getMessage(), "videoDecoder ::addObjectPointer() :VideoDecoderContext Unhandled object: audioDecoderMp3");
        EXPECT_EQ(e.getType(), ExceptionType::errorStop);
        EXPECT_EQ(e.getId(), ZembException::Unknown);
    }
    EXPECT_THROW(context.addObjectPointer("videoDecoderTavlon", &context), ZembException);
    VideoDecoderTavlonStrategy strategy;
    strategy.setName("tavlon");
    try {
        strategy.addObjectPointer("videoDecoderTavlon", nullptr);
        FAIL() << "no exception";
    } catch (const ZembException& e) {
        EXPECT_EQ(e.getMessage(), "tavlon ::addObjectPointer() :VideoDecoderTavlonStrategy Unhandled object: videoDecoderTavlon");
    }
    media_test::TestPool pool;
    FrameChunkFilter input(&pool.pool);
    strategy.addObjectPointer("inputFilter", &input);
    EXPECT_EQ(strategy.getInputFilter(), &input);

    PlayerModelFactory factory;
    for (const char* name : {"VideoDecoderContext", "VideoDecoderTavlonStrategy"}) {
        std::unique_ptr<GraphNodePattern> made(factory.create(name));
        ASSERT_NE(made, nullptr) << name;
        EXPECT_EQ(made->getClassType(), name);
    }
}

// Frames that give no picture answer 1 with their time, so the play thread
// keeps its pace; their buffers go back to the pool, and decoding goes on
// (after a picture of another size, from the next key frame).
TEST(VideoDecoderTavlon, FramesWithoutAPictureAreSkipped) {
    const std::vector<std::string> frames = framesOf(decoder_test::clipPath("mpeg4-176x144.avi"));
    const std::vector<std::string> small = framesOf(decoder_test::clipPath("mpeg4-200x120.avi"));
    ASSERT_GE(frames.size(), 2u);
    ASSERT_FALSE(small.empty());
    struct Case {
        const char* name;
        std::string payload;
        int32_t answer;
    };
    const Case cases[] = {
        {"the first picture", frames[0], 0},
        {"empty", "", 1},
        {"garbage", std::string(300, '\x5a'), 1},
        {"a repeat frame", "\x7f", 1},
        {"the next picture", frames[1], 0},
        {"a picture of another size", small[0], 1},
        {"a key frame", frames[0], 0},
    };
    ScriptedDecoder scripted;
    ASSERT_TRUE(scripted.opened);
    double time = 0.0;
    for (const Case& c : cases) scripted.input.add(c.payload, time += 40.0);
    time = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scripted.strategy.decode(&scripted.format), c.answer);
        EXPECT_DOUBLE_EQ(scripted.format.getFrameTime(), time += 40.0);
        EXPECT_EQ(scripted.pool.pool.getIdleCount(), 1u);
    }
    EXPECT_EQ(scripted.strategy.decode(&scripted.format), 2);
    EXPECT_DOUBLE_EQ(scripted.format.getFrameTime(), time);

    // Skipping takes any frame, empty ones included, but the stream's last,
    // which the next decode shows: a late player drops pictures on the way,
    // never the one that stands at the end. (It reads a frame ahead to know,
    // so two buffers were out at once.)
    for (const Case& c : cases) scripted.input.add(c.payload, 0.0);
    for (size_t i = 0; i + 1 < std::size(cases); ++i) EXPECT_EQ(scripted.strategy.skip(), 0);
    EXPECT_EQ(scripted.strategy.skip(), 2);
    EXPECT_EQ(scripted.strategy.decode(&scripted.format), 0);
    EXPECT_EQ(scripted.strategy.skip(), 2);
    EXPECT_EQ(scripted.pool.pool.getIdleCount(), 2u);

    // A seek (the reset) gives back the frame read ahead: the frame after
    // the seek comes next, not the one from before it.
    scripted.input.add(frames[0], 40.0);
    scripted.input.add(frames[1], 80.0);
    scripted.input.add(frames[0], 120.0);
    EXPECT_EQ(scripted.strategy.skip(), 0);
    scripted.strategy.reset();
    EXPECT_EQ(scripted.pool.pool.getIdleCount(), 2u);
    EXPECT_EQ(scripted.strategy.decode(&scripted.format), 0);
    EXPECT_DOUBLE_EQ(scripted.format.getFrameTime(), 120.0);
}

// Frames damaged at random places, decoded into a frame buffer of exactly
// the renderer's size: every answer is 0 or 1 and nothing is written
// beyond the buffer (the sanitizer builds watch).
TEST(VideoDecoderTavlon, RandomlyDamagedFrames) {
    struct Case {
        const char* clip;
        const char* fourCC;
        int32_t width, height;
    };
    for (const Case& c : {Case{"mpeg4-176x144.avi", "ZB50", 176, 144}, Case{"v311-200x120-q31.avi", "ZEM3", 200, 120},
                          Case{"mpeg4-bframes-qpel-4mv.avi", "ZB50", 200, 120}}) {
        SCOPED_TRACE(c.clip);
        const std::vector<std::string> frames = framesOf(decoder_test::clipPath(c.clip));
        ASSERT_FALSE(frames.empty());
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            std::mt19937 random(seed);
            ScriptedDecoder scripted(c.fourCC, c.width, c.height);
            ASSERT_TRUE(scripted.opened);
            std::string picture(decoder_test::pictureBytes(TAVLON_FORMAT_RGB24, c.width, c.height), '\0');
            scripted.format.setFrameBuffer(reinterpret_cast<unsigned char*>(&picture[0]));
            ASSERT_TRUE(scripted.strategy.setOutputFormat(ColorSpace::RGB24));
            for (std::string frame : frames) {
                for (int i = 0; i < 8 && !frame.empty(); ++i) frame[random() % frame.size()] = static_cast<char>(random());
                scripted.input.add(frame, 0.0);
            }
            // With B pictures the first reference is shown once, not again
            // with the next: the last frame's call may meet the end.
            int32_t answer = 0;
            for (size_t i = 0; i < frames.size() && answer != 2; ++i) {
                answer = i % 4 == 3 ? scripted.strategy.skip() : scripted.strategy.decode(&scripted.format);
                EXPECT_TRUE(answer == 0 || answer == 1 || (answer == 2 && i + 1 == frames.size())) << answer;
            }
            // The end may first bring the reference the core held back.
            if (answer != 2) answer = scripted.strategy.decode(&scripted.format);
            if (answer == 0) answer = scripted.strategy.decode(&scripted.format);
            EXPECT_EQ(answer, 2);
        }
    }
}

// A chunk that says more bytes than its buffer holds is not read.
TEST(VideoDecoderTavlon, ChunkBeyondItsBufferIsNotRead) {
    class Lying : public Filter {
    public:
        explicit Lying(ObjectPool* pool) { setPool(pool); }
        void read(ReadRequest& request) override {
            if (done_++) return;
            auto* buffer = static_cast<MemoryBuffer*>(getPool()->acquire());
            ensureBufferSize(*buffer, 64);
            auto* chunk = new VideoChunk();
            chunk->setMemoryBuffer(buffer);
            chunk->setSize(100000);
            chunk->setTime(80.0);
            request.setChunk(chunk);
            request.setReturnedSize(1);
        }

    private:
        int done_ = 0;
    };
    ScriptedDecoder scripted;
    Lying lying(&scripted.pool.pool);
    scripted.strategy.setInputFilter(&lying);
    EXPECT_EQ(scripted.strategy.decode(&scripted.format), 1);
    EXPECT_DOUBLE_EQ(scripted.format.getFrameTime(), 80.0);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const CoreCall& c) { return c.opcode == TAVLON_DECODE; }),
              0);
}

// The pictures of the clips, read through the AVI chain and the context
// into the frame buffer a renderer gives, equal the decode tool's with
// post-processing 40, in every colour space the renderers ask for, the last
// reference of a movie with B pictures included. Each carries the time of
// its place in display order: with B pictures, where the core shows each
// picture one call late, the time of the chunk before.
TEST(VideoDecoderPictures, EqualTheDecodeToolsInEveryOutputFormat) {
    const std::vector<int32_t> all = {2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char* clip;
        std::vector<int32_t> colorSpaces;
        bool bPictures = false;
    };
    const Case cases[] = {
        {"mpeg4-176x144.avi", all},
        {"mpeg4-200x120.avi", all},
        {"v311-320x240.avi", {ColorSpace::YV12, ColorSpace::RGB24, ColorSpace::UYVY}},
        {"v311-200x120-q31.avi", {ColorSpace::YV12, ColorSpace::RGB555}},
        {"mpeg4-320x240-bframes.avi", {ColorSpace::YV12, ColorSpace::RGB32}, true},
        {"mpeg4-bframes-qpel-4mv.avi", {ColorSpace::YUY2}, true},
        {"mpeg4-dp.avi", {ColorSpace::YV12}},
        {"h263-176x144.avi", {ColorSpace::YV12, ColorSpace::RGB565}},
    };
    for (const Case& c : cases) {
        for (int32_t colorSpace : c.colorSpaces) {
            SCOPED_TRACE(std::string(c.clip) + " colour space " + std::to_string(colorSpace));
            const std::string path = decoder_test::clipPath(c.clip);
            ASSERT_FALSE(path.empty());
            ClipDecoder clip(path, colorSpace);
            ASSERT_TRUE(clip.opened);
            std::vector<int32_t> answers;
            std::vector<double> times;
            const std::vector<std::string> pictures = clip.decodeAll(&answers, &times);
            std::vector<std::string> expected = decoder_test::toolPictures(
                path, VideoDecoderTavlonStrategy::coreOutputFormatOf(colorSpace), clip.format->getWidth(),
                clip.format->getHeight(), 40);
            // With B pictures the tool shows the last reference through a
            // repeat frame at the end, and so does the player. The tool
            // shows the first reference again with the next (post-processed
            // anew), as the core gives it; the player shows it once.
            if (c.bPictures && expected.size() > 1) {
                expected.erase(expected.begin() + 1);
            }
            ASSERT_FALSE(pictures.empty());
            ASSERT_EQ(pictures.size(), expected.size());
            for (size_t i = 0; i < pictures.size(); ++i) {
                EXPECT_TRUE(pictures[i] == expected[i]) << "picture " << i;
                EXPECT_DOUBLE_EQ(times[i], 40.0 * static_cast<double>(i)) << "picture " << i;
            }
            EXPECT_EQ(std::count(answers.begin(), answers.end(), 1), 0);
        }
    }
}

// A movie with dropped pictures (empty chunks): each answers 1 with its own
// time and the pictures between equal the tool's.
TEST(VideoDecoderPictures, EmptyChunksKeepTheirTimes) {
    const std::string path = avi_test::moviePath("empty-chunks.avi");
    ASSERT_FALSE(path.empty());
    ClipDecoder clip(path);
    ASSERT_TRUE(clip.opened);
    std::vector<int32_t> answers;
    std::vector<double> times;
    std::vector<std::string> pictures;
    for (int32_t answer = 0; answer != 2;) {
        answer = clip.context.decode(clip.format);
        answers.push_back(answer);
        if (answer != 2) times.push_back(clip.format->getFrameTime());
        if (answer == 0) pictures.push_back(clip.picture);
    }
    ASSERT_GT(std::count(answers.begin(), answers.end(), 1), 0);
    for (size_t i = 0; i < times.size(); ++i) EXPECT_DOUBLE_EQ(times[i], 40.0 * static_cast<double>(i));
    const std::vector<std::string> expected =
        decoder_test::toolPictures(path, TAVLON_FORMAT_PLANAR_VU, clip.format->getWidth(), clip.format->getHeight(), 40);
    ASSERT_EQ(pictures.size(), expected.size());
    for (size_t i = 0; i < pictures.size(); ++i) EXPECT_TRUE(pictures[i] == expected[i]) << "picture " << i;
}

// After a seek the reset makes the first picture come out at once, also
// where the core held one back for B pictures.
TEST(VideoDecoderPictures, ResetShowsTheFirstPictureAfterASeek) {
    const std::string path = decoder_test::clipPath("mpeg4-320x240-bframes.avi");
    ClipDecoder clip(path);
    ASSERT_TRUE(clip.opened);
    const std::vector<std::string> first = clip.decodeAll();
    ASSERT_GE(first.size(), 3u);
    clip.media.playModel()->seekToFrame(0);
    clip.context.reset();
    EXPECT_EQ(clip.context.decode(clip.format), 0);
    EXPECT_TRUE(clip.picture == first[0]);
}

// With B pictures the end of the stream brings the reference the core held
// back, through one more call of the core, and then the end; a reset (a seek
// to the end) leaves nothing held, and the end comes at once.
TEST(VideoDecoderPictures, TheEndBringsTheHeldReferenceUnlessReset) {
    const std::vector<std::string> frames = framesOf(decoder_test::clipPath("mpeg4-320x240-bframes.avi"));
    ASSERT_FALSE(frames.empty());
    for (const bool seekToTheEnd : {false, true}) {
        SCOPED_TRACE(seekToTheEnd ? "reset at the end" : "played to the end");
        ScriptedDecoder scripted("ZB50", 320, 240);
        ASSERT_TRUE(scripted.opened);
        for (size_t i = 0; i < frames.size(); ++i) scripted.input.add(frames[i], 40.0 * static_cast<double>(i));
        // The first reference is shown once: one call fewer than frames.
        for (size_t i = 0; i + 1 < frames.size(); ++i) ASSERT_EQ(scripted.strategy.decode(&scripted.format), 0);
        const double lastShown = scripted.format.getFrameTime();
        if (seekToTheEnd) scripted.strategy.reset();
        takeCalls();
        if (!seekToTheEnd) {
            EXPECT_EQ(scripted.strategy.decode(&scripted.format), 0);
            EXPECT_EQ(takeCalls(), std::vector<CoreCall>{kDecode});
            // An AVI chunk's time is its place: the held picture has the
            // last chunk's, a slot after the picture shown before it.
            EXPECT_DOUBLE_EQ(scripted.format.getFrameTime(), lastShown + 40.0);
        }
        EXPECT_EQ(scripted.strategy.decode(&scripted.format), 2);
        EXPECT_TRUE(takeCalls().empty());
    }
}

using test_support::ffmpegLuma;
using test_support::psnr;

// An MP4 movie copied into AVI keeps its stream headers only after the
// bitmap header of the video format. The model hands them to the decoder as
// the facade prepares the movie; they stay in force after a seek, so every
// picture is ffmpeg's, from the start and from a key frame. (Without them
// every picture was garbage, 9-13 dB.) Headers in the stream as well change
// nothing.
TEST(VideoDecoderPictures, HeadersOfTheVideoFormatBlockDecodeARemuxedMovie) {
    for (const char* name : {"mpeg4-remuxed.avi", "mpeg4-remuxed-inband.avi"}) {
        SCOPED_TRACE(name);
        const std::string path = decoder_test::clipPath(name);
        ASSERT_FALSE(path.empty());
        ClipDecoder clip(path);
        ASSERT_TRUE(clip.opened);
        // ffmpeg's pictures are not post-processed.
        clip.context.setPostProcessingLevel(0);
        EXPECT_EQ(clip.media.model()->prepare(), 0);
        const int32_t width = clip.format->getWidth();
        const int32_t height = clip.format->getHeight();
        const std::vector<std::string> reference = ffmpegLuma(path, width, height);
        ASSERT_EQ(reference.size(), 30u);
        const auto luma = [&](const std::string& picture) { return picture.substr(0, reference[0].size()); };
        const std::vector<std::string> pictures = clip.decodeAll();
        ASSERT_EQ(pictures.size(), reference.size());
        for (size_t i = 0; i < pictures.size(); ++i) {
            EXPECT_GE(psnr(luma(pictures[i]), reference[i]), 40.0) << "picture " << i;
        }

        for (int32_t key : {12, 0}) {
            clip.media.playModel()->seekToFrame(key);
            clip.context.reset();
            const std::vector<std::string> after = clip.decodeAll();
            ASSERT_EQ(after.size(), reference.size() - static_cast<size_t>(key)) << "from " << key;
            for (size_t i = 0; i < after.size(); ++i) {
                EXPECT_GE(psnr(luma(after[i]), reference[static_cast<size_t>(key) + i]), 40.0)
                    << "from " << key << ", picture " << i;
            }
        }
    }
}

// A file whose headers give another picture size than its stream's own:
// the decoder is made for the stream's size and the format takes it, so
// every picture is ffmpeg's (which decodes at the stream's size too). Every
// picture after the first was refused, and the buffers were sized for
// pictures that never came.
TEST(VideoDecoderPictures, PicturesAreDecodedAtTheSizeTheStreamGives) {
    TempFolder folder;
    const std::string movie = avi_test::readFile(avi_test::moviePath("mp3-44k-stereo.avi"));
    ASSERT_FALSE(movie.empty());
    for (uint32_t side : {16u, 4096u}) {
        SCOPED_TRACE(side);
        const std::string path =
            folder.write(std::to_string(side) + ".avi", test_support::withHeaderPictureSize(movie, side, side));
        ClipDecoder clip(path);
        ASSERT_TRUE(clip.opened);
        EXPECT_EQ(clip.format->getWidth(), 64);
        EXPECT_EQ(clip.format->getHeight(), 48);
        EXPECT_EQ(clip.strategy.getInitParams().width, 64);
        EXPECT_EQ(clip.strategy.getInitParams().height, 48);
        clip.context.setPostProcessingLevel(0);
        const std::vector<std::string> reference = ffmpegLuma(path, 64, 48);
        ASSERT_EQ(reference.size(), 50u);
        const std::vector<std::string> pictures = clip.decodeAll();
        ASSERT_EQ(pictures.size(), reference.size());
        for (size_t i = 0; i < pictures.size(); ++i) {
            EXPECT_GE(psnr(pictures[i].substr(0, reference[i].size()), reference[i]), 40.0) << "picture " << i;
        }
    }
}

// A movie whose encoder packs each reference with the B picture before it
// into one chunk, writes an almost empty placeholder where the reference is
// shown and an empty chunk for each picture of its delay, read through the
// AVI chain: every picture of ffmpeg's decode comes once and in order, each
// at the time of its place in display order (the chunk's time less the
// delay, which grows within the mixed movie), so the pictures are one slot
// apart from the first to the reference held at the end, which takes the
// place of the frame that packs it (it stood a picture late where sound is
// interleaved). ffmpeg leaves out the B picture packed with that
// reference. The empty chunks at the start, before the decoder knows that
// the stream packs, stand at the first picture's time (the pictures held
// behind them came at once after them, the first B picture on screen for a
// moment). Where sound is interleaved the muxer writes one empty chunk more
// than the encoder's delay (the pictures were a picture behind the sound);
// a movie whose layer header says it reorders and whose first references
// come without B pictures shows the reference still held when the packed
// frames start, then the B picture packed behind it (it was lost). The
// first picture shown twice at its time counts once. After a seek to the
// first key frame from the middle on (in each movie, the one whose packing
// starts late too, whose check was left out) the key picture comes first,
// at 0, and every picture after it follows once, one picture time apart.
// (A third of the pictures were lost,
// and the one before each shown twice, at the chunks' times; after a seek
// the key picture and the two after it came at 0, and a test that passed
// over every picture like the key picture let a picture that stood still
// pass.)
TEST(VideoDecoderPictures, PackedFramesComeOnceInOrderAtTheirPlaces) {
    const std::string cases[] = {decoder_test::clipPath("mpeg4-packed-2b.avi"),
                                 decoder_test::clipPath("mpeg4-packed-mixed.avi"),
                                 decoder_test::clipPath("mpeg4-packed-late.avi"), avi_test::moviePath("mp3-packed.avi")};
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        ASSERT_FALSE(path.empty());
        ClipDecoder clip(path);
        ASSERT_TRUE(clip.opened);
        clip.context.setPostProcessingLevel(0);
        const int32_t width = clip.format->getWidth();
        const int32_t height = clip.format->getHeight();
        const std::vector<std::string> reference = ffmpegLuma(path, width, height);
        const auto luma = [&](const std::string& picture) { return picture.substr(0, reference[0].size()); };
        std::vector<double> times;
        std::vector<std::string> pictures = clip.decodeAll(nullptr, &times);
        if (pictures.size() > 1 && times[1] == times[0] && luma(pictures[1]) == luma(pictures[0])) {
            pictures.erase(pictures.begin() + 1);
            times.erase(times.begin() + 1);
        }
        // ffmpeg leaves out the B picture packed with the last reference,
        // where the movie ends with one.
        const bool heldAtTheEnd = pictures.size() == reference.size() + 1;
        ASSERT_TRUE(heldAtTheEnd || pictures.size() == reference.size()) << pictures.size() << " pictures";
        const size_t last = pictures.size() - 1;
        for (size_t i = 0; i <= last; ++i) {
            if (!heldAtTheEnd || i + 1 < last) {
                EXPECT_GE(psnr(luma(pictures[i]), reference[std::min(i, reference.size() - 1)]), 45.0) << "picture " << i;
            }
            if (!heldAtTheEnd || i < last) {
                EXPECT_DOUBLE_EQ(times[i], 40.0 * static_cast<double>(i)) << "picture " << i;
            }
        }
        const std::vector<std::string> frames = framesOf(path);
        auto* model = dynamic_cast<AviPlayModelStrategy*>(clip.media.playModel());
        ASSERT_NE(model, nullptr);
        if (heldAtTheEnd) {
            // The last frame packs it: at that frame's place, less the empty
            // chunk the file holds beyond the encoder's delay of two where
            // sound is interleaved.
            IndexAVI* index = model->getIndexAVI();
            const int32_t lastKey = index->findPreviousKeyFrame(index->getVideoCount() - 1);
            const int32_t extra = std::max(model->packingDelayAt(lastKey) - 2, 0);
            EXPECT_DOUBLE_EQ(times[last], 40.0 * static_cast<double>(frames.size() - 1 - extra));
        }

        // The first key frame from the middle on: a coded I picture (its
        // placeholder is a not-coded one of a handful of bytes).
        size_t key = frames.size() / 2;
        for (; key < frames.size(); ++key) {
            const size_t at = frames[key].find(std::string("\0\0\1\xB6", 4));
            if (frames[key].size() > 16 && at != std::string::npos && (frames[key][at + 4] & 0xC0) == 0) break;
        }
        ASSERT_LT(key, frames.size());
        const auto shown = static_cast<size_t>(model->shownPlace(static_cast<int32_t>(key)));
        model->seekToFrame(static_cast<int32_t>(key));
        clip.context.reset();
        std::vector<double> timesAfter;
        std::vector<std::string> after = clip.decodeAll(nullptr, &timesAfter);
        // The play thread shows none of the pictures timed before the seek's
        // 0: those decoded on the way to the key picture.
        while (!after.empty() && timesAfter.front() < -0.5) {
            after.erase(after.begin());
            timesAfter.erase(timesAfter.begin());
        }
        ASSERT_GT(after.size(), 3u);
        ASSERT_LT(shown + after.size() - 2, reference.size());
        // The key picture first, at 0, then every picture once, one picture
        // time apart: a picture that stood still fails.
        for (size_t i = 0; i + 2 < after.size(); ++i) {
            EXPECT_GE(psnr(luma(after[i]), reference[shown + i]), 45.0) << "picture " << i << " after the seek";
            EXPECT_DOUBLE_EQ(timesAfter[i], 40.0 * static_cast<double>(i)) << "picture " << i << " after the seek";
        }
    }
}

// A machine too slow for the start skips the first frames of a packed movie
// (the play thread's skip, which decodes without showing): the pictures
// after them still come at the times of their places, also where the file
// holds one empty chunk more than the encoder's delay, which the skipped
// packed frame was the first to tell. (They came a picture late: a picture
// behind the sound.)
TEST(VideoDecoderPictures, PackedFramesSkippedAtTheStartLeaveThePicturesAfterThemAtTheirPlaces) {
    for (const std::string& path : {decoder_test::clipPath("mpeg4-packed-2b.avi"), avi_test::moviePath("mp3-packed.avi")}) {
        SCOPED_TRACE(path);
        ASSERT_FALSE(path.empty());
        const std::vector<std::string> frames = framesOf(path);
        // Up to the second packed frame: the first is skipped.
        const std::string bStart("\0\0\1\xB6", 4);
        size_t packed = 0;
        size_t skipped = 0;
        for (; skipped < frames.size() && packed < 2; ++skipped) {
            const size_t first = frames[skipped].find(bStart);
            packed += first != std::string::npos && frames[skipped].find(bStart, first + 4) != std::string::npos ? 1 : 0;
        }
        ASSERT_EQ(packed, 2u);
        --skipped;
        ClipDecoder clip(path);
        ASSERT_TRUE(clip.opened);
        clip.context.setPostProcessingLevel(0);
        const std::vector<std::string> reference =
            ffmpegLuma(path, clip.format->getWidth(), clip.format->getHeight());
        ASSERT_FALSE(reference.empty());
        for (size_t i = 0; i < skipped; ++i) {
            ASSERT_EQ(clip.context.skip(), VideoDecoderInterface::pictureDecoded);
        }
        std::vector<double> times;
        const std::vector<std::string> pictures = clip.decodeAll(nullptr, &times);
        ASSERT_GT(pictures.size(), 10u);
        // The pictures that predict from what was skipped are no measure;
        // from the next key picture's group on, each is ffmpeg's.
        size_t compared = 0;
        for (size_t i = 0; i + 1 < pictures.size(); ++i) {
            const test_support::Closest closest =
                test_support::closestPicture(pictures[i].substr(0, reference[0].size()), reference);
            if (closest.best < 45.0) continue;
            ++compared;
            EXPECT_DOUBLE_EQ(times[i], 40.0 * static_cast<double>(closest.index)) << "picture " << i;
        }
        EXPECT_GT(compared, pictures.size() / 2);
    }
}

// A movie whose pictures start after its sound holds empty chunks after its
// first picture (a key picture, which a stream with B pictures shows again
// with its next reference). A late player's skip over some of them, or
// over the next reference too, drops no picture shown or to come: the next
// decode brings the next picture, never the first again. (A skip over an
// empty chunk forgot the second showing ahead: the first picture came
// twice at the same time, a stutter at the start.)
TEST(VideoDecoderPictures, SkipsOverTheEmptyChunksAfterTheFirstPictureShowItOnce) {
    const std::string path = test_support::fixtureMedia("make-player-media.sh", "player", "numbered-bf-late-4s.avi");
    ASSERT_FALSE(path.empty());
    struct Case {
        int skips;  // chunks skipped after the first picture: 15 empty ones, then the next reference
        size_t next;  // the source picture decoded next
    };
    for (const Case c : {Case{1, 1}, Case{8, 1}, Case{15, 1}, Case{16, 2}}) {
        SCOPED_TRACE(std::to_string(c.skips) + " chunks skipped");
        ClipDecoder clip(path);
        ASSERT_TRUE(clip.opened);
        clip.context.setPostProcessingLevel(0);
        const std::vector<std::string> reference = ffmpegLuma(path, clip.format->getWidth(), clip.format->getHeight());
        ASSERT_GT(reference.size(), 10u);
        const size_t luma = reference[0].size();
        ASSERT_EQ(clip.context.decode(clip.format), VideoDecoderInterface::pictureDecoded);
        const double firstTime = clip.format->getFrameTime();
        EXPECT_EQ(test_support::closestPicture(clip.picture.substr(0, luma), reference).index, 0u);
        for (int i = 0; i < c.skips; ++i) ASSERT_EQ(clip.context.skip(), VideoDecoderInterface::pictureDecoded);
        std::vector<double> times;
        const std::vector<std::string> pictures = clip.decodeAll(nullptr, &times);
        ASSERT_GT(pictures.size(), 3u);
        EXPECT_EQ(test_support::closestPicture(pictures[0].substr(0, luma), reference).index, c.next);
        EXPECT_GT(times[0], firstTime);
        for (size_t i = 1; i < 3; ++i) {
            EXPECT_EQ(test_support::closestPicture(pictures[i].substr(0, luma), reference).index, c.next + i);
            EXPECT_GT(times[i], times[i - 1]);
        }
    }
}
