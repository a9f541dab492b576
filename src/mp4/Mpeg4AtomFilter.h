#ifndef ZEMB_MP4_MPEG4ATOMFILTER_H
#define ZEMB_MP4_MPEG4ATOMFILTER_H

#include <cstdint>
#include <memory>
#include <string>

#include "framework/ProcessLogStream.h"
#include "mp4/Mpeg4Atom.h"
#include "mp4/Mpeg4AtomFactory.h"
#include "players/media/Filter.h"
#include "players/media/Mpeg4KeyframeIndicator.h"

class ElementParser;
class MovieAtom;
class SampleTable;

// Parses one MP4 file into its box tree and hands the tree to the media
// model. Its first read (a CHUNK request) reads the whole file through the
// input filter (a byte source that can tell its size; the read starts at
// the file's first byte), finds the key samples of video tracks whose file
// lists none, and delivers the root as the request's chunk with a returned
// size above 0; every later read delivers nothing (returned size 0, no
// chunk). The tree stays owned by the filter.
//
// One filter parses one file: a media model makes a fresh filter for each
// open (`createFresh`), so that a model kept after a failed open, or a
// filter shared by several models, never hands out a tree that belongs to
// another file, and a tree lives as long as the open that made it.
//
// A file without a movie box ("moov") is refused. A file whose media data
// ("mdat") is cut short keeps the samples that lie inside it. A failure deletes the
// partial tree and reaches the caller as the ZembException it was (any
// other exception as one of type "errorStop", id
// "unknownSystemExceptionType"); a later read then parses again.
//
// What the reader notes on its way (unknown box types, sizes that do not
// fit, tables mended) goes to the process log, not to the terminal.
class Mpeg4AtomFilter : public Filter {
public:
    Mpeg4AtomFilter();
    explicit Mpeg4AtomFilter(Filter* inputFilter);
    ~Mpeg4AtomFilter() override;

    // "fieldParser" is kept and handed to the factory; "inputFilter" as for
    // every filter; any other name throws.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;
    void read(ReadRequest& request) override;

    // A new filter with this one's input filter and field parser, and no tree.
    std::unique_ptr<Mpeg4AtomFilter> createFresh() const;
    Mpeg4AtomFactory& getFactory() { return factory_; }
    // The parsed tree, or null before the first read.
    RootAtom* getRoot() const { return root_.get(); }

private:
    std::unique_ptr<RootAtom> parse();
    void leaveOutTracksPastTheEnd(const MovieAtom& movie, uint64_t fileSize);
    void keepSamplesInFile(const MovieAtom& movie, uint64_t fileSize);
    bool endsPastTheFile(const MovieAtom& movie, uint64_t fileSize);
    void scanVideoSyncSamples(const MovieAtom& movie, uint64_t fileSize);
    void scanTrack(SampleTable& table, uint64_t fileSize);

    // Declared first: the boxes of the tree write to it, so it goes last.
    ProcessLogStream processLog_;
    std::unique_ptr<RootAtom> root_;
    Mpeg4AtomFactory factory_;
    Mpeg4KeyframeIndicator keyframeIndicator_;
    ElementParser* fieldParser_ = nullptr;
};

#endif
