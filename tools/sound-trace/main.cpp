// sound-trace: where each stretch of a recording of a movie's sound lies in
// that sound, so that what was skipped, heard twice or silenced shows.
//
//   sound-trace RECORDING REFERENCE
//
// Both files are raw 16-bit little-endian stereo PCM at one rate: RECORDING
// what a sound server's monitor heard, REFERENCE ffmpeg's decode of the
// movie. The movie's sound must carry noise that tells each moment from
// every other (tests/fixtures' pause-noise movies: a steady tone under
// white noise). Prints one line per window of 441 samples of the
// recording's left channel:
//
//   RECORDING_SAMPLE REFERENCE_SAMPLE GAIN SCORE
//
// where REFERENCE_SAMPLE is where the window lies in the reference (-1 where
// it lies nowhere, -2 where the window is silent), GAIN the recording's
// level over the reference's there (the volume heard) and SCORE how well it
// matches (normalised correlation of the sample-to-sample changes, in which
// the tone all but vanishes and the noise remains; 1 is a perfect match).
// A window is placed where the last one's place predicts it when it matches
// there; otherwise it is looked for within three seconds of that place,
// then in the whole reference.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr size_t window = 441;
constexpr int quiet = 300;            // a window whose samples all stay below is silent
constexpr double goodMatch = 0.9;     // taken where predicted
constexpr double anyMatch = 0.6;      // taken where searched for
constexpr int64_t nearSearch = 3 * 44100;

std::vector<int16_t> leftChannel(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "sound-trace: cannot read %s\n", path);
        std::exit(2);
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<int16_t> left(bytes.size() / 4);
    for (size_t i = 0; i < left.size(); ++i) {
        const auto low = static_cast<uint8_t>(bytes[4 * i]);
        const auto high = static_cast<uint8_t>(bytes[4 * i + 1]);
        left[i] = static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
    }
    return left;
}

std::vector<double> changes(const std::vector<int16_t>& samples) {
    std::vector<double> out(samples.empty() ? 0 : samples.size() - 1);
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<double>(samples[i + 1]) - samples[i];
    return out;
}

struct Trace {
    std::vector<int16_t> recording, reference;
    std::vector<double> recordingChanges, referenceChanges;
    std::vector<double> referenceEnergy;  // running sums of the reference's squared changes

    double energyAt(int64_t at) const { return referenceEnergy[at + window] - referenceEnergy[at]; }

    double score(int64_t recordingAt, int64_t referenceAt) const {
        if (referenceAt < 0 || referenceAt + static_cast<int64_t>(window) >= static_cast<int64_t>(referenceEnergy.size()))
            return 0.0;
        double product = 0.0, own = 0.0;
        for (size_t k = 0; k < window; ++k) {
            const double a = recordingChanges[recordingAt + k];
            product += a * referenceChanges[referenceAt + k];
            own += a * a;
        }
        const double theirs = energyAt(referenceAt);
        return own > 0.0 && theirs > 0.0 ? product / std::sqrt(own * theirs) : 0.0;
    }

    // The best place within [from, to], with its score.
    std::pair<int64_t, double> best(int64_t recordingAt, int64_t from, int64_t to) const {
        from = std::max<int64_t>(from, 0);
        to = std::min<int64_t>(to, static_cast<int64_t>(referenceChanges.size()) - static_cast<int64_t>(window) - 1);
        std::pair<int64_t, double> found{-1, 0.0};
        for (int64_t at = from; at <= to; ++at) {
            const double s = score(recordingAt, at);
            if (s > found.second) found = {at, s};
        }
        return found;
    }

    double gain(int64_t recordingAt, int64_t referenceAt) const {
        double own = 0.0, theirs = 0.0;
        for (size_t k = 0; k < window; ++k) {
            own += static_cast<double>(recording[recordingAt + k]) * recording[recordingAt + k];
            theirs += static_cast<double>(reference[referenceAt + k]) * reference[referenceAt + k];
        }
        return theirs > 0.0 ? std::sqrt(own / theirs) : 0.0;
    }

    bool silent(int64_t recordingAt) const {
        for (size_t k = 0; k < window; ++k)
            if (std::abs(recording[recordingAt + k]) >= quiet) return false;
        return true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: sound-trace RECORDING REFERENCE\n");
        return 2;
    }
    Trace trace;
    trace.recording = leftChannel(argv[1]);
    trace.reference = leftChannel(argv[2]);
    trace.recordingChanges = changes(trace.recording);
    trace.referenceChanges = changes(trace.reference);
    trace.referenceEnergy.assign(trace.referenceChanges.size() + 1, 0.0);
    for (size_t i = 0; i < trace.referenceChanges.size(); ++i)
        trace.referenceEnergy[i + 1] = trace.referenceEnergy[i] + trace.referenceChanges[i] * trace.referenceChanges[i];

    int64_t lastRecording = -1, lastReference = -1;
    int64_t searched = 0;  // windows looked for beyond the places predicted
    const auto end = static_cast<int64_t>(trace.recordingChanges.size()) - static_cast<int64_t>(window);
    for (int64_t at = 0; at < end; at += static_cast<int64_t>(window)) {
        if (trace.silent(at)) {
            std::printf("%lld -2 0 0\n", static_cast<long long>(at));
            continue;
        }
        std::pair<int64_t, double> found{-1, 0.0};
        bool lookedFor = true;
        if (lastReference >= 0) {
            const int64_t predicted = lastReference + (at - lastRecording);
            found = trace.best(at, predicted - 2, predicted + 2);
            // A sound server that resamples its streams as it follows its
            // clock (PipeWire) shifts the recording by a fraction of a sample
            // that drifts, and the match there stays well below a perfect
            // one: a peak inside the predicted places that still matches is
            // where the window lies (noise at any other place matches at
            // about a twentieth). Searching three seconds for every window
            // of such a recording took minutes.
            const bool peakInside = found.first > predicted - 2 && found.first < predicted + 2;
            if (found.second < goodMatch && !(peakInside && found.second >= anyMatch)) {
                const auto near = trace.best(at, predicted - nearSearch, predicted + nearSearch);
                if (near.second > found.second) found = near;
            } else {
                lookedFor = false;
            }
        }
        searched += lookedFor ? 1 : 0;
        if (found.second < anyMatch) {
            const auto anywhere = trace.best(at, 0, static_cast<int64_t>(trace.referenceChanges.size()));
            if (anywhere.second > found.second) found = anywhere;
        }
        if (found.second < anyMatch) {
            std::printf("%lld -1 0 %.3f\n", static_cast<long long>(at), found.second);
            continue;
        }
        lastRecording = at;
        lastReference = found.first;
        std::printf("%lld %lld %.4f %.3f\n", static_cast<long long>(at), static_cast<long long>(found.first),
                    trace.gain(at, found.first), found.second);
    }
    std::fprintf(stderr, "sound-trace: %lld windows looked for beyond their predicted place\n",
                 static_cast<long long>(searched));
    return 0;
}
