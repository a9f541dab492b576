#ifndef ZEMB_MP4_MEDIAATOM_H
#define ZEMB_MP4_MEDIAATOM_H

#include <string>

#include "mp4/Mpeg4Atom.h"

// "mdia": the container of a track's media header, handler and information.
class MediaAtom : public QTAtom {};

// "mdhd": time scale, duration and language of a track's media.
class MediaHeaderAtom : public FullAtom {
public:
    void addFields() override;
    // The three letters packed into "language" (ISO 639-2/T, 5 bits each).
    std::string getLanguage() const;
};

// "hdlr": "handlerType" ("vide", "soun", ...) and the handler's name.
class HandlerAtom : public FullAtom {
public:
    HandlerAtom();
    void addFields() override;
};

// "minf": the container of the media header and the sample table.
class MediaInformationAtom : public QTAtom {};

// "vmhd": graphics mode and colour read as one 64-bit value.
class VideoMediaHeaderAtom : public FullAtom {
public:
    VideoMediaHeaderAtom();
};

// "smhd": balance and the reserved word read as one value.
class SoundMediaHeaderAtom : public FullAtom {
public:
    SoundMediaHeaderAtom();
};

// "hmhd": the hint media header.
class HintMediaHeaderAtom : public FullAtom {
public:
    void addFields() override;
};

// "nmhd": version and flags only.
class Mpeg4MediaHeaderAtom : public FullAtom {};

#endif
