/*
 * Turns time payloads into seconds, seconds into display text, and a position into a progress-bar
 * value. The text and the bar both go through wholeSeconds, so they work on the same clamped whole
 * seconds.
 */
#include "players/playerUI/PlaybackTime.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

std::optional<double> parseSeconds(const std::string& payload) {
    const char* text = payload.c_str();
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (end == text) return std::nullopt;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') ++end;
    if (*end != '\0') return std::nullopt;
    return value;
}

int32_t wholeSeconds(double seconds) {
    if (std::isnan(seconds) || seconds <= 0.0) return 0;
    // Casting a double outside the int32_t range is undefined, so the limit is checked first.
    if (seconds >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(seconds);
}

std::string formatPlaybackTime(double seconds) {
    const int32_t s = wholeSeconds(seconds);
    char text[32];
    // 3725.9 is cut to 3725 and gives "01:02:05"; from 100 hours on, the first field grows wider.
    std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d", s / 3600, (s % 3600) / 60, (s % 3600) % 60);
    return text;
}

std::optional<int32_t> progressBarValue(double currentTime, double totalTime, int32_t minValue, int32_t maxValue) {
    const int64_t total = wholeSeconds(totalTime);
    if (total == 0) return std::nullopt;
    const int64_t current = wholeSeconds(currentTime);
    // A 32-bit time times a 33-bit range needs more than 64 bits.
    __extension__ using Wide = __int128;
    // 30 of 120 seconds on a bar from 0 to 1000 gives 250.
    const int64_t value = static_cast<int64_t>(Wide{current} * (int64_t{maxValue} - minValue) / total);
    // std::clamp needs low no greater than high, so reversed bounds are put in order.
    const int64_t low = std::min(minValue, maxValue);
    const int64_t high = std::max(minValue, maxValue);
    return static_cast<int32_t>(std::clamp(value, low, high));
}
