// Stand-ins for the sound renderer's and the video render context's
// neighbours: a scripted sound source, an OSS device that records what it
// is asked, a scripted video decoder and a renderer that records what the
// play thread does with it. Not part of the player.
#pragma once

#include <linux/soundcard.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "players/media/AudioDecoderContextInterface.h"
#include "players/media/AudioFormat.h"
#include "players/media/VideoDecoderContextInterface.h"
#include "players/media/VideoFormat.h"
#include "players/media/VideoRenderInterface.h"
#include "players/media/linux/OssDevice.h"

namespace render_test {

inline AudioFormat pcmFormat(uint16_t bits, uint16_t channels, uint32_t rate) {
    AudioFormat format;
    format.setFormatTag(1);
    format.setBitsPerSample(bits);
    format.setChannels(channels);
    format.setSamplesPerSecond(rate);
    return format;
}

// Hands out its bytes in the sizes asked, then nothing.
class ScriptedSound : public AudioDecoderContextInterface {
public:
    explicit ScriptedSound(std::string bytes = std::string()) : bytes_(std::move(bytes)) {}
    // Answers `length` (without writing) for ever: a source that never ends.
    void setEndless(bool endless) { endless_ = endless; }

    bool open(AudioFormat*) override { return true; }
    bool close() override { return true; }
    int32_t decode(unsigned char* buffer, int32_t length) override {
        std::lock_guard<std::mutex> guard(lock_);
        ++calls_;
        if (endless_) return length;
        const size_t n = std::min(static_cast<size_t>(length), bytes_.size() - position_);
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        return static_cast<int32_t>(n);
    }
    AudioFormat* getOutputFormat() override { return nullptr; }
    std::shared_ptr<AudioFormat> sharedOutputFormat() override { return nullptr; }
    void reset() override {}
    void setInputFilter(Filter*) override {}
    void setMemoryBufferPool(ObjectPool*) override {}

    int calls() {
        std::lock_guard<std::mutex> guard(lock_);
        return calls_;
    }

private:
    std::mutex lock_;
    std::string bytes_;
    size_t position_ = 0;
    bool endless_ = false;
    int calls_ = 0;
};

// What a RecordingOssDevice refuses or answers otherwise.
struct OssScript {
    std::string refuse;  // the request name it fails
    int formatAnswer = -1;  // answered instead of the format asked, when set
    int rateAnswer = -1;
    bool spaceFails = false;
    int blockSize = 2048;
    int fragmentsTotal = 16;
    int fragmentSize = 4096;
    int outputDelay = -1;  // answered to GETODELAY beyond what it holds; refused when negative
    int mixedAhead = 0;    // of what it holds, bytes a sound server has mixed: left out of its output space
    bool delayUnknown = false;  // GETODELAY answers 0 whatever it holds (a server setting up its stream)
    bool takesNothing = false;  // a device that never has room (blocks)
    int refusedWrites = 0;      // the first writes it takes nothing of, though it reports room
    int unsetSpaces = 0;        // the first space answers after a write say -8193 bytes free
    bool keepsWritten = true;   // records the bytes written
    bool steadyStream = false;  // a sound server's stream, kept fed
    bool pipeWire = false;      // ... to PipeWire
    int delayShort = 0;  // of what it holds, bytes GETODELAY leaves out (a library's reckoning ahead of its server)
    bool reportsDelay = false;  // tells what its server's last word says it holds: all of it
};

// An OSS device that records its requests ("SETFMT 16", "STEREO 1", ...),
// refuses or alters those it is told to, and holds what it is written
// until the test plays it (`play`).
class RecordingOssDevice : public OssDevice {
public:
    using Script = OssScript;

    explicit RecordingOssDevice(std::shared_ptr<std::vector<std::string>> log, Script script = Script())
        : log_(std::move(log)), script_(script) {}

