// A plain reference of global motion compensation for the tests: the
// warping equations of ISO/IEC 14496-2 evaluated per sample in 64-bit
// arithmetic, straight from the trajectory (no reduced records, no special
// cases for translations), with bilinear interpolation on a picture whose
// edges repeat without end.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace codec_test {

struct GmcReferenceWarp {
    int points = 0;           // declared warping points, 0..3
    int accuracy = 0;         // sprite_warping_accuracy
    int du[3] = {0, 0, 0};    // trajectory in half samples
    int dv[3] = {0, 0, 0};
    bool unscaled = false;    // codec version 500 builds 370..413
    int width = 0;            // picture size W x H
    int height = 0;
    int rounding = 0;         // vop_rounding_type
    bool brightness = false;  // sprite_brightness_change
    int brightnessFactor = 0;
};

// One plane of a picture; samples outside it repeat its edges.
struct ReferencePlane {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> samples;

    int at(int64_t x, int64_t y) const
    {
        const int64_t cx = std::min<int64_t>(std::max<int64_t>(x, 0), width - 1);
        const int64_t cy = std::min<int64_t>(std::max<int64_t>(y, 0), height - 1);
        return samples[static_cast<size_t>(cy * width + cx)];
    }
};

class GmcReference {
public:
    explicit GmcReference(const GmcReferenceWarp& w) : w_(w)
    {
        rho_ = int64_t{2} << w.accuracy;
        r_ = 16 / rho_;
        Wp_ = powerOfTwo(w.width);
        Hp_ = powerOfTwo(w.height);
        const int64_t W = w.width;
        const int64_t H = w.height;
        if (w.unscaled) {
            i0_ = w.du[0];
            j0_ = w.dv[0];
            i1_ = w.du[0] + w.du[1] + rho_ * W;
            j1_ = w.dv[0] + w.dv[1];
            i2_ = w.du[0] + w.du[2];
            j2_ = w.dv[0] + w.dv[2] + rho_ * H;
        } else {
            const int64_t h = rho_ / 2;
            i0_ = h * w.du[0];
            j0_ = h * w.dv[0];
            i1_ = h * (2 * W + w.du[0] + w.du[1]);
            j1_ = h * (w.dv[0] + w.dv[1]);
            i2_ = h * (w.du[0] + w.du[2]);
            j2_ = h * (2 * H + w.dv[0] + w.dv[2]);
        }
        const int64_t r = r_;
        i1v_ = 16 * Wp_ + roundedDivide((W - Wp_) * (r * i0_) + Wp_ * (r * i1_) - 16 * W * Wp_, W);
        j1v_ = roundedDivide((W - Wp_) * (r * j0_) + Wp_ * (r * j1_), W);
        i2v_ = roundedDivide((H - Hp_) * (r * i0_) + Hp_ * (r * i2_), H);
        j2v_ = 16 * Hp_ + roundedDivide((H - Hp_) * (r * j0_) + Hp_ * (r * j2_) - 16 * H * Hp_, H);
    }

    // Warped position of luma sample (i, j) in 1/rho luma samples.
    void luma(int64_t i, int64_t j, int64_t* X, int64_t* Y) const
    {
        const int64_t r = r_;
        switch (w_.points) {
        case 0:
            *X = rho_ * i;
            *Y = rho_ * j;
            break;
        case 1:
            *X = i0_ + rho_ * i;
            *Y = j0_ + rho_ * j;
            break;
        case 2: {
            const int64_t d = Wp_ * r;
            *X = i0_ + floorDivide((-r * i0_ + i1v_) * i + (r * j0_ - j1v_) * j + d / 2, d);
            *Y = j0_ + floorDivide((-r * j0_ + j1v_) * i + (-r * i0_ + i1v_) * j + d / 2, d);
            break;
        }
        default: {
            const int64_t d = Wp_ * Hp_ * r;
            *X = i0_ + floorDivide((-r * i0_ + i1v_) * Hp_ * i + (-r * i0_ + i2v_) * Wp_ * j + d / 2, d);
            *Y = j0_ + floorDivide((-r * j0_ + j1v_) * Hp_ * i + (-r * j0_ + j2v_) * Wp_ * j + d / 2, d);
            break;
        }
        }
    }

