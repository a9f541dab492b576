#include "players/media/IndexAVI.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "players/media/LeadingPictureCounter.h"
#include "players/media/RiffBytes.h"
#include "players/media/XingHeader.h"

namespace {

// The key bit of an index entry's flags, and the bit that says the entry
// names a list (a record of chunks), which no picture is.
constexpr uint32_t kKeyFrameFlag = 0x10;
constexpr uint32_t kListFlag = 0x01;
// A not-coded picture: a start code and the few bits of its header, no
// macroblock. A packed stream shows its references through one, and a remux
// may mark the one after a key picture as a key frame too.
constexpr int32_t kLargestPlaceholder = 7;
constexpr double kDefaultFrameRate = 25.0;
constexpr int32_t kCodecCharacters = 7;
// Where the wave format record gives its samples per second.
constexpr int kSampleRateAt = 4;

template <typename Entry, typename Allocator>
const Entry* clampedEntry(const std::vector<Entry, Allocator>& list, int32_t i) {
    if (list.empty()) return nullptr;
    const auto index = static_cast<uint32_t>(i);
    return index < list.size() ? &list[index] : &list.back();
}

// A non-negative double as a count, without overflow.
int64_t wholePart(double value) {
    if (!(value > 0.0)) return 0;
    constexpr double limit = 9.0e18;
    return static_cast<int64_t>(std::min(value, limit));
}

}  // namespace

IndexAVI::IndexAVI() { setClassType("IndexAVI"); }

IndexAVI::~IndexAVI() = default;

IndexAVI& IndexAVI::getInstance() {
    static IndexAVI instance;
    return instance;
}

int64_t IndexAVI::storedOffset(int64_t offset) {
    if (video_.empty() && audio_.empty()) relativeOffsets_ = offset < moviOffset_ ? 1 : 0;
    // An "idx1" offset counts from the "movi" FourCC at M - 4, a file position from 0.
    return relativeOffsets_ == 1 ? offset + 8 : offset - moviOffset_ + 12;
}

void IndexAVI::addVideoEntry(int64_t offset, int32_t size, uint32_t flags, int32_t deliveredSize) {
    const int64_t stored = storedOffset(offset);
    video_.push_back({stored, size, flags, deliveredSize, -1});
}

void IndexAVI::addAudioEntry(int64_t offset, int32_t size, int64_t audioBytesBefore) {
    const int64_t stored = storedOffset(offset);
    int32_t sounding = 0;
    if (!audio_.empty()) {
        const AviAudioIndexEntry& last = audio_.back();
        const bool sounds = last.size > 0 && last.soundingBefore < std::numeric_limits<int32_t>::max();
        sounding = last.soundingBefore + (sounds ? 1 : 0);
    }
    audio_.push_back({stored, audioBytesBefore, size, sounding});
    audioTotal_ += size;
}

void IndexAVI::setFrameRate(double rate) {
    frameRate_ = rate;
    restartAlignment();
}

void IndexAVI::setAudioSampleRate(int32_t rate) {
    audioSampleRate_ = rate;
    restartAlignment();
}

void IndexAVI::setAudioBytesPerSecond(double rate) {
    audioBytesPerSecond_ = rate;
    restartAlignment();
}

void IndexAVI::setSoundDelay(double seconds) {
    soundDelay_ = std::isfinite(seconds) ? seconds : 0.0;
    restartAlignment();
}

double IndexAVI::soundTimeOf(int32_t frame) const { return soundTimeOf(frame, effectiveFrameRate()); }

double IndexAVI::soundTimeOf(int32_t frame, double frameRate) const {
    return std::max(frame / frameRate - soundDelay_, 0.0);
}

double IndexAVI::soundByteOf(int32_t frame) const {
    return static_cast<double>(audioSoundStart_) + soundTimeOf(frame) * audioBytesPerSecond_;
}

void IndexAVI::setAudioSoundStart(int64_t bytes) {
    audioSoundStart_ = std::max<int64_t>(bytes, 0);
    restartAlignment();
}

