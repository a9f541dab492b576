// Decoding speed of codec version 311 against ffmpeg's decoder of the same
// AVI file, one thread each.
//
//   v311-timing CLIP.avi [REPEATS]
//
// Decodes every video frame of the clip REPEATS times (default 5) through
// the entry, each picture rendered into planar (I420) output as a player
// would take it, and reports the best run, then runs
// "ffmpeg -threads 1 -c:v msmpeg4v3 -i CLIP -f null -" as often and reports
// its best run and the ratio. Times are processor seconds (user and system),
// which a busy machine disturbs less than wall time. ffmpeg's start-up is
// measured by a run that stops after the first picture and taken off for the
// decoding ratio. ZEMB_CPU=portable times the portable kernel forms.
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "VideoInput.h"
#include "codec/tavlon.h"

namespace {

using Clip = tavlon_tools::VideoInput;

bool readClip(const char* path, Clip* clip)
{
    std::string error;
    if (!tavlon_tools::readVideoInput(path, clip, &error)) {
        std::fprintf(stderr, "%s: %s\n", path, error.c_str());
        return false;
    }
    return !clip->frames.empty();
}

// Processor time (user and system) of this process, in seconds: steadier
// than wall time on a shared machine.
double processorSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double decodeOnce(const Clip& clip)
{
    TavlonInitParams params{};
    params.width = clip.width;
    params.height = clip.height;
    params.output_format = TAVLON_FORMAT_PLANAR_UV;
    params.time_increment_resolution = 15;
    params.codec_version = 311;
    if (tavlon(1, TAVLON_INIT, &params, nullptr) != TAVLON_OK) {
        return -1;
    }
    std::vector<uint8_t> output(static_cast<size_t>(clip.width) * clip.height * 3 / 2);
    const double start = processorSeconds();
    for (const std::vector<uint8_t>& data : clip.frames) {
        TavlonFrame frame{};
        frame.output = output.data();
        frame.render = 1;
        frame.bitstream = data.data();
        frame.length = static_cast<int32_t>(data.size());
        tavlon(1, TAVLON_DECODE, &frame, nullptr);
    }
    const double elapsed = processorSeconds() - start;
    tavlon(1, TAVLON_RELEASE, nullptr, nullptr);
    return elapsed;
}

// Processor time of one ffmpeg process (its start-up included); with
// oneFrame it stops after the first picture, which measures the start-up.
double ffmpegOnce(const char* path, bool oneFrame)
{
    const pid_t pid = fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        const char* args[] = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-threads", "1",
                              "-c:v",   "msmpeg4v3",   "-i",        path,    "-f",       "null",     "-",
                              nullptr,  nullptr,       nullptr};
        if (oneFrame) {
            args[13] = "-frames:v";
            args[14] = "1";
            args[15] = "-";
        }
        execvp(args[0], const_cast<char* const*>(args));
        _exit(127);
    }
    int status = 0;
    rusage u{};
    if (wait4(pid, &status, 0, &u) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CLIP.avi [REPEATS]\n", argv[0]);
        return 2;
    }
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    Clip clip;
    if (!readClip(argv[1], &clip)) {
        std::fprintf(stderr, "%s: not a readable AVI file\n", argv[1]);
        return 1;
    }
    // The core prints a line when an instance is released; keep the report clean.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    FILE* devnull = std::fopen("/dev/null", "w");
    double ours = 1e30;
    for (int r = 0; r < repeats; ++r) {
        dup2(fileno(devnull), STDOUT_FILENO);
        const double t = decodeOnce(clip);
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        if (t < 0) {
            std::fprintf(stderr, "the decoder refused the clip\n");
            return 1;
        }
        ours = std::min(ours, t);
    }
    std::fclose(devnull);
    double theirs = 1e30;
    double startup = 1e30;
    for (int r = 0; r < repeats; ++r) {
        const double t = ffmpegOnce(argv[1], false);
        const double s = ffmpegOnce(argv[1], true);
        if (t < 0 || s < 0) {
            std::fprintf(stderr, "ffmpeg failed\n");
            return 1;
        }
        theirs = std::min(theirs, t);
        startup = std::min(startup, s);
    }
    const double decoding = theirs > startup ? theirs - startup : theirs;
    const double frames = static_cast<double>(clip.frames.size());
    std::printf("%s: %dx%d, %zu frames\n", argv[1], clip.width, clip.height, clip.frames.size());
    std::printf("tavlon: %.3f s (%.1f frames/s)\n", ours, frames / ours);
    std::printf("ffmpeg: %.3f s whole process, %.3f s start-up and first picture\n", theirs, startup);
    std::printf("ffmpeg decoding: %.3f s (%.1f frames/s)\n", decoding, (frames - 1) / decoding);
    std::printf("ratio tavlon / ffmpeg: %.2f (whole process %.2f)\n", ours / decoding, ours / theirs);
    return 0;
}
