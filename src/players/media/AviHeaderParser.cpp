#include "players/media/AviHeaderParser.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "framework/ProcessLog.h"
#include "players/media/AviExtendedIndex.h"
#include "players/media/HeaderChunk.h"
#include "players/media/RiffBytes.h"
#include "players/media/VideoKind.h"
#include "tools/MemoryBuffer.h"

namespace {

enum StreamKind { noStream = 0, videoStream = 1, audioStream = 2 };

// The stream header fields read, from the start of its payload.
constexpr int64_t kStreamHeaderBytes = 48;
constexpr int64_t kScaleAt = 20;
constexpr int64_t kRateAt = 24;
constexpr int64_t kStartAt = 28;
constexpr int64_t kLengthAt = 32;
constexpr int64_t kSampleSizeAt = 44;
// Without a usable scale or rate a video stream plays at this rate.
constexpr double kDefaultFrameRate = 25.0;
// No movie shows more pictures a second (a rate of 0xFFFFFFFF over 1 put a
// whole movie into a nanosecond: "0 s", every picture late), and none shows
// a picture for more than a day. A stream header that says more or less is
// damaged.
constexpr double kFastestFrameRate = 1000.0;
constexpr double kSlowestFrameRate = 1.0 / 86400.0;

bool isPlausibleFrameRate(double frameRate) {
    return frameRate >= kSlowestFrameRate && frameRate <= kFastestFrameRate;
}

std::string rateText(double frameRate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", frameRate);
    return text;
}

// Two rates further apart than this factor are no rounding of one
// another: one of them is damaged.
constexpr double kFarApart = 2.0;
// Two rates closer than this are one rate as two writers round it (30000
// over 1001 beside 33367 microseconds).
constexpr double kNearlyAlike = 1.03;
// A length of the pictures within this factor of the sound's agrees with
// it.
constexpr double kLengthsAgree = 1.5;
// ... and within this one it is the sound's length, which decides
// between two rates a few per cent or more apart.
constexpr double kLengthsClose = 1.05;

// How many times the larger of two positive numbers holds the smaller.
double ratio(double a, double b) { return a > b ? a / b : b / a; }

// What the rest of the header says of a video stream's rate besides its
// stream header: the main header's picture time, the stream's picture
// count and the length of the sound (0 where unknown).
struct RateWitnesses {
    uint32_t mainMicroseconds = 0;
    // The main header's count of pictures.
    uint32_t mainFrameCount = 0;
    uint32_t frameCount = 0;
    double soundSeconds = 0.0;
};

// Whether a whole number lies a bit or two from a value that is a whole
// number too (within rounding): the shape of a flipped bit.
bool bitsFrom(uint32_t stored, double wholeValue) {
    const double rounded = std::round(wholeValue);
    if (rounded < 1.0 || rounded > 4294967295.0 || std::fabs(wholeValue - rounded) > 1e-3 * rounded) return false;
    const auto apart = static_cast<uint32_t>(rounded) ^ stored;
    return apart != 0 && std::bitset<32>(apart).count() <= 2;
}

// Without sound, the main header's picture time outweighs the stream
// header's rate where the main header is written whole (its picture count
// is the stream's) and the two differ as a flipped bit or two of the
// stream header's rate or scale would make them differ, not as one of the
// main header's picture time would: 25 pictures a second read as 89 where
// a bit of the rate flipped.
bool streamRateFlipped(uint32_t rate, uint32_t scale, double main, const RateWitnesses& witnesses) {
    if (witnesses.mainFrameCount == 0 || witnesses.mainFrameCount != witnesses.frameCount) return false;
    const double stated = static_cast<double>(rate) / scale;
    if (bitsFrom(witnesses.mainMicroseconds, 1e6 / stated)) return false;
    return bitsFrom(rate, main * scale) || bitsFrom(scale, rate / main);
}

// Whether a stated rate that lies apart from the main header's is the
// damaged one: the sound lasts as long as the pictures do at the main
// header's rate, not at the stated one (closely, where the two lie a few
// per cent apart: a bit flipped from 25 to 17 played the pictures 1.5
// times too slow against the sound); without a sound that tells, when the
// stated rate lies far off and puts the pictures more than a second apart
// and the main header's does not (a flipped bit of the scale put them 23
// hours apart, and the movie seemed to hang).
bool mainRateHolds(uint32_t rate, uint32_t scale, double main, const RateWitnesses& witnesses) {
    const double stated = static_cast<double>(rate) / scale;
    const double apart = ratio(stated, main);
    if (apart <= kNearlyAlike) return false;
    if (witnesses.soundSeconds > 0.0 && witnesses.frameCount > 0) {
        const double atMain = witnesses.frameCount / main;
        const double atStated = witnesses.frameCount / stated;
        const double fromMain = ratio(atMain, witnesses.soundSeconds);
        const double fromStated = ratio(atStated, witnesses.soundSeconds);
        if (fromMain < fromStated && fromMain <= (apart > kFarApart ? kLengthsAgree : kLengthsClose)) return true;
        if (fromStated <= kLengthsAgree) return false;
    }
    if (apart <= kFarApart) return false;
    if (witnesses.soundSeconds <= 0.0 && streamRateFlipped(rate, scale, main, witnesses)) return true;
    return stated < 1.0 && main >= 1.0;
}

// The pictures a second of a video stream: its stream header's rate over
// its scale, unless the rest of the header contradicts it (mainRateHolds);
// where those give no rate a movie can have, the main header's picture
// time, which writers fill in from the same numbers; else 25 (a rate of 0),
// the stream header's rate (pictures more than a day apart, which the play
// model refuses) or 25 (more than 1000 a second).
double frameRateOf(uint32_t rate, uint32_t scale, const RateWitnesses& witnesses) {
    const uint32_t mainMicroseconds = witnesses.mainMicroseconds;
    const bool given = rate != 0 && scale != 0;
    const double stated = given ? static_cast<double>(rate) / static_cast<double>(scale) : 0.0;
    const double main = mainMicroseconds != 0 ? 1e6 / mainMicroseconds : 0.0;
    const bool plausible = given && isPlausibleFrameRate(stated);
    if (plausible && !(isPlausibleFrameRate(main) && mainRateHolds(rate, scale, main, witnesses))) return stated;
    const std::string says = given ? rateText(stated) + " pictures a second (" + std::to_string(rate) + " over " +
                                         std::to_string(scale) + ")"
                                   : "no picture rate (" + std::to_string(rate) + " over " + std::to_string(scale) + ")";
    if (isPlausibleFrameRate(main)) {
        writeProcessLog("AVI video stream header: it gives " + says + "; the main header's picture time of " +
                        std::to_string(mainMicroseconds) + " microseconds is used, " + rateText(main) +
                        " pictures a second");
        return main;
    }
    if (!given) return kDefaultFrameRate;
    if (stated < kSlowestFrameRate) return stated;
    writeProcessLog("AVI video stream header: " + std::to_string(rate) + " over " + std::to_string(scale) +
                    " is no picture rate; the pictures are played at 25 a second");
    return kDefaultFrameRate;
}

// The bytes of a chunk's payload that lie inside the data: its stated
// size, cut at the end of the data.
int64_t heldPayload(int64_t payloadAt, int64_t stated, int64_t length) {
    return std::max<int64_t>(0, std::min(stated, length - payloadAt));
}

// A data chunk's name: a stream number, then "dc", "db" or "wb".
bool isDataChunkName(const unsigned char* c) {
    if (!riff::isHexDigit(c[0]) || !riff::isHexDigit(c[1])) return false;
    return (c[2] == 'd' && (c[3] == 'c' || c[3] == 'b')) || (c[2] == 'w' && c[3] == 'b');
}

bool isPrintableName(const unsigned char* c) {
    return std::all_of(c, c + 4, [](unsigned char ch) { return ch >= 0x20 && ch < 0x7F; });
}

// The header of a list of that type.
bool isListOf(const unsigned char* c, const char* type) {
    return riff::isFourCC(c, "LIST") && riff::isFourCC(c + 8, type);
}

// What the header list holds: the main header, stream lists, the extended
// header's list and padding.
bool isHeaderListPart(const unsigned char* c) {
    return riff::isFourCC(c, "avih") || riff::isFourCC(c, "JUNK") || isListOf(c, "strl") || isListOf(c, "odml");
}

// What a chunk that follows a data chunk may be named.
bool followsData(const unsigned char* c) {
    return isDataChunkName(c) || riff::isFourCC(c, "JUNK") || riff::isFourCC(c, "LIST") || riff::isFourCC(c, "idx1");
}

// Whether the chunk at `at` leads by its size to a movi list header within
// the `n` bytes held.
bool leadsToMoviList(const unsigned char* data, int64_t at, int64_t n) {
    const int64_t next = at + 8 + AVIChunk::padToEven(riff::read32(data + at + 4));
    return next + 12 <= n && isListOf(data + next, "movi");
}

// The first movi list header in [from, to) of the `n` bytes held; -1 when
// there is none.
int64_t moviListHeaderIn(const unsigned char* data, int64_t from, int64_t to, int64_t n) {
    for (int64_t at = std::max<int64_t>(from, 0); at < to && at + 12 <= n; ++at) {
        const auto* found = static_cast<const unsigned char*>(std::memchr(data + at, 'L', static_cast<size_t>(to - at)));
        if (found == nullptr) return -1;
        at = found - data;
        if (at + 12 <= n && isListOf(found, "movi")) return at;
    }
    return -1;
}

// The first even position from `from` on, within the `n` bytes held, at
// which a data chunk stands whose size leads to another chunk or past the
// bytes held; -1 when there is none.
int64_t firstDataChunk(const unsigned char* data, int64_t from, int64_t n) {
    for (int64_t at = from + from % 2; at + 8 <= n; at += 2) {
        if (!isDataChunkName(data + at)) continue;
        const int64_t next = at + 8 + AVIChunk::padToEven(riff::read32(data + at + 4));
        if (next + 8 > n || followsData(data + next)) return at;
    }
    return -1;
}

// Whether the list whose contents are the `k` bytes from `at` is typed
// "movi" by damage: what it holds is no movie data (the tags of an "INFO"
// list, say), and its size leads, past a few chunks (padding), to another
// movi list header among the `n` bytes held: where that one stands, else -1.
int64_t moviListAfterMistyped(const unsigned char* data, int64_t at, int64_t k, int64_t n) {
    if (k < 8 || at + 8 > n || followsData(data + at) || riff::isFourCC(data + at, "ix00") ||
        riff::isFourCC(data + at, "ix01")) {
        return -1;
    }
    constexpr int kChunksBetween = 4;
    int64_t next = at + k;
    for (int c = 0; c <= kChunksBetween && next + 12 <= n; ++c) {
        if (isListOf(data + next, "movi")) return next;
        if (!isPrintableName(data + next)) return -1;
        next += 8 + AVIChunk::padToEven(riff::read32(data + next + 4));
    }
    return -1;
}

}  // namespace

