// AVI movies laid out as writers not installed here lay them out, and with
// the sound stream headers some writers get wrong: made by the tests' RIFF
// writer from the picture chunks of an ffmpeg movie and a bare MP3 stream
// (tests/fixtures/make-player-media.sh makes both). Not part of the player.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AviIndexDamage.h"
#include "RiffWriter.h"

namespace avi_layouts {

// The picture chunks of an AVI movie as its index gives them, in file
// order, with its key flags.
inline std::vector<riff_test::MoviPiece> pictureChunks(const std::string& avi) {
    std::vector<riff_test::MoviPiece> out;
    for (const avi_damage::PictureChunk& picture : avi_damage::pictureChunks(avi)) {
        out.push_back({"00dc", avi.substr(picture.position + 8, picture.size), picture.key ? 0x10u : 0u});
    }
    return out;
}

// The stream in pieces of `size` bytes, wherever its frames fall.
inline std::vector<std::string> cutEvery(const std::string& stream, size_t size) {
    std::vector<std::string> pieces;
    for (size_t at = 0; at < stream.size(); at += size) pieces.push_back(stream.substr(at, size));
    return pieces;
}

// The pictures with a sound chunk after each, `before` sound chunks ahead
// of the first picture (a writer's preload), the rest of the sound at the
// end.
inline std::vector<riff_test::MoviPiece> interleaved(const std::vector<riff_test::MoviPiece>& pictures,
                                                     const std::vector<std::string>& sound, size_t before) {
    std::vector<riff_test::MoviPiece> movi;
    size_t next = 0;
    const auto soundChunk = [&movi, &sound, &next] {
        if (next < sound.size()) movi.push_back({"01wb", sound[next++], 0x10});
    };
    for (size_t k = 0; k < before; ++k) soundChunk();
    for (const riff_test::MoviPiece& picture : pictures) {
        movi.push_back(picture);
        soundChunk();
    }
    while (next < sound.size()) soundChunk();
    return movi;
}

// MP3 at a constant 128 kbit/s, 44.1 kHz stereo, timed by its bytes: the
// stream header counts bytes (scale 1 over a rate of 16000, sample size
// 1), and the wave format carries MP3's extra bytes.
inline riff_test::AudioStream mp3ByBytes() {
    riff_test::AudioStream audio;
    audio.channels = 2;
    audio.sampleRate = 44100;
    audio.averageBytesPerSecond = 16000;
    audio.blockAlign = 1;
    audio.scale = 1;
    audio.rate = 16000;
    audio.sampleSize = 1;
    // An id of 1, padding by the encoder (2), a frame's bytes, a frame a
    // block, no codec delay.
    audio.extra = riff_test::le16(1) + riff_test::le32(2) + riff_test::le16(418) + riff_test::le16(1) +
                  riff_test::le16(0);
    return audio;
}

inline std::string movie(const std::vector<riff_test::MoviPiece>& movi, const riff_test::AudioStream& audio) {
    riff_test::AviLayout layout;
    layout.video.width = 160;
    layout.video.height = 120;
    layout.withAudio = true;
    layout.audio = audio;
    layout.movi = movi;
    return riff_test::buildAvi(layout).bytes;
}

// mencoder's movie of packed pictures (the other encoder's library,
// max_bframes=1:packed) with MP3 at a constant 128 kbit/s (-oac mp3lame):
// the packed frames with the empty chunk of their delay after the first
// picture, the sound in chunks of a picture time's bytes (640) wherever
// its frames fall, half a second of them ahead of the first picture, and
// the sound stream header's start the picture time (640 bytes) mencoder
// delays the sound by for the pictures' reordering. `firstEmpty` puts an
// empty picture chunk before the first picture, as mencoder writes it
// where it copies the sound (-oac copy).
inline std::string mencoderPacked(const std::string& packedAvi, const std::string& mp3, bool firstEmpty = false) {
    std::vector<riff_test::MoviPiece> pictures = pictureChunks(packedAvi);
    if (firstEmpty) pictures.insert(pictures.begin(), riff_test::MoviPiece{"00dc", std::string(), 0});
    riff_test::AudioStream audio = mp3ByBytes();
    audio.start = 640;
    return movie(interleaved(pictures, cutEvery(mp3, 640), 12), audio);
}

// The pictures of `avi` with the MP3 stream in chunks of 640 bytes
// wherever its frames fall (40 ms each at 128 kbit/s), one after each
// picture, under a stream header of sample size 0, scale 1 and rate 16000
// (each chunk 1/16000 s by the header).
inline std::string byteRunChunks(const std::string& avi, const std::string& mp3) {
    riff_test::AudioStream audio = mp3ByBytes();
    audio.sampleSize = 0;
    return movie(interleaved(pictureChunks(avi), cutEvery(mp3, 640), 0), audio);
}

// An ID3v2 tag of `bytes` bytes in all (an MP3 file's title and padding).
inline std::string id3Tag(size_t bytes) {
    const size_t body = bytes - 10;
    std::string tag = std::string("ID3\x03\x00\x00", 6);
    for (int shift = 21; shift >= 0; shift -= 7) tag += static_cast<char>((body >> shift) & 0x7F);
    const std::string title = std::string("TIT2\x00\x00\x00\x06\x00\x00\x00", 11) + "click";
    return tag + title + std::string(body - title.size(), '\0');
}

// The pictures of `avi` with the MP3 stream timed by its bytes, an ID3v2
// tag of 4096 bytes (256 ms at its byte rate) before its first frame, in
// chunks of 640 bytes.
inline std::string byteTimedWithTag(const std::string& avi, const std::string& mp3) {
    return movie(interleaved(pictureChunks(avi), cutEvery(id3Tag(4096) + mp3, 640), 0), mp3ByBytes());
}

// The MPEG-1 Layer III frames of a bare stream, each whole (their headers
// give their bytes: 144 bit-rate / sample-rate, plus a padding byte).
inline std::vector<std::string> mp3Frames(const std::string& mp3) {
    static const int kBitRates[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int kSampleRates[4] = {44100, 48000, 32000, 0};
    std::vector<std::string> frames;
    for (size_t at = 0; at + 4 <= mp3.size();) {
        const auto byte = [&mp3, at](size_t k) { return static_cast<unsigned char>(mp3[at + k]); };
        const int bitRate = kBitRates[byte(2) >> 4];
        const int sampleRate = kSampleRates[(byte(2) >> 2) & 3];
        if (byte(0) != 0xFF || (byte(1) & 0xFE) != 0xFA || bitRate == 0 || sampleRate == 0) break;
        const size_t size = 144000 * static_cast<size_t>(bitRate) / sampleRate + ((byte(2) >> 1) & 1);
        frames.push_back(mp3.substr(at, size));
        at += size;
    }
    return frames;
}

// The pictures of `avi` with the MP3 stream one frame a chunk, timed by
// its bytes (sample size 1) at a byte rate its header gives apart from
// the frames' own: VLC's muxer writes 15,911 bytes a second over frames of
// 128 kbit/s (16,000).
inline std::string byteTimedAtRate(const std::string& avi, const std::string& mp3, uint32_t bytesPerSecond) {
    riff_test::AudioStream audio = mp3ByBytes();
    audio.rate = bytesPerSecond;
    audio.averageBytesPerSecond = bytesPerSecond;
    return movie(interleaved(pictureChunks(avi), mp3Frames(mp3), 0), audio);
}

// The movie with the first sound stream header's scale and rate written
// over.
inline std::string withSoundScale(std::string avi, uint32_t scale, uint32_t rate) {
    for (size_t at = avi.find("strh"); at != std::string::npos; at = avi.find("strh", at + 4)) {
        if (avi.compare(at + 8, 4, "auds") != 0) continue;
        avi.replace(at + 8 + 20, 8, riff_test::le32(scale) + riff_test::le32(rate));
        return avi;
    }
    return std::string();
}

}  // namespace avi_layouts
