/*
 * Turns one string of bytes into a bounded playback run and answers whether the decoders kept to
 * their contract. playModel puts everything after the mode byte into a memory file, and a Playback
 * opens that file on the media graph, wires the decoders to the model's filters and pulls pictures
 * and sound in turn. The graph and the memory file are built on first use and shared by later
 * inputs, so runs must not overlap, and each Playback closes the decoders and the model when it
 * goes.
 */
#include "PlayModelFuzzTarget.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "DecoderTestMedia.h"
#include "framework/GraphFactory.h"
#include "framework/ObjectPool.h"
#include "framework/ZembException.h"
#include "players/control/LinuxPlayerFactory.h"
#include "players/control/PlayerModelFactory.h"
#include "players/media/AudioDecoderContext.h"
#include "players/media/AudioDecoderMp3Strategy.h"
#include "players/media/ColorSpaceList.h"
#include "players/media/MediaModelContext.h"
#include "players/media/MediaModelInterface.h"
#include "players/media/MediaOpenRequest.h"
#include "players/media/TrickPlayFilter.h"
#include "players/media/VideoDecoderContext.h"
#include "players/media/VideoDecoderInterface.h"
#include "players/media/VideoDecoderTavlonStrategy.h"
#include "players/media/VideoFormat.h"

namespace play_model_fuzz {

namespace {

// Bit 0 of the mode byte is not the file type itself: 0 gives type 0, but 1 gives type 2.
constexpr int32_t kAviFile = 0;
constexpr int32_t kMpeg4File = 2;
// Bounds that keep one input quick, far above what a seed needs.
constexpr int kPictureCalls = 96;
// The pixels decoded in one run at most, in as many picture calls as they
// fill (and at least kFewestPictureCalls): 96 pictures of a megapixel, each
// post-processed and converted, made a small input a slow unit (a movie of
// 73 KB took 130 to 210 ms a run in a release build).
constexpr int64_t kDecodedPixels = 96 * 320 * 240;
// Also keeps a twelfth of the calls at 1 or more, so the seek in play() comes after at least one
// picture call.
constexpr int kFewestPictureCalls = 12;
// Bounds only the sound read after the picture loop; that loop reads up to one more piece for each
// picture call.
constexpr int kSoundCalls = 400;
constexpr int32_t kSoundPiece = 4096;
// A picture larger than this is opened but not decoded: its frame buffer
// alone would make the run slow.
constexpr int64_t kLargestDecodedPicture = 1024 * 1024;

// Indexed by three mode bits, so it needs all 8 entries; YV12 fills the last two. Mode 0x56 gives
// (0x56 >> 1) & 7 = 3, RGB32.
const int32_t kColorSpaces[8] = {ColorSpace::RGB555, ColorSpace::RGB565, ColorSpace::RGB24, ColorSpace::RGB32,
                                 ColorSpace::YUY2,   ColorSpace::UYVY,   ColorSpace::YV12,  ColorSpace::YV12};
const int32_t kLevels[4] = {0, 4, 7, 10};

// A file that cannot be opened gives an empty string here, not an exception.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The player's media graph, loaded once, with the two event sources its
// configuration puts beside it.
class MediaGraph {
public:
    MediaGraph() {
        // Both factories are known to the graph before the document is loaded, since its nodes are
        // created from them. They are declared before graph_ and root_, so they are destroyed
        // after them.
        graph_.addFactory(&models_);
        graph_.addFactory(&platform_);
        const std::string media = readText(std::string(ZEMB_SOURCE_DIR) + "/src/players/control/media-graph.xml");
        const std::string document = "<zb:GraphNode name=\"playModelFuzz\">" + media +
                                     "<zb:EventSupport name=\"controlEventSupport\" synchronousEvents=\"true\"/>"
                                     "<zb:EventSupport name=\"viewEventSupport\" synchronousEvents=\"true\"/>"
                                     "</zb:GraphNode>";
        root_.reset(graph_.loadString(document));
        if (root_) {
            context = dynamic_cast<MediaModelContext*>(root_->findGraphNode("mediaModelContext"));
            video = dynamic_cast<VideoDecoderContext*>(root_->findGraphNode("videoDecoderContext"));
            pool = dynamic_cast<ObjectPool*>(root_->findGraphNode("memoryBufferPool"));
        }
        // Thrown from the first call of mediaGraph(), outside playModel's try block, so a broken
        // configuration stops the run and does not pass for a refused movie.
        if (context == nullptr || video == nullptr || pool == nullptr) {
            throw std::runtime_error("the media graph lacks the model context, video decoder or pool");
        }
        sound.setMp3Strategy(&mp3);
    }

