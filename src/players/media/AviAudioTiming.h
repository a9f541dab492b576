#ifndef ZEMB_PLAYERS_MEDIA_AVIAUDIOTIMING_H
#define ZEMB_PLAYERS_MEDIA_AVIAUDIOTIMING_H

#include <cstdint>

class HeaderChunk;
class IndexAVI;

// Decides how the sound of an AVI movie is timed against its pictures,
// from audio stream 0 of the header and the payload of the movie's first
// audio chunk, and tells the frame index; the caller then aligns the index
// (IndexAVI::alignAudio).
//
// - A first chunk that is a Xing frame: the index gets the parsed Xing
//   header and aligns by MP3 frames of the frame's own sample count.
// - Otherwise, a stream header with sample size 0 (what muxers write for
//   MP3, with scale 1152 or 32 over a matching rate): each chunk holds
//   scale/rate seconds, and the index aligns by chunk duration.
// - Otherwise the stream header's rate over scale is the byte rate.
// In the first two cases the block alignment of the format block (which
// the index shares) becomes 0, so seeks do not round to it, and the audio
// byte rate for time stamps is the format's average byte rate, or the
// stream's bytes over its duration when that is 0 (VBR).
//
// Sound other than MP3 (format tag 0x55) is timed by its bytes at the
// format's average byte rate (nothing changes when that is 0), so a seek
// finds the sound of its picture and not the movie's first; an MP3 movie
// whose first audio chunk could not be read (null payload) changes nothing.
class AviAudioTiming {
public:
    enum class Basis { unchanged, xingFrames, chunkDuration, byteRate };

    static Basis apply(HeaderChunk& header, IndexAVI& index, const unsigned char* firstAudioPayload, int32_t size);

private:
    static void ignoreBlockAlignment(unsigned char* format);
    static double byteRate(const unsigned char* format, const IndexAVI& index, double chunkSeconds);
};

#endif