int64_t IndexAVI::getSilenceBefore(int32_t frame, int32_t sampleRate) const {
    const double gap = soundDelay_ - frame / effectiveFrameRate();
    return gap > 0.0 && sampleRate > 0 ? wholePart(std::round(gap * sampleRate)) : 0;
}

void IndexAVI::setAudioChunkDuration(double seconds) {
    audioChunkDuration_ = seconds;
    restartAlignment();
}

void IndexAVI::setXingHeader(std::unique_ptr<XingHeader> header) {
    xingHeader_ = std::move(header);
    restartAlignment();
}

void IndexAVI::setVideoCodec(const std::string& codec) {
    videoCodec_ = codec.substr(0, std::min(codec.find('\0'), static_cast<size_t>(kCodecCharacters)));
}

void IndexAVI::dropEntries() {
    VideoEntries().swap(video_);
    AudioEntries().swap(audio_);
    audioTotal_ = 0;
    restartAlignment();
}

void IndexAVI::clear() {
    dropEntries();
    moviOffset_ = 0;
    relativeOffsets_ = 0;
    videoFormat_ = nullptr;
    audioFormat_ = nullptr;
    xingHeader_.reset();
    audioChunkDuration_ = 0.0;
    audioBytesPerSecond_ = 0.0;
    soundDelay_ = 0.0;
    audioSoundStart_ = 0;
}

int64_t IndexAVI::getVideoOffset(int32_t i) {
    const AviVideoIndexEntry* entry = clampedEntry(video_, i);
    return entry != nullptr ? entry->offset : 0;
}

int32_t IndexAVI::getVideoSize(int32_t i, int32_t selector) {
    const AviVideoIndexEntry* entry = clampedEntry(video_, i);
    if (entry == nullptr) return 0;
    return selector == 1 ? entry->deliveredSize : entry->size;
}

uint32_t IndexAVI::getVideoFlags(int32_t i) const {
    const AviVideoIndexEntry* entry = clampedEntry(video_, i);
    return entry != nullptr ? entry->flags : 0;
}

int64_t IndexAVI::getAudioOffset(int32_t i) const {
    const AviAudioIndexEntry* entry = clampedEntry(audio_, i);
    return entry != nullptr ? entry->offset : 0;
}

int32_t IndexAVI::getAudioSize(int32_t i) const {
    const AviAudioIndexEntry* entry = clampedEntry(audio_, i);
    return entry != nullptr ? entry->size : 0;
}

int64_t IndexAVI::getAudioStart(int32_t i) const {
    const AviAudioIndexEntry* entry = clampedEntry(audio_, i);
    return entry != nullptr ? entry->audioBytesBefore : 0;
}

double IndexAVI::effectiveFrameRate() const {
    return frameRate_ > 0.0 && std::isfinite(frameRate_) ? frameRate_ : kDefaultFrameRate;
}

double IndexAVI::chunkSeconds(int32_t* first) const {
    if (xingHeader_ != nullptr) {
        const int32_t sampleRate = audioSampleRate_ > 0 ? audioSampleRate_ : xingHeader_->sampleRate;
        if (sampleRate > 0) {
            *first = 1;  // the Xing frame itself carries no sound
            return static_cast<double>(xingHeader_->getSamplesPerFrame()) / sampleRate;
        }
    }
    if (audioChunkDuration_ > 0.0 && std::isfinite(audioChunkDuration_)) {
        *first = 0;
        return audioChunkDuration_;
    }
    return 0.0;
}

void IndexAVI::alignAudio() {
    if (video_.empty() || audio_.empty()) return;
    int32_t first = 0;
    const double seconds = chunkSeconds(&first);
    if (seconds > 0.0) {
        alignByChunkTime(seconds, first);
    } else {
        alignByBytes();
    }
}

