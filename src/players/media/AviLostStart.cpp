#include "players/media/AviLostStart.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "players/media/Mpeg4KeyframeIndicator.h"
#include "players/media/MpegAudioFrameHeader.h"
#include "players/media/RiffBytes.h"
#include "players/media/VideoDecoderTavlonStrategy.h"
#include "tools/AviDataSearch.h"
#include "tools/MemoryBuffer.h"

namespace {

constexpr int64_t kHeader = 8;
constexpr int64_t kEntry = 16;
// The bytes of a picture's payload its stream headers and the first
// picture header lie in.
constexpr int64_t kPictureHead = 1024;
// The bytes of a sound chunk its first frame header is looked for in.
constexpr int64_t kSoundHead = 4096;
// The pictures whose times tell the picture rate, and the bytes of each
// read for them (a packed frame's second picture follows the first's data).
constexpr size_t kTimedPictures = 16;
constexpr int64_t kTimedPictureBytes = 256 * 1024;
// The index entries read at most: 4 Mi, those of a movie of 18 hours (25
// pictures and 38 MP3 chunks a second); a hostile size would have the whole
// file read into memory.
constexpr int64_t kMostIndexBytes = kEntry << 22;
// The chunks after the zeros that must each have their index entry for the
// index to be taken.
constexpr size_t kWitnesses = 4;

struct FoundChunk {
    int64_t at;
    unsigned char name[4];
    uint32_t size;
};

// Reads whole blocks, so a walk of small chunk headers costs a read per
// block rather than one per chunk.
class BlockReader {
public:
    BlockReader(const AviByteReader& read, int64_t fileSize) : read_(read), fileSize_(fileSize) {}