    MediaModelContext* context = nullptr;
    VideoDecoderContext* video = nullptr;
    ObjectPool* pool = nullptr;
    // Declared before sound, which is given its address, so that it is destroyed after it.
    AudioDecoderMp3Strategy mp3;
    AudioDecoderContext sound;

private:
    PlayerModelFactory models_;
    LinuxPlayerFactory platform_;
    GraphFactory graph_;
    std::unique_ptr<GraphNodePattern> root_;
};

MediaGraph& mediaGraph() {
    static MediaGraph graph;
    return graph;
}

// The file of one input, in memory, under a path the byte source opens.
class MemoryFile {
public:
    MemoryFile() : fd_(memfd_create("play-model-fuzz", MFD_CLOEXEC)) {
        if (fd_ < 0) throw std::runtime_error("memfd_create failed");
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemoryFile() { close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    const std::string& hold(const uint8_t* data, size_t size) {
        // Drops the previous input first: 300 bytes written over 5,000 would otherwise keep 4,700
        // old ones at the end. An input of no bytes leaves the file empty.
        if (ftruncate(fd_, 0) != 0) throw std::runtime_error("ftruncate failed");
        for (size_t done = 0; done < size;) {
            // pwrite may take fewer bytes than asked, so the loop goes on from what was written.
            const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0) throw std::runtime_error("pwrite failed");
            done += static_cast<size_t>(n);
        }
        return path_;
    }

private:
    int fd_;
    std::string path_;
};

MemoryFile& memoryFile() {
    static MemoryFile file;
    return file;
}

// One movie played as the facade plays it.
class Playback {
public:
    Playback(MediaGraph& graph, uint8_t mode) : graph_(graph), mode_(mode) {}
    // Runs too when open() refuses or an exception leaves play(), so the shared graph is closed
    // before the next input. The decoders close before the context whose models gave them their
    // filters, and frame_ still exists while the video decoder closes.
    ~Playback() {
        graph_.sound.close();
        graph_.video->close();
        graph_.context->close();
    }
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    bool open(const std::string& path) {
        MediaOpenRequest request;
        request.setFileName(path);
        request.setFileType((mode_ & 1) != 0 ? kMpeg4File : kAviFile);
        if (!graph_.context->open(request, graph_.pool)) return false;
        model_ = graph_.context->getCurrentModel();
        if (model_ == nullptr) return false;
        if (model_->getAudioFormatCount() > 0) openSound();
        // Has to follow openSound(), which leaves sound_ false when the sound cannot be decoded.
        model_->setAudioConsumer(sound_);
        if (model_->getVideoFormatCount() > 0) openPicture();
        model_->prepare();
        return true;
    }

    // Pictures and sound in turn, with the seek and the trick play the mode
    // asks for; false when a decoder breaks its contract.
    bool play() {
        // A movie with neither stream playable still runs through its calls, each returning at
        // once. With 12 calls the seek falls at call 1 and the trick play at call 2.
        for (int call = 0; call < pictureCalls_; ++call) {
            // After a twelfth of the calls (8 of 96) and a sixth.
            if (call == pictureCalls_ / 12 && (mode_ & 0x40) != 0) seek(50.0);
            if (call == pictureCalls_ / 6 && (mode_ & 0x80) != 0 && !trickPlay()) return false;
            if (!picture() || !soundPiece()) return false;
            if (ended_ && soundEnded_) break;
        }
        for (int call = 0; call < kSoundCalls && !soundEnded_; ++call) {
            if (!soundPiece()) return false;
        }
        return true;
    }

private:
    void openSound() {
        model_->setAudioStream(0);
        AudioFormat* format = model_->getAudioFormat();
        if (format == nullptr || !graph_.sound.open(format)) return;
        // An opened decoder without an output format counts as no sound, and the picture plays
        // alone.
        if (graph_.sound.getOutputFormat() == nullptr) {
            graph_.sound.close();
            return;
        }
        graph_.sound.setInputFilter(model_->getAudioFilter());
        graph_.sound.setMemoryBufferPool(graph_.pool);
        sound_ = true;
    }