void IndexAVI::alignByChunkTime(double seconds, int32_t first) {
    // (Taken once: the open aligns every frame of the movie here.)
    const double frameRate = effectiveFrameRate();
    int32_t entry = -1;
    for (int32_t i = alignedCount_; i < getVideoCount(); ++i) {
        // The small allowance keeps a frame that starts exactly on a chunk
        // boundary from landing in the chunk before through rounding.
        const int64_t number = first + wholePart(std::floor(soundTimeOf(i, frameRate) / seconds + 1e-9));
        if (entry < 0) {
            entry = soundingEntry(number);
        } else {
            // Later frames lie in the same chunk or later ones: the walk
            // goes on from the last frame's.
            while (entry + 1 < getAudioCount() && audio_[static_cast<size_t>(entry) + 1].soundingBefore <= number) {
                ++entry;
            }
        }
        video_[static_cast<size_t>(i)].audioEntryIndex = entry;
    }
    alignedCount_ = getVideoCount();
}

int32_t IndexAVI::soundingEntry(int64_t number) const {
    // The last entry with `number` sounding ones before it is that one
    // itself (the empty ones before it share its count); past the end, the
    // last entry.
    const auto after =
        std::upper_bound(audio_.begin(), audio_.end(), number,
                         [](int64_t n, const AviAudioIndexEntry& entry) { return n < entry.soundingBefore; });
    if (after == audio_.end()) return getAudioCount() - 1;
    return std::max(static_cast<int32_t>(after - audio_.begin()) - 1, 0);
}

void IndexAVI::alignByBytes() {
    for (int32_t i = alignedCount_; i < getVideoCount(); ++i) {
        // The walk goes on where the last one stopped: from the frame
        // before's entry, or, for a frame that waited, from the entry it
        // waited at. The index pass aligns after every entry it adds, and
        // thousands of empty sound chunks would each walk the list again.
        int32_t j = i > 0 ? walkedTo_ : 0;
        if (i > 0) {
            const double byte = soundByteOf(i);
            for (;;) {
                // The last audio entry is never taken: frames whose sound
                // lies in it wait for the entry after it.
                if (j + 1 >= getAudioCount()) {
                    walkedTo_ = std::max(j, 0);
                    return;
                }
                const AviAudioIndexEntry& chunk = audio_[static_cast<size_t>(j)];
                if (byte < static_cast<double>(chunk.audioBytesBefore + chunk.size)) break;
                ++j;
            }
        }
        video_[static_cast<size_t>(i)].audioEntryIndex = j;
        walkedTo_ = j;
        alignedCount_ = i + 1;
    }
}

int32_t IndexAVI::getAudioFramesPerChunk() const {
    int32_t first = 0;
    const double seconds = chunkSeconds(&first);
    if (seconds <= 0.0) return 0;
    if (xingHeader_ != nullptr) return 1;
    // Layer III frames hold 1152 samples, 576 below 32 kHz; without a rate
    // the shortest frame (48 kHz) counts, which gives the most frames.
    const double frameSeconds =
        audioSampleRate_ > 0 ? (audioSampleRate_ >= 32000 ? 1152.0 : 576.0) / audioSampleRate_ : 1152.0 / 48000.0;
    const double frames = std::round(seconds / frameSeconds);
    return static_cast<int32_t>(std::clamp(frames, 1.0, 100000.0));
}

int32_t IndexAVI::findAudioEntry(int64_t position) const {
    // The last entry that starts at or before the position: an empty entry
    // gives way to the one after it, which starts at the same byte. (A
    // hostile index need not count up; the search then ends on some entry.)
    size_t low = 0;
    size_t high = audio_.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (audio_[middle].audioBytesBefore <= position) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low == 0 ? 0 : static_cast<int32_t>(low - 1);
}

int32_t IndexAVI::getAudioIndexForFrame(int32_t frame) const {
    if (alignedCount_ <= 0 || video_.empty()) return 0;
    const int32_t i = std::clamp(frame, 0, alignedCount_ - 1);
    return std::max(video_[static_cast<size_t>(i)].audioEntryIndex, 0);
}