bool AviHeaderParser::parseRiff(HeaderChunk& header, int64_t* needed) const {
    if (needed != nullptr) *needed = kListHeader;
    const unsigned char* data = header.getData();
    if (data == nullptr) return false;
    const int64_t n = std::min<int64_t>(std::max(header.getSize(), 0), header.getMemoryBuffer()->getSize());
    const unsigned char* headerList = nullptr;
    int64_t headerListLength = 0;
    // Where the bytes after the header list that the walk took for padding
    // begin: the payload of the chunk stepped over last.
    int64_t paddingFrom = 0;
    int64_t pos = 0;
    while (pos + 8 <= n) {
        const unsigned char* fourCC = data + pos;
        int64_t k = AVIChunk::padToEven(riff::read32(data + pos + 4));
        pos += 8;
        if (riff::isFourCC(fourCC, "RIFF")) {
            if (pos + 4 > n) {
                pos -= 8;
                break;
            }
            stepOverFormType(data, pos);
            pos += 4;
            continue;
        }
        if (riff::isFourCC(fourCC, "AVI ")) {
            pos -= 4;
            continue;
        }
        if (headerList != nullptr) {
            const int64_t at = pos - 8;
            if (!riff::isFourCC(fourCC, "LIST") && leadsToMoviList(data, at, n)) {
                // Padding before the movi list, whatever its name says.
                tellRenamedPadding(fourCC, at);
                pos += k;
                continue;
            }
            if (takeMisplacedMoviList(header, at, n, paddingFrom, headerList, headerListLength) ||
                takeDamagedMoviList(header, at, n, headerList, headerListLength)) {
                return true;
            }
            paddingFrom = pos;
        }
        if (!riff::isFourCC(fourCC, "LIST")) {
            pos += k;
            continue;
        }
        if (pos + 4 > n) {
            pos -= 8;
            break;
        }
        const unsigned char* listType = data + pos;
        pos += 4;
        k = std::max<int64_t>(k - 4, 0);
        const int64_t realMovi = riff::isFourCC(listType, "movi") ? moviListAfterMistyped(data, pos, k, n) : -1;
        if (realMovi >= 0) {
            writeProcessLog("AVI header: the list at byte " + std::to_string(pos - 12) +
                            " is typed \"movi\" but holds no movie data; the movi list after it, at byte " +
                            std::to_string(realMovi) + ", is read");
            pos += k;
            continue;
        }
        if (riff::isFourCC(listType, "movi")) {
            header.setSize(static_cast<int32_t>(pos - 8));
            if (k > 0) header.setMoviSize(k);
            parseHeaderList(headerList, headerListLength, header);
            return true;
        }
        // One header list is expected: a second one is passed over. A list
        // that begins with the main header is the header list whatever its
        // type says (a damaged type left the movie without its streams).
        const bool mistypedHeaderList = !riff::isFourCC(listType, "hdrl") && headerList == nullptr &&
                                        pos + 8 <= n && riff::isFourCC(data + pos, "avih");
        if (mistypedHeaderList) {
            writeProcessLog("AVI header: the list at byte " + std::to_string(pos - 12) + " is typed " +
                            VideoKind::quoted(std::string(reinterpret_cast<const char*>(listType), 4)) +
                            " but begins with the main header; it is read as the header list");
        }
        if ((riff::isFourCC(listType, "hdrl") || mistypedHeaderList) && headerList == nullptr) {
            const int64_t end = headerListEnd(data, pos, pos + k, n);
            if (end < 0) {
                // Its parts reach past the bytes held: read on to them.
                if (needed != nullptr) *needed = -end;
                header.clearVideoStreams();
                header.clearAudioStreams();
                return false;
            }
            headerList = data + pos;
            headerListLength = std::min(end, n) - pos;
            pos = end;
            paddingFrom = end;
            continue;
        }
        pos += k;
    }
    if (needed != nullptr) *needed = pos + kListHeader;
    header.clearVideoStreams();
    header.clearAudioStreams();
    return false;
}

