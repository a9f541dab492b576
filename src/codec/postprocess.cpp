// Portable deblocking and the macroblock walk.
#include "codec/postprocess.h"

#include <cstdlib>
#include <cstring>

namespace {

// A group of lines across an edge: s_k of line j at s0 + j * across + k * step.
struct edge_group {
    // The block edge lies between s_4 and s_5, so s0 is five samples before the first sample of
    // the block behind the edge.
    uint8_t* s0;
    // Distance between samples along a line that crosses the edge; 1 filters along a row, the
    // stride filters down a column.
    int step;
    int across;
    int lines;

    uint8_t* line(int j) const { return s0 + j * across; }
    int at(int j, int k) const { return line(j)[k * step]; }
};

// Counts the neighbouring pairs from s_1 to s_8 that differ by at most 2, summed over the whole
// group. The limit of 9 is the same for 4 lines (28 pairs) and for 8 lines (56 pairs).
bool is_flat(const edge_group& g)
{
    int count = 0;
    for (int j = 0; j < g.lines; ++j) {
        for (int k = 1; k < 8; ++k) {
            count += std::abs(g.at(j, k) - g.at(j, k + 1)) <= 2 ? 1 : 0;
        }
    }
    return count >= 9;
}

// Smooths s_1 to s_8 with the weights 1 1 2 2 4 2 2 1 1, which add up to 16. A step from 10 to 12
// at the edge becomes 10 10 11 11 11 12 12 12.
void flat_filter(const edge_group& g, int qp)
{
    for (int j = 0; j < g.lines; ++j) {
        // The line is copied first because the results overwrite samples that later sums still
        // need.
        int t[16];  // t[m + 3] for m = -3 .. 12
        const int s0 = g.at(j, 0);
        const int s1 = g.at(j, 1);
        const int s8 = g.at(j, 8);
        const int s9 = g.at(j, 9);
        // Samples beyond the filtered range are replaced by one padding value per side. The outer
        // sample serves only when it differs from its neighbour by less than qp; otherwise the
        // content beyond is kept out of the sums.
        const int left = std::abs(s0 - s1) < qp ? s0 : s1;
        const int right = std::abs(s8 - s9) < qp ? s9 : s8;
        for (int m = -3; m <= 12; ++m) {
            t[m + 3] = m < 1 ? left : (m > 8 ? right : g.at(j, m));
        }
        uint8_t* p = g.line(j);
        for (int n = 1; n <= 8; ++n) {
            const int* c = t + n + 3;
            const int sum = c[-4] + c[-3] + 2 * c[-2] + 2 * c[-1] + 4 * c[0] + 2 * c[1] + 2 * c[2] + c[3] + c[4] + 8;
            p[n * g.step] = static_cast<uint8_t>(sum >> 4);
        }
    }
}

// Changes only s_4 and s_5, line by line. With 10 up to s_4, 20 from s_5 and qp 8: a0 = 30, a1 =
// a2 = 0, d = 30, e = 182 >> 6 = 2, and the pair becomes 12 and 18.
void default_filter(const edge_group& g, int qp)
{
    for (int j = 0; j < g.lines; ++j) {
        uint8_t* p = g.line(j);
        int s[10];
        for (int k = 0; k < 10; ++k) {
            s[k] = p[k * g.step];
        }
        // Half the step, truncated towards zero, so a step of 1 leaves the line alone.
        const int q = (s[4] - s[5]) / 2;
        if (q == 0) {
            continue;
        }
        const int a0 = 2 * (s[3] - s[6]) - 5 * (s[4] - s[5]);
        // A step this strong for the quantiser is left as picture content.
        if (std::abs(a0) >= 8 * qp) {
            continue;
        }
        const int a1 = 2 * (s[1] - s[4]) - 5 * (s[2] - s[3]);
        const int a2 = 2 * (s[5] - s[8]) - 5 * (s[6] - s[7]);
        // Only the part of the edge's activity that exceeds the calmer of the two sides is
        // corrected.
        const int d = std::abs(a0) - (std::abs(a1) < std::abs(a2) ? std::abs(a1) : std::abs(a2));
        if (d <= 0) {
            continue;
        }
        const int e = (5 * d + 32) >> 6;
        int delta = a0 < 0 ? e : -e;
        // The correction may go at most half way and only towards the other side, so both results
        // lie between the old s_4 and s_5 and fit a byte. A delta of the wrong sign becomes 0.
        const int lo = q < 0 ? q : 0;
        const int hi = q > 0 ? q : 0;
        delta = delta < lo ? lo : (delta > hi ? hi : delta);
        p[4 * g.step] = static_cast<uint8_t>(s[4] - delta);
        p[5 * g.step] = static_cast<uint8_t>(s[5] + delta);
    }
}

// A flat group whose range is too large gets neither filter and stays as it is.
void filter_edge(const edge_group& g, int qp, bool range_ok)
{
    if (!is_flat(g)) {
        default_filter(g, qp);
    } else if (range_ok) {
        flat_filter(g, qp);
    }
}

void copy_rows(const uint8_t* src, int src_stride, uint8_t* dst, int dst_stride, int bytes, int rows)
{
    for (int r = 0; r < rows; ++r) {
        std::memcpy(dst + r * dst_stride, src + r * src_stride, static_cast<size_t>(bytes));
    }
}

}  // namespace