int64_t IndexAVI::getAudioSkipBytes(int32_t frame) const {
    int32_t first = 0;
    if (chunkSeconds(&first) > 0.0) return 0;
    const int64_t position = wholePart(soundByteOf(frame));
    return std::max<int64_t>(position - getAudioStart(getAudioIndexForFrame(frame)), 0);
}

int64_t IndexAVI::getAudioSkipSamples(int32_t frame, int32_t sampleRate) const {
    int32_t first = 0;
    const double seconds = chunkSeconds(&first);
    if (seconds <= 0.0 || sampleRate <= 0 || alignedCount_ <= 0 || video_.empty()) return 0;
    const int32_t i = std::clamp(frame, 0, alignedCount_ - 1);
    const int32_t entry = getAudioIndexForFrame(i);
    // Each time is rounded to its sample, as the sound's own sample count
    // places it.
    const auto samplesAt = [sampleRate](double time) { return wholePart(std::round(time * sampleRate)); };
    const int64_t shown = samplesAt(soundTimeOf(i));
    const AviAudioIndexEntry* aligned = clampedEntry(audio_, entry);
    const int32_t sounding = aligned != nullptr ? aligned->soundingBefore : 0;
    const int64_t entryStart = samplesAt(std::max(sounding - first, 0) * seconds);
    return std::clamp<int64_t>(shown - entryStart, 0, samplesAt(seconds));
}

int64_t IndexAVI::getAudioEntrySamples(int32_t entry, int32_t sampleRate) const {
    if (sampleRate <= 0 || entry < 0 || entry >= getAudioCount()) return 0;
    const AviAudioIndexEntry& chunk = audio_[static_cast<size_t>(entry)];
    if (chunk.size <= 0) return 0;
    // Each end is rounded to its sample, as getAudioSkipSamples places
    // times, so the entries of a run add up to the time they span.
    const auto samplesAt = [sampleRate](double time) { return wholePart(std::round(time * sampleRate)); };
    int32_t first = 0;
    const double seconds = chunkSeconds(&first);
    if (seconds > 0.0) {
        if (chunk.soundingBefore < first) return 0;
        const int64_t before = chunk.soundingBefore - first;
        return samplesAt(static_cast<double>(before + 1) * seconds) - samplesAt(static_cast<double>(before) * seconds);
    }
    if (!(audioBytesPerSecond_ > 0.0) || !std::isfinite(audioBytesPerSecond_)) return 0;
    // The bytes before the sound's start hold no time.
    const auto sounding = [this](int64_t byte) {
        return static_cast<double>(std::max<int64_t>(byte - audioSoundStart_, 0)) / audioBytesPerSecond_;
    };
    return samplesAt(sounding(chunk.audioBytesBefore + chunk.size)) - samplesAt(sounding(chunk.audioBytesBefore));
}

int32_t IndexAVI::getSoundRate() const {
    constexpr int32_t kDefaultSoundRate = 44100;
    if (audioFormat_ == nullptr) return kDefaultSoundRate;
    const uint32_t rate = riff::read32(audioFormat_ + kSampleRateAt);
    return rate > 0 ? static_cast<int32_t>(std::min<uint32_t>(rate, std::numeric_limits<int32_t>::max())) : kDefaultSoundRate;
}

int32_t IndexAVI::countVideoEntriesTo(int64_t offset, int32_t from) const {
    if (video_.empty()) return 0;
    const auto offsetOf = [this](int32_t i) { return clampedEntry(video_, i)->offset; };
    int32_t count = 0;
    int32_t i = from;
    if (offsetOf(i) > offset) {
        while (i >= 1 && offsetOf(i) > offset) {
            ++count;
            --i;
        }
    } else {
        while (i >= 0 && i < getVideoCount() && offsetOf(i) < offset) {
            ++count;
            ++i;
        }
    }
    return count;
}