    void openPicture() {
        model_->setVideoStream(0);
        format_ = model_->getVideoFormat();
        if (format_ == nullptr || !graph_.video->open(format_)) return;
        const int32_t colorSpace = kColorSpaces[(mode_ >> 1) & 7];
        // Multiplied in 64 bits, as a damaged header may claim 65536 x 65536, which is 2^32. When
        // the size or colour space is refused, picture_ stays false and the movie can still play
        // its sound.
        const int64_t pixels = int64_t{format_->getWidth()} * format_->getHeight();
        if (pixels <= 0 || pixels > kLargestDecodedPicture || !graph_.video->setOutputFormat(colorSpace)) return;
        // The renderer's frame buffer for the colour space it chose.
        format_->setColorSpace(colorSpace);
        format_->setStride(format_->getWidth());
        // Sized before its address is handed out, because assign may move the storage. The format
        // keeps a bare pointer, so frame_ must not be resized while the decoder is in use.
        frame_.assign(decoder_test::pictureBytes(VideoDecoderTavlonStrategy::coreOutputFormatOf(colorSpace),
                                                 format_->getWidth(), format_->getHeight()),
                      0);
        format_->setFrameBuffer(frame_.data());
        graph_.video->setInputFilter(model_->getVideoFilter());
        graph_.video->setMemoryBufferPool(graph_.pool);
        graph_.video->setPostProcessingLevel(kLevels[(mode_ >> 4) & 3]);
        picture_ = true;
        // The budget is 7,372,800 pixels: 640 x 480 gets 24 calls, 64 x 48 would get 2,400 and is
        // held to 96, and 1024 x 1024 would get 7 and is raised to 12.
        pictureCalls_ = static_cast<int>(std::clamp<int64_t>(kDecodedPixels / pixels, kFewestPictureCalls, kPictureCalls));
    }

    bool picture() {
        if (!picture_ || ended_) return true;
        // Every fifth call skips a picture, as a late player would, and its answer is held to the
        // same contract. The count runs on through seeks and trick play.
        const int32_t answer = (pictures_++ % 5 == 4) ? graph_.video->skip() : graph_.video->decode(format_);
        if (answer == VideoDecoderInterface::noInput) ended_ = true;
        return answer == VideoDecoderInterface::pictureDecoded || answer == VideoDecoderInterface::nothingToShow ||
               answer == VideoDecoderInterface::noInput;
    }

    bool soundPiece() {
        if (!sound_ || soundEnded_) return true;
        const int32_t n = graph_.sound.decode(pcm_, kSoundPiece);
        // Zero and negative answers both end the sound; only more bytes than pcm_ holds break the
        // contract.
        if (n <= 0) soundEnded_ = true;
        return n <= kSoundPiece;
    }

    void seek(double percent) {
        graph_.context->seek(percent);
        if (format_ != nullptr) format_->setFrameTime(0.0);
        if (sound_) graph_.sound.reset();
        if (picture_) graph_.video->reset();
        // A stream that had run out is read again from the new position.
        ended_ = false;
        soundEnded_ = false;
    }

    // A stretch of fast forward on the trick-play model's pictures, then
    // play again from where it stopped.
    bool trickPlay() {
        // Without a picture, or when the context does not switch, there is nothing to check, so
        // this is no failure.
        if (!picture_ || !graph_.context->trickPlay(TrickPlayFilter::fastForward)) return true;
        // The context has switched models, so the video decoder must take its pictures from the
        // new one. The format and frame buffer stay those of the stream opened first.
        rewire();
        ended_ = false;
        // Sound is not read during these calls; only its filter is set again once normal play is
        // back.
        for (int call = 0; call < 8 && !ended_; ++call) {
            if (!picture()) return false;
        }
        graph_.context->play();
        rewire();
        if (sound_) {
            graph_.sound.setInputFilter(model_->getAudioFilter());
            graph_.sound.reset();
        }
        // Fast forward may have reached the end of its pictures, which must not end the normal
        // play that follows.
        ended_ = false;
        return true;
    }

    // Needed after each switch of models, since model_ and the decoder's filter still belong to
    // the model before.
    void rewire() {
        model_ = graph_.context->getCurrentModel();
        graph_.video->setInputFilter(model_ != nullptr ? model_->getVideoFilter() : nullptr);
        graph_.video->reset();
    }

    MediaGraph& graph_;
    const uint8_t mode_;
    MediaModelInterface* model_ = nullptr;
    VideoFormat* format_ = nullptr;
    std::vector<unsigned char> frame_;
    unsigned char pcm_[kSoundPiece] = {};
    bool picture_ = false;
    int pictureCalls_ = kPictureCalls;
    bool sound_ = false;
    bool ended_ = false;
    bool soundEnded_ = false;
    int pictures_ = 0;
};

}  // namespace

// Built with a length of 1, so a mode byte of 0 is kept and not taken for the end of a string.
std::string input(uint8_t mode, const std::string& file) { return std::string(1, static_cast<char>(mode)) + file; }

// A single byte is a valid input: a mode with an empty file. A movie that open() refuses answers
// true, as only a broken decoder contract answers false.
bool playModel(const uint8_t* data, size_t size) {
    if (size == 0) return true;
    MediaGraph& graph = mediaGraph();
    const std::string& path = memoryFile().hold(data + 1, size - 1);
    // Only the program's own exceptions are caught; the Playback is destroyed, and the graph
    // closed, before the handler is entered.
    try {
        Playback playback(graph, data[0]);
        if (!playback.open(path)) return true;
        return playback.play();
    } catch (const ZembException&) {
        // A refused or damaged movie, reported as the player reports it.
    }
    return true;
}

}  // namespace play_model_fuzz
