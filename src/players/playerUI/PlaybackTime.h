#ifndef ZEMB_PLAYERS_PLAYERUI_PLAYBACKTIME_H
#define ZEMB_PLAYERS_PLAYERUI_PLAYBACKTIME_H

#include <cstdint>
#include <optional>
#include <string>

// Times as the view shows them. The control side sends seconds as decimal
// text; a text that is no number is refused, and a time that is negative or
// not a number counts as 0, one beyond 32 bits as the largest 32-bit value.

// The payload as seconds, or nothing when it is not a decimal number.
std::optional<double> parseSeconds(const std::string& payload);
// Seconds cut toward zero, clamped as above.
int32_t wholeSeconds(double seconds);
// "hh:mm:ss" ("%.2d:%.2d:%.2d" of hours, minutes and seconds).
std::string formatPlaybackTime(double seconds);
// Where a progress bar from min to max stands at the current time: whole
// current seconds times (max - min) over whole total seconds, cut toward
// zero and kept within the bar. Nothing while the whole total is 0.
std::optional<int32_t> progressBarValue(double currentTime, double totalTime, int32_t minValue, int32_t maxValue);

#endif
