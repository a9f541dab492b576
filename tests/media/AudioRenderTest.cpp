// The OSS sound renderer: what it asks the device at open and when it
// gives up, the clock computed from the bytes written less those the
// device holds, the volume, the byte count across pauses and restarts and
// beyond 2 GB, the clock running on at the wall clock's pace once the
// source has nothing more, a device that never takes anything, the paced
// software device and ZEMB_AUDIO_DEVICE, and the render context's choice
// of renderer.
#include <gtest/gtest.h>

#include <errno.h>
#include <linux/soundcard.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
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
    };
    const Case cases[] = {
        {16, 2, 44100, {"SETFMT 16", "STEREO 1", "SPEED 44100", "GETOSPACE"}, 250.0},
        {8, 1, 8000, {"SETFMT 8", "STEREO 0", "SPEED 8000", "GETOSPACE"}, 1000.0},
        {16, 1, 22050, {"SETFMT 16", "STEREO 0", "SPEED 22050", "GETOSPACE"}, 500.0},
        {8, 2, 11025, {"SETFMT 8", "STEREO 1", "SPEED 11025", "GETOSPACE"}, 500.0},
    };
    ASSERT_EQ(AFMT_S16_LE, 16);
    ASSERT_EQ(AFMT_U8, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.channels) + " channels");
        RecordingRenderer r;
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

TEST(OssRender, ClockIsTheSoundPlayedAtTheByteRate) {
    RecordingRenderer r;
    const AudioFormat format = render_test::pcmFormat(16, 2, 44100);
    ScriptedSound sound(std::string(176400, '\x01'));
    ASSERT_TRUE(r.render.open(&format));
    r.render.setAudioSource(&sound);
    int64_t written = 0;
    while (written < 176400) {
        ASSERT_GT(r.render.writeChunk(), 0);
        written = r.render.getBytesWritten();
        r.device->play();
    }
    EXPECT_EQ(written, 176400);
    EXPECT_DOUBLE_EQ(r.render.getTime(), 1000.0);  // 176,400 x 250 / 44,100

    // What the device still holds is not played yet.
    RecordingRenderer mono;
    const AudioFormat eightBit = render_test::pcmFormat(8, 1, 8000);
    ScriptedSound bytes(std::string(12000, '\x80'));
    ASSERT_TRUE(mono.render.open(&eightBit));
    mono.render.setAudioSource(&bytes);
    while (mono.render.getBytesWritten() < 12000) ASSERT_GT(mono.render.writeChunk(), 0);
    mono.device->play(8000);
    EXPECT_DOUBLE_EQ(mono.render.getTime(), 1000.0);
    EXPECT_EQ(mono.device->written(), std::string(12000, '\x80'));
}

