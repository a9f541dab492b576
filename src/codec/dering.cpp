// Portable deringing and the decision both forms share.
#include "codec/dering.h"

#include "codec/postprocess.h"

namespace {

// Blocks across and down a plane (its sizes are never negative here; a
// negative size counts as none).
inline int blocks_of(int size)
{
    return size > 0 ? (size + 7) >> 3 : 0;
}

// The entry of block (bx, by) in a plane's activity map, or null.
inline uint32_t* activity_entry(dering_maps* maps, int bw, int bh, int bx, int by, int plane_index)
{
    if (static_cast<unsigned>(bx) >= static_cast<unsigned>(bw) || static_cast<unsigned>(by) >= static_cast<unsigned>(bh)) {
        return nullptr;
    }
    const int index = by * bw + bx;
    if (plane_index == 0) {
        return index < maps->luma_blocks ? maps->luma_activity + index : nullptr;
    }
    if (index >= maps->chroma_blocks) {
        return nullptr;
    }
    return (plane_index == 1 ? maps->u_activity : maps->v_activity) + index;
}

// Vector components in half samples to blocks, to the nearest, toward zero.
inline int blocks_moved(int v)
{
    return (v + 8) / 16;
}

}  // namespace

uint32_t* dering_activity_entry(dering_maps* maps, int width, int height, int bx, int by, int plane_index)
{
    return activity_entry(maps, blocks_of(width), blocks_of(height), bx, by, plane_index);
}

bool dering_decide(dering_maps* maps, int width, int height, int qp, int bx, int by, int plane_index, int intra,
                   int mv_x, int mv_y)
{
    const int bw = blocks_of(width);
    const int bh = blocks_of(height);
    const uint32_t* activity = activity_entry(maps, bw, bh, bx, by, plane_index);
    if (!activity) {
        return false;
    }
    if (plane_index != 0) {
        return *activity >= DERING_ACTIVITY_THRESHOLD;
    }
    const int i = by * bw + bx;
    uint8_t age = 0;
    if (!intra) {
        const int tx = bx + blocks_moved(mv_x);
        const int ty = by + blocks_moved(mv_y);
        if (static_cast<unsigned>(tx) < static_cast<unsigned>(bw) && static_cast<unsigned>(ty) < static_cast<unsigned>(bh)) {
            const uint8_t previous = maps->age_previous[ty * bw + tx];
            age = previous > 0 ? static_cast<uint8_t>(previous - 1) : 0;
        }
    }
    bool filter = age != 0;
    if (*activity >= DERING_ACTIVITY_THRESHOLD) {
        // A block that rings very strongly keeps the longest age a byte holds.
        const uint32_t strength = *activity * static_cast<uint32_t>(postprocess_qp(qp)) / DERING_ACTIVITY_THRESHOLD;
        age = static_cast<uint8_t>(strength > 255 ? 255 : strength);
        filter = true;
    }
    maps->age_current[i] = age;
    return filter;
}

bool dering_ring_inside(int width, int height, int stride, int bx, int by)
{
    const int aligned_width = (width + 15) / 16 * 16;
    const int aligned_height = (height + 15) / 16 * 16;
    return 8 * bx >= 2 && 8 * by >= 2 && 8 * bx + 10 <= aligned_width && 8 * bx + 10 <= stride &&
           8 * by + 10 <= aligned_height;
}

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
        dering_prepare_generic(maps, planes->y, width, height, luma_stride, 0, 2 * mx + (k & 1), 2 * my + (k >> 1), 0);
    }
    dering_prepare_generic(maps, planes->u, width / 2, height / 2, luma_stride / 2, 0, mx, my, 1);
    dering_prepare_generic(maps, planes->v, width / 2, height / 2, luma_stride / 2, 0, mx, my, 2);
}

void dering_generic(dering_maps* maps, uint8_t* plane, int width, int height, int stride, int qp, int bx, int by,
                    int plane_index, int intra, int mv_x, int mv_y, int render)
{
    if (!dering_decide(maps, width, height, qp, bx, by, plane_index, intra, mv_x, mv_y) || !render ||
        !dering_ring_inside(width, height, stride, bx, by)) {
        return;
    }
    qp = postprocess_qp(qp);
    uint8_t* block = plane + 8 * by * stride + 8 * bx;
    auto px = [&](int r, int c) { return static_cast<int>(block[r * stride + c]); };
    struct sample {
        int dx, dy, weight;
    };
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
            if (range[r * 8 + c] <= threshold) {
                block[r * stride + c] = smoothed[r * 8 + c];
            }
        }
    }
}
