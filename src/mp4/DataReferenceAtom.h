#ifndef ZEMB_MP4_DATAREFERENCEATOM_H
#define ZEMB_MP4_DATAREFERENCEATOM_H

#include "mp4/Mpeg4Atom.h"

// "dinf": the container of the data references.
class DataInformationAtom : public QTAtom {};

// "dref": "entryCount", then the entries as child atoms. The entries read are
// those present, whatever the count says.
class DataReferenceAtom : public FullAtom {
public:
    DataReferenceAtom();
    void parseHeader(const unsigned char* payload, size_t size) override;
};

// "url ": a location, present when "flags" is exactly 1 and bytes remain.
class UrlAtom : public FullAtom {
public:
    void parseHeader(const unsigned char* payload, size_t size) override;
    void addFields() override;
};

// "urn ": a name and location, present when "flags" is exactly 1.
class UrnAtom : public FullAtom {
public:
    void parseHeader(const unsigned char* payload, size_t size) override;
    void addFields() override;
};

#endif