// Through a sound server the output space covers only the server's queue
// for the stream; the sound the server has taken and not yet played counts
// in the output delay alone. Where the device answers the delay, the clock
// is what has been heard; where it does not, the output space decides.
TEST(OssRender, ClockLeavesOutWhatTheDeviceHasNotYetPlayedByItsOutputDelay) {
    struct Case {
        const char* device;
        int outputDelay;     // beyond what it holds; refused when negative
        double afterWrite;   // ms: 2 s written, 1 s of it played
    };
    const Case cases[] = {
        {"refuses the output delay", -1, 1000.0},
        {"a card: delay = what it holds", 0, 1000.0},
        {"a server 50 ms behind its queue", 8820, 950.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        RecordingOssDevice::Script script;
        script.outputDelay = c.outputDelay;
        script.fragmentsTotal = 128;  // room for the 2 s
        RecordingRenderer r(script);
        const AudioFormat format = render_test::pcmFormat(16, 2, 44100);
        ScriptedSound sound(std::string(352800, '\x01'));
        ASSERT_TRUE(r.render.open(&format));
        r.render.setAudioSource(&sound);
        while (r.render.getBytesWritten() < 352800) ASSERT_GT(r.render.writeChunk(), 0);
        r.device->play(176400);
        EXPECT_DOUBLE_EQ(r.render.getTime(), c.afterWrite);
        const bool askedDelay = std::count(r.log->begin(), r.log->end(), "GETODELAY") > 0;
        const bool askedSpace = std::count(r.log->begin() + 4, r.log->end(), "GETOSPACE") > 0;
        EXPECT_TRUE(askedDelay);
        EXPECT_EQ(askedSpace, c.outputDelay < 0) << "the space is asked only without the delay";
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

TEST(OssRender, VolumeScalesSamplesAboutSilence) {
    struct Case {
        int bits;
        int volume;
        std::vector<int> in, out;
    };
    const Case cases[] = {
        {16, 50, {1234, -1234, 32767, -32768, 0}, {600, -600, 16350, -16350, 0}},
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
    // Through the renderer: the device gets the scaled samples.
    RecordingRenderer r;
    const AudioFormat format = render_test::pcmFormat(16, 1, 8000);
    ScriptedSound sound(std::string("\xd2\x04\x2e\xfb", 4));  // 1234, -1234
    ASSERT_TRUE(r.render.open(&format));
    r.render.setAudioSource(&sound);
    r.render.setVolume(50);
    EXPECT_EQ(r.render.writeChunk(), 4);
    EXPECT_EQ(r.device->written(), std::string("\x58\x02\xa8\xfd", 4));  // 600, -600
}

TEST(OssRender, NothingDecodedCountsNothingAndTheClockRunsOnFromThePlayedPosition) {
    ManualClock clock;
    LinuxAudioRenderOSSStrategy render;
    render.setClockSource(clock);
    render.setDeviceFactory([&clock] { return std::make_unique<PacedOssDevice>(clock); });
    const AudioFormat format = render_test::pcmFormat(16, 2, 44100);
    ScriptedSound sound(std::string(5 * 8192, '\x02'));
    ASSERT_TRUE(render.open(&format));
    render.setAudioSource(&sound);

    render.start();
    ASSERT_TRUE(eventually([&] { return render.getBytesWritten() == 5 * 8192 && sound.calls() > 6; }));
    EXPECT_EQ(render.writeChunk(), 0);  // the source is dry: nothing counted
    EXPECT_EQ(render.getBytesWritten(), 5 * 8192);
    EXPECT_DOUBLE_EQ(render.getTime(), 0.0);  // nothing played yet

    clock.advanceMs(100);  // 17,640 bytes played
    EXPECT_DOUBLE_EQ(render.getTime(), 17640 * 250.0 / 44100.0);
    EXPECT_FALSE(render.playedClock().isFreeRunning());
    // All 40,960 bytes (232 ms) played by 300 ms: the device ran empty
    // between two readings, and the time goes on from the played sound at
    // the wall clock's pace, as if it had been read at that moment.
    clock.advanceMs(200);
    EXPECT_DOUBLE_EQ(render.getTime(), 300.0);
    EXPECT_TRUE(render.playedClock().isFreeRunning());
    clock.advanceMs(500);
    EXPECT_DOUBLE_EQ(render.getTime(), 800.0);

    // Paused, the time stands; resumed, it goes on.
    render.pause();
    clock.advanceMs(1000);
    EXPECT_DOUBLE_EQ(render.getTime(), 800.0);
    render.start();
    clock.advanceMs(40);
    EXPECT_DOUBLE_EQ(render.getTime(), 840.0);
    render.close();
    EXPECT_DOUBLE_EQ(render.getTime(), 0.0);
}

TEST(OssRender, PauseAndResumeKeepTheCountOnlyARestartResetsIt) {
    ManualClock clock;
    LinuxAudioRenderOSSStrategy render;
    render.setClockSource(clock);
    render.setDeviceFactory([&clock] { return std::make_unique<PacedOssDevice>(clock); });
    const AudioFormat format = render_test::pcmFormat(16, 2, 44100);
    ScriptedSound endless;
    endless.setEndless(true);
    ASSERT_TRUE(render.open(&format));
    render.setAudioSource(&endless);
    const int64_t full = PacedOssDevice::capacity - 8192;  // written while more than a chunk is free

    render.start();  // the flag is set at construction: counts from 0
    ASSERT_TRUE(eventually([&] { return render.getBytesWritten() >= full; }));
    EXPECT_DOUBLE_EQ(render.getTime(), 0.0);
    clock.advanceMs(200);  // 35,280 bytes played; the writer fills up again
    EXPECT_DOUBLE_EQ(render.getTime(), 200.0);
    ASSERT_TRUE(eventually([&] { return render.getBytesWritten() >= full + 35280; }));
    render.pause();  // what the device held is taken back: only the sound played counts
    EXPECT_EQ(render.getBytesWritten(), 35280);
    EXPECT_DOUBLE_EQ(render.getTime(), 200.0);
    clock.advanceMs(2000);  // the clock stands while paused
    EXPECT_DOUBLE_EQ(render.getTime(), 200.0);

    render.start();  // a plain resume: the count goes on
    ASSERT_TRUE(eventually([&] { return render.getBytesWritten() >= 35280 + full; }));
    EXPECT_DOUBLE_EQ(render.getTime(), 200.0);
    clock.advanceMs(100);
    EXPECT_DOUBLE_EQ(render.getTime(), 300.0);
    render.pause();

    render.setRestartFlag(true);  // the movie was repositioned
    render.start();
    EXPECT_DOUBLE_EQ(render.getTime(), 0.0);
    ASSERT_TRUE(eventually([&] { return render.getBytesWritten() >= full; }));
    clock.advanceMs(100);
    EXPECT_DOUBLE_EQ(render.getTime(), 100.0);
    render.close();
}

namespace {

// Sound whose every byte tells its place (a 16-bit count of the pairs),
// so a part heard twice or left out shows.
std::string countingSound(size_t bytes, uint16_t first) {
    std::string sound(bytes, '\0');
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        const uint16_t value = static_cast<uint16_t>(first + i / 2);
        sound[i] = static_cast<char>(value & 0xff);
        sound[i + 1] = static_cast<char>(value >> 8);
    }
    return sound;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A renderer open for 16-bit stereo at 44.1 kHz on the software device,
// which keeps what it plays in a file, playing counting sound; the clock
// moves by hand.
struct PlayedToFile {
    PlayedToFile() {
        render.setClockSource(clock);
        render.setDeviceFactory([this] { return PacedOssDevice::toFile(path, clock); });
    }
    bool open() {
        if (!render.open(&format)) return false;
        render.setAudioSource(&sound);
        return true;
    }
    // That part of the sound as played at the volume.
    std::string atVolume(size_t from, size_t length, int volume) const {
        std::string part = movie.substr(from, length);
        LinuxAudioRenderOSSStrategy::scaleVolume(reinterpret_cast<unsigned char*>(&part[0]),
                                                 static_cast<int32_t>(part.size()), 16, volume);
        return part;
    }

    static constexpr int64_t full = PacedOssDevice::capacity - 8192;
    ManualClock clock;
    TempFolder folder;
    const std::string path = folder.file("played.pcm");
    const AudioFormat format = render_test::pcmFormat(16, 2, 44100);
    const std::string movie = countingSound(400000, 1000);
    ScriptedSound sound{movie};
    LinuxAudioRenderOSSStrategy render;
};

}  // namespace

// What the user hears, through the software device's file (the bytes it
// played): a pause ends the sound at once, nothing plays while paused, and
// the resume goes on from the very byte where the sound stopped. A restart
// (the movie was repositioned) drops what the device holds and writes none
// of the old sound again: the first sound heard after it is the new sound.
TEST(OssRender, APauseStopsTheSoundAtOnceAndTheResumeGoesOnWhereItStopped) {
    ManualClock clock;
    TempFolder folder;
    const std::string path = folder.file("played.pcm");
    LinuxAudioRenderOSSStrategy render;
    render.setClockSource(clock);
    PacedOssDevice* device = nullptr;
    render.setDeviceFactory([&clock, &path, &device] {
        auto made = PacedOssDevice::toFile(path, clock);
        device = made.get();
        return made;
    });
    const AudioFormat format = render_test::pcmFormat(16, 2, 44100);
    const std::string movie = countingSound(400000, 0);
    const std::string elsewhere = countingSound(200000, 40000);
    ScriptedSound before(movie);
    ScriptedSound after(elsewhere);
    ASSERT_TRUE(render.open(&format));
    render.setAudioSource(&before);
    const int64_t full = PacedOssDevice::capacity - 8192;

    render.start();
    ASSERT_TRUE(eventually([&] { return render.getBytesWritten() >= full; }));
    clock.advanceMs(100);  // 17,640 bytes played
    render.pause();
    EXPECT_EQ(device->held(), 0) << "the device still plays after the pause";
    EXPECT_EQ(fileText(path), movie.substr(0, 17640));
    clock.advanceMs(1000);
    EXPECT_NEAR(render.getTime(), 100.0, 1e-9);

    render.start();  // plays on from byte 17,640
    ASSERT_TRUE(eventually([&] { return render.getBytesWritten() >= 17640 + full; }));
    clock.advanceMs(50);  // 8,820 more
    EXPECT_NEAR(render.getTime(), 150.0, 1e-9);
    render.pause();
    render.start();  // a pause with nothing written since takes nothing twice
    ASSERT_TRUE(eventually([&] { return render.getBytesWritten() >= 26460 + full; }));
    clock.advanceMs(50);
    render.pause();
    EXPECT_EQ(fileText(path), movie.substr(0, 35280));

    render.setAudioSource(&after);
    render.setRestartFlag(true);
    render.start();
    ASSERT_TRUE(eventually([&] { return render.getBytesWritten() >= full; }));
    EXPECT_DOUBLE_EQ(render.getTime(), 0.0);
    clock.advanceMs(10);  // 1,764 bytes of the new sound
    EXPECT_DOUBLE_EQ(render.getTime(), 10.0);
    render.close();
    EXPECT_EQ(fileText(path), movie.substr(0, 35280) + elsewhere.substr(0, 1764));
}

// The volume the user sets while paused is the volume heard from the first
// byte after the resume on, also for the sound the pause took back from the
// device, however often it goes back and forth: muted while paused, the
// resume is silent. (The kept sound is the source's, not as it was scaled.)
TEST(OssRender, TheResumeIsHeardAtTheVolumeSetWhilePaused) {
    PlayedToFile played;
    LinuxAudioRenderOSSStrategy& render = played.render;
    ASSERT_TRUE(played.open());
    const int64_t full = PlayedToFile::full;

    // 100 ms (17,640 bytes) played at full volume, then 50 ms muted, then
    // 50 ms at half volume; each change made while paused, with the device
    // full of the sound before it.
    render.start();
    ASSERT_TRUE(eventually([&] { return render.getBytesWritten() >= full; }));
    played.clock.advanceMs(100);
    render.pause();
    render.setVolume(0);
    render.start();
    ASSERT_TRUE(eventually([&] { return render.getBytesWritten() >= 17640 + full; }));
    played.clock.advanceMs(50);
    render.pause();
    render.setVolume(50);
    render.start();
    ASSERT_TRUE(eventually([&] { return render.getBytesWritten() >= 26460 + full; }));
    played.clock.advanceMs(50);
    render.pause();
    render.close();
    const std::string heard = fileText(played.path);
    ASSERT_EQ(heard.size(), 35280u);
    EXPECT_TRUE(heard.substr(0, 17640) == played.movie.substr(0, 17640)) << "before the first pause";
    EXPECT_TRUE(heard.substr(17640, 8820) == played.atVolume(17640, 8820, 0)) << "muted while paused";
    EXPECT_TRUE(heard.substr(26460, 8820) == played.atVolume(26460, 8820, 50)) << "half volume set while paused";
}

// A volume change while the movie plays is heard at once: what the device
// holds, handed to it at the old volume and not yet heard, goes again at the
// new one, with no gap and no sound twice, and the clock goes on as it was.
TEST(OssRender, AVolumeChangeWhilePlayingIsHeardAtOnce) {
    PlayedToFile played;
    LinuxAudioRenderOSSStrategy& render = played.render;
    ASSERT_TRUE(played.open());

    render.start();
    ASSERT_TRUE(eventually([&] { return render.getBytesWritten() >= PlayedToFile::full; }));
    played.clock.advanceMs(100);  // 17,640 bytes heard at full volume
    render.setVolume(50);
    // The file holds what the device got, the sound not yet heard included.
    ASSERT_TRUE(eventually([&] {
        const std::string given = fileText(played.path);
        return given.size() >= 17640 + 8820 && given.substr(17640, 8820) == played.atVolume(17640, 8820, 50);
    })) << "the sound the device held is still at the old volume";
    EXPECT_NEAR(render.getTime(), 100.0, 1e-9);
    played.clock.advanceMs(50);
    EXPECT_NEAR(render.getTime(), 150.0, 1e-9);
    render.pause();
    render.close();
    const std::string heard = fileText(played.path);
    ASSERT_EQ(heard.size(), 26460u);
    EXPECT_TRUE(heard.substr(0, 17640) == played.movie.substr(0, 17640)) << "before the change";
    EXPECT_TRUE(heard.substr(17640) == played.atVolume(17640, 8820, 50)) << "from the change on";
}

// Through a sound server the drop ends the stream: its queue goes unheard,
// while the sound the server has mixed plays out (the library then tells a
// delay of 0). The resume writes again only what went unheard, or that
// sound is heard twice. A server that mixes far beyond what it asks for at
// once (a card with a large buffer behind it) takes back what it mixed: all
// is written again.
TEST(OssRender, WhatASoundServerHasMixedIsHeardOnceAcrossAPause) {
    struct Case {
        const char* server;
        int mixedAhead;
        int64_t heard;  // counted as played at the pause
    };
    const Case cases[] = {
        {"mixes a block ahead", 4096, 4096},
        {"mixes far ahead", 16384, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        RecordingOssDevice::Script server;
        server.outputDelay = 0;
        server.mixedAhead = c.mixedAhead;
        RecordingRenderer r(server);
        const AudioFormat format = render_test::pcmFormat(16, 2, 44100);
        const std::string movie = countingSound(300000, 0);
        ScriptedSound sound(movie);
        ASSERT_TRUE(r.render.open(&format));
        r.render.setAudioSource(&sound);
        const int64_t full = 16 * 4096 - 8192;
        r.render.start();
        ASSERT_TRUE(eventually([&] { return r.render.getBytesWritten() >= full; }));
        const size_t written = r.device->written().size();
        r.render.pause();
        EXPECT_EQ(r.render.getBytesWritten(), c.heard);
        r.render.start();
        ASSERT_TRUE(eventually([&] { return r.device->written().size() >= written + 8192; }));
        r.render.pause();
        EXPECT_TRUE(r.device->written().substr(written, 8192) == movie.substr(static_cast<size_t>(c.heard), 8192))
            << "the resume goes on from the sound the server had not mixed";
    }
}

// The movie's end pauses too, once its last picture was shown: the sound
// then all went to the device already and is heard to its end.
TEST(OssRender, AtTheEndOfTheSoundAPauseLetsTheDevicePlayItOut) {
    ManualClock clock;
    LinuxAudioRenderOSSStrategy render;
    render.setClockSource(clock);
    PacedOssDevice* device = nullptr;
    render.setDeviceFactory([&clock, &device] {
        auto made = std::make_unique<PacedOssDevice>(clock);
        device = made.get();
        return made;
    });
    const AudioFormat format = render_test::pcmFormat(16, 2, 44100);
    ScriptedSound ending(countingSound(30000, 0));
    ASSERT_TRUE(render.open(&format));
    render.setAudioSource(&ending);
    render.start();
    ASSERT_TRUE(eventually([&] { return render.playedClock().isStarved(); }));
    render.pause();
    EXPECT_EQ(device->held(), 30000);
    clock.advanceMs(200);
    EXPECT_EQ(device->played(), 30000);
    render.close();
}

// A device that cannot drop what it holds plays it out on a pause, as
// before, and says so once; the resume writes nothing twice.
TEST(OssRender, ADeviceThatCannotDropItsSoundPlaysItOutOnAPause) {
    RecordingLog logLines;
    RecordingOssDevice::Script stubborn;
    stubborn.refuse = "RESET";
    RecordingRenderer r(stubborn);
    const AudioFormat format = render_test::pcmFormat(16, 2, 44100);
    const std::string movie = countingSound(300000, 0);
    ScriptedSound sound(movie);
    ASSERT_TRUE(r.render.open(&format));
    r.render.setAudioSource(&sound);
    r.render.start();
    ASSERT_TRUE(eventually([&] { return r.render.getBytesWritten() >= 8192; }));
    r.render.pause();
    const int64_t written = r.render.getBytesWritten();
    EXPECT_EQ(r.device->held(), written) << "what it holds stays to play out";
    r.render.start();
    r.render.pause();
    EXPECT_EQ(r.device->written(), movie.substr(0, static_cast<size_t>(r.render.getBytesWritten())));
    size_t told = 0;
    for (const std::string& line : logLines.lines()) told += line.find("cannot drop its sound") != std::string::npos;
    EXPECT_EQ(told, 1u);
    r.render.close();
}

// The writer's long wait is for the end of the sound and for a device
// that holds plenty. A device may refuse a chunk although it reported room
// for it (a sound server's socket is full for a moment), or answer a free
// count below 0 (the server's OSS library while it sets up its stream,
// just after the first chunk): either way the writer asks again after the
// short wait, or the device runs dry meanwhile.
TEST(OssRender, TheWriterWaitsLongOnlyAtTheEndOfTheSound) {
    struct Case {
        const char* device;
        int refusedWrites;
        int unsetSpaces;
    };
    const Case cases[] = {
        {"refuses the first chunk and two more", 3, 0},
        {"answers -8193 bytes free twice after the first chunk", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        RecordingOssDevice::Script script;
        script.refusedWrites = c.refusedWrites;
        script.unsetSpaces = c.unsetSpaces;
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
            return r.render.getBytesWritten() == 3 * 8192 &&
                   std::count(now.begin(), now.end(), LinuxAudioRenderOSSStrategy::longestPollMilliseconds) > 0;
        }));
        r.render.pause();
        const std::vector<int> all = seen();
        const auto end = std::find(all.begin(), all.end(), LinuxAudioRenderOSSStrategy::longestPollMilliseconds);
        // Before the end of the sound only short waits (the device is far
        // from full), two of them for what the device answered.
        EXPECT_EQ(std::count(all.begin(), end, LinuxAudioRenderOSSStrategy::pollMilliseconds), end - all.begin());
        EXPECT_GE(end - all.begin(), 2);
        EXPECT_EQ(r.device->written(), std::string(3 * 8192, '\x05'));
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
    EXPECT_EQ(r.render.getBytesWritten(), 8192);  // the first chunk only
    r.render.close();
}

TEST(PacedOssDevice, DrainsAtTheByteRateWithoutDrift) {
    ManualClock clock;
    PacedOssDevice device(clock);
    int format = AFMT_S16_LE, stereo = 1, rate = 44100;
    ASSERT_TRUE(device.setFormat(format) && device.setStereo(stereo) && device.setSpeed(rate));
    EXPECT_EQ(device.byteRate(), 176400);
    const std::vector<unsigned char> bytes(100000, 7);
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
