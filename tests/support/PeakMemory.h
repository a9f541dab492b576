// How far a piece of work raised the process's resident memory at its peak,
// read from the kernel (/proc/self/status) after resetting its peak figure.
#pragma once

#include <fstream>
#include <functional>
#include <string>

namespace test_support {

// A figure of /proc/self/status in KiB, or -1.
inline long statusKib(const std::string& field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

// The rise of the resident memory above its level at the start while the
// work ran, in KiB; -1 where the kernel keeps no resettable peak.
inline long peakRiseKib(const std::function<void()>& work) {
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
        if (!reset.flush()) return -1;
    }
    const long before = statusKib("VmRSS");
    if (before < 0 || statusKib("VmHWM") > before + 64) return -1;
    work();
    return statusKib("VmHWM") - before;
}

}  // namespace test_support
