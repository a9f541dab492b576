// The OSS sound renderer: what it asks the device at open and when it
// gives up, the clock computed from the bytes written less those the
// device holds, the volume and its glide, every byte of the movie's sound
// heard once across pauses, volume changes and restarts, a sound server's
// stream kept fed, the byte count beyond 2 GB, the clock running on at the
// wall clock's pace once the source has nothing more, a device that never
// takes anything, the paced software device and ZEMB_AUDIO_DEVICE, and the
// render context's choice of renderer.
#include <gtest/gtest.h>

#include <errno.h>
#include <linux/soundcard.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/RecordingLog.h"
#include "ManualClock.h"
#include "RenderTestDoubles.h"
#include "TempFolder.h"
#include "framework/ZembException.h"
#include "players/media/AudioRenderContext.h"
#include "players/media/PlayedSoundClock.h"
#include "players/media/linux/LinuxAudioRenderOSSStrategy.h"
#include "players/media/linux/OssDspDevice.h"
#include "players/media/linux/PacedOssDevice.h"

using media_test::ManualClock;
using render_test::RecordingOssDevice;
using render_test::ScriptedSound;

namespace {

using Log = std::shared_ptr<std::vector<std::string>>;

// A renderer over a recording device; `device` is the last one it opened.
struct RecordingRenderer {
    explicit RecordingRenderer(RecordingOssDevice::Script script = RecordingOssDevice::Script()) {
        // Not the machine's load: the fill these tests expect is the base.
        render.setAdaptiveFill(false);
        render.setDeviceFactory([this, script] {
            auto made = std::make_unique<RecordingOssDevice>(log, script);
            device = made.get();
            return made;
        });
    }
    Log log = std::make_shared<std::vector<std::string>>();
    RecordingOssDevice* device = nullptr;
    LinuxAudioRenderOSSStrategy render;
};

// Waits (up to 5 s) until the condition holds.
template <typename Condition>
bool eventually(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(OssRender, OpenAsksTheDeviceForTheFormatInOrder) {
    struct Case {
        uint16_t bits, channels;
        uint32_t rate;
        std::vector<std::string> requests;
        double factor;
        bool pipeWire = false;
    };
    const Case cases[] = {
        // Fragments of about 12 ms, room for 500 ms and a fragment more.
        {16, 2, 44100, {"SETFRAGMENT 45 11", "SETFMT 16", "STEREO 1", "SPEED 44100", "GETOSPACE"}, 250.0},
        {8, 1, 8000, {"SETFRAGMENT 17 8", "SETFMT 8", "STEREO 0", "SPEED 8000", "GETOSPACE"}, 1000.0},
        {16, 1, 22050, {"SETFRAGMENT 45 9", "SETFMT 16", "STEREO 0", "SPEED 22050", "GETOSPACE"}, 500.0},
        {8, 2, 11025, {"SETFRAGMENT 45 8", "SETFMT 8", "STEREO 1", "SPEED 11025", "GETOSPACE"}, 500.0},
        // Through PipeWire, of 23 ms (its graph keeps the pace they set).
        {16, 2, 44100, {"SETFRAGMENT 23 12", "SETFMT 16", "STEREO 1", "SPEED 44100", "GETOSPACE"}, 250.0, true},
        {16, 2, 48000, {"SETFRAGMENT 25 12", "SETFMT 16", "STEREO 1", "SPEED 48000", "GETOSPACE"}, 250.0, true},
    };
    ASSERT_EQ(AFMT_S16_LE, 16);
    ASSERT_EQ(AFMT_U8, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.channels) + " channels" +
                     (c.pipeWire ? ", PipeWire" : ""));
        RecordingOssDevice::Script script;
        script.steadyStream = script.pipeWire = c.pipeWire;
        RecordingRenderer r(script);
        const AudioFormat format = render_test::pcmFormat(c.bits, c.channels, c.rate);
        ASSERT_TRUE(r.render.open(&format));
        EXPECT_EQ(*r.log, c.requests);
        EXPECT_EQ(r.render.getMillisecondFactor(), c.factor);
        EXPECT_EQ(r.render.getBlockSize(), 4096);  // the fragment size
        EXPECT_DOUBLE_EQ(r.render.getTime(), 0.0);
    }
}

