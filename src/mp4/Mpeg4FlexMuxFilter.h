#ifndef ZEMB_MP4_MPEG4FLEXMUXFILTER_H
#define ZEMB_MP4_MPEG4FLEXMUXFILTER_H

#include <cstdint>
#include <map>

#include "players/media/SourceFilter.h"

class Mpeg4TrackFilter;

// The byte source that all track readers of one MP4 file share: it files
// each reader under its track id and passes reads and seeks unchanged to
// the file's byte source below it (its input filter), which the media model
// opens. The readers are not owned.
class Mpeg4FlexMuxFilter : public SourceFilter {
public:
    Mpeg4FlexMuxFilter();
    ~Mpeg4FlexMuxFilter() override;

    // Files the reader under its track id (a reader filed under that id
    // before is forgotten) and makes this filter the reader's input.
    void addTrackFilter(Mpeg4TrackFilter* reader);
    // Forgets every reader (a model that drops its readers calls it).
    void clearTrackFilters() { trackFilters_.clear(); }
    // The reader filed under the id, or null.
    Mpeg4TrackFilter* getTrackFilter(int32_t trackId) const;

    // Without an input a read delivers nothing and a seek throws.
    void read(ReadRequest& request) override;
    int64_t seekFromBeginning(int64_t position) override;
    int64_t seekRelative(int64_t offset) override;
    void reset() override {}
    // The size of the byte source below; 0 when it cannot tell.
    int64_t getSize() override;

private:
    Filter& input(const char* operation) const;

    std::map<int32_t, Mpeg4TrackFilter*> trackFilters_;
};

#endif