    // Warped position of chroma sample (i, j) in 1/rho chroma samples. One
    // point moves chroma by half the luma translation, rounded toward the
    // odd neighbour.
    void chroma(int64_t i, int64_t j, int64_t* X, int64_t* Y) const
    {
        const int64_t r = r_;
        switch (w_.points) {
        case 0:
            *X = rho_ * i;
            *Y = rho_ * j;
            break;
        case 1:
            *X = ((i0_ >> 1) | (i0_ & 1)) + rho_ * i;
            *Y = ((j0_ >> 1) | (j0_ & 1)) + rho_ * j;
            break;
        case 2: {
            const int64_t d = 4 * Wp_ * r;
            *X = floorDivide((-r * i0_ + i1v_) * (4 * i + 1) + (r * j0_ - j1v_) * (4 * j + 1) + 2 * Wp_ * r * i0_ -
                                 16 * Wp_ + d / 2,
                             d);
            *Y = floorDivide((-r * j0_ + j1v_) * (4 * i + 1) + (-r * i0_ + i1v_) * (4 * j + 1) + 2 * Wp_ * r * j0_ -
                                 16 * Wp_ + d / 2,
                             d);
            break;
        }
        default: {
            const int64_t d = 4 * Wp_ * Hp_ * r;
            *X = floorDivide((-r * i0_ + i1v_) * Hp_ * (4 * i + 1) + (-r * i0_ + i2v_) * Wp_ * (4 * j + 1) +
                                 2 * Wp_ * Hp_ * r * i0_ - 16 * Wp_ * Hp_ + d / 2,
                             d);
            *Y = floorDivide((-r * j0_ + j1v_) * Hp_ * (4 * i + 1) + (-r * j0_ + j2v_) * Wp_ * (4 * j + 1) +
                                 2 * Wp_ * Hp_ * r * j0_ - 16 * Wp_ * Hp_ + d / 2,
                             d);
            break;
        }
        }
    }

    // The bilinear sample at a warped position of 1/rho samples.
    int sample(const ReferencePlane& p, int64_t X, int64_t Y) const
    {
        const int64_t ix = floorDivide(X, rho_);
        const int64_t iy = floorDivide(Y, rho_);
        const int64_t fx = X - ix * rho_;
        const int64_t fy = Y - iy * rho_;
        const int64_t top = (rho_ - fx) * p.at(ix, iy) + fx * p.at(ix + 1, iy);
        const int64_t bottom = (rho_ - fx) * p.at(ix, iy + 1) + fx * p.at(ix + 1, iy + 1);
        return static_cast<int>(floorDivide(top * (rho_ - fy) + bottom * fy + rho_ * rho_ / 2 - w_.rounding, rho_ * rho_));
    }

    int lumaSample(const ReferencePlane& p, int i, int j) const
    {
        int64_t X, Y;
        luma(i, j, &X, &Y);
        int v = sample(p, X, Y);
        if (w_.brightness) {
            const int64_t b = (int64_t{v} * (100 + w_.brightnessFactor) + 50) / 100;
            v = static_cast<int>(std::min<int64_t>(255, std::max<int64_t>(0, b)));
        }
        return v;
    }

    int chromaSample(const ReferencePlane& p, int i, int j) const
    {
        int64_t X, Y;
        chroma(i, j, &X, &Y);
        return sample(p, X, Y);
    }

    // The macroblock's vector for later predictions: the mean displacement
    // of its 256 luma samples in half samples (quarter samples), rounded
    // half away from zero, within the range of the forward fcode.
    void vector(int mb_x, int mb_y, bool quarter, int fcode, int* vx, int* vy) const
    {
        int64_t sx = 0;
        int64_t sy = 0;
        for (int64_t j = 16 * mb_y; j < 16 * mb_y + 16; ++j) {
            for (int64_t i = 16 * mb_x; i < 16 * mb_x + 16; ++i) {
                int64_t X, Y;
                luma(i, j, &X, &Y);
                sx += X - rho_ * i;
                sy += Y - rho_ * j;
            }
        }
        const int64_t divisor = 256 * rho_ / (quarter ? 4 : 2);
        const int64_t range = int64_t{16} << fcode;
        *vx = static_cast<int>(std::min(range - 1, std::max(-range, roundedDivide(sx, divisor))));
        *vy = static_cast<int>(std::min(range - 1, std::max(-range, roundedDivide(sy, divisor))));
    }

    // The whole warped picture of a reference picture (planes of size W x H
    // and W / 2 x H / 2, edges repeated).
    void warp(const ReferencePlane src[3], ReferencePlane out[3]) const
    {
        for (int c = 0; c < 3; ++c) {
            out[c].width = src[c].width;
            out[c].height = src[c].height;
            out[c].samples.assign(static_cast<size_t>(src[c].width) * src[c].height, 0);
            for (int j = 0; j < src[c].height; ++j) {
                for (int i = 0; i < src[c].width; ++i) {
                    out[c].samples[static_cast<size_t>(j) * src[c].width + i] =
                        static_cast<uint8_t>(c == 0 ? lumaSample(src[0], i, j) : chromaSample(src[c], i, j));
                }
            }
        }
    }

private:
    static int64_t powerOfTwo(int64_t v)
    {
        int64_t p = 1;
        while (p < v) {
            p <<= 1;
        }
        return p;
    }
    static int64_t floorDivide(int64_t a, int64_t b)
    {
        int64_t q = a / b;
        if ((a % b != 0) && ((a < 0) != (b < 0))) {
            --q;
        }
        return q;
    }
    // Rounded to the nearest, halves away from zero (b > 0).
    static int64_t roundedDivide(int64_t a, int64_t b)
    {
        return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b);
    }

    GmcReferenceWarp w_;
    int64_t rho_, r_, Wp_, Hp_;
    int64_t i0_, j0_, i1_, j1_, i2_, j2_;
    int64_t i1v_, j1v_, i2v_, j2v_;
};

}  // namespace codec_test
