#ifndef ZEMB_PLAYERS_MEDIA_VIDEODECODERINTERFACE_H
#define ZEMB_PLAYERS_MEDIA_VIDEODECODERINTERFACE_H

#include <cstdint>
#include <string>

#include "players/media/DecoderInterface.h"

class VideoFormat;

// A picture decoder: it pulls one frame per decode from its input filter and
// writes the picture into the format's frame buffer.
class VideoDecoderInterface : public DecoderInterface {
public:
    // Answers of decode and skip.
    static constexpr int32_t pictureDecoded = 0;
    static constexpr int32_t nothingToShow = 1;
    static constexpr int32_t noInput = 2;

    // Opens for the stream the format describes (FourCC, picture size) and
    // lists in it the colour spaces it can deliver.
    virtual bool open(VideoFormat* format) = 0;
    // Why the last open was refused, as a clause for the user ("its video
    // is H.264, which this player does not decode"); empty where nothing
    // more is known than that it was refused.
    virtual std::string getRefusal() const { return std::string(); }
    virtual bool close() = 0;
    // Decodes the next frame into the format's frame buffer at its stride
    // and sets its frame time: pictureDecoded, nothingToShow (an empty or
    // undecodable frame; the frame time is still set) or noInput (not open,
    // no input filter, end of the stream).
    virtual int32_t decode(VideoFormat* format) = 0;
    // Consumes the next frame without drawing it, keeping the decoder's
    // reference pictures current: pictureDecoded or noInput (also for the
    // stream's last frame, which is left to the next decode, so the
    // movie's last picture is shown however many were dropped before it).
    virtual int32_t skip() = 0;
    // Milliseconds the frame read last lasts: its sample's duration where
    // the file tells one, else the step from the frame before; 0 when
    // neither is known.
    virtual double frameDuration() const { return 0.0; }
    // Stored here, applied with the next decoded picture.
    virtual void setPostProcessingLevel(int32_t level) = 0;
    virtual void setPictureSettings(int32_t brightness, int32_t contrast, int32_t saturation) = 0;
    // A ColorSpace code; false for a colour space it cannot deliver.
    virtual bool setOutputFormat(int32_t colorSpace) = 0;
};

#endif