void AviHeaderParser::stepOverFormType(const unsigned char* data, int64_t at) const {
    // The form type of the first RIFF form is "AVI ". One typed otherwise
    // (the "AVIX" of the later parts of the extended format, or a damaged
    // type) is read as the header form all the same: its lists say what it
    // is, and ffmpeg reads it so.
    if (at != 8 || riff::isFourCC(data + at, "AVI ")) return;
    const std::string type(reinterpret_cast<const char*>(data + at), 4);
    writeProcessLog("AVI header: the file's first RIFF form is typed " + VideoKind::quoted(type) +
                    "; it is read as the AVI header form");
}

int64_t AviHeaderParser::headerListEnd(const unsigned char* data, int64_t start, int64_t statedEnd, int64_t n) const {
    // The parts of the header list are walked by their own sizes. Where the
    // list's size is damaged, they tell where it ends: a size that falls
    // inside a part (or short of a stream list) is too small, and the parts
    // after it belong to the list; a size that reaches past the movi list
    // is too large, and the list ends there.
    int64_t p = start;
    // Whether the walk has gone past the stated end, and met a part of a
    // header list there.
    bool beyond = false;
    bool partsBeyond = false;
    for (;;) {
        if (p + kListHeader > n) {
            if (p == statedEnd || (beyond && !partsBeyond)) return statedEnd;
            return -(p + kListHeader);
        }
        const unsigned char* name = data + p;
        if (isListOf(name, "movi")) {
            if (p != statedEnd) logHeaderListEnd(start, statedEnd, p, "the movi list begins");
            return p;
        }
        // Padding or another list after the stated end: the size is right.
        if (p == statedEnd && (!isHeaderListPart(name) || riff::isFourCC(name, "JUNK"))) return statedEnd;
        if (p >= statedEnd) beyond = true;
        if (!beyond) {
            if (!isPrintableName(name)) return statedEnd;
        } else if (isHeaderListPart(name)) {
            partsBeyond = true;
        } else {
            if (!partsBeyond || !isPrintableName(name)) return statedEnd;
            logHeaderListEnd(start, statedEnd, p, "its stream lists end");
            return p;
        }
        const int64_t end = p + 8 + AVIChunk::padToEven(riff::read32(name + 4));
        if (end + kListHeader > n) {
            // A part that crosses the stated end and reaches past the bytes
            // held is not followed: the stated size is taken, as ever.
            if (end <= statedEnd || beyond) return -(end + kListHeader);
            return statedEnd + kListHeader <= n ? statedEnd : -(statedEnd + kListHeader);
        }
        if (end > statedEnd) beyond = true;
        p = end;
    }
}

