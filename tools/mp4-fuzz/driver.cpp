// libFuzzer entry of the MP4 box reader's fuzz target (tests/mp4/Mp4FuzzTarget.h).
#include <cstdlib>

#include "BoxWriter.h"
#include "Mp4FuzzTarget.h"

// The reader's tables and the streams' locale are made at their first use
// and kept. Made during the first input, libFuzzer would take them for a
// leak and run that input a second time to look for it: a small movie of
// a picture and a sound track makes them first.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    mp4_test::TrackSpec sound;
    sound.video = false;
    sound.objectTypeIndication = 0x6B;
    const std::string movie = mp4_test::movieFile({mp4_test::TrackSpec(), sound});
    if (!mp4_fuzz::boxReader(reinterpret_cast<const uint8_t*>(movie.data()), movie.size())) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!mp4_fuzz::boxReader(data, size)) std::abort();
    return 0;
}