    bool get(int64_t at, unsigned char* bytes, int64_t count) {
        if (at < 0 || count < 0 || at + count > fileSize_) return false;
        if (count > kBlock) return read_(at, bytes, count);
        if (at < start_ || at + count > start_ + held_) {
            const int64_t wanted = std::min(kBlock, fileSize_ - at);
            block_.resize(static_cast<size_t>(kBlock));
            if (!read_(at, block_.data(), wanted)) return false;
            start_ = at;
            held_ = wanted;
        }
        std::copy_n(block_.data() + (at - start_), count, bytes);
        return true;
    }

private:
    static constexpr int64_t kBlock = 1 << 16;
    const AviByteReader& read_;
    int64_t fileSize_;
    std::vector<unsigned char> block_;
    int64_t start_ = 0;
    int64_t held_ = 0;
};

// The chunks of the movie data from `first` on, walked by their sizes into
// record lists and over padding, and past damage to the next chunks found
// (AviDataSearch::findChunk): the first kStoredChunks of them, and of
// those after, the count of each stream's (a hostile file of empty chunks
// would otherwise hold 16 bytes for every 8 of the file).
struct Walk {
    static constexpr size_t kStoredChunks = 1 << 16;
    std::vector<FoundChunk> chunks;
    std::array<uint32_t, 100> picturesAfter{};
    std::array<uint32_t, 100> soundsAfter{};
    std::array<uint64_t, 100> soundBytesAfter{};
    // The position of the "idx1" the walk ended at, else -1.
    int64_t index = -1;
    // Where the walk ended.
    int64_t end = 0;
};

Walk walkChunks(BlockReader& reader, const AviDataSearch::Reader& search, int64_t fileSize, int64_t first) {
    // Damage met on the way is searched past as the zeros were, this many
    // times at most: each search may look through 8 MB.
    constexpr int kMostSearches = 64;
    Walk walk;
    int64_t at = first;
    int searches = 0;
    unsigned char header[kHeader];
    const auto searchOn = [&]() {
        if (++searches > kMostSearches) return false;
        const int64_t next = AviDataSearch::findChunk(search, fileSize, at + 1);
        if (next < 0) return false;
        at = next;
        return true;
    };
    while (at + kHeader <= fileSize && reader.get(at, header, kHeader)) {
        const uint32_t size = riff::read32(header + 4);
        if (riff::isFourCC(header, "idx1")) {
            walk.index = at;
            break;
        }
        if (riff::isFourCC(header, "LIST")) {
            at += 12;
            continue;
        }
        const int64_t next = at + kHeader + size + (size & 1);
        if (next > fileSize + 1) {
            if (searchOn()) continue;
            break;
        }
        if (AviDataSearch::isDataChunkName(header)) {
            if (walk.chunks.size() < Walk::kStoredChunks) {
                FoundChunk chunk{at, {}, size};
                std::copy_n(header, 4, chunk.name);
                walk.chunks.push_back(chunk);
            } else if (header[2] == 'd') {
                ++walk.picturesAfter[static_cast<size_t>(riff::streamNumberOf(header))];
            } else {
                const auto stream = static_cast<size_t>(riff::streamNumberOf(header));
                ++walk.soundsAfter[stream];
                walk.soundBytesAfter[stream] += size;
            }
        } else if (!riff::isFourCC(header, "JUNK") && !(header[0] == 'i' && header[1] == 'x')) {
            if (searchOn()) continue;
            break;
        }
        at = next;
    }
    walk.end = std::min(at, fileSize);
    return walk;
}

bool isPicture(const FoundChunk& chunk) { return chunk.name[2] == 'd'; }
bool isSound(const FoundChunk& chunk) { return chunk.name[2] == 'w'; }

// A payload's first bytes, at most `most`.
std::vector<unsigned char> payloadHead(BlockReader& reader, const FoundChunk& chunk, int64_t most) {
    std::vector<unsigned char> bytes(static_cast<size_t>(std::min<int64_t>(chunk.size, most)));
    if (!bytes.empty() && !reader.get(chunk.at + kHeader, bytes.data(), static_cast<int64_t>(bytes.size()))) {
        bytes.clear();
    }
    return bytes;
}

// The first picture that opens with stream headers giving a picture size
// and is a key picture: its place among the chunks, its width, height and
// time resolution.
struct KeyPicture {
    size_t chunk = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t resolution = 0;
};

bool findKeyPicture(BlockReader& reader, const std::vector<FoundChunk>& chunks, KeyPicture* key) {
    const Mpeg4KeyframeIndicator keys;
    int32_t looked = 0;
    for (size_t i = 0; i < chunks.size() && looked < AviLostStart::mostPicturesSearched; ++i) {
        if (!isPicture(chunks[i]) || chunks[i].size == 0) continue;
        ++looked;
        const std::vector<unsigned char> head = payloadHead(reader, chunks[i], kPictureHead);
        const auto length = static_cast<int32_t>(head.size());
        if (!keys.isKeyFrame(head.data(), length)) continue;
        const std::unique_ptr<MemoryBuffer> headers =
            VideoDecoderTavlonStrategy::leadingStreamHeaders(head.data(), length);
        if (headers == nullptr) continue;
        int32_t width = 0;
        int32_t height = 0;
        if (!VideoDecoderTavlonStrategy::pictureSizeOf(headers->getData(), static_cast<int32_t>(headers->getLength()),
                                                       &width, &height)) {
            continue;
        }
        *key = {i, width, height, VideoDecoderTavlonStrategy::timeIncrementResolution(*headers)};
        return true;
    }
    return false;
}

// The time increments of the picture headers (00 00 01 B6) in the bytes:
// after the coding type, the seconds (ones ended by a zero) and a marker.
// A packed frame holds two pictures, the second a picture time from the
// first.
void pictureIncrements(const std::vector<unsigned char>& bytes, int32_t resolution, std::vector<int64_t>* out) {
    int bits = 1;
    while ((1 << bits) < resolution && bits < 16) ++bits;
    for (size_t i = 0; i + 4 < bytes.size(); ++i) {
        if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1 || bytes[i + 3] != 0xB6) continue;
        size_t bit = (i + 4) * 8 + 2;
        const auto next = [&bytes, &bit]() -> int {
            if (bit / 8 >= bytes.size()) return -1;
            const int value = (bytes[bit / 8] >> (7 - bit % 8)) & 1;
            ++bit;
            return value;
        };
        int b = 0;
        while ((b = next()) == 1) {
        }
        if (b < 0 || next() != 1) return;
        int64_t increment = 0;
        for (int k = 0; k < bits; ++k) {
            const int v = next();
            if (v < 0) return;
            increment = increment << 1 | v;
        }
        out->push_back(increment);
    }
}