void AviHeaderParser::logHeaderListEnd(int64_t start, int64_t statedEnd, int64_t end, const char* where) const {
    writeProcessLog("AVI header: the header list's size (" + std::to_string(statedEnd - start + 4) +
                    ") is damaged; it is read to byte " + std::to_string(end) + ", where " + where);
}

void AviHeaderParser::tellRenamedPadding(const unsigned char* fourCC, int64_t at) const {
    if (riff::isFourCC(fourCC, "JUNK") || riff::isFourCC(fourCC, "junk")) return;
    writeProcessLog("AVI header: the chunk at byte " + std::to_string(at) + " is named " +
                    VideoKind::quoted(std::string(reinterpret_cast<const char*>(fourCC), 4)) +
                    ", but its size leads to the movi list; it is read as the padding before it");
}

bool AviHeaderParser::takeMisplacedMoviList(HeaderChunk& header, int64_t at, int64_t n, int64_t paddingFrom,
                                            const unsigned char* headerList, int64_t headerListLength) const {
    // After the header list the walk meets a name no writer gives, a data
    // chunk, or a chunk that claims more than the bytes held: where the
    // size of the padding before it is damaged (two bytes short, say), the
    // movi list's header stands a few bytes off, among the bytes the walk
    // took for padding or just past them. A movi list header is no chance
    // pattern there.
    const unsigned char* data = header.getData();
    if (at + 12 <= n && isListOf(data + at, "movi")) return false;
    const bool damagedName = !isPrintableName(data + at) || isDataChunkName(data + at);
    const int64_t end = at + 8 + AVIChunk::padToEven(riff::read32(data + at + 4));
    if (!damagedName && end + kListHeader <= n) return false;
    // A damaged name: the movi list comes before the movie data.
    const int64_t data0 = damagedName ? firstDataChunk(data, at, n) : -1;
    const int64_t list = moviListHeaderIn(data, paddingFrom, data0 < 0 ? n : data0, n);
    if (list < 0 || list == at) return false;
    writeProcessLog("AVI header: the chunk at byte " + std::to_string(at) + " (named " +
                    VideoKind::quoted(std::string(reinterpret_cast<const char*>(data + at), 4)) + ", " +
                    std::to_string(riff::read32(data + at + 4)) +
                    " bytes) is no chunk of the header: the size before it is damaged; the movi list begins at byte " +
                    std::to_string(list));
    const int64_t moviSize = std::max<int64_t>(AVIChunk::padToEven(riff::read32(data + list + 4)) - 4, 0);
    header.setSize(static_cast<int32_t>(list + 12 - 8));
    if (moviSize > 0) header.setMoviSize(moviSize);
    parseHeaderList(headerList, headerListLength, header);
    return true;
}

