// Portable deringing.
#include "codec/dering.h"

#include "codec/postprocess.h"

// Scalar deringing in two passes that meet only in the maps. The first pass sums a block's
// absolute differences from its rounded mean and stores the result; the second hands that number
// to dering_decide and, when told to filter, smooths the block in place. A block therefore has to
// be measured before it is filtered. Positions are counted in 8-pixel blocks of the plane
// concerned, and a block with no map entry is neither measured nor filtered.
void dering_prepare_generic(dering_maps* maps, const uint8_t* plane, int width, int height, int stride, int, int bx,
                            int by, int plane_index)
{
    uint32_t* entry = dering_activity_entry(maps, width, height, bx, by, plane_index);
    if (!entry) {
        return;
    }
    const uint8_t* block = plane + 8 * by * stride + 8 * bx;
    uint32_t sum = 0;
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            sum += block[r * stride + c];
        }
    }
    // Adding 32, half of 64, rounds to nearest: a sum of 6432 (100.5 per pixel) gives 101.
    const int mean = static_cast<int>((sum + 32) >> 6);
    uint32_t activity = 0;
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            const int d = block[r * stride + c] - mean;
            activity += static_cast<uint32_t>(d < 0 ? -d : d);
        }
    }
    *entry = activity;
}

void dering_prepare_mb_generic(dering_maps* maps, const frame_planes* planes, int luma_stride, int width, int height,
                               int mx, int my)
{
    for (int k = 0; k < 4; ++k) {
        // Bit 0 of k picks the column and bit 1 the row, so k = 2 is the lower left block.
        dering_prepare_generic(maps, planes->y, width, height, luma_stride, 0, 2 * mx + (k & 1), 2 * my + (k >> 1), 0);
    }
    dering_prepare_generic(maps, planes->u, width / 2, height / 2, luma_stride / 2, 0, mx, my, 1);
    dering_prepare_generic(maps, planes->v, width / 2, height / 2, luma_stride / 2, 0, mx, my, 2);
}

void dering_generic(dering_maps* maps, uint8_t* plane, int width, int height, int stride, int qp, int bx, int by,
                    int plane_index, int intra, int mv_x, int mv_y, int render)
{
    // dering_decide has to come first: it stores the luma age, which must happen even when render
    // is 0 or the ring does not fit.
    if (!dering_decide(maps, width, height, qp, bx, by, plane_index, intra, mv_x, mv_y) || !render ||
        !dering_ring_inside(width, height, stride, bx, by)) {
        return;
    }
    qp = postprocess_qp(qp);
    uint8_t* block = plane + 8 * by * stride + 8 * bx;
    // r and c run from -2 to 9, which is why the ring check above must pass first.
    auto px = [&](int r, int c) { return static_cast<int>(block[r * stride + c]); };
    struct sample {
        int dx, dy, weight;
    };
    // The weights add up to 16; with the neighbour sum doubled, that makes the divisor of 32
    // below.
    static const sample samples[12] = {{0, -2, 2},  {0, 2, 2},  {-2, 0, 2}, {2, 0, 2},  {-1, -2, 1}, {1, -2, 1},
                                       {-1, 2, 1},  {1, 2, 1},  {-2, -1, 1}, {-2, 1, 1}, {2, -1, 1},  {2, 1, 1}};
    uint8_t smoothed[64];
    int range[64];
    int block_lo = 255;
    int block_hi = 0;
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            const int p = px(r, c);
            int lo = p;
            int hi = p;
            int sum_n = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if (dx == 0 && dy == 0) {
                        continue;
                    }
                    const int n = px(r + dy, c + dx);
                    lo = n < lo ? n : lo;
                    hi = n > hi ? n : hi;
                    sum_n += n;
                }
            }
            const int m8 = sum_n / 8;
            int weighted = 0;
            for (const sample& s : samples) {
                const int v = px(r + s.dy, c + s.dx);
                weighted += s.weight * (lo < v && v < hi ? v : m8);
            }
            // In a flat area of 100 no sample is strictly inside, so (2 * 800 + 16 * 100) / 32 =
            // 100 and the pixel stays.
            const int f = (2 * sum_n + weighted) / 32;
            const int change = f - p < -qp ? -qp : (f - p > qp ? qp : f - p);
            smoothed[r * 8 + c] = static_cast<uint8_t>(p + change);
            range[r * 8 + c] = hi - lo;
            block_lo = lo < block_lo ? lo : block_lo;
            block_hi = hi > block_hi ? hi : block_hi;
        }
    }
    const int threshold = (block_hi - block_lo) / 2;
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            // With a block range of 180 the threshold is 90, so a pixel beside an edge with range
            // 120 keeps its value.
            if (range[r * 8 + c] <= threshold) {
                block[r * stride + c] = smoothed[r * 8 + c];
            }
        }
    }
}
