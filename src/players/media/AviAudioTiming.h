#ifndef ZEMB_PLAYERS_MEDIA_AVIAUDIOTIMING_H
#define ZEMB_PLAYERS_MEDIA_AVIAUDIOTIMING_H

#include <cstdint>
#include <functional>
#include <string>

class HeaderChunk;
class IndexAVI;
class Mp3ChunkFrames;

// Decides how the sound of an AVI movie is timed against its pictures,
// from audio stream 0 of the header and the payloads of the movie's first
// audio chunks, and tells the frame index; the caller then aligns the index
// (IndexAVI::alignAudio).
//
// - A first chunk that is a Xing frame: the index gets the parsed Xing
//   header and aligns by MP3 frames of the frame's own sample count.
// - Otherwise, a stream header with sample size 0 (what muxers write for
//   MP3, with scale 1152 or 32 over a matching rate): each chunk holds
//   scale/rate seconds, and the index aligns by chunk duration. Where the
//   chunks' frames contradict that (Mp3ChunkFrames), they decide: chunks
//   of whole frames hold their frames' time (a scale of 1152 over MPEG-2
//   frames of 576 samples put every time at twice its place), and chunks
//   cut wherever the frames fall, whose bytes hold far more or less than
//   the header gives a chunk (scale 1 over a rate of 16000 gave each chunk
//   of 640 bytes 62.5 microseconds), are timed by their bytes at the
//   frames' byte rate.
// - Otherwise the stream header's rate over scale is the byte rate.
// Sound timed by bytes starts after an ID3v2 tag that opens the stream:
// the tag's bytes hold no time (IndexAVI::setAudioSoundStart).
// In the first two cases the block alignment of the format block (which
// the index shares) becomes 0, so seeks do not round to it, and the audio
// byte rate for time stamps is the format's average byte rate, or the
// stream's bytes over its duration when that is 0 (VBR).
//
// Sound other than MP3 (format tag 0x55) is timed by its bytes at the
// format's average byte rate (nothing changes when that is 0), so a seek
// finds the sound of its picture and not the movie's first; an MP3 movie
// whose first audio chunk could not be read changes nothing.
class AviAudioTiming {
public:
    enum class Basis { unchanged, xingFrames, chunkDuration, byteRate };

    // Reads the payload of audio entry `entry` into `bytes`; false where
    // it cannot be read.
    using ChunkReader = std::function<bool(int32_t entry, std::string* bytes)>;

    // Reads the first audio chunk, and for MP3 sound as many after it as
    // Mp3ChunkFrames wants.
    static Basis apply(HeaderChunk& header, IndexAVI& index, const ChunkReader& readChunk);
    // With the first audio chunk's payload alone (null: none could be read).
    static Basis apply(HeaderChunk& header, IndexAVI& index, const unsigned char* firstAudioPayload, int32_t size);

private:
    // The seconds a chunk holds where the stream header's sample size is
    // 0: the header's, or the frames' where they contradict it; 0 where
    // the chunks are to be timed by their bytes instead.
    static double chunkSeconds(double stated, const Mp3ChunkFrames& frames);
    static void ignoreBlockAlignment(unsigned char* format);
    static double byteRate(const unsigned char* format, const IndexAVI& index, double chunkSeconds);
};

#endif