    bool setFormat(int& format) override { return answer("SETFMT", format, script_.formatAnswer); }
    bool setStereo(int& stereo) override { return answer("STEREO", stereo, -1); }
    bool setSpeed(int& rate) override { return answer("SPEED", rate, script_.rateAnswer); }
    bool setFragments(int count, int sizeSelector) override {
        std::lock_guard<std::mutex> guard(lock_);
        log_->push_back("SETFRAGMENT " + std::to_string(count) + " " + std::to_string(sizeSelector));
        return script_.refuse != "SETFRAGMENT";
    }
    bool needsSteadyStream() const override { return script_.steadyStream; }
    bool feedsPipeWire() const override { return script_.pipeWire; }
    bool getOutputSpace(Space& space) override {
        std::lock_guard<std::mutex> guard(lock_);
        log_->push_back("GETOSPACE");
        if (script_.spaceFails || script_.refuse == "GETOSPACE") return false;
        const int capacity = script_.fragmentsTotal * script_.fragmentSize;
        space.fragmentsTotal = script_.fragmentsTotal;
        space.fragmentSize = script_.fragmentSize;
        const int64_t queued = std::max<int64_t>(held_ - script_.mixedAhead, 0);
        space.bytes = script_.takesNothing ? 0 : static_cast<int>(capacity - queued);
        if (script_.unsetSpaces > 0 && !written_.empty()) {
            --script_.unsetSpaces;
            space.bytes = -8193;
        }
        space.fragments = space.bytes / script_.fragmentSize;
        return true;
    }
    bool getBlockSize(int& size) override {
        std::lock_guard<std::mutex> guard(lock_);
        log_->push_back("GETBLKSIZE");
        if (script_.refuse == "GETBLKSIZE") return false;
        size = script_.blockSize;
        return true;
    }
    bool getOutputDelay(int& bytes) override {
        std::lock_guard<std::mutex> guard(lock_);
        log_->push_back("GETODELAY");
        if (script_.outputDelay < 0) return false;
        bytes = script_.delayUnknown ? 0 : static_cast<int>(held_) + script_.outputDelay - script_.delayShort;
        return true;
    }
    bool getReportedDelay(int& bytes) override {
        std::lock_guard<std::mutex> guard(lock_);
        if (!script_.reportsDelay) return false;
        bytes = static_cast<int>(held_);
        return true;
    }
    ssize_t write(const unsigned char* data, size_t length) override {
        std::lock_guard<std::mutex> guard(lock_);
        if (script_.takesNothing) return 0;
        if (script_.refusedWrites > 0) {
            --script_.refusedWrites;
            return 0;
        }
        const size_t capacity = static_cast<size_t>(script_.fragmentsTotal * script_.fragmentSize);
        const size_t n = std::min(length, capacity - static_cast<size_t>(held_));
        if (script_.keepsWritten) written_.append(reinterpret_cast<const char*>(data), n);
        held_ += static_cast<int64_t>(n);
        return static_cast<ssize_t>(n);
    }
    bool dropHeld() override {
        std::lock_guard<std::mutex> guard(lock_);
        log_->push_back("RESET");
        if (script_.refuse == "RESET") return false;
        held_ = 0;
        return true;
    }
    std::string describe() const override { return "recording device"; }

    // Plays `bytes` of what it holds (all when negative).
    void play(int64_t bytes = -1) {
        std::lock_guard<std::mutex> guard(lock_);
        held_ -= bytes < 0 ? held_ : std::min(bytes, held_);
    }
    std::string written() {
        std::lock_guard<std::mutex> guard(lock_);
        return written_;
    }
    int64_t held() {
        std::lock_guard<std::mutex> guard(lock_);
        return held_;
    }

private:
    bool answer(const char* name, int& value, int replacement) {
        std::lock_guard<std::mutex> guard(lock_);
        log_->push_back(std::string(name) + " " + std::to_string(value));
        if (script_.refuse == name) return false;
        if (replacement >= 0) value = replacement;
        return true;
    }

