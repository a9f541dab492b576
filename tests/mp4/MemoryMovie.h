// A movie in memory opened as the player opens it, for the tests of the
// track readers and sync layers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "BoxWriter.h"
#include "MemorySource.h"
#include "mp4/MovieAtom.h"
#include "mp4/Mpeg4AtomFilter.h"
#include "mp4/Mpeg4FlexMuxFilter.h"
#include "mp4/TrackAtom.h"
#include "players/media/ReadRequest.h"

namespace mp4_test {

// The file is parsed by an atom filter, and its tracks are read through one
// flex-mux filter over a second source on the same bytes.
class Movie {
public:
    // The file made by movieFile from the tracks, unless bytes are given.
    explicit Movie(std::vector<TrackSpec> tracks, std::string bytes = "")
        : specs(std::move(tracks)),
          file(bytes.empty() ? movieFile(specs) : std::move(bytes)),
          atomSource(file),
          source(file),
          atoms(&atomSource) {
        ReadRequest request(CHUNK, 0);
        atoms.read(request);
        mux.setInputFilter(&source);
    }

    TrackAtom& track(size_t index) {
        auto* movie = dynamic_cast<MovieAtom*>(atoms.getRoot()->getChild("moov"));
        return *movie->getTracks().at(index);
    }

    // A track reader of the track, filed with the flex-mux filter and reset.
    template <class Reader>
    std::unique_ptr<Reader> reader(size_t index) {
        auto made = std::make_unique<Reader>();
        TrackAtom& chosen = track(index);
        made->setTrack(&chosen);
        made->setTrackId(chosen.getTrackId());
        made->setSampleTable(chosen.getSampleTable());
        mux.addTrackFilter(made.get());
        made->reset();
        return made;
    }

    std::vector<TrackSpec> specs;
    std::string file;
    MemorySource atomSource;
    MemorySource source;
    Mpeg4AtomFilter atoms;
    Mpeg4FlexMuxFilter mux;
};

}  // namespace mp4_test
