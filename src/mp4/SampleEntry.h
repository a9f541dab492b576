#ifndef ZEMB_MP4_SAMPLEENTRY_H
#define ZEMB_MP4_SAMPLEENTRY_H

#include "mp4/Mpeg4Atom.h"

// "stsd": "entryCount", then the sample entries as child atoms (as many as
// are present, whatever the count says).
class SampleDescriptionAtom : public FullAtom {
public:
    SampleDescriptionAtom();
    void parseHeader(const unsigned char* payload, size_t size) override;
};

// The common head of the sample entries: 6 reserved bytes and the data
// reference index. Each entry's "esds" follows its fields as a child.
class SampleEntry : public Mpeg4Atom {
public:
    SampleEntry();
};

// "mp4v": MPEG-4 video; "width" and "height" in pixels.
class VisualSampleEntry : public SampleEntry {
public:
    VisualSampleEntry();
};

// "mp4a": MPEG-4 audio; "timeScale" holds the integer part of the sample rate.
class AudioSampleEntry : public SampleEntry {
public:
    AudioSampleEntry();
};

// "mp4s": an MPEG-4 systems stream; the head only.
class MpegSampleEntry : public SampleEntry {
public:
    MpegSampleEntry();
};

#endif