    std::mutex lock_;
    std::shared_ptr<std::vector<std::string>> log_;
    Script script_;
    int64_t held_ = 0;
    std::string written_;
};

// Frames of given times, each a picture (0), nothing to show (1), then the
// end (2), and the duration of each as the file tells it (0: none). Records
// skips and decodes.
class ScriptedVideo : public VideoDecoderContextInterface {
public:
    struct Frame {
        double time;
        int32_t answer = 0;
        double duration = 0.0;
    };
    std::vector<Frame> frames;
    // Called with each frame number as it is decoded (on the play thread).
    std::function<void(size_t)> onDecode;

    bool open(VideoFormat*) override { return true; }
    bool close() override { return true; }
    int32_t decode(VideoFormat* format) override {
        std::lock_guard<std::mutex> guard(lock_);
        if (next_ >= frames.size()) return 2;
        const size_t index = next_++;
        decoded_.push_back(index);
        format->setFrameTime(frames[index].time);
        if (onDecode) onDecode(index);
        return frames[index].answer;
    }
    int32_t skip() override {
        std::lock_guard<std::mutex> guard(lock_);
        if (next_ >= frames.size()) return 2;
        skipped_.push_back(next_++);
        return 0;
    }
    double frameDuration() const override {
        std::lock_guard<std::mutex> guard(lock_);
        return next_ > 0 && next_ <= frames.size() ? frames[next_ - 1].duration : 0.0;
    }
    void setPostProcessingLevel(int32_t) override {}
    void setPictureSettings(int32_t, int32_t, int32_t) override {}
    bool setOutputFormat(int32_t) override { return true; }
    void reset() override {}
    void setMemoryBufferPool(ObjectPool*) override {}
    void setInputFilter(Filter*) override {}

    std::vector<size_t> decoded() {
        std::lock_guard<std::mutex> guard(lock_);
        return decoded_;
    }
    std::vector<size_t> skipped() {
        std::lock_guard<std::mutex> guard(lock_);
        return skipped_;
    }

private:
    mutable std::mutex lock_;
    size_t next_ = 0;
    std::vector<size_t> decoded_;
    std::vector<size_t> skipped_;
};

// A renderer that decodes through its decoder into nothing and records
// opens, shows and the frame time of each show.
class RecordingRender : public VideoRenderInterface {
public:
    explicit RecordingRender(bool opens = true) : opens_(opens) {}

    bool open(VideoFormat* format) override {
        ++opens;
        if (!opens_) return false;
        format_ = format;
        return true;
    }
    bool close() override {
        ++closes;
        format_ = nullptr;
        return true;
    }
    void setVisible(bool visible) override { visible_ = visible; }
    bool redraw() override {
        ++redraws;
        return true;
    }
    int32_t decodeNext() override {
        VideoDecoderContextInterface* decoder = getDecoder();
        return decoder != nullptr && format_ != nullptr ? decoder->decode(format_) : 2;
    }
    void show() override {
        std::lock_guard<std::mutex> guard(lock_);
        shown_.push_back(format_->getFrameTime());
        if (wallClock) shownAt_.push_back(wallClock());
    }
    double frameTime() override { return format_ != nullptr ? format_->getFrameTime() : 0.0; }
    bool isWindowAboutToShow() override { return windowAboutToShow && windowAboutToShow(); }

    std::vector<double> shown() {
        std::lock_guard<std::mutex> guard(lock_);
        return shown_;
    }
    // When each picture was put on show, by `wallClock`.
    std::vector<double> shownAt() {
        std::lock_guard<std::mutex> guard(lock_);
        return shownAt_;
    }
    bool isVisible() const { return visible_.load(); }

    std::atomic<int> opens{0};
    std::atomic<int> closes{0};
    std::atomic<int> redraws{0};
    // Whether the window is hidden in one on the screen for now (the view
    // maps it as play begins); unset, it shows. Asked on the play thread.
    std::function<bool()> windowAboutToShow;
    // A test's clock, read at each show. Set both before the play thread
    // starts.
    std::function<double()> wallClock;

private:
    bool opens_;
    VideoFormat* format_ = nullptr;
    std::atomic<bool> visible_{false};
    std::mutex lock_;
    std::vector<double> shown_;
    std::vector<double> shownAt_;
};

}  // namespace render_test