// The coding type of the first picture header in the bytes (0 I, 1 P, 2 B,
// 3 S); -1 without one.
int pictureType(const std::vector<unsigned char>& bytes) {
    for (size_t i = 0; i + 4 < bytes.size(); ++i) {
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0xB6) return bytes[i + 4] >> 6;
    }
    return -1;
}

// The B pictures right after the key picture in the file, which an open
// group shows before it: they draw on the picture before the key picture,
// lost with the zeros, and cannot be decoded. Their places among the
// chunks.
std::vector<size_t> leadingPictures(BlockReader& reader, const std::vector<FoundChunk>& chunks, size_t key) {
    constexpr size_t kMostLeading = 8;
    std::vector<size_t> leading;
    for (size_t i = key + 1; i < chunks.size() && leading.size() < kMostLeading; ++i) {
        if (!isPicture(chunks[i]) || std::memcmp(chunks[i].name, chunks[key].name, 2) != 0) continue;
        if (pictureType(payloadHead(reader, chunks[i], kPictureHead)) != 2) break;
        leading.push_back(i);
    }
    return leading;
}

// Pictures a second as rate over scale: the time resolution over the least
// step between the times of the pictures from the key picture on (their
// order in the file is not the order shown), else 25.
std::pair<uint32_t, uint32_t> pictureRate(BlockReader& reader, const std::vector<FoundChunk>& chunks,
                                          const KeyPicture& key) {
    if (key.resolution <= 0) return {25, 1};
    // The steps between any two of the first pictures' times: in the order
    // shown, each is a picture time from the next.
    std::vector<int64_t> increments;
    for (size_t i = key.chunk; i < chunks.size() && increments.size() < kTimedPictures; ++i) {
        if (!isPicture(chunks[i]) || chunks[i].size == 0) continue;
        pictureIncrements(payloadHead(reader, chunks[i], kTimedPictureBytes), key.resolution, &increments);
    }
    int64_t step = 0;
    for (size_t i = 0; i < increments.size(); ++i) {
        for (size_t j = i + 1; j < increments.size(); ++j) {
            const int64_t d = std::abs(increments[j] - increments[i]);
            if (d > 0 && (step == 0 || d < step)) step = d;
        }
    }
    // Fewer than one picture a second, or more than 1000, is no rate a
    // movie has: the steps were not read right.
    if (step == 0 || key.resolution / step > 1000) return {25, 1};
    return {static_cast<uint32_t>(key.resolution), static_cast<uint32_t>(step)};
}

// The sound: MPEG audio whose first chunk after the key picture begins with
// a frame header.
struct Sound {
    bool found = false;
    MpegAudioFrameHeader frame;
    // One frame a chunk (timed by chunks), else timed by bytes.
    bool framePerChunk = false;
    int stream = -1;
};