TEST(OssRender, DevicesThatRefuseAreLeftClosedWithALogLine) {
    struct Case {
        const char* name;
        RecordingOssDevice::Script script;
        bool opens;
        const char* logText;
    };
    RecordingOssDevice::Script noSpace;
    noSpace.spaceFails = true;
    RecordingOssDevice::Script noSpaceNoBlock = noSpace;
    noSpaceNoBlock.refuse = "GETBLKSIZE";
    RecordingOssDevice::Script format8Only;
    format8Only.formatAnswer = AFMT_U8;
    RecordingOssDevice::Script monoOnly;
    monoOnly.refuse = "STEREO";
    RecordingOssDevice::Script otherRate;
    otherRate.rateAnswer = 48000;
    RecordingOssDevice::Script formatFails;
    formatFails.refuse = "SETFMT";
    const Case cases[] = {
        {"space unknown: the block size stands in", noSpace, true, ""},
        {"neither space nor block size", noSpaceNoBlock, false, "neither its space nor its block size"},
        {"another sample format answered", format8Only, false, "refuses the sample format"},
        {"sample format request fails", formatFails, false, "refuses the sample format"},
        {"channels refused", monoOnly, false, "refuses 2 channels"},
        {"another rate answered", otherRate, false, "refuses the rate of 44100 Hz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingLog logLines;
        RecordingRenderer r(c.script);
        const AudioFormat format = render_test::pcmFormat(16, 2, 44100);
        EXPECT_EQ(r.render.open(&format), c.opens);
        EXPECT_EQ(r.render.isOpen(), c.opens);
        if (c.opens) {
            EXPECT_EQ(r.render.getBlockSize(), 2048);
        } else {
            EXPECT_TRUE(logLines.mentions(c.logText)) << c.logText;
        }
        EXPECT_DOUBLE_EQ(r.render.getTime(), 0.0);
    }
}

TEST(OssRender, FormatsItCannotPlayAndAMissingDeviceFailOpen) {
    RecordingLog logLines;
    for (const AudioFormat& format : {render_test::pcmFormat(24, 2, 44100), render_test::pcmFormat(16, 0, 44100),
                                      render_test::pcmFormat(16, 3, 44100), render_test::pcmFormat(16, 2, 0)}) {
        RecordingRenderer r;
        EXPECT_FALSE(r.render.open(&format));
        EXPECT_EQ(r.device, nullptr) << "the device is not even opened";
    }
    LinuxAudioRenderOSSStrategy render;
    render.setDeviceFactory([] { return nullptr; });
    const AudioFormat format = render_test::pcmFormat(16, 2, 44100);
    EXPECT_FALSE(render.open(&format));
    EXPECT_FALSE(render.open(nullptr));
    render.start();  // nothing to start
    EXPECT_DOUBLE_EQ(render.getTime(), 0.0);
    EXPECT_TRUE(logLines.mentions("No sound"));
}

// Writes and plays until `bytes` of the source have gone to the device.
void writeAndPlay(RecordingRenderer& r, int64_t bytes) {
    while (r.render.getBytesWritten() < bytes) {
        ASSERT_GT(r.render.writeChunk(), 0);
        r.device->play();
    }
}

TEST(OssRender, ClockIsTheSoundPlayedAtTheByteRate) {
    RecordingRenderer r;
    const AudioFormat format = render_test::pcmFormat(16, 2, 44100);
    ScriptedSound sound(std::string(176400, '\x01'));
    ASSERT_TRUE(r.render.open(&format));
    r.render.setAudioSource(&sound);
    writeAndPlay(r, 176400);
    EXPECT_EQ(r.render.getBytesWritten(), 176400);
    EXPECT_DOUBLE_EQ(r.render.getTime(), 1000.0);  // 176,400 x 250 / 44,100

    // What the device still holds is not played yet.
    RecordingRenderer mono;
    const AudioFormat eightBit = render_test::pcmFormat(8, 1, 8000);
    ScriptedSound bytes(std::string(12000, '\x80'));
    ASSERT_TRUE(mono.render.open(&eightBit));
    mono.render.setAudioSource(&bytes);
    while (mono.render.getBytesWritten() < 12000) {
        mono.device->play();
        ASSERT_GT(mono.render.writeChunk(), 0);  // 60 ms at most: 480 bytes
    }
    mono.device->play(100);
    const int64_t held = mono.device->held();
    EXPECT_GT(held, 0);
    EXPECT_DOUBLE_EQ(mono.render.getTime(), static_cast<double>(12000 - held) / 8.0);
    EXPECT_EQ(mono.device->written(), std::string(12000, '\x80'));
}

// Through a sound server the output space covers only the server's queue
// for the stream; the sound the server has taken and not yet played counts
// in the output delay alone. Where the device answers the delay, the clock
// is what has been heard; where it does not, the output space decides. A
// server that has not yet set up and timed its stream answers a delay of 0
// (for over half a second on a sink with rewinds) while its queue holds
// what was written: the clock then counts none of that as heard, or the
// first pictures would come ahead of their sound. The library's reckoning
// of its server drifts on a busy machine: a delay below what the queue
// holds counts the queue, and one beyond the queue and two fragments (the
// server's request and its mixing ahead) counts those.
TEST(OssRender, ClockLeavesOutWhatTheDeviceHasNotYetPlayedByItsOutputDelay) {
    struct Case {
        const char* device;
        int outputDelay;  // beyond what it holds; refused when negative
        bool delayUnknown;
        int delayShort;   // of what it holds, left out of the delay
        int behind;       // bytes the clock leaves out beyond what the device holds
    };
    const Case cases[] = {
        {"refuses the output delay", -1, false, 0, 0},
        {"a card: delay = what it holds", 0, false, 0, 0},
        {"a server 2 fragments behind its queue", 8192, false, 0, 8192},
        {"a library 20 ms behind its server, two fragments behind the queue", 8192 + 3528, false, 0, 8192},
        {"a library 20 ms ahead of its server", 0, false, 3528, 0},
        {"a library 20 ms ahead, the server 10 ms behind its queue", 1764, false, 3528, 0},
        {"a server setting up its stream: delay 0", 3528, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        RecordingOssDevice::Script script;
        script.outputDelay = c.outputDelay;
        script.delayUnknown = c.delayUnknown;
        script.delayShort = c.delayShort;
        RecordingRenderer r(script);
        const AudioFormat format = render_test::pcmFormat(16, 2, 44100);
        ScriptedSound sound(std::string(176400 + 7056, '\x01'));
        ASSERT_TRUE(r.render.open(&format));
        r.render.setAudioSource(&sound);
        while (r.render.getBytesWritten() < 176400 + 7056) {
            r.device->play();
            ASSERT_GT(r.render.writeChunk(), 0);
        }
        const int64_t held = r.device->held();
        ASSERT_GT(held, 0);
        EXPECT_DOUBLE_EQ(r.render.getTime(), static_cast<double>(176400 + 7056 - held - c.behind) * 250.0 / 44100.0);
        EXPECT_GT(std::count(r.log->begin(), r.log->end(), "GETODELAY"), 0);
    }
}

TEST(OssRender, ByteCountGoesBeyondThirtyTwoBits) {
    RecordingOssDevice::Script forgetful;
    forgetful.keepsWritten = false;
    RecordingRenderer r(forgetful);
    const AudioFormat format = render_test::pcmFormat(16, 2, 44100);
    ScriptedSound endless;
    endless.setEndless(true);
    ASSERT_TRUE(r.render.open(&format));
    r.render.setAudioSource(&endless);
    const int64_t chunks = (int64_t{1} << 31) / LinuxAudioRenderOSSStrategy::chunkSize + 2;
    for (int64_t i = 0; i < chunks; ++i) {
        r.render.writeChunk();
        r.device->play();
    }
    const int64_t bytes = chunks * LinuxAudioRenderOSSStrategy::chunkSize;
    EXPECT_EQ(r.render.getBytesWritten(), bytes);
    EXPECT_DOUBLE_EQ(r.render.getTime(), static_cast<double>(bytes) * 250.0 / 44100.0);
    EXPECT_GT(r.render.getTime(), 12.0e6);  // past 3 hours 22 minutes
}

// Each sample is multiplied by the volume before it is divided, so quiet
// sound keeps its resolution: 1234 at 50 % is 617, not 600.
TEST(OssRender, VolumeScalesSamplesAboutSilence) {
    struct Case {
        int bits;
        int volume;
        std::vector<int> in, out;
    };
    const Case cases[] = {
        {16, 50, {1234, -1234, 32767, -32768, 0, 99, -99}, {617, -617, 16383, -16384, 0, 49, -49}},
        {16, 1, {1234, -1234, 32767, 99}, {12, -12, 327, 0}},
        {16, 100, {1234, -1234, 32767, -32768}, {1234, -1234, 32767, -32768}},
        {16, 0, {1234, -32768}, {0, 0}},
        {16, 250, {1234}, {1234}},  // beyond 100: as 100, no overflow
        // Unsigned 8-bit: silence is 128 and stays there.
        {8, 50, {200, 128, 0, 255}, {164, 128, 64, 191}},
        {8, 100, {200, 128, 0}, {200, 128, 0}},
        {8, 0, {200, 0}, {128, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits at " + std::to_string(c.volume));
        std::vector<unsigned char> data;
        for (int v : c.in) {
            if (c.bits == 8) {
                data.push_back(static_cast<unsigned char>(v));
            } else {
                data.push_back(static_cast<unsigned char>(v & 0xff));
                data.push_back(static_cast<unsigned char>((v >> 8) & 0xff));
            }
        }
        LinuxAudioRenderOSSStrategy::scaleVolume(data.data(), static_cast<int32_t>(data.size()), c.bits, c.volume);
        std::vector<int> out;
        for (size_t i = 0; i < data.size(); i += c.bits / 8) {
            out.push_back(c.bits == 8 ? data[i] : static_cast<int16_t>(data[i] | (data[i + 1] << 8)));
        }
        EXPECT_EQ(out, c.out);
    }
    // Through the renderer: set before the sound starts, the device gets
    // the scaled samples from the first on.
    RecordingRenderer r;
    const AudioFormat format = render_test::pcmFormat(16, 1, 8000);
    ScriptedSound sound(std::string("\xd2\x04\x2e\xfb", 4));  // 1234, -1234
    r.render.setVolume(50);
    ASSERT_TRUE(r.render.open(&format));
    r.render.setAudioSource(&sound);
    r.render.start();
    ASSERT_TRUE(eventually([&] { return r.render.getBytesWritten() == 4; }));
    r.render.pause();
    EXPECT_EQ(r.device->written(), std::string("\x69\x02\x97\xfd", 4));  // 617, -617
    r.render.close();
}

TEST(OssRender, NothingDecodedCountsNothingAndTheClockRunsOnFromThePlayedPosition) {
    // Made before the renderer, which reads it until it is gone.
    ManualClock clock;
    RecordingRenderer r;
    r.render.setClockSource(clock);
    const AudioFormat format = render_test::pcmFormat(16, 2, 44100);
    ScriptedSound sound(std::string(17640, '\x02'));  // 100 ms
    ASSERT_TRUE(r.render.open(&format));
    r.render.setAudioSource(&sound);
    r.render.start();
    // Played as it comes, until the source has no more and the device has
    // played the last of it (the writer may put it there after a play).
    ASSERT_TRUE(eventually([&] {
        r.device->play();
        return r.render.getBytesWritten() == 17640 && r.render.playedClock().isStarved() && r.device->held() == 0;
    }));
    EXPECT_EQ(r.render.getBytesWritten(), 17640) << "nothing counted for the empty source";

    // All played out: the time goes on from the played sound at the wall
    // clock's pace.
    EXPECT_DOUBLE_EQ(r.render.getTime(), 100.0);
    EXPECT_TRUE(r.render.playedClock().isFreeRunning());
    clock.advanceMs(500);
    EXPECT_DOUBLE_EQ(r.render.getTime(), 600.0);

    // Paused, the time stands; resumed, it goes on.
    r.render.pause();
    clock.advanceMs(1000);
    EXPECT_DOUBLE_EQ(r.render.getTime(), 600.0);
    r.render.start();
    clock.advanceMs(40);
    EXPECT_DOUBLE_EQ(r.render.getTime(), 640.0);
    r.render.close();
    EXPECT_DOUBLE_EQ(r.render.getTime(), 0.0);
}

namespace {

// Sound whose every 16-bit sample tells its place, never 0 (a count from
// `first`), so a part heard twice or left out shows.
std::string countingSound(size_t bytes, uint16_t first) {
    std::string sound(bytes, '\0');
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        const uint16_t value = static_cast<uint16_t>(first + (i / 2) % 60000);
        sound[i] = static_cast<char>(value & 0xff);
        sound[i + 1] = static_cast<char>(value >> 8);
    }
    return sound;
}

// `bytes` of one 16-bit value.
std::string steadySound(size_t bytes, int16_t value) {
    std::string sound(bytes, '\0');
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        sound[i] = static_cast<char>(value & 0xff);
        sound[i + 1] = static_cast<char>((value >> 8) & 0xff);
    }
    return sound;
}

std::vector<int16_t> samplesOf(const std::string& bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    }
    return samples;
}

// The frames of 16-bit stereo sound that are not silence, in order.
std::string withoutSilence(const std::string& sound) {
    std::string kept;
    for (size_t i = 0; i + 4 <= sound.size(); i += 4) {
        if (sound.compare(i, 4, std::string(4, '\0')) != 0) kept += sound.substr(i, 4);
    }
    return kept;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The software device as a sound server's stream: it loses sound where
// its stream runs dry, so the renderer keeps it fed. `mostTaken` bytes at
// most go in at a write, as a socket may take them.
class SteadyPacedDevice : public PacedOssDevice {
public:
    SteadyPacedDevice(MicrosecondClock& clock, size_t mostTaken) : PacedOssDevice(clock), mostTaken_(mostTaken) {}
    bool needsSteadyStream() const override { return true; }
    ssize_t write(const unsigned char* data, size_t length) override {
        return PacedOssDevice::write(data, std::min(length, mostTaken_));
    }
    // Emptied, a server's stream ends (its OSS library's SNDCTL_DSP_RESET).
    bool dropHeld() override {
        ++drops;
        return PacedOssDevice::dropHeld();
    }
    std::atomic<int> drops{0};

private:
    size_t mostTaken_;
};

// A sound server's stream as its OSS library tells it: the room grows a
// fragment of 2048 bytes at a time, at each of the server's requests, which
// come as each fragment has played, and a write takes no more than the
// library's socket holds, 4480 bytes. Until `counting` is cleared it counts
// the writer's questions for its room and its writes: each takes the
// library's lock, which its thread holds while it hands the sound on.
class SteppedDevice : public SteadyPacedDevice {
public:
    static constexpr int step = 2048;
    static constexpr size_t socketHolds = 4480;
    explicit SteppedDevice(MicrosecondClock& clock) : SteadyPacedDevice(clock, socketHolds) {}
    ssize_t write(const unsigned char* data, size_t length) override {
        const ssize_t taken = SteadyPacedDevice::write(data, length);
        if (taken > 0 && counting) ++writes;
        return taken;
    }
    bool getOutputSpace(Space& space) override {
        if (counting) ++spaceAsked;
        if (!SteadyPacedDevice::getOutputSpace(space)) return false;
        // What has played since the last request is not yet asked for.
        space.bytes = std::max<int64_t>(space.bytes - played() % step, 0);
        space.fragmentSize = step;
        space.fragmentsTotal = capacity / step;
        space.fragments = space.bytes / step;
        return true;
    }
    std::atomic<bool> counting{true};
    std::atomic<int> spaceAsked{0};
    std::atomic<int> writes{0};
};

// A renderer open for 16-bit stereo at 44.1 kHz on the software device,
// which keeps what it plays in a file; the clock moves by hand. `steady`
// makes the device a sound server's stream.
struct PlayedToFile {
    explicit PlayedToFile(std::string sound, bool steady = false, size_t mostTaken = 1 << 20)
        : movie(std::move(sound)), source(movie) {
        render.setClockSource(clock);
        render.setAdaptiveFill(false);
        render.setDeviceFactory([this, steady, mostTaken]() -> std::unique_ptr<OssDevice> {
            std::unique_ptr<PacedOssDevice> made;
            if (steady) {
                made = std::make_unique<SteadyPacedDevice>(clock, mostTaken);
                if (!made->appendTo(path)) return nullptr;
            } else {
                made = PacedOssDevice::toFile(path, clock);
            }
            device = made.get();
            return made;
        });
    }
    // Plays on a device of the test's own kind (made on the clock, keeping
    // what it plays in the file) once the writer opens one; `made`, where
    // given, is set to it then.
    template <class Device>
    void playOn(Device** made = nullptr) {
        render.setDeviceFactory([this, made]() -> std::unique_ptr<OssDevice> {
            auto opened = std::make_unique<Device>(clock);
            if (!opened->appendTo(path)) return nullptr;
            device = opened.get();
            if (made != nullptr) *made = opened.get();
            return opened;
        });
    }
    void open() {
        ASSERT_TRUE(render.open(&format));
        render.setAudioSource(&source);
    }
    // Lets `ms` of sound play, a millisecond at a time, the writer keeping
    // the device filled as it does while the movie plays.
    void playFor(int ms) {
        for (int i = 0; i < ms; ++i) {
            ASSERT_TRUE(eventually([&] { return writerCaughtUp(); })) << "the writer keeps the device filled";
            clock.advanceMs(1);
        }
    }
    // The device holds more than the fill less what the writer waits for
    // before it tops it up, or the writer has nothing to give.
    bool writerCaughtUp() {
        return device->held() > render.getFillBytes() - render.getTopUpBytes() ||
               render.playedClock().isStarved() || paused;
    }
    void pause() {
        render.pause();
        paused = true;
    }
    void start() {
        paused = false;
        render.start();
    }
    std::string heard() const { return fileText(path); }

    ManualClock clock;
    TempFolder folder;
    const std::string path = folder.file("played.pcm");
    const AudioFormat format = render_test::pcmFormat(16, 2, 44100);
    const std::string movie;
    ScriptedSound source;
    LinuxAudioRenderOSSStrategy render;
    PacedOssDevice* device = nullptr;
    bool paused = false;
};

}  // namespace

// What the user hears, through the software device's file (what it
// played, in order): every byte of the movie's sound once, whatever pauses
// come. A pause writes no more of it and lets the device play out what it
// holds, no more than the fill; the clock then stands at the sound heard,
// and the resume goes on with the next byte.
TEST(OssRender, APauseLetsTheDevicePlayOutWhatItHoldsAndTheResumeGoesOnWithTheNextByte) {
    PlayedToFile played(countingSound(400000, 1000));
    played.open();
    LinuxAudioRenderOSSStrategy& render = played.render;
    const int64_t fill = render.getFillBytes();
    EXPECT_EQ(fill, 17640);  // 100 ms

    double heardMs = 0.0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        played.start();
        played.playFor(30 + 20 * round);
        played.pause();
        const std::string given = played.heard();
        EXPECT_LE(played.device->held(), fill) << "a pause is heard within the fill";
        played.clock.advanceMs(200);  // plays out, then idles
        EXPECT_EQ(played.device->held(), 0);
        EXPECT_EQ(played.heard(), given) << "nothing is written while paused";
        heardMs = static_cast<double>(given.size()) * 1000.0 / 176400.0;
        EXPECT_NEAR(render.getTime(), heardMs, 1e-9) << "the clock stands at the sound heard";
        played.clock.advanceMs(500);
        EXPECT_NEAR(render.getTime(), heardMs, 1e-9);
    }
    render.close();
    const std::string heard = played.heard();
    EXPECT_TRUE(heard == played.movie.substr(0, heard.size())) << "sound skipped or heard twice";
}

// A volume change is heard within what the device holds (the fill), and
// the level steps down over 5 ms of sound, not at once: a drag of the
// volume control, a change every few milliseconds, glides the same way.
TEST(OssRender, AVolumeChangeIsHeardWithinTheFillAndGlidesOverFiveMilliseconds) {
    PlayedToFile played(steadySound(400000, 1234));
    played.open();
    LinuxAudioRenderOSSStrategy& render = played.render;
    played.start();
    played.playFor(50);
    const size_t heardAtChange = static_cast<size_t>(played.device->played());
    render.setVolume(50);
    played.playFor(100);
    const size_t heardAtDrag = static_cast<size_t>(played.device->played());
    for (int volume : {40, 30, 20, 10}) {
        render.setVolume(volume);
        played.playFor(3);
    }
    played.playFor(100);
    played.pause();
    render.close();

    const std::vector<int16_t> samples = samplesOf(played.heard());
    const size_t first = std::find_if(samples.begin(), samples.end(), [](int16_t s) { return s != 1234; }) -
                         samples.begin();
    ASSERT_LT(first, samples.size());
    EXPECT_GE(first * 2, heardAtChange) << "sound already given to the device keeps its volume";
    EXPECT_LE(first * 2, heardAtChange + static_cast<size_t>(render.getFillBytes())) << "heard within the fill";
    // 5 ms at 44.1 kHz: 220 frames, 440 samples, down to 617 exactly.
    const size_t rampEnd = first + 440;
    ASSERT_LT(rampEnd, samples.size());
    EXPECT_EQ(samples[rampEnd], 617);
    int largestStep = 0;
    for (size_t i = first; i + 2 < samples.size(); ++i) {
        EXPECT_LE(samples[i + 2], samples[i]) << "the level only falls, at " << i;
        largestStep = std::max(largestStep, samples[i] - samples[i + 2]);
        if (i >= rampEnd && i * 2 < heardAtDrag) {
            ASSERT_EQ(samples[i], 617) << "at " << i;
        }
    }
    EXPECT_LE(largestStep, 6) << "a step of the glide: 1234 over 220 frames";
    EXPECT_EQ(samples.back(), 123);
}

// The volume the user sets while paused is the volume heard from the first
// byte after the resume: nothing was heard before it to glide from.
TEST(OssRender, TheResumeIsHeardAtTheVolumeSetWhilePaused) {
    PlayedToFile played(steadySound(400000, 1234));
    played.open();
    played.start();
    played.playFor(40);
    played.pause();
    const size_t before = played.heard().size();
    played.render.setVolume(0);
    played.start();
    played.playFor(40);
    played.pause();
    const size_t muted = played.heard().size();
    played.render.setVolume(50);
    played.start();
    played.playFor(40);
    played.pause();
    played.clock.advanceMs(200);  // played out: nothing left to drop at the close
    played.render.close();
    const std::string heard = played.heard();
    EXPECT_TRUE(heard.substr(0, before) == played.movie.substr(0, before));
    EXPECT_TRUE(heard.substr(before, muted - before) == std::string(muted - before, '\0')) << "muted while paused";
    EXPECT_TRUE(heard.substr(muted) == steadySound(heard.size() - muted, 617)) << "half volume set while paused";
}

// A sound server's stream that runs dry, is held or is emptied while it
// plays loses sound when it plays again: the renderer keeps it fed. It
// starts with silence (which the server may lose instead of the movie's
// first sound); paused, it is fed silence until the movie's sound it holds
// has played out, then held with that silence queued, not emptied (which
// would end a server's stream, and a new one starts slowly and loses its
// start), and nothing more is written until the resume, which lets it go
// on: the silence it held leads the movie's sound in, with no lead-in of
// its own. Every byte of the movie's sound goes once, in order, between.
// The clock counts the movie's sound only. On an idle machine and a busy
// one alike: there the writer keeps more, and holds more silence.
TEST(OssRender, ASoundServersStreamIsFedUntilPlayedOutThenHeldWithItsSilenceAndTheMovieHeardOnce) {
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "busy" : "idle");
        PlayedToFile played(countingSound(400000, 1000), true);
        LinuxAudioRenderOSSStrategy& render = played.render;
        std::atomic<bool> comeBackLate{false};
        if (busy) {
            // The writer comes back late once: the machine is busy.
            render.setAdaptiveFill(true);
            render.setSleeper([&](int milliseconds) {
                const int late = comeBackLate.exchange(false) ? 60 : 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(late > 0 ? milliseconds + late : 1));
            });
        }
        played.open();
        played.start();
        played.playFor(150);  // the lead-in
        EXPECT_DOUBLE_EQ(render.getTime(), 0.0);
        played.playFor(50);
        EXPECT_NEAR(render.getTime(), 50.0, 0.1);
        if (busy) {
            comeBackLate = true;
            ASSERT_TRUE(eventually([&] { return render.getFillBytes() > 17640; })) << "busy after a late return";
            played.playFor(100);
        }
        const double pausedAt = render.getTime();
        played.pause();
        played.clock.advanceMs(1);
        // Fed to half the fill, topped up by two fragments at most (what a
        // server's library takes at once), and never below half of that.
        const int64_t half = render.getFillBytes() / 2;
        const int64_t fedAtLeast = std::max<int64_t>(half - 2 * PacedOssDevice::fragmentSize, half / 2);
        for (int i = 0; i < 1000 && !played.device->isHeld(); ++i) {
            played.clock.advanceMs(1);
            ASSERT_TRUE(eventually([&] { return played.device->isHeld() || played.device->held() > fedAtLeast; }))
                << "fed while paused, at " << i << " ms";
        }
        ASSERT_TRUE(eventually([&] { return played.device->isHeld(); })) << "held once played out";
        EXPECT_TRUE(render.isStreamHeld());
        const auto* stream = static_cast<SteadyPacedDevice*>(played.device);
        EXPECT_EQ(stream->drops.load(), 0) << "held, not emptied: the stream goes on";
        const int64_t queuedAtHold = played.device->held();
        EXPECT_GE(queuedAtHold, half / 4) << "held with its silence";
        EXPECT_LE(queuedAtHold, half);
        const double stood = render.getTime();
        EXPECT_GE(stood, pausedAt);
        EXPECT_LE(stood, pausedAt + static_cast<double>(render.getFillBytes()) / 176.4 + 10.0)
            << "the device played out its fill of the movie";
        const size_t atHold = played.heard().size();
        played.clock.advanceMs(500);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(played.heard().size(), atHold) << "nothing written while held";
        EXPECT_EQ(played.device->held(), queuedAtHold) << "nothing played while held";
        EXPECT_DOUBLE_EQ(render.getTime(), stood);

        played.start();
        EXPECT_TRUE(eventually([&] { return !played.device->isHeld(); })) << "the resume lets the stream go on";
        played.playFor(400);
        EXPECT_GT(render.getTime(), stood + 100.0) << "the movie's sound goes on after the silence it held";
        played.pause();
        render.close();

        const std::string heard = played.heard();
        ASSERT_GE(heard.size(), atHold + 64);
        EXPECT_TRUE(heard.substr(0, 26460) == std::string(26460, '\0')) << "150 ms of silence first";
        const auto silentAtHold = static_cast<size_t>(queuedAtHold);
        EXPECT_TRUE(heard.substr(atHold - silentAtHold, silentAtHold) == std::string(silentAtHold, '\0'))
            << "silence held";
        EXPECT_NE(heard.substr(atHold, 64), std::string(64, '\0')) << "and then the movie's sound, no lead-in";
        const std::string movie = withoutSilence(heard);
        EXPECT_GT(movie.size(), 17640u);
        EXPECT_TRUE(movie == played.movie.substr(0, movie.size())) << "sound skipped or heard twice";
    }
}

