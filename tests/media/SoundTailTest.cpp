// The sound kept for writing again after a pause: the last bytes in their
// order, across the ring's wrap and beyond its capacity.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "players/media/SoundTail.h"

namespace {

void append(SoundTail& tail, const std::string& text) {
    tail.append(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::string takeLast(SoundTail& tail, size_t length, std::string before = std::string()) {
    std::vector<unsigned char> out(before.begin(), before.end());
    tail.takeLast(length, out);
    return std::string(out.begin(), out.end());
}

}  // namespace

TEST(SoundTail, GivesBackTheLastBytesOldestFirstAndForgetsThem) {
    SoundTail tail(8);
    append(tail, "abcde");
    append(tail, "fghij");  // wraps: keeps "cdefghij"
    EXPECT_EQ(tail.size(), 8u);
    EXPECT_EQ(takeLast(tail, 3, "XY"), "hijXY");  // goes before what waits already
    EXPECT_EQ(takeLast(tail, 20), "cdefg");       // no more than it keeps
    EXPECT_EQ(tail.size(), 0u);
    append(tail, "0123456789ABCDEF");  // more than it holds at once
    EXPECT_EQ(takeLast(tail, 8), "89ABCDEF");
    append(tail, "xyz");
    tail.clear();
    EXPECT_EQ(takeLast(tail, 3), "");
}