int64_t IndexAVI::countAudioBytesTo(int64_t offset, int32_t from) const {
    if (audio_.empty()) return 0;
    const auto entryAt = [this](int32_t i) { return *clampedEntry(audio_, i); };
    int64_t bytes = 0;
    int32_t i = from;
    if (entryAt(i).offset > offset) {
        while (i >= 1 && entryAt(i).offset > offset) {
            bytes += entryAt(i).size;
            --i;
        }
    } else {
        while (i >= 0 && i < getAudioCount() && entryAt(i).offset < offset) {
            bytes += entryAt(i).size;
            ++i;
        }
    }
    return bytes;
}

bool IndexAVI::hasKeyFlag(int32_t i) const {
    if (i < 0 || static_cast<uint32_t>(i) >= video_.size()) return false;
    // Writers set other bits beside the key bit (GStreamer's muxer marks
    // every entry 0x02): the key bit decides, unless the entry names a list.
    const uint32_t flags = video_[static_cast<size_t>(i)].flags;
    return (flags & kKeyFrameFlag) != 0 && (flags & kListFlag) == 0;
}

bool IndexAVI::isKeyFrame(int32_t i) const {
    if (!hasKeyFlag(i)) return false;
    const AviVideoIndexEntry& entry = video_[static_cast<size_t>(i)];
    // Decoding cannot start at a placeholder: it holds no picture of its own.
    const bool placeholder = i > 0 && entry.size > 0 && entry.size <= kLargestPlaceholder;
    return !placeholder;
}

int32_t IndexAVI::findNextKeyFrame(int32_t i) const {
    if (static_cast<uint32_t>(i) >= video_.size()) return -1;
    for (int32_t k = i; k < getVideoCount(); ++k) {
        if (isKeyFrame(k)) return k;
    }
    return -1;
}

int32_t IndexAVI::findPreviousKeyFrame(int32_t i) const {
    if (i < 0 || video_.empty()) return -1;
    for (int32_t k = std::min(i, getVideoCount() - 1); k >= 0; --k) {
        if (isKeyFrame(k)) return k;
    }
    return -1;
}

int32_t IndexAVI::findKeyFrameAtShare(double percent) const { return findKeyFrameAtShare(percent, nullptr); }

int32_t IndexAVI::findKeyFrameAtShare(double percent, const std::function<int32_t(int32_t)>& shownAt,
                                      int64_t emptyPlaces) const {
    const int32_t count = getVideoCount();
    const int64_t length = std::max<int64_t>(std::max(count, videoFrameCount_) - std::max<int64_t>(emptyPlaces, 0), 0);
    // Not above 0 (NaN included) is the start; 100 and beyond lie past the
    // last frame, where only the last key frame is left.
    const double share = percent > 0.0 ? std::min(percent, 100.0) : 0.0;
    const auto target = static_cast<int32_t>(length * share / 100.0);
    if (shownAt && target > 0 && target <= count) {
        // A key frame is shown at most its leading pictures after its own
        // place: the first one shown at or after the share lies after the
        // one before the share, or is it.
        const int32_t before = findPreviousKeyFrame(target - 1);
        int32_t key = before >= 0 && target - before <= LeadingPictureCounter::mostLeading ? before
                                                                                         : findNextKeyFrame(target);
        while (key >= 0 && shownAt(key) < target) key = key + 1 < count ? findNextKeyFrame(key + 1) : -1;
        if (key >= 0) return key;
        return findPreviousKeyFrame(count - 1);
    }
    const int32_t key = findNextKeyFrame(target);
    return key >= 0 ? key : findPreviousKeyFrame(count - 1);
}

void IndexAVI::reserveEntries(int32_t videoCount, int32_t audioCount) {
    if (videoCount > 0) video_.reserve(video_.size() + static_cast<size_t>(videoCount));
    if (audioCount > 0) audio_.reserve(audio_.size() + static_cast<size_t>(audioCount));
}

size_t IndexAVI::getAllocatedBytes() const {
    return video_.capacity() * sizeof(AviVideoIndexEntry) + audio_.capacity() * sizeof(AviAudioIndexEntry);
}