bool AviHeaderParser::takeDamagedMoviList(HeaderChunk& header, int64_t at, int64_t n,
                                          const unsigned char* headerList, int64_t headerListLength) const {
    // After the header list a writer puts lists and junk: a name no writer
    // gives (the zeros of a hole) or a data chunk stands where the movi
    // list's header was damaged, and the movie data begins at the data
    // chunk that follows.
    const unsigned char* fourCC = header.getData() + at;
    if (isPrintableName(fourCC) && !isDataChunkName(fourCC)) return false;
    const int64_t start = firstDataChunk(header.getData(), at, n);
    if (start < 0) return false;
    writeProcessLog("AVI header: the movi list's header at byte " + std::to_string(at) +
                    " is damaged; the movie data is read from its first chunk, at byte " + std::to_string(start));
    header.setSize(static_cast<int32_t>(start - 8));
    parseHeaderList(headerList, headerListLength, header);
    return true;
}

void AviHeaderParser::parseHeaderList(const unsigned char* bytes, int64_t length, HeaderChunk& header) const {
    header.clearVideoStreams();
    header.clearAudioStreams();
    header.setMainPictureMicroseconds(0);
    if (bytes == nullptr || length <= 8) return;
    int64_t p = 0;
    int32_t streams = 0;
    // The kind of the stream whose list is read.
    int kind = noStream;
    // Where the stream list read ends by its size; -1 outside one.
    int64_t streamListEnd = -1;
    uint32_t mainFrameCount = 0;
    while (p + 8 < length) {
        if (p >= streamListEnd) streamListEnd = -1;
        const unsigned char* fourCC = bytes + p;
        const int64_t k = AVIChunk::padToEven(riff::read32(bytes + p + 4));
        if (riff::isFourCC(fourCC, "LIST")) {
            // A list that begins with a stream header is a stream list,
            // whatever its type says.
            const bool mistyped = p + 20 <= length && !riff::isFourCC(bytes + p + 8, "strl") &&
                                  riff::isFourCC(bytes + p + 12, "strh");
            if (p + 12 <= length && (riff::isFourCC(bytes + p + 8, "strl") || mistyped)) streamListEnd = p + 8 + k;
            p += 8;  // into the list: its type is met next as a FourCC
            if (mistyped) {
                writeProcessLog("AVI header: a stream list is typed " +
                                VideoKind::quoted(std::string(reinterpret_cast<const char*>(bytes + p), 4)) +
                                "; it is read as a stream list");
                kind = noStream;
                p += 4;
            }
        } else if (riff::isFourCC(fourCC, "strl") || riff::isFourCC(fourCC, "odml")) {
            kind = noStream;
            p += 4;
        } else if (riff::isFourCC(fourCC, "indx") || riff::isFourCC(fourCC, "dmlh")) {
            const int64_t end = chunkEnd(bytes, length, p, streamListEnd);
            parseExtendedChunk(bytes, std::min(end, length), p, header, kind);
            p = end;
        } else if (riff::isFourCC(fourCC, "strh")) {
            kind = noStream;
            const int64_t end = chunkEnd(bytes, length, p, streamListEnd);
            parseStreamHeader(bytes, std::min(end, length), p, streams++, header, &kind);
            p = end;
            if (p + 8 <= length && riff::isFourCC(bytes + p, "strf")) {
                // A bitmap header begins with its own size, which counts
                // what follows it (the decoder's stream headers).
                const int64_t ownSize = kind == videoStream && p + 12 <= length ? riff::read32(bytes + p + 8) : -1;
                const int64_t formatEnd = chunkEnd(bytes, length, p, streamListEnd, ownSize);
                parseStreamFormat(bytes, std::min(formatEnd, length), p, header, kind);
                p = formatEnd;
            }
        } else if (streamListEnd > 0) {
            p = chunkEnd(bytes, length, p, streamListEnd);
        } else {
            // Of the main header only the picture time is kept: a stream
            // header's damaged rate gives way to it. "JUNK" and anything
            // else are passed over.
            if (riff::isFourCC(fourCC, "avih") && heldPayload(p + 8, k, length) >= 4) {
                header.setMainPictureMicroseconds(riff::read32(bytes + p + 8));
                // Its picture count tells whether it was written whole.
                mainFrameCount = heldPayload(p + 8, k, length) >= 20 ? riff::read32(bytes + p + 8 + 16) : 0;
            }
            p += 8 + k;
        }
    }
    // The main header may come after the stream lists: the rates are
    // chosen once the whole list is read.
    RateWitnesses witnesses;
    witnesses.mainMicroseconds = header.getMainPictureMicroseconds();
    witnesses.mainFrameCount = mainFrameCount;
    if (header.getAudioStreamCount() > 0) {
        const AviAudioStreamInfo& sound = header.getAudioStream(0);
        if (sound.streamRate != 0 && sound.scale != 0) {
            witnesses.soundSeconds = static_cast<double>(sound.length) * sound.scale / sound.streamRate;
        }
    }
    for (int32_t i = 0; i < header.getVideoStreamCount(); ++i) {
        AviVideoStreamInfo& stream = header.getVideoStream(i);
        witnesses.frameCount = stream.frameCount;
        stream.frameRate = frameRateOf(stream.streamRate, stream.scale, witnesses);
    }
}

