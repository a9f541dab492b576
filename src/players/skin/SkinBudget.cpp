/*
 * Keeps one skin's running totals of objects and pixels and words the refusals. A charge enters
 * both totals or neither, while a refund lowers the pixels alone.
 */
#include "players/skin/SkinBudget.h"

#include <algorithm>

std::string SkinBudget::refusal() {
    return "The skin is too large: a skin may take at most " + std::to_string(maxPixels) +
           " pixels of bitmaps and windows and " + std::to_string(maxObjects) + " objects.";
}

std::string SkinBudget::tooManyWindows() {
    return "The skin has more than " + std::to_string(maxWindows) + " windows: a skin may have at most " +
           std::to_string(maxWindows) + ".";
}

bool SkinBudget::charge(int64_t objects, int64_t pixels) {
    objects = std::max<int64_t>(objects, 0);
    pixels = std::max<int64_t>(pixels, 0);
    // Each amount is checked against what is left, so no sum can overflow.
    if (objects > maxObjects - objects_ || pixels > maxPixels - pixels_) return false;
    // With 99999 objects counted, charge(2, 50) has already failed, leaving the pixels unchanged
    // too.
    objects_ += objects;
    pixels_ += pixels;
    return true;
}

void SkinBudget::refund(int64_t pixels) {
    // Refunding 500 with 300 counted leaves 0.
    pixels_ -= std::min(std::max<int64_t>(pixels, 0), pixels_);
}