// The writer's waits, taken in place of its sleeps (a millisecond each).
class WritersWaits {
public:
    explicit WritersWaits(PlayedToFile& played) {
        played.render.setSleeper([this](int milliseconds) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                waits_.push_back(milliseconds);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    // The last wait the writer took, 0 before its first.
    int last() {
        std::lock_guard<std::mutex> guard(lock_);
        return waits_.empty() ? 0 : waits_.back();
    }

private:
    std::mutex lock_;
    std::vector<int> waits_;
};

// Paused, once nothing more is to be written (a card: at once; a sound
// server's stream: once held), the writer sleeps until the resume instead
// of waking every few milliseconds.
TEST(OssRender, PausedTheWriterSleepsUntilTheResume) {
    for (const bool steady : {false, true}) {
        SCOPED_TRACE(steady ? "a sound server's stream" : "a card");
        PlayedToFile played(countingSound(400000, 1000), steady);
        WritersWaits waits(played);
        auto lastWait = [&] { return waits.last(); };
        played.open();
        played.start();
        played.playFor(steady ? 200 : 50);
        // The card may report itself drained before the writer has looped
        // again: wait for the wait it takes once it has, not the last one.
        const auto awake = [&] {
            played.clock.advanceMs(1);
            return lastWait() < LinuxAudioRenderOSSStrategy::longestPollMilliseconds;
        };
        EXPECT_TRUE(eventually(awake));
        played.pause();
        EXPECT_TRUE(eventually([&] {
            played.clock.advanceMs(1);
            return lastWait() == LinuxAudioRenderOSSStrategy::restMilliseconds;
        }));
        played.start();
        ASSERT_TRUE(eventually([&] { return !played.device->isHeld(); }));
        played.playFor(steady ? 200 : 50);
        EXPECT_TRUE(eventually(awake)) << "awake again";
        played.pause();
        played.render.close();
        const std::string movie = withoutSilence(played.heard());
        EXPECT_TRUE(movie == played.movie.substr(0, movie.size())) << "sound skipped or heard twice";
    }
}

// A source whose every decode takes real time, as a writer's decode does
// when a busy machine takes the processor from it.
class SlowSound : public ScriptedSound {
public:
    using ScriptedSound::ScriptedSound;
    int32_t decode(unsigned char* buffer, int32_t length) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ScriptedSound::decode(buffer, length);
    }
};

// A stop drops what the device holds at once, none of it heard; the
// writer then writes nothing (through a sound server the drop ended the
// stream: a write would begin another) and rests until the next start,
// which goes on with the movie's sound from its new position, counted
// from 0, after a new stream's lead-in of silence. A stream held before
// the stop does not leave the next one held.
TEST(OssRender, AStopDropsWhatTheDeviceHoldsAndTheWriterRestsUntilTheNextStart) {
    struct Case {
        const char* name;
        bool steady;
        bool heldFirst;  // paused until the stream was held, then stopped
    };
    const Case cases[] = {{"a card", false, false},
                          {"a sound server's stream", true, false},
                          {"a sound server's stream held", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayedToFile played(countingSound(400000, 1000), c.steady);
        WritersWaits waits(played);
        auto lastWait = [&] { return waits.last(); };
        played.open();
        played.start();
        played.playFor(c.steady ? 250 : 100);
        played.pause();
        if (c.heldFirst) {
            ASSERT_TRUE(eventually([&] {
                played.clock.advanceMs(1);
                return played.device->isHeld();
            }));
        } else {
            ASSERT_GT(played.device->held(), 0) << "sound queued at the stop";
        }
        const size_t heardAtStop = played.heard().size() - static_cast<size_t>(played.device->held());
        played.render.dropHeldSound();
        EXPECT_EQ(played.device->held(), 0) << "dropped at once";
        EXPECT_EQ(played.heard().size(), heardAtStop) << "none of it heard";
        EXPECT_FALSE(played.device->isHeld());
        EXPECT_DOUBLE_EQ(played.render.getTime(), 0.0);
        EXPECT_TRUE(eventually([&] {
            played.clock.advanceMs(1);
            return lastWait() == LinuxAudioRenderOSSStrategy::restMilliseconds;
        })) << "at rest after the stop";
        played.clock.advanceMs(500);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(played.heard().size(), heardAtStop) << "nothing written after the stop";

        played.render.setRestartFlag(true);
        played.start();
        played.playFor(c.steady ? 250 : 100);
        EXPECT_NEAR(played.render.getTime(), 100.0, 12.0) << "counted from 0";
        played.pause();
        played.render.close();
        const std::string after = played.heard().substr(heardAtStop);
        const size_t leadIn = c.steady ? 26460 : 0;
        ASSERT_GT(after.size(), leadIn + 64);
        EXPECT_TRUE(after.substr(0, leadIn) == std::string(leadIn, '\0')) << "a new stream's lead-in";
        EXPECT_NE(after.substr(leadIn, 64), std::string(64, '\0')) << "then the movie's sound";
    }
}

// Through a sound server the room grows a fragment at a time: the writer
// wakes once for the room it tops up, not every few milliseconds until the
// next fragment comes, asks for the room once a top-up, not again at once
// after it wrote, and the device never runs dry. Its decode takes time
// that the device's clock (moved by hand here) does not see pass: the
// writer's wait is not cut by it, or it would come back before its room.
TEST(OssRender, ThroughASoundServerTheWriterWakesOncePerTopUp) {
    PlayedToFile played(countingSound(400000, 1000), true);
    SlowSound slow(played.movie);
    SteppedDevice* stepped = nullptr;
    played.playOn(&stepped);
    std::atomic<int> wakes{0};
    int64_t begun = 0;
    std::atomic<int64_t> counted{0};
    played.render.setSleeper([&](int milliseconds) {
        played.clock.advanceMs(milliseconds);
        if (!stepped->counting) return;
        // Counted over the first 1.2 s of play.
        ++wakes;
        counted = played.clock.nowMicroseconds() - begun;
        if (counted >= 1200000) stepped->counting = false;
    });
    played.open();
    played.render.setAudioSource(&slow);
    begun = played.clock.nowMicroseconds();
    played.start();
    ASSERT_TRUE(eventually([&] { return !stepped->counting; }));
    played.pause();
    const int asked = stepped->spaceAsked.load();
    const int writes = stepped->writes.load();
    played.render.close();
    const double seconds = static_cast<double>(counted.load()) / 1e6;
    const double fragmentsPlayed = seconds * 176400.0 / SteppedDevice::step;
    EXPECT_LE(wakes.load(), fragmentsPlayed) << wakes.load() << " wake-ups in " << seconds << " s";
    // A few more for the lead-in's silence and the room polled for at the start.
    EXPECT_LE(asked, writes + writes / 4 + 4) << asked << " questions for the room, " << writes << " writes";
    const std::string movie = withoutSilence(played.heard());
    EXPECT_GT(movie.size(), 176400u) << "a second of the movie at least";
    EXPECT_TRUE(movie == played.movie.substr(0, movie.size())) << "the device ran dry: sound lost";
}

// A sound server's stream whose library leaves out of its delay and its
// room the 40 ms its server has mixed ahead and not yet played.
class MixingAheadDevice : public SteadyPacedDevice {
public:
    static constexpr int mixedAhead = 7056;
    explicit MixingAheadDevice(MicrosecondClock& clock) : SteadyPacedDevice(clock, size_t{1} << 20) {}
    bool getOutputDelay(int& bytes) override {
        bytes = static_cast<int>(std::max<int64_t>(held() - mixedAhead, 0));
        return true;
    }
    bool getOutputSpace(Space& space) override {
        if (!SteadyPacedDevice::getOutputSpace(space)) return false;
        space.bytes = std::min(space.bytes + mixedAhead, capacity);
        space.fragments = space.bytes / space.fragmentSize;
        return true;
    }
};

// Paused, a sound server's stream is held only once the movie's sound has
// been heard, though its library's delay leaves out what the server has
// mixed ahead: held on that word alone, the stream would drop the last
// 40 ms of the movie with the silence queued behind it.
TEST(OssRender, AServersStreamIsHeldOnlyOnceWhatItMixedAheadHasPlayed) {
    PlayedToFile played(countingSound(400000, 1000), true);
    played.playOn<MixingAheadDevice>();
    // Each wait of the writer lets a millisecond play: every moment of the
    // play-out after the pause is looked at.
    played.render.setSleeper([&played](int) {
        played.clock.advanceMs(1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    });
    played.open();
    played.start();
    ASSERT_TRUE(eventually([&] { return played.render.getTime() > 100.0; }));
    played.pause();
    ASSERT_TRUE(eventually([&] { return played.device->isHeld(); }));
    EXPECT_EQ(static_cast<int64_t>(withoutSilence(played.heard()).size()), played.render.getBytesWritten())
        << "the movie's last sound dropped at the hold";
    played.render.close();
    const std::string movie = withoutSilence(played.heard());
    EXPECT_TRUE(movie == played.movie.substr(0, movie.size())) << "sound skipped or heard twice";
}

// A device whose writes wait at their start while its gate is shut, as a
// write into a busy driver or a full socket waits.
class GatedDevice : public PacedOssDevice {
public:
    using PacedOssDevice::PacedOssDevice;
    ssize_t write(const unsigned char* data, size_t length) override {
        {
            std::unique_lock<std::mutex> guard(gateLock_);
            writing_ = shut_;
            changed_.notify_all();
            changed_.wait(guard, [this] { return !shut_; });
            writing_ = false;
        }
        return PacedOssDevice::write(data, length);
    }
    void shut() {
        std::lock_guard<std::mutex> guard(gateLock_);
        shut_ = true;
    }
    void open() {
        std::lock_guard<std::mutex> guard(gateLock_);
        shut_ = false;
        changed_.notify_all();
    }
    // Waits (up to 5 s) until a write waits at the shut gate.
    bool waitForAWrite() {
        std::unique_lock<std::mutex> guard(gateLock_);
        return changed_.wait_for(guard, std::chrono::seconds(5), [this] { return writing_; });
    }

private:
    std::mutex gateLock_;
    std::condition_variable changed_;
    bool shut_ = false;
    bool writing_ = false;
};

// A pause that comes while the writer is inside a write returns once that
// write has ended: the sound the clock and the picture stop at is counted
// whole, and none of the movie's reaches the device after it.
TEST(OssRender, APauseWaitsForTheWriteUnderWayAndNoMoreOfTheMovieFollows) {
    PlayedToFile played(countingSound(400000, 1000));
    GatedDevice* gated = nullptr;
    played.playOn(&gated);
    played.open();
    played.start();
    played.playFor(30);
    gated->shut();
    played.clock.advanceMs(50);  // room for a top-up
    ASSERT_TRUE(gated->waitForAWrite());
    std::atomic<bool> returned{false};
    std::thread pauser([&] {
        played.render.pause();
        returned = true;
    });
    // It cannot return while the write waits; a moment shows it if it does.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(returned.load()) << "the pause returned with a write under way";
    gated->open();
    pauser.join();
    played.paused = true;
    const int64_t countedAtPause = played.render.getBytesWritten();
    played.clock.advanceMs(300);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(played.render.getBytesWritten(), countedAtPause);
    played.render.close();
    EXPECT_EQ(static_cast<int64_t>(played.heard().size()), countedAtPause) << "movie sound written after the pause";
}

// On a sound server whose fragments are small beside the fill, the fill is
// kept in whole fragments (9 of 2048 bytes for 100 ms): a delay the library
// tells beyond that queue and the two fragments the server mixes ahead is
// bounded there all the same.
TEST(OssRender, TheDelayIsBoundedOverAQueueKeptInWholeFragments) {
    RecordingOssDevice::Script script;
    script.steadyStream = true;
    script.fragmentSize = 2048;
    script.fragmentsTotal = 32;
    script.outputDelay = 7056;  // 40 ms beyond what it holds
    RecordingRenderer r(script);
    const AudioFormat format = render_test::pcmFormat(16, 2, 44100);
    ScriptedSound sound(std::string(176400, '\x01'));
    ASSERT_TRUE(r.render.open(&format));
    r.render.setAudioSource(&sound);
    while (r.render.getBytesWritten() < 88200) {
        r.device->play(4096);
        while (r.render.writeChunk() > 0) {
        }
    }
    const int64_t held = r.device->held();
    ASSERT_GT(held, r.render.getFillBytes()) << "the fill rounded up to whole fragments";
    ASSERT_LE(held, 9 * 2048);
    const int64_t heard = r.render.getBytesWritten() - held - 2 * 2048;
    EXPECT_DOUBLE_EQ(r.render.getTime(), static_cast<double>(heard) * 250.0 / 44100.0);
}

// A device that takes a part of a sample frame (a socket that is full for a
// moment) gets its rest first, whatever comes next: the movie's sound and
// the silence between stay whole frames, or every sample after would be
// heard shifted by a byte or in the other channel.
TEST(OssRender, AFrameTheDeviceTookInPartIsFinishedFirst) {
    PlayedToFile played(countingSound(200000, 1000), true, 1001);
    played.open();
    played.start();
    played.playFor(200);
    played.pause();
    played.playFor(30);
    played.start();
    played.playFor(60);
    played.pause();
    played.render.close();
    const std::string movie = withoutSilence(played.heard());
    EXPECT_GT(movie.size(), 8000u);
    EXPECT_TRUE(movie == played.movie.substr(0, movie.size())) << "frames cut apart or out of order";
}

// A restart (the movie was repositioned) counts the sound from 0. A device
// that takes a new start without loss drops what it still holds of the old
// position; a sound server's stream plays it out (emptied, it would lose
// the new sound's start), and the clock waits for the new sound.
TEST(OssRender, ARestartDropsTheOldSoundWhereTheDeviceAllowsAndCountsAnew) {
    for (const bool steady : {false, true}) {
        SCOPED_TRACE(steady ? "a sound server's stream" : "a card");
        PlayedToFile played(countingSound(400000, 1000), steady);
        played.open();
        LinuxAudioRenderOSSStrategy& render = played.render;
        played.start();
        played.playFor(steady ? 200 : 50);
        played.pause();
        // What went to the device (the stream's lead-in and any silence fed
        // since the pause among it), and of it the movie's sound.
        const size_t given = played.heard().size();
        const auto movieGiven = static_cast<size_t>(render.getBytesWritten());
        const size_t heardOld = static_cast<size_t>(played.device->played());
        const std::string elsewhere = countingSound(200000, 40000);
        ScriptedSound after(elsewhere);
        render.setAudioSource(&after);
        render.setRestartFlag(true);
        played.start();
        EXPECT_DOUBLE_EQ(render.getTime(), 0.0);
        played.playFor(steady ? 250 : 20);  // the old sound the stream held first
        const double time = render.getTime();
        EXPECT_GT(time, 0.0);
        played.pause();
        render.close();
        const std::string heard = played.heard();
        const std::string old = withoutSilence(heard.substr(0, steady ? given : heardOld));
        EXPECT_EQ(old.size(), steady ? movieGiven : heardOld) << "the old sound the device held is "
                                                                 << (steady ? "played out" : "dropped");
        EXPECT_TRUE(old == played.movie.substr(0, old.size()));
        const std::string rest = withoutSilence(heard.substr(steady ? given : heardOld));
        EXPECT_GT(rest.size(), 0u);
        EXPECT_TRUE(rest == elsewhere.substr(0, rest.size())) << "the new sound from its first byte";
    }
}

// A seek pauses first, for a few milliseconds. A sound server's stream
// plays out what it still holds of the old position; silence fed behind
// that while paused would be heard between the old position's sound and
// the new one's. Half the fill keeps the stream from running dry, so a
// short pause writes none.
TEST(OssRender, ASeeksShortPauseLeavesNoSilenceBetweenTheOldSoundAndTheNew) {
    PlayedToFile played(countingSound(400000, 1000), true);
    played.open();
    LinuxAudioRenderOSSStrategy& render = played.render;
    const int64_t fill = render.getFillBytes();
    played.start();
    played.playFor(200);  // the lead-in and 50 ms of the movie
    // Topped up: the writer tops up once a quarter of the fill has played.
    ASSERT_TRUE(eventually([&] { return played.device->held() > fill * 3 / 4; }));
    played.pause();
    // Paused for a quarter of the fill and a little more, the writer
    // awake meanwhile: a stream kept at the whole fill is topped up.
    for (int ms = 0; ms < 13; ++ms) {
        played.clock.advanceMs(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    const std::string elsewhere = countingSound(200000, 40000);
    ScriptedSound after(elsewhere);
    render.setAudioSource(&after);
    render.setRestartFlag(true);
    played.start();
    played.playFor(80);
    played.pause();
    render.close();

    const std::string heard = played.heard();
    const std::string silentFrame(4, '\0');
    size_t end = heard.size();
    while (end >= 4 && heard.compare(end - 4, 4, silentFrame) == 0) end -= 4;
    const size_t leadIn = 26460;
    ASSERT_GT(end, leadIn);
    const std::string movie = heard.substr(leadIn, end - leadIn);
    EXPECT_EQ(movie, withoutSilence(movie)) << "silence between the old position's sound and the new";
    const auto old = static_cast<size_t>(std::min<size_t>(movie.size(), 8820));
    EXPECT_TRUE(movie.substr(0, old) == played.movie.substr(0, old));
    const size_t newAt = movie.find(elsewhere.substr(0, 4));
    ASSERT_NE(newAt, std::string::npos) << "the new position's sound";
    EXPECT_TRUE(movie.substr(newAt) == elsewhere.substr(0, movie.size() - newAt));
}

namespace {

// The player's own stream on a sound server (as PulseStreamDevice is):
// held and emptied at once with the stream kept, at a volume of its own
// that it plays what it queued at, from the change on.
class OwnServerStream : public SteadyPacedDevice {
public:
    explicit OwnServerStream(MicrosecondClock& clock) : SteadyPacedDevice(clock, size_t{1} << 20) {}
    bool commandsAtOnce() const override { return true; }
    bool setVolume(int percent) override {
        std::lock_guard<std::mutex> guard(volumeLock_);
        volumes_.push_back(percent);
        return true;
    }
    std::vector<int> volumes() {
        std::lock_guard<std::mutex> guard(volumeLock_);
        return volumes_;
    }

private:
    std::mutex volumeLock_;
    std::vector<int> volumes_;
};

constexpr size_t leadInBytes = 26460;  // 150 ms of 16-bit stereo at 44.1 kHz

// The same stream with its server's sink mixing ahead: dropped unheard, it
// keeps what the sink has mixed (the first `mixedBytes` it holds), which
// plays out, and tells the bytes dropped.
class MixingServerStream : public OwnServerStream {
public:
    static constexpr int64_t mixedBytes = 2048;
    using OwnServerStream::OwnServerStream;
    ssize_t write(const unsigned char* data, size_t length) override {
        const ssize_t taken = OwnServerStream::write(data, length);
        if (taken > 0) written_.append(reinterpret_cast<const char*>(data), static_cast<size_t>(taken));
        return taken;
    }
    bool dropUnheard(int64_t& dropped) override {
        const int64_t holding = held();
        const int64_t mixed = std::min(holding, mixedBytes);
        const std::string playing = written_.substr(written_.size() - static_cast<size_t>(holding), mixed);
        PacedOssDevice::dropHeld();
        PacedOssDevice::write(reinterpret_cast<const unsigned char*>(playing.data()), playing.size());
        written_.resize(written_.size() - static_cast<size_t>(holding - mixed));
        dropped = holding - mixed;
        return true;
    }

private:
    std::string written_;
};

// The same whose delay, once it has run dry, stands at a few milliseconds
// for good (a server's interpolated time stands with a stream run dry).
class DryStandingServerStream : public MixingServerStream {
public:
    static constexpr int standingBytes = 704;
    using MixingServerStream::MixingServerStream;
    bool getOutputDelay(int& bytes) override {
        bytes = static_cast<int>(std::max<int64_t>(held(), standingBytes));
        return true;
    }
};

}  // namespace

// A pause on such a stream is held all the same once its delay no longer
// falls (it never was, and its sink never went idle), and the resume goes
// on from the first sample not heard.
TEST(OssRender, AStreamOfThePlayersOwnWhoseDelayStandsOnceRunDryIsHeldAtThePause) {
    PlayedToFile played(countingSound(400000, 1000), true);
    DryStandingServerStream* stream = nullptr;
    played.playOn(&stream);
    played.open();
    played.start();
    played.playFor(300);
    played.pause();
    bool held = false;
    for (int ms = 0; ms < 1000 && !held; ++ms) {
        played.clock.advanceMs(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        held = stream->isHeld();
    }
    EXPECT_TRUE(held) << "held once its delay stood";
    played.render.close();
}

// Through a stream of the player's own whose server mixes ahead, the pause
// drops what the sink has not mixed: what it mixed is heard (a cork would
// take it back, and its sink's monitor would have handed it on already) and
// the stream is held once that has played out; the clock and the picture's
// resting time stand where the sound stops. The resume writes the dropped
// sound again, after 30 ms of silence, from the first sample not heard:
// nothing skipped or heard twice.
TEST(OssRender, AStreamOfThePlayersOwnDropsWhatItsSinkHasNotMixedAtThePauseAndTheResumeWritesItAgain) {
    PlayedToFile played(countingSound(400000, 1000), true);
    MixingServerStream* stream = nullptr;
    played.playOn(&stream);
    LinuxAudioRenderOSSStrategy& render = played.render;
    played.open();
    played.start();
    played.playFor(300);  // the lead-in and 150 ms of the movie
    const int64_t heardAtPause = stream->played();
    played.pause();
    EXPECT_EQ(stream->held(), MixingServerStream::mixedBytes) << "what the sink mixed plays out, the rest dropped";
    EXPECT_FALSE(stream->isHeld()) << "not held while what was mixed plays";
    const double stops = static_cast<double>(heardAtPause + MixingServerStream::mixedBytes -
                                             static_cast<int64_t>(leadInBytes)) / 176.4;
    EXPECT_NEAR(render.restingTime(), stops, 0.1) << "the picture stands where the sound stops";
    bool held = false;
    for (int ms = 0; ms < 400 && !held; ++ms) {
        played.clock.advanceMs(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        held = stream->isHeld();
    }
    ASSERT_TRUE(held) << "held once what was mixed has played out";
    EXPECT_EQ(stream->played(), heardAtPause + MixingServerStream::mixedBytes);
    EXPECT_NEAR(render.getTime(), stops, 0.1);

    played.start();
    ASSERT_TRUE(eventually([&] { return !stream->isHeld(); })) << "the resume lets the stream go on";
    played.playFor(300);
    played.pause();
    render.close();
    const std::string heard = played.heard();
    const auto resumedAt = static_cast<size_t>(heardAtPause + MixingServerStream::mixedBytes);
    const size_t resumeLeadIn = 5292;  // 30 ms
    ASSERT_GT(heard.size(), resumedAt + resumeLeadIn);
    EXPECT_TRUE(heard.substr(resumedAt, resumeLeadIn) == std::string(resumeLeadIn, '\0')) << "30 ms of silence";
    const std::string movie = heard.substr(leadInBytes, resumedAt - leadInBytes) + heard.substr(resumedAt + resumeLeadIn);
    EXPECT_EQ(movie.size(), withoutSilence(movie).size()) << "silence beside the resume's";
    EXPECT_TRUE(movie == played.movie.substr(0, movie.size())) << "sound skipped or heard twice";
}

// A stop empties such a stream and holds it at once, so its sink can go
// idle: the writer rests until the next start, and a hold left for once
// the mixed sound had played never came.
TEST(OssRender, AStreamOfThePlayersOwnThatDropsWhatItsSinkHasNotMixedIsHeldAtTheStop) {
    PlayedToFile played(countingSound(400000, 1000), true);
    MixingServerStream* stream = nullptr;
    played.playOn(&stream);
    played.open();
    played.start();
    played.playFor(300);
    played.render.dropHeldSound();
    EXPECT_TRUE(stream->isHeld()) << "held as the stop returns";
    EXPECT_EQ(stream->held(), 0) << "emptied at the stop";
    played.render.close();
}

// Through a stream of the player's own, the writer's fill does not delay a
// pause: the stream is held as the pause returns, with the movie's sound
// it queued, and nothing more is heard; the clock and the picture's resting
// time stand at the sound heard; the resume goes on with the next sample,
// no silence between. (Through the server's OSS library the fill played
// out first: 100 ms here, half a second on a busy machine.)
TEST(OssRender, AStreamOfThePlayersOwnIsHeldAtThePauseWithItsSoundQueued) {
    PlayedToFile played(countingSound(400000, 1000), true);
    OwnServerStream* stream = nullptr;
    played.playOn(&stream);
    LinuxAudioRenderOSSStrategy& render = played.render;
    played.open();
    played.start();
    played.playFor(300);  // the lead-in and 150 ms of the movie
    const int64_t heardAtPause = stream->played();
    played.pause();
    EXPECT_TRUE(stream->isHeld()) << "held as the pause returns";
    EXPECT_GE(stream->held(), render.getFillBytes() - render.getTopUpBytes()) << "with the movie's sound queued";
    const double stood = render.getTime();
    EXPECT_NEAR(stood, static_cast<double>(heardAtPause - static_cast<int64_t>(leadInBytes)) / 176.4, 0.1);
    EXPECT_NEAR(render.restingTime(), stood, 0.1) << "the picture stands with the sound heard";
    played.clock.advanceMs(500);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(stream->played(), heardAtPause) << "nothing heard after the pause";
    EXPECT_DOUBLE_EQ(render.getTime(), stood);

    played.start();
    ASSERT_TRUE(eventually([&] { return !stream->isHeld(); })) << "the resume lets the stream go on";
    played.playFor(300);
    EXPECT_NEAR(render.getTime(), stood + 300.0, 12.0);
    played.pause();
    render.close();
    const std::string heard = played.heard();
    ASSERT_GT(heard.size(), leadInBytes);
    const std::string movie = heard.substr(leadInBytes);
    EXPECT_EQ(movie.size(), withoutSilence(movie).size()) << "silence at the resume";
    EXPECT_TRUE(movie == played.movie.substr(0, movie.size())) << "sound skipped or heard twice";
}

// A new position and a stop empty a stream of the player's own at once and
// keep it: the new position's sound (after a stop, the next start's) is
// heard next, none of the old sound the stream queued, after 30 ms of
// silence (a sink with rewinds loses the first milliseconds written after
// the drop), not a new stream's lead-in.
TEST(OssRender, AStreamOfThePlayersOwnIsEmptiedAtANewPositionAndAStopAndGoesOn) {
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "a stop" : "a new position");
        PlayedToFile played(countingSound(400000, 1000), true);
        OwnServerStream* stream = nullptr;
        played.playOn(&stream);
        LinuxAudioRenderOSSStrategy& render = played.render;
        played.open();
        played.start();
        played.playFor(300);
        played.pause();
        const auto heardBefore = static_cast<size_t>(stream->played());
        const int dropsBefore = stream->drops.load();
        ASSERT_GT(stream->held(), 0);
        if (stop) {
            render.dropHeldSound();
            EXPECT_EQ(stream->held(), 0) << "emptied at the stop";
            EXPECT_DOUBLE_EQ(render.getTime(), 0.0);
        }
        const std::string elsewhere = countingSound(200000, 40000);
        ScriptedSound after(elsewhere);
        render.setAudioSource(&after);
        render.setRestartFlag(true);
        played.start();
        EXPECT_EQ(stream->drops.load(), dropsBefore + (stop ? 2 : 1)) << "emptied, not played out";
        ASSERT_TRUE(eventually([&] { return !stream->isHeld(); }));
        played.playFor(200);
        EXPECT_NEAR(render.getTime(), 170.0, 12.0) << "counted from 0, heard at once";
        played.pause();
        render.close();
        const std::string heard = played.heard();
        ASSERT_GT(heard.size(), heardBefore + 64);
        const std::string old = heard.substr(leadInBytes, heardBefore - leadInBytes);
        EXPECT_TRUE(old == played.movie.substr(0, old.size()));
        const size_t leadIn = 5292;  // 30 ms
        const std::string rest = heard.substr(heardBefore + leadIn);
        EXPECT_TRUE(heard.substr(heardBefore, leadIn) == std::string(leadIn, '\0')) << "30 ms of silence";
        EXPECT_TRUE(rest == elsewhere.substr(0, rest.size())) << "the new sound next, from its first byte";
    }
}

// Through a stream of the player's own, the volume is the stream's: set on
// it as it changes (and at the open), so the sound it has queued plays at
// it too; the samples go to it as the movie has them.
TEST(OssRender, AStreamOfThePlayersOwnPlaysAtTheVolumeSetOnIt) {
    PlayedToFile played(countingSound(400000, 1000), true);
    OwnServerStream* stream = nullptr;
    played.playOn(&stream);
    LinuxAudioRenderOSSStrategy& render = played.render;
    render.setVolume(70);
    played.open();
    EXPECT_EQ(stream->volumes(), std::vector<int>{70});
    played.start();
    played.playFor(250);
    render.setVolume(30);
    EXPECT_EQ(stream->volumes(), (std::vector<int>{70, 30})) << "set on the stream as it changes";
    played.playFor(100);
    played.pause();
    render.close();
    const std::string movie = withoutSilence(played.heard());
    EXPECT_GT(movie.size(), 17640u);
    EXPECT_TRUE(movie == played.movie.substr(0, movie.size())) << "the samples scaled as well";
}

// The movie's end pauses too, once its last picture was shown: the sound
// then all went to the device already and is heard to its end.
TEST(OssRender, AtTheEndOfTheSoundAPauseLetsTheDevicePlayItOut) {
    PlayedToFile played(countingSound(8000, 1000));
    played.open();
    played.start();
    ASSERT_TRUE(eventually([&] {
        played.clock.advanceMs(1);
        return played.render.playedClock().isStarved();
    }));
    played.pause();
    played.clock.advanceMs(200);
    EXPECT_EQ(played.device->played(), 8000);
    played.render.close();
    EXPECT_EQ(played.heard(), played.movie);
}

// The movie's sound has been heard once the source has no more to give and
// the device has played all it was given of it, on a device of its own and
// on a sound server's stream alike (the play thread holds the last picture
// until then, or the stop at its end would cut the sound off).
TEST(OssRender, TheSoundIsPlayedOutOnceTheDeviceHasPlayedTheLastOfIt) {
    for (bool steady : {false, true}) {
        SCOPED_TRACE(steady ? "a sound server's stream" : "a device of its own");
        PlayedToFile played(countingSound(8000, 1000), steady);
        EXPECT_TRUE(played.render.isSoundPlayedOut()) << "closed";
        played.open();
        played.start();
        ASSERT_TRUE(eventually([&] {
            played.clock.advanceMs(1);
            return played.render.playedClock().isStarved();
        }));
        EXPECT_FALSE(played.render.isSoundPlayedOut()) << "the device still holds some";
        ASSERT_TRUE(eventually([&] {
            played.clock.advanceMs(1);
            return played.render.isSoundPlayedOut();
        }));
        EXPECT_EQ(played.render.getBytesWritten(), 8000);
        played.render.getTime();
        EXPECT_GE(played.render.getTime(), 8000.0 * 1000 / played.format.getSamplesPerSecond() / 4 - 1.0);
        played.render.close();
    }
}

// The end of the sound waits for the server's own word where the device
// has one: its output delay is reckoned between the server's reports and
// runs ahead of a busy server, and the stream goes with what it still holds
// when the movie closes (the last 20 ms of a movie were lost so).
TEST(OssRender, TheEndOfTheSoundWaitsForTheServersWordThatItWasHeard) {
    const int sound = 8192;
    for (const bool reports : {false, true}) {
        SCOPED_TRACE(reports ? "a device with the server's word" : "a device without");
        RecordingOssDevice::Script script;
        script.outputDelay = 0;
        script.delayShort = sound;       // its reckoning: all of it heard
        script.mixedAhead = 1 << 20;     // and its room all free
        script.reportsDelay = reports;   // the server: none of it heard
        RecordingRenderer r(script);
        const AudioFormat format = render_test::pcmFormat(16, 2, 44100);
        ScriptedSound movie(std::string(sound, '\x01'));
        ASSERT_TRUE(r.render.open(&format));
        r.render.setAudioSource(&movie);
        r.render.start();
        ASSERT_TRUE(eventually([&] { return r.render.playedClock().isStarved() && r.device->held() == sound; }));
        EXPECT_EQ(r.render.isSoundPlayedOut(), !reports);
        r.device->play();
        EXPECT_TRUE(r.render.isSoundPlayedOut());
        r.render.close();
    }
}

// A device that holds sound and plays none of it counts as stopped after a
// second, and the clock then goes on at the wall clock's pace. A new
// stream that has played nothing yet is waited for three seconds: a sound
// server may take over a second to start one on a sink with rewinds, and
// the clock that ran on meanwhile kept the pictures ahead of the sound by
// what was left of that wait, the whole run long.
TEST(PlayedSoundClock, ANewStreamIsWaitedForLongerThanADeviceThatStoppedPlaying) {
    struct Case {
        const char* device;
        double playedBefore;  // what it played before it stood, in ms
        int64_t standsMs;     // how long the clock stands with it
    };
    const Case cases[] = {
        {"a new stream not yet started", 0.0, 3000},
        {"a device that played, then stopped", 100.0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        ManualClock clock;
        PlayedSoundClock sound(clock);
        sound.restart();
        sound.setRunning(true);
        EXPECT_DOUBLE_EQ(sound.time(c.playedBefore, true), c.playedBefore);
        for (int64_t ms = 0; ms < c.standsMs; ms += 100) {
            clock.advanceMs(100);
            EXPECT_DOUBLE_EQ(sound.time(c.playedBefore, true), c.playedBefore) << ms;
        }
        clock.advanceMs(100);
        sound.time(c.playedBefore, true);
        EXPECT_TRUE(sound.isFreeRunning());
        clock.advanceMs(500);
        EXPECT_NEAR(sound.time(c.playedBefore, true), c.playedBefore + 500.0, 1.0);
    }
}

// The writer's long wait is for the end of the sound and for a paused
// movie. A device may refuse a write although it reported room for it (a
// sound server's socket is full for a moment), or answer a free count
// below 0 (the server's OSS library while it sets up its stream, just after
// the first write): either way the writer asks again after the short
// wait, or the device runs dry meanwhile.
TEST(OssRender, TheWriterWaitsLongOnlyWhenItHasNothingToWrite) {
    struct Case {
        const char* device;
        int refusedWrites;
        int unsetSpaces;
        bool steady;
    };
    const Case cases[] = {
        {"refuses the first write and two more", 3, 0, false},
        {"answers -8193 bytes free twice after the first write", 0, 2, false},
        {"a sound server's stream refusing its silence", 3, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        RecordingOssDevice::Script script;
        script.refusedWrites = c.refusedWrites;
        script.unsetSpaces = c.unsetSpaces;
        script.steadyStream = c.steady;
        RecordingRenderer r(script);
        const AudioFormat format = render_test::pcmFormat(16, 2, 44100);
        ScriptedSound sound(std::string(3 * 8192, '\x05'));
        ASSERT_TRUE(r.render.open(&format));
        r.render.setAudioSource(&sound);
        std::mutex lock;
        std::vector<int> waits;
        r.render.setSleeper([&](int milliseconds) {
            {
                std::lock_guard<std::mutex> guard(lock);
                waits.push_back(milliseconds);
            }
            r.device->play();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // noted, not waited
        });
        auto seen = [&] {
            std::lock_guard<std::mutex> guard(lock);
            return waits;
        };
        r.render.start();
        // All three chunks reach the device, then the sound has ended.
        ASSERT_TRUE(eventually([&] {
            const std::vector<int> now = seen();
            return r.render.getBytesWritten() == 3 * 8192 && now.size() > 20;
        }));
        r.render.pause();
        const std::vector<int> all = seen();
        EXPECT_EQ(std::count(all.begin(), all.end(), LinuxAudioRenderOSSStrategy::longestPollMilliseconds) > 0,
                  !c.steady)
            << "a sound server's stream is fed at the end of the sound as well";
        const auto end = std::find(all.begin(), all.end(), LinuxAudioRenderOSSStrategy::longestPollMilliseconds);
        // At most until a top-up's worth has played.
        const int topUpMs = static_cast<int>(r.render.getTopUpBytes() * 1000 / 176400) + 1;
        EXPECT_LE(*std::max_element(all.begin(), end), topUpMs) << "no long wait while there is sound to write";
        r.render.close();
    }
}

TEST(OssRender, ADeviceThatNeverTakesAnythingNeitherHangsNorCounts) {
    RecordingOssDevice::Script stuck;
    stuck.takesNothing = true;
    RecordingRenderer r(stuck);
    const AudioFormat format = render_test::pcmFormat(16, 2, 44100);
    ScriptedSound endless;
    endless.setEndless(true);
    ASSERT_TRUE(r.render.open(&format));
    r.render.setAudioSource(&endless);
    r.render.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    r.render.pause();  // returns: the writer never waits on the device
    EXPECT_EQ(r.render.getBytesWritten(), 0);
    EXPECT_TRUE(r.render.close());
}

TEST(OssRender, ADeviceThatStopsReportingEndsTheWriter) {
    RecordingLog logLines;
    RecordingOssDevice::Script broken;
    broken.spaceFails = true;
    RecordingRenderer r(broken);
    const AudioFormat format = render_test::pcmFormat(16, 2, 44100);
    ScriptedSound endless;
    endless.setEndless(true);
    ASSERT_TRUE(r.render.open(&format));  // the block size stands in at open
    r.render.setAudioSource(&endless);
    r.render.start();
    EXPECT_TRUE(eventually([&] { return logLines.mentions("no longer reports its free space"); }));
    EXPECT_EQ(r.render.getBytesWritten(), 0);
    EXPECT_TRUE(eventually([&] { return r.render.playedClock().isStarved(); })) << "the clock goes on without it";
    r.render.close();
}

TEST(PacedOssDevice, DrainsAtTheByteRateWithoutDrift) {
    ManualClock clock;
    PacedOssDevice device(clock);
    int format = AFMT_S16_LE, stereo = 1, rate = 44100;
    ASSERT_TRUE(device.setFormat(format) && device.setStereo(stereo) && device.setSpeed(rate));
    EXPECT_EQ(device.byteRate(), 176400);
    const std::vector<unsigned char> bytes(200000, 7);
    EXPECT_EQ(device.write(bytes.data(), bytes.size()), PacedOssDevice::capacity);
    OssDevice::Space space;
    ASSERT_TRUE(device.getOutputSpace(space));
    EXPECT_EQ(space.bytes, 0);
    EXPECT_EQ(space.fragmentsTotal * space.fragmentSize, PacedOssDevice::capacity);
    int delay = -1;
    EXPECT_FALSE(device.getOutputDelay(delay));  // timed by its space, as a card
    // 1 ms steps (176.4 bytes each): no byte lost to rounding.
    for (int i = 0; i < 300; ++i) clock.advanceUs(1000);
    EXPECT_EQ(device.played(), 52920);
    EXPECT_EQ(device.held(), PacedOssDevice::capacity - 52920);
    clock.advanceMs(10000);  // runs empty, then idles
    EXPECT_EQ(device.played(), PacedOssDevice::capacity);
    EXPECT_EQ(device.write(bytes.data(), 10), 10);
    EXPECT_EQ(device.held(), 10);  // the idle time is owed nothing

    int odd = 3;  // a 3-channel request is refused
    EXPECT_FALSE(device.setStereo(odd));
    int unknown = AFMT_MU_LAW;
    device.setFormat(unknown);
    EXPECT_EQ(unknown, AFMT_S16_LE);  // answers what it has
}

// The device plays whole sample frames only, as a card does: whatever time
// passes before it drops what it holds (a seek, the return from fast
// forward), the file keeps whole frames, so what is appended after the drop
// is not shifted by a byte or played with its channels swapped.
TEST(PacedOssDevice, PlaysAndDropsWholeSampleFramesOnly) {
    struct Case {
        int format;
        int stereo;
        int64_t frameBytes;
    };
    for (const Case& c : {Case{AFMT_S16_LE, 1, 4}, Case{AFMT_S16_LE, 0, 2}, Case{AFMT_U8, 1, 2}, Case{AFMT_U8, 0, 1}}) {
        SCOPED_TRACE(c.frameBytes);
        TempFolder folder;
        const std::string path = folder.file("sound.pcm");
        ManualClock clock;
        std::unique_ptr<PacedOssDevice> device = PacedOssDevice::toFile(path, clock);
        ASSERT_NE(device, nullptr);
        int format = c.format, stereo = c.stereo, rate = 44100;
        ASSERT_TRUE(device->setFormat(format) && device->setStereo(stereo) && device->setSpeed(rate));
        const std::vector<unsigned char> bytes(20000, 7);
        int64_t file = 0;
        // Steps of 1 to 97 us: at 44,100 frames a second none is a whole
        // number of bytes, and the drops come at every phase of a frame.
        for (int step = 1; step < 100; step += 6) {
            ASSERT_EQ(device->write(bytes.data(), bytes.size()), 20000);
            for (int i = 0; i < 5; ++i) clock.advanceUs(step);
            const int64_t played = device->played();
            EXPECT_EQ(played % c.frameBytes, 0);
            EXPECT_EQ(device->held() % c.frameBytes, 0);
            ASSERT_TRUE(device->dropHeld());
            file = static_cast<int64_t>(TempFolder::read(path).size());
            EXPECT_EQ(file, played);
        }
        EXPECT_GT(file, 0);
        // The pace is still the frame rate: 1 s plays 44,100 frames.
        ASSERT_EQ(device->write(bytes.data(), bytes.size()), 20000);
        const int64_t before = device->played();
        clock.advanceUs(100000);
        EXPECT_EQ(device->played() - before, std::min<int64_t>(4410 * c.frameBytes, 20000));
    }
}

// A character device (a sound card; /dev/null stands in) is timed by its
// output space: its output delay is not asked.
TEST(OssDspDevice, ASoundCardIsTimedByItsOutputSpace) {
    std::unique_ptr<OssDspDevice> card = OssDspDevice::open("/dev/null");
    ASSERT_NE(card, nullptr);
    int delay = -1;
    EXPECT_FALSE(card->getOutputDelay(delay));
    EXPECT_EQ(delay, -1);
}

TEST(PacedOssDevice, AudioDeviceSettingChoosesTheDevice) {
    RecordingLog logLines;
    TempFolder folder;
    const std::string file = folder.path() + "/sound.pcm";
    struct Case {
        std::string setting;
        std::string describes;  // empty: no device
    };
    const Case cases[] = {
        {"null:", "null:"},
        {"file:" + file, "file:" + file},
        {"file:", ""},
        {"alsa:default", ""},
        // No server answers there: the player's own stream is not made.
        {"pulse:unix:" + folder.path() + "/no-server", ""},
        {"file:" + folder.path() + "/missing/folder/x.pcm", ""},
    };
    const char* previous = getenv("ZEMB_AUDIO_DEVICE");
    const std::string saved = previous != nullptr ? previous : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        setenv("ZEMB_AUDIO_DEVICE", c.setting.c_str(), 1);
        std::unique_ptr<OssDevice> device = OssDevice::openConfigured();
        EXPECT_EQ(device != nullptr ? device->describe() : "", c.describes);
        if (device != nullptr && c.setting.rfind("file:", 0) == 0) {
            const unsigned char bytes[3] = {1, 2, 3};
            EXPECT_EQ(device->write(bytes, 3), 3);
        }
    }
    if (previous != nullptr) {
        setenv("ZEMB_AUDIO_DEVICE", saved.c_str(), 1);
    } else {
        unsetenv("ZEMB_AUDIO_DEVICE");
    }
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("\x01\x02\x03", 3));
    EXPECT_TRUE(logLines.mentions("ZEMB_AUDIO_DEVICE names no sound device"));
}

// A movie whose sound cannot be played plays silently; the user who
// started the player is told why on the terminal, once however many movies
// meet the same cause, and the log keeps every time.
TEST(OssRender, NoDeviceIsToldOnTheTerminalOncePerCause) {
    RecordingLog logLines;
    TempFolder folder;
    const std::string missing = folder.path() + "/no/such/folder/sound.pcm";
    const std::string other = folder.path() + "/another/sound.pcm";
    const char* previous = getenv("ZEMB_AUDIO_DEVICE");
    const std::string saved = previous != nullptr ? previous : "";
    const AudioFormat format = render_test::pcmFormat(16, 2, 44100);
    auto openWith = [&](const std::string& path) {
        setenv("ZEMB_AUDIO_DEVICE", ("file:" + path).c_str(), 1);
        LinuxAudioRenderOSSStrategy render;
        return render.open(&format);
    };
    testing::internal::CaptureStderr();
    const bool first = openWith(missing);
    const bool second = openWith(missing);
    const bool third = openWith(other);
    const std::string terminal = testing::internal::GetCapturedStderr();
    if (previous != nullptr) {
        setenv("ZEMB_AUDIO_DEVICE", saved.c_str(), 1);
    } else {
        unsetenv("ZEMB_AUDIO_DEVICE");
    }
    EXPECT_FALSE(first || second || third);
    const std::string told = "No sound: the sound file " + missing +
                             " cannot be opened: No such file or directory. The movie plays without sound.\n";
    const std::string toldOther = "No sound: the sound file " + other +
                                  " cannot be opened: No such file or directory. The movie plays without sound.\n";
    const std::string program = program_invocation_short_name;
    EXPECT_EQ(terminal, program + ": " + told + program + ": " + toldOther);
    int logged = 0;
    for (const std::string& line : logLines.lines()) logged += line.find(missing) != std::string::npos ? 1 : 0;
    EXPECT_EQ(logged, 2);
}

TEST(AudioRenderContext, OpensTheFirstLinkedRenderThatTakesTheFormat) {
    RecordingOssDevice::Script refuses;
    refuses.refuse = "STEREO";
    RecordingRenderer refusing(refuses);
    RecordingRenderer taking;
    AudioRenderContext context;
    const AudioFormat format = render_test::pcmFormat(16, 2, 44100);
    EXPECT_FALSE(context.open(&format));  // nothing linked
    EXPECT_DOUBLE_EQ(context.getTime(), 0.0);
    context.start();  // nothing active: nothing happens
    context.pause();
    context.setVolume(10);

    context.addObjectPointer("audioRenderDirectAudio", &refusing.render);
    context.addObjectPointer("audioRenderOSS", &taking.render);
    ASSERT_TRUE(context.open(&format));
    EXPECT_EQ(context.getActive(), &taking.render);
    EXPECT_FALSE(context.open(&format)) << "one is active";
    EXPECT_EQ(context.getActive(), &taking.render);

    ScriptedSound sound(std::string(8192, '\x05'));
    context.setAudioSource(&sound);
    EXPECT_EQ(taking.render.getAudioSource(), &sound);
    context.setRestartFlag(false);
    EXPECT_FALSE(taking.render.getRestartFlag());
    taking.render.writeChunk();
    taking.device->play();
    EXPECT_DOUBLE_EQ(context.getTime(), 8192 * 250.0 / 44100.0);

    EXPECT_TRUE(context.close());
    EXPECT_FALSE(taking.render.isOpen());
    EXPECT_FALSE(context.close());
    EXPECT_DOUBLE_EQ(context.getTime(), 0.0);

    try {
        context.addObjectPointer("audioRenderALSA", &taking.render);
        FAIL() << "an unknown link is refused";
    } catch (const ZembException& e) {
        EXPECT_EQ(e.getMessage(), context.getName() + " ::addObjectPointer() :AudioRenderContext Unhandled object: "
                                                      "audioRenderALSA");
    }
}

}  // namespace