int64_t AviHeaderParser::chunkEnd(const unsigned char* bytes, int64_t length, int64_t at, int64_t streamListEnd,
                                  int64_t ownSize) const {
    const int64_t stated = at + 8 + AVIChunk::padToEven(riff::read32(bytes + at + 4));
    // A chunk that ends at its stream list's end, or inside the list where
    // a name stands, ends where its size says.
    if (streamListEnd <= at || stated == streamListEnd ||
        (stated < streamListEnd && stated + 8 <= length && isPrintableName(bytes + stated))) {
        return stated;
    }
    const std::string name(reinterpret_cast<const char*>(bytes + at), 4);
    const std::string damaged = "AVI header: the size of the " + VideoKind::quoted(name) +
                                " chunk of a stream list (" + std::to_string(riff::read32(bytes + at + 4)) +
                                ") is damaged; ";
    // Else its size is damaged. The size its contents give, where that
    // ends it as above, is the one written.
    if (ownSize >= 0) {
        const int64_t own = at + 8 + AVIChunk::padToEven(ownSize);
        if (own == streamListEnd ||
            (own < streamListEnd && own + 8 <= length && isPrintableName(bytes + own))) {
            writeProcessLog(damaged + "it is read as " + std::to_string(ownSize) + " bytes, as its contents say");
            return own;
        }
    }
    // Else the chunk ends at the stream list's end, when a part of the
    // header list stands there (a stream list for the sound, say), and the
    // stream lists after it are read.
    if (streamListEnd > length || !(streamListEnd == length || (streamListEnd + kListHeader <= length &&
                                                                isHeaderListPart(bytes + streamListEnd)))) {
        return stated;
    }
    writeProcessLog(damaged + "it is read to the end of its list");
    return streamListEnd;
}

