// How far a piece of work raised the process's resident memory at its peak,
// read from the kernel (/proc/self/status) after resetting its peak figure.
#pragma once

#include <fstream>
#include <functional>
#include <string>

namespace test_support {

// The sanitizers' shadow memory and quarantine at least double the peaks
// (the thread sanitizer's shadow takes about four times what it watches): a
// bound on a peak is multiplied by this.
#if defined(__SANITIZE_THREAD__)
constexpr long sanitizerPeakFactor = 4;
#elif defined(ZEMB_SANITIZED)
constexpr long sanitizerPeakFactor = 2;
#else
constexpr long sanitizerPeakFactor = 1;
#endif

// Work that makes and frees a great many small blocks (an object per element
// of a long document): the address sanitizer keeps every freed block in its
// quarantine (up to 256 MiB), so its peak there follows what the work
// allocated at all rather than what it held. Bounds on the peaks of such
// work are multiplied by this instead.
#ifdef ZEMB_SANITIZED
constexpr long sanitizerChurnPeakFactor = 6;
#else
constexpr long sanitizerChurnPeakFactor = 1;
#endif

// A figure of /proc/self/status in KiB, or -1.
inline long statusKib(const std::string& field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

// The rise of the resident memory above its level at the start while the
// work ran, in KiB; -1 where the kernel keeps no resettable peak. The peak is
// reset first and the start is the peak just after: what is taken while the
// figures are read (more of it under the sanitizers) may already have lifted
// it above the resident level.
inline long peakRiseKib(const std::function<void()>& work) {
    long start = -1;
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
        if (reset.flush()) start = statusKib("VmHWM");
    }
    work();
    return start < 0 ? -1 : statusKib("VmHWM") - start;
}

}  // namespace test_support