Sound findSound(BlockReader& reader, const std::vector<FoundChunk>& chunks, size_t from) {
    Sound sound;
    int whole = 0;
    int looked = 0;
    for (size_t i = from; i < chunks.size() && looked < 3; ++i) {
        if (!isSound(chunks[i]) || chunks[i].size == 0) continue;
        const int stream = riff::streamNumberOf(chunks[i].name);
        if (sound.stream >= 0 && stream != sound.stream) continue;
        const std::vector<unsigned char> head = payloadHead(reader, chunks[i], kSoundHead);
        MpegAudioFrameHeader frame;
        if (!frame.parse(head.data(), static_cast<int32_t>(head.size())) || frame.frameBytes == 0) {
            if (looked == 0) return sound;
            break;
        }
        if (looked == 0) {
            sound.found = true;
            sound.frame = frame;
            sound.stream = stream;
        }
        whole += chunks[i].size == frame.frameBytes ? 1 : 0;
        ++looked;
    }
    sound.framePerChunk = sound.found && whole == looked;
    return sound;
}

// The index entries, where the index names the chunks found after the
// zeros: `base` then turns an entry's offset into a file position.
struct Entries {
    std::vector<unsigned char> bytes;
    int64_t base = 0;
    bool named = false;
};

Entries readIndex(BlockReader& reader, int64_t fileSize, int64_t at, const std::vector<FoundChunk>& chunks) {
    Entries entries;
    unsigned char header[kHeader];
    if (at < 0 || !reader.get(at, header, kHeader)) return entries;
    const int64_t size =
        std::min<int64_t>({riff::read32(header + 4), fileSize - at - kHeader, kMostIndexBytes}) / kEntry * kEntry;
    if (size <= 0) return entries;
    entries.bytes.resize(static_cast<size_t>(size));
    if (!reader.get(at + kHeader, entries.bytes.data(), size)) {
        entries.bytes.clear();
        return entries;
    }
    std::unordered_set<int64_t> offsets;
    for (int64_t e = 0; e < size; e += kEntry) offsets.insert(riff::read32(entries.bytes.data() + e + 8));
    // The first chunk found has an entry of its name and size; the offset
    // form (from the "movi" FourCC or the file's start) is whichever puts
    // the chunks after it on entries too.
    if (chunks.empty()) return entries;
    const FoundChunk& first = chunks.front();
    for (int64_t e = 0; e < size; e += kEntry) {
        const unsigned char* entry = entries.bytes.data() + e;
        if (!std::equal(entry, entry + 4, first.name) || riff::read32(entry + 12) != first.size) continue;
        const int64_t base = first.at - riff::read32(entry + 8);
        size_t agree = 0;
        for (size_t c = 1; c < chunks.size() && c <= kWitnesses; ++c) agree += offsets.count(chunks[c].at - base);
        if (agree == std::min(kWitnesses, chunks.size() - 1)) {
            entries.base = base;
            entries.named = true;
            return entries;
        }
    }
    return entries;
}

void put32(std::string* out, uint32_t value) {
    unsigned char bytes[4];
    riff::write32(bytes, value);
    out->append(reinterpret_cast<const char*>(bytes), 4);
}

void put16(std::string* out, uint16_t value) {
    unsigned char bytes[2];
    riff::write16(bytes, value);
    out->append(reinterpret_cast<const char*>(bytes), 2);
}

void putChunk(std::string* out, const char* name, const std::string& payload) {
    out->append(name, 4);
    put32(out, static_cast<uint32_t>(payload.size()));
    *out += payload;
    if (payload.size() % 2 != 0) out->push_back('\0');
}

void putList(std::string* out, const char* type, const std::string& contents) {
    out->append("LIST", 4);
    put32(out, static_cast<uint32_t>(contents.size() + 4));
    out->append(type, 4);
    *out += contents;
}

struct Movie {
    KeyPicture key;
    std::pair<uint32_t, uint32_t> rate;
    int videoStream = 0;
    uint32_t pictures = 0;
    Sound sound;
    uint32_t soundChunks = 0;
    uint64_t soundBytes = 0;
    // The sound's late start against the first picture, in its own units.
    uint32_t soundStart = 0;
    bool indexed = false;
};