void deblock_horiz_edge_generic(uint8_t* s0, int stride, int qp)
{
    qp = postprocess_qp(qp);
    const edge_group g{s0, 1, stride, 4};
    // Only the first line is tested here, with a strict limit; the vertical counterpart tests all
    // eight lines and accepts 2 * qp itself.
    filter_edge(g, qp, std::abs(g.at(0, 1) - g.at(0, 8)) < 2 * qp);
}

void deblock_vert_edge_generic(uint8_t* s0, int stride, int qp)
{
    qp = postprocess_qp(qp);
    const edge_group g{s0, stride, 1, 8};
    bool range_ok = true;
    for (int j = 0; j < 8; ++j) {
        range_ok = range_ok && std::abs(g.at(j, 1) - g.at(j, 8)) <= 2 * qp;
    }
    filter_edge(g, qp, range_ok);
}

// The order counts: s_8 of the first edge is s_0 of the second, which therefore reads it already
// filtered.
void deblock_horiz_edge_pair_generic(uint8_t* s0, int stride, int qp)
{
    deblock_horiz_edge_generic(s0, stride, qp);
    deblock_horiz_edge_generic(s0 + 8, stride, qp);
}

void deblock_horiz_default_filter_generic(uint8_t* s0, int stride, int qp)
{
    default_filter(edge_group{s0, 1, stride, 4}, postprocess_qp(qp));
}

// Copies each group of four rows and filters inside the destination. Mask bits 1 and 2 switch luma
// filtering along rows and down columns, 4 and 8 the same for chroma. Macroblocks have to come
// left to right and top to bottom: the edge filters change samples of the left and upper
// neighbours, and a later copy of those neighbours would undo that.
void postprocess_macroblock(const frame_planes* src, int src_stride, const frame_planes* dst, int dst_stride,
                            int height, const int32_t* quant_store, int store_stride, int mask, int mb_x, int mb_y,
                            const deblock_edge_filters& filters)
{
    const int qp = postprocess_qp(quant_store[mb_y * store_stride + mb_x]);

    for (int y = 16 * mb_y; y < 16 * mb_y + 16 && y < height; y += 4) {
        const int x = 16 * mb_x;
        uint8_t* d = dst->y + y * dst_stride;
        copy_rows(src->y + y * src_stride + x, src_stride, d + x, dst_stride, 16, 4);
        // The filter reads down to row y, so an edge waits until the group below it is copied. At
        // y = 12 it treats the edge between rows 7 and 8, using rows 3 to 12. The test y > 4
        // leaves out the picture's top border.
        if ((mask & 2) && y > 4 && y % 8 != 0) {
            // The horizontal edge four rows up, s0 five rows above it.
            uint8_t* s0 = dst->y + (y - 9) * dst_stride + x;
            filters.vert_edge(s0, dst_stride, qp);
            filters.vert_edge(s0 + 8, dst_stride, qp);
        }
        if (mask & 1) {
            // The pair covers the macroblock's left edge and its middle edge at x + 8. In the
            // first column the left edge is the picture border, so only the middle one is
            // filtered.
            if (mb_x > 0) {
                filters.horiz_edge_pair(d + x - 5, dst_stride, qp);
            } else {
                filters.horiz_edge(d + x + 3, dst_stride, qp);
            }
        }
    }

    const int c_stride_src = src_stride / 2;
    const int c_stride = dst_stride / 2;
    const uint8_t* src_planes[2] = {src->u, src->v};
    uint8_t* dst_planes[2] = {dst->u, dst->v};
    // Both chroma row groups of every macroblock, also below the picture's
    // last row: the top edge of a last macroblock row that is only half
    // inside the picture is filtered with its lower group. The rows lie in
    // the macroblock-aligned planes of both pictures.
    for (int p = 0; p < 2; ++p) {
        for (int y = 8 * mb_y; y < 8 * mb_y + 8; y += 4) {
            const int x = 8 * mb_x;
            uint8_t* d = dst_planes[p] + y * c_stride;
            copy_rows(src_planes[p] + y * c_stride_src + x, c_stride_src, d + x, c_stride, 8, 4);
            // A chroma block is 8 samples wide, so its left border is the only edge along a row,
            // and the first column has none.
            if ((mask & 4) && mb_x > 0) {
                filters.horiz_edge(d + x - 5, c_stride, qp);
            }
            if ((mask & 8) && y > 4 && y % 8 != 0) {
                filters.vert_edge(dst_planes[p] + (y - 9) * c_stride + x, c_stride, qp);
            }
        }
    }
}

void postprocess_generic(const frame_planes* src, int src_stride, const frame_planes* dst, int dst_stride, int,
                         int height, const int32_t* quant_store, int store_stride, int mask, const mp4_state* state,
                         int mb_x, int mb_y)
{
    // Without rendering even the copy is skipped, and the destination keeps its earlier content.
    if (!state->render) {
        return;
    }
    postprocess_macroblock(src, src_stride, dst, dst_stride, height, quant_store, store_stride, mask, mb_x, mb_y,
                           {deblock_horiz_edge_generic, deblock_horiz_edge_pair_generic, deblock_vert_edge_generic});
}