void AviHeaderParser::parseStreamHeader(const unsigned char* bytes, int64_t length, int64_t at, int32_t number,
                                        HeaderChunk& header, int* kind) const {
    unsigned char fields[kStreamHeaderBytes] = {};
    const int64_t stated = riff::read32(bytes + at + 4);
    const int64_t held = std::min(heldPayload(at + 8, stated, length), kStreamHeaderBytes);
    std::memcpy(fields, bytes + at + 8, static_cast<size_t>(held));
    const uint32_t scale = riff::read32(fields + kScaleAt);
    const uint32_t rate = riff::read32(fields + kRateAt);
    const uint32_t streamLength = riff::read32(fields + kLengthAt);
    if (riff::isFourCC(fields, "vids")) {
        AviVideoStreamInfo& stream = header.getVideoStream(header.addVideoStream());
        stream.streamRate = rate;
        stream.scale = scale;
        stream.frameCount = streamLength;
        stream.streamNumber = number;
        *kind = videoStream;
    } else if (riff::isFourCC(fields, "auds")) {
        AviAudioStreamInfo& stream = header.getAudioStream(header.addAudioStream());
        stream.length = streamLength;
        stream.rate = static_cast<double>(scale == 0 ? rate : rate / scale);
        stream.scale = scale;
        stream.streamRate = rate;
        stream.sampleSize = riff::read32(fields + kSampleSizeAt);
        stream.start = riff::read32(fields + kStartAt);
        stream.streamNumber = number;
        *kind = audioStream;
    }
}