std::string streamHeader(const char* type, const char* handler, uint32_t scale, uint32_t rate, uint32_t start,
                         uint32_t length, uint32_t sampleSize, int32_t width, int32_t height) {
    std::string h;
    h.append(type, 4);
    h.append(handler, 4);
    put32(&h, 0);  // flags
    put16(&h, 0);  // priority
    put16(&h, 0);  // language
    put32(&h, 0);  // initial frames
    put32(&h, scale);
    put32(&h, rate);
    put32(&h, start);
    put32(&h, length);
    put32(&h, 1 << 20);
    put32(&h, 0xFFFFFFFFu);
    put32(&h, sampleSize);
    put16(&h, 0);
    put16(&h, 0);
    put16(&h, static_cast<uint16_t>(width));
    put16(&h, static_cast<uint16_t>(height));
    return h;
}

std::string videoList(const Movie& m) {
    std::string list;
    putChunk(&list, "strh",
             streamHeader("vids", "ZB50", m.rate.second, m.rate.first, 0, m.pictures, 0, m.key.width, m.key.height));
    std::string format;
    put32(&format, 40);
    put32(&format, static_cast<uint32_t>(m.key.width));
    put32(&format, static_cast<uint32_t>(m.key.height));
    put16(&format, 1);
    put16(&format, 24);
    format.append("ZB50", 4);
    put32(&format, static_cast<uint32_t>(m.key.width * m.key.height * 3));
    put32(&format, 0);
    put32(&format, 0);
    put32(&format, 0);
    put32(&format, 0);
    putChunk(&list, "strf", format);
    std::string out;
    putList(&out, "strl", list);
    return out;
}

std::string soundList(const Movie& m) {
    const MpegAudioFrameHeader& frame = m.sound.frame;
    std::string list;
    // Timed by chunks, each one frame, as muxers write MP3; else by bytes.
    if (m.sound.framePerChunk) {
        putChunk(&list, "strh",
                 streamHeader("auds", "\0\0\0\0", frame.samplesPerFrame, frame.sampleRate, m.soundStart,
                              m.soundChunks, 0, 0, 0));
    } else {
        putChunk(&list, "strh",
                 streamHeader("auds", "\0\0\0\0", 1, frame.bitrate / 8, m.soundStart,
                              static_cast<uint32_t>(std::min<uint64_t>(m.soundBytes, 0xFFFFFFFFu)), 1, 0, 0));
    }
    std::string format;
    put16(&format, 0x55);
    put16(&format, frame.channels);
    put32(&format, frame.sampleRate);
    put32(&format, frame.bitrate / 8);
    put16(&format, m.sound.framePerChunk ? static_cast<uint16_t>(frame.samplesPerFrame) : 1);
    put16(&format, 0);
    put16(&format, 12);
    put16(&format, 1);
    put32(&format, 2);
    put16(&format, static_cast<uint16_t>(frame.frameBytes));
    put16(&format, 1);
    put16(&format, 0);
    putChunk(&list, "strf", format);
    std::string out;
    putList(&out, "strl", list);
    return out;
}

// A stream list that holds a stream number no stream is recovered for, so
// the streams after it keep their numbers.
std::string placeholderList() {
    std::string list;
    putChunk(&list, "strh", streamHeader("txts", "\0\0\0\0", 1, 1, 0, 0, 0, 0, 0));
    std::string out;
    putList(&out, "strl", list);
    return out;
}

std::string headerList(const Movie& m) {
    const int streams = std::max(m.videoStream, m.sound.found ? m.sound.stream : 0) + 1;
    std::string main;
    put32(&main, static_cast<uint32_t>(std::llround(1e6 * m.rate.second / m.rate.first)));
    put32(&main, 0);
    put32(&main, 0);
    put32(&main, (m.indexed ? 0x10u : 0u) | 0x100u);
    put32(&main, m.pictures);
    put32(&main, 0);
    put32(&main, static_cast<uint32_t>(streams));
    put32(&main, 1 << 20);
    put32(&main, static_cast<uint32_t>(m.key.width));
    put32(&main, static_cast<uint32_t>(m.key.height));
    for (int i = 0; i < 4; ++i) put32(&main, 0);
    std::string contents;
    putChunk(&contents, "avih", main);
    for (int s = 0; s < streams; ++s) {
        if (s == m.videoStream) {
            contents += videoList(m);
        } else if (m.sound.found && s == m.sound.stream) {
            contents += soundList(m);
        } else {
            contents += placeholderList();
        }
    }
    std::string out;
    putList(&out, "hdrl", contents);
    return out;
}

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", s);
    return text;
}

