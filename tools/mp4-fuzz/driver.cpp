// libFuzzer entry of the MP4 box reader's fuzz target (tests/mp4/Mp4FuzzTarget.h).
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "BoxWriter.h"
#include "Mp4FuzzTarget.h"

// The sanitizer's allocator, where there is one: frees its quarantine and
// gives unused memory back to the system.
extern "C" void __sanitizer_purge_allocator() __attribute__((weak));

namespace {

// Each input reads a file several times over (a megabyte of tracks is some
// hundred megabytes of tables made and dropped). The address sanitizer keeps
// what is freed in a quarantine of 256 MB, which libFuzzer drains only while
// it mutates, not while it runs its corpus: loaded, a corpus of movies took
// the driver past 512 MB. Past this, what an input left behind is freed.
constexpr long kPurgeAboveMb = 192;

long residentMb() {
    long pages = 0;
    long resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
    return resident * (sysconf(_SC_PAGESIZE) / 1024) / 1024;
}

void freeWhatTheInputLeft() {
    if (__sanitizer_purge_allocator != nullptr && residentMb() > kPurgeAboveMb) __sanitizer_purge_allocator();
}

}  // namespace

// One input alone may churn more than the quarantine holds: a movie of 64k
// gaps, played to the end after each move and again with its tracks
// repeated, took the driver to 548 MB where the player plays it in 26 MB.
// A quarantine of 64 MB still holds the memory freed by the last steps of a
// reading (ASAN_OPTIONS may ask for more).
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=64"; }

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
    freeWhatTheInputLeft();
    return 0;
}