void AviHeaderParser::parseExtendedChunk(const unsigned char* bytes, int64_t length, int64_t at, HeaderChunk& header,
                                         int kind) const {
    const int64_t held = heldPayload(at + 8, riff::read32(bytes + at + 4), length);
    const unsigned char* payload = bytes + at + 8;
    if (riff::isFourCC(bytes + at, "dmlh")) {
        if (held >= 4) header.setExtendedFrameCount(riff::read32(payload));
        return;
    }
    std::vector<AviSuperIndexEntry> entries = AviExtendedIndex::superIndexEntries(payload, held);
    if (kind == videoStream) {
        header.getVideoStream(header.getVideoStreamCount() - 1).superIndex = std::move(entries);
    } else if (kind == audioStream) {
        header.getAudioStream(header.getAudioStreamCount() - 1).superIndex = std::move(entries);
    }
}

void AviHeaderParser::parseStreamFormat(const unsigned char* bytes, int64_t length, int64_t at, HeaderChunk& header,
                                        int kind) const {
    // The chunk ends at `length` as the walk takes it: its size, or the one
    // read past damage to it.
    const auto held = static_cast<int32_t>(std::max<int64_t>(0, length - (at + 8)));
    if (kind == videoStream) {
        const int32_t i = header.getVideoStreamCount() - 1;
        header.setVideoFormat(i, bytes + at + 8, held);
        const unsigned char* format = header.getVideoFormat(i);
        AviVideoStreamInfo& stream = header.getVideoStream(i);
        stream.width = static_cast<int32_t>(riff::read32(format + 4));
        stream.height = static_cast<int32_t>(riff::read32(format + 8));
        stream.fourCC = riff::read32(format + 16);
    } else if (kind == audioStream) {
        const int32_t i = header.getAudioStreamCount() - 1;
        header.setAudioFormat(i, bytes + at + 8, held);
        const unsigned char* format = header.getAudioFormat(i);
        AviAudioStreamInfo& stream = header.getAudioStream(i);
        stream.formatTag = riff::read16(format);
        stream.channels = riff::read16(format + 2);
        stream.sampleRate = riff::read32(format + 4);
        stream.bitsPerSample = riff::read16(format + 14);
    }
}
