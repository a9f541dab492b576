// Activity modulation of codec version 450 (pixel half).

#include "codec/nonmp4_modulation.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

constexpr uint32_t dualWeight(int q)
{
  if (q == 0)
    return 0xFFFFFFFFu;
  if (q <= 4) {
    constexpr uint32_t low[] = {32, 24, 16, 13};
    return low[q - 1];
  }
  if (q <= 10)
    return 10;
  if (q <= 30)
    return static_cast<uint32_t>(q);
  return 32;
}

template <typename F>
constexpr std::array<uint32_t, 32> makeTable(F entry)
{
  std::array<uint32_t, 32> t{};
  for (int q = 0; q < 32; ++q)
    t[q] = entry(q);
  return t;
}

constexpr auto kDual = makeTable([](int q) { return dualWeight(q); });
constexpr auto kModulation = makeTable([](int q) { return q == 0 ? 0xFFFFFFFFu : 8192u / dualWeight(q); });

int largest(const uint16_t* map)
{
  return *std::max_element(map, map + 64);
}

}  // namespace

const uint32_t nonmp4_dual_modulation_table[32] = {
#define E(i) kDual[i]
    E(0),  E(1),  E(2),  E(3),  E(4),  E(5),  E(6),  E(7),  E(8),  E(9),  E(10), E(11), E(12), E(13), E(14), E(15),
    E(16), E(17), E(18), E(19), E(20), E(21), E(22), E(23), E(24), E(25), E(26), E(27), E(28), E(29), E(30), E(31),
#undef E
};

const uint32_t nonmp4_modulation_table[32] = {
#define E(i) kModulation[i]
    E(0),  E(1),  E(2),  E(3),  E(4),  E(5),  E(6),  E(7),  E(8),  E(9),  E(10), E(11), E(12), E(13), E(14), E(15),
    E(16), E(17), E(18), E(19), E(20), E(21), E(22), E(23), E(24), E(25), E(26), E(27), E(28), E(29), E(30), E(31),
#undef E
};

int nonmp4_activity_map_build(const uint8_t* pred, int pitch, uint16_t map[64])
{
  for (int y = 0; y < 8; ++y) {
    const uint8_t* row = pred + y * pitch;
    for (int x = 0; x < 8; ++x) {
      const int p = row[x];
      int a = 0;
      if (x > 0)
        a = std::max(a, std::abs(p - row[x - 1]));
      if (x < 7)
        a = std::max(a, std::abs(p - row[x + 1]));
      if (y > 0)
        a = std::max(a, std::abs(p - row[x - pitch]));
      if (y < 7)
        a = std::max(a, std::abs(p - row[x + pitch]));
      map[8 * y + x] = static_cast<uint16_t>(a);
    }
  }
  if (largest(map) <= 8)
    return 0;
  // Samples on the block's edge see fewer neighbours: they take the
  // activity of their inner neighbours.
  for (int y = 1; y < 7; ++y) {
    map[8 * y] = map[8 * y + 1];
    map[8 * y + 7] = map[8 * y + 6];
  }
  std::copy(map + 8, map + 16, map);
  std::copy(map + 48, map + 56, map + 56);
  return largest(map) <= 8 ? 0 : 1;
}

void nonmp4_dual_modulation(int16_t* block, const uint16_t* map, int q)
{
  if (q < 1 || q > 31)
    return;
  const uint32_t d = nonmp4_dual_modulation_table[q];
  for (int i = 0; i < 64; ++i) {
    if (block[i] == 0)
      continue;
    const int w = static_cast<int>(std::min<uint32_t>(std::max<uint32_t>(map[i], 4) * d, 128));
    block[i] = static_cast<int16_t>((block[i] * w + 64) >> 7);
  }
}