// The sound that the index puts before the first picture kept (the
// `lostPictures` before it, in the original's time) is left out where it
// lies after the key picture in the file, chunk by chunk, down to the chunk
// that starts within half its time of that picture (the writer interleaves
// the sound with the pictures loosely); the chunks left out join
// `passedOver`. Answers the start, in the sound stream header's units, of
// sound that starts later than that picture.
uint32_t alignSound(const Entries& entries, int64_t keyAt, int64_t lostPictures, Movie* m,
                    std::unordered_set<int64_t>* passedOver) {
    const MpegAudioFrameHeader& frame = m->sound.frame;
    const double first = static_cast<double>(lostPictures) * m->rate.second / m->rate.first;
    const double byteRate = frame.bitrate / 8.0;
    const double frameSeconds = static_cast<double>(frame.samplesPerFrame) / frame.sampleRate;
    const auto* bytes = entries.bytes.data();
    double at = 0.0;
    double keptFrom = -1.0;
    for (size_t e = 0; e < entries.bytes.size() && keptFrom < 0; e += kEntry) {
        if (!riff::isSoundId(bytes + e) || riff::streamNumberOf(bytes + e) != m->sound.stream) continue;
        const int64_t position = entries.base + riff::read32(bytes + e + 8);
        const uint32_t size = riff::read32(bytes + e + 12);
        const double seconds = m->sound.framePerChunk ? (size > 0 ? frameSeconds : 0.0) : size / byteRate;
        if (position >= keyAt) {
            if (at + seconds / 2 >= first) {
                keptFrom = at;
                break;
            }
            passedOver->insert(position);
            --m->soundChunks;
            m->soundBytes -= size;
        }
        at += seconds;
    }
    if (!(keptFrom > first)) return 0;
    const double late = keptFrom - first;
    return static_cast<uint32_t>(std::llround(m->sound.framePerChunk ? late / frameSeconds : late * byteRate));
}

// Without the index the sound's place is not known; a writer puts the sound
// of a picture's time beside it, so the sound from the key picture on is
// taken to start with it, and the sound of the B pictures passed over after
// it (`leadingSeconds`) is left out chunk by chunk the same way.
void alignSoundByChunks(const std::vector<FoundChunk>& chunks, size_t key, double leadingSeconds, Movie* m,
                        std::unordered_set<int64_t>* passedOver) {
    const MpegAudioFrameHeader& frame = m->sound.frame;
    const double frameSeconds = static_cast<double>(frame.samplesPerFrame) / frame.sampleRate;
    double at = 0.0;
    for (size_t i = key + 1; i < chunks.size(); ++i) {
        if (!isSound(chunks[i]) || riff::streamNumberOf(chunks[i].name) != m->sound.stream) continue;
        const double seconds =
            m->sound.framePerChunk ? (chunks[i].size > 0 ? frameSeconds : 0.0) : chunks[i].size * 8.0 / frame.bitrate;
        if (at + seconds / 2 >= leadingSeconds) return;
        passedOver->insert(chunks[i].at);
        --m->soundChunks;
        m->soundBytes -= chunks[i].size;
        at += seconds;
    }
}

}  // namespace

AviLostStart::Repair AviLostStart::repair(const AviByteReader& read, int64_t fileSize) {
    Repair repair;
    const AviDataSearch::Reader search = [&read, fileSize](int64_t position, unsigned char* bytes,
                                                            int64_t count) -> int64_t {
        const int64_t wanted = std::min(count, fileSize - position);
        return wanted > 0 && read(position, bytes, wanted) ? wanted : 0;
    };
    const AviDataSearch::Found found = AviDataSearch::find(search, fileSize);
    if (found.firstChunk < 0) {
        repair.refusal = AviDataSearch::whyDamaged(found, fileSize);
        return repair;
    }
    const std::string zeros = "its first " + AviDataSearch::amountOfBytes(found.zerosEnd) + " are zeros";
    BlockReader reader(read, fileSize);
    const Walk walk = walkChunks(reader, search, fileSize, found.firstChunk);
    const std::vector<FoundChunk>& chunks = walk.chunks;
    const int64_t indexAt = walk.index;
    const int64_t walkEnd = walk.end;
    Movie m;
    if (!findKeyPicture(reader, chunks, &m.key)) {
        repair.refusal = "it is damaged: " + zeros +
                         ", and the description of its pictures was lost with them: no picture after them "
                         "that the player can decode without it repeats it";
        repair.detail = std::to_string(chunks.size()) + " chunks found from byte " +
                        std::to_string(found.firstChunk) + ", none a key picture with its stream headers";
        return repair;
    }
    const FoundChunk& key = chunks[m.key.chunk];
    m.videoStream = riff::streamNumberOf(key.name);
    m.rate = pictureRate(reader, chunks, m.key);
    m.sound = findSound(reader, chunks, m.key.chunk);
    const std::vector<size_t> leading = leadingPictures(reader, chunks, m.key.chunk);
    std::unordered_set<int64_t> passedOver;
    for (size_t i : leading) passedOver.insert(chunks[i].at);
    for (size_t i = m.key.chunk; i < chunks.size(); ++i) {
        const int stream = riff::streamNumberOf(chunks[i].name);
        if (isPicture(chunks[i]) && stream == m.videoStream) ++m.pictures;
        if (isSound(chunks[i]) && stream == m.sound.stream) {
            ++m.soundChunks;
            m.soundBytes += chunks[i].size;
        }
    }
    m.pictures += walk.picturesAfter[static_cast<size_t>(m.videoStream)];
    if (m.sound.found) {
        m.soundChunks += walk.soundsAfter[static_cast<size_t>(m.sound.stream)];
        m.soundBytes += walk.soundBytesAfter[static_cast<size_t>(m.sound.stream)];
    }
    m.pictures -= static_cast<uint32_t>(leading.size());

    // The index where it names the chunks found: the pictures lost before
    // the key picture are counted, and the sound lost with them.
    const Entries entries = readIndex(reader, fileSize, indexAt, chunks);
    m.indexed = entries.named;
    const int64_t moviFourCC = key.at - 4;
    std::string index;
    int64_t lostPictures = -1;
    if (m.indexed) {
        const auto* bytes = entries.bytes.data();
        const auto positionOf = [&entries, bytes](size_t e) { return entries.base + riff::read32(bytes + e + 8); };
        lostPictures = 0;
        for (size_t e = 0; e < entries.bytes.size(); e += kEntry) {
            const int64_t at = positionOf(e);
            if (riff::isPictureId(bytes + e) && riff::streamNumberOf(bytes + e) == m.videoStream &&
                (at < key.at || passedOver.count(at) != 0)) {
                ++lostPictures;
            }
        }
        if (m.sound.found) {
            m.soundStart = alignSound(entries, key.at, lostPictures, &m, &passedOver);
        }
        std::string kept;
        for (size_t e = 0; e < entries.bytes.size(); e += kEntry) {
            const int64_t at = positionOf(e);
            if (at < key.at || passedOver.count(at) != 0) continue;
            kept.append(reinterpret_cast<const char*>(bytes + e), 8);
            put32(&kept, static_cast<uint32_t>(at - moviFourCC));
            kept.append(reinterpret_cast<const char*>(bytes + e + 12), 4);
        }
        const size_t dropped = entries.bytes.size() - kept.size();
        putChunk(&index, "idx1", kept);
        // The entries left out: what follows the index is read as padding.
        if (dropped > 0) {
            index.append("JUNK", 4);
            put32(&index, static_cast<uint32_t>(dropped - kHeader));
        }
    } else {
        if (m.sound.found && !leading.empty()) {
            alignSoundByChunks(chunks, m.key.chunk,
                               static_cast<double>(leading.size()) * m.rate.second / m.rate.first, &m, &passedOver);
        }
        // An index that does not name the chunks found is passed over: the
        // movie is indexed by its chunks.
        if (indexAt >= 0) index.append("JUNK", 4);
    }

    std::string header;
    const int64_t dataEnd = indexAt >= 0 ? indexAt : walkEnd;
    std::string hdrl = headerList(m);
    const int64_t riffEnd = m.indexed ? indexAt + kHeader + static_cast<int64_t>(entries.bytes.size()) : dataEnd;
    header.append("RIFF", 4);
    put32(&header, static_cast<uint32_t>(std::min<int64_t>(riffEnd - 8, 0xFFFFFFFFLL)));
    header.append("AVI ", 4);
    header += hdrl;
    // Padding up to the movi list's header, which ends where the key
    // picture's chunk begins.
    const int64_t listAt = moviFourCC - kHeader;
    const int64_t padding = listAt - static_cast<int64_t>(header.size());
    if (padding != 0 && padding < kHeader) {
        repair.refusal = "it is damaged: " + zeros + ", and too little of it is left to play";
        return repair;
    }
    if (padding > 0) {
        header.append("JUNK", 4);
        put32(&header, static_cast<uint32_t>(padding - kHeader));
        header.append(static_cast<size_t>(padding - kHeader), '\0');
    }
    header.append("LIST", 4);
    put32(&header, static_cast<uint32_t>(std::min<int64_t>(dataEnd - moviFourCC, 0xFFFFFFFFLL)));
    header.append("movi", 4);

    auto patches = std::make_shared<std::vector<SourcePatch>>();
    patches->push_back({0, std::move(header)});
    if (!index.empty()) patches->push_back({indexAt, std::move(index)});
    for (const int64_t at : passedOver) patches->push_back({at, "JUNK"});
    repair.patches = std::move(patches);

    const double keptSeconds = static_cast<double>(m.pictures) * m.rate.second / m.rate.first;
    if (lostPictures > 0) {
        const double lostSeconds = static_cast<double>(lostPictures) * m.rate.second / m.rate.first;
        repair.leftOut = zeros + ": its header and the first " + seconds(lostSeconds) + " s of the movie (" +
                         std::to_string(lostPictures) + (lostPictures == 1 ? " picture" : " pictures") +
                         ") are lost and left out; the " + seconds(keptSeconds) + " s after them play";
    } else {
        repair.leftOut = zeros + ": its header and the pictures that stood there are lost and left out; the " +
                         seconds(keptSeconds) + " s after them play";
    }
    repair.detail = "movie data found from byte " + std::to_string(found.firstChunk) + " (zeros up to byte " +
                    std::to_string(found.zerosEnd) + "), played from the key picture at byte " +
                    std::to_string(key.at) + ": " + std::to_string(m.key.width) + "x" + std::to_string(m.key.height) +
                    ", " + std::to_string(m.rate.first) + "/" + std::to_string(m.rate.second) +
                    " pictures a second, " + std::to_string(m.pictures) + " pictures, " +
                    (m.sound.found ? std::to_string(m.soundChunks) + " MP3 sound chunks" : std::string("no sound")) +
                    (m.indexed ? ", its index kept" : indexAt >= 0 ? ", its index passed over" : ", no index");
    return repair;
}
