// Internal to the peak search (calib_peaks.h): the search written once over
// the vector width. calib_peaks.cpp instantiates it for SSE2,
// calib_peaks_avx.cpp for AVX; everything has internal linkage, so that each
// file keeps the instruction set it was compiled for.
//
// V provides: vec, ivec, width; load_transposed(x, i, v) (samples i .. i +
// width - 1 of `width` responses as `width` vectors of one sample each);
// gather(x, i); set1, zero, add, sub, mul, abs_of, max_keep (the larger,
// the first operand kept when the second is not a number), more (a > b),
// blend(mask, a, b) (a where the mask is set), the same for ivec, store.
#pragma once

#include "common/calib_peaks.h"

namespace {

// Samples filtered per block before its maxima are compared.
const int kPeakBlock = 64;

template <class V>
struct peak_lanes {
    typename V::vec x1, x2, y1, y2, best, block_max;
    typename V::ivec index;
};

// One sample of a vector of responses through the filter: the scalar
// filter's operations in its order, none fused.
template <class V>
inline typename V::vec filter(peak_lanes<V>& l, typename V::vec x, const typename V::vec* c)
{
    const typename V::vec y =
        V::sub(V::sub(V::add(V::add(V::mul(c[0], x), V::mul(c[1], l.x1)), V::mul(c[2], l.x2)), V::mul(c[3], l.y1)),
               V::mul(c[4], l.y2));
    l.x2 = l.x1;
    l.x1 = x;
    l.y2 = l.y1;
    l.y1 = y;
    return y;
}

// The scalar search's step on filtered sample i: a larger magnitude only.
template <class V>
inline void take(peak_lanes<V>& l, typename V::vec y, int32_t i)
{
    const typename V::vec a = V::abs_of(y);
    const typename V::vec more = V::more(a, l.best);
    l.best = V::blend(more, a, l.best);
    l.index = V::blend_i(more, V::set1_i(i), l.index);
}

// Two vectors of responses (2 V::width of them) searched together, their
// filters interleaved. x: 2 V::width pointers. Writes best and index of each
// lane into level[] and index[].
template <class V>
void search_lanes(const ov_biquad& lp, const float* const* x, int32_t n, float* level, int32_t* index)
{
    using vec = typename V::vec;
    const int w = V::width;
    const vec c[5] = {V::set1(lp.b0), V::set1(lp.b1), V::set1(lp.b2), V::set1(lp.a1), V::set1(lp.a2)};
    peak_lanes<V> l[2];
    for (int g = 0; g < 2; ++g) {
        l[g].x1 = l[g].x2 = l[g].y1 = l[g].y2 = V::zero();
        l[g].index = V::zero_i();
        // Sample 0 starts the search, as the scalar search's first value.
        l[g].best = V::abs_of(filter(l[g], V::gather(x + g * w, 0), c));
    }
    int32_t i = 1;
    for (; i < n && i < w; ++i)
        for (int g = 0; g < 2; ++g) take(l[g], filter(l[g], V::gather(x + g * w, i), c), i);
    // Blocks: filter and keep the block's largest magnitude per lane; only a
    // lane that may have grown makes the block be searched sample by sample.
    vec y[2][kPeakBlock];
    for (; i + kPeakBlock <= n; i += kPeakBlock) {
        for (int g = 0; g < 2; ++g)
            l[g].block_max = V::zero();
        for (int j = 0; j < kPeakBlock; j += w) {
            vec v0[V::width], v1[V::width];
            V::load_transposed(x, i + j, v0);
            V::load_transposed(x + w, i + j, v1);
            for (int t = 0; t < w; ++t) {
                y[0][j + t] = filter(l[0], v0[t], c);
                y[1][j + t] = filter(l[1], v1[t], c);
                l[0].block_max = V::max_keep(l[0].block_max, V::abs_of(y[0][j + t]));
                l[1].block_max = V::max_keep(l[1].block_max, V::abs_of(y[1][j + t]));
            }
        }
        for (int g = 0; g < 2; ++g)
            if (V::any(V::more(l[g].block_max, l[g].best)))
                for (int j = 0; j < kPeakBlock; ++j)
                    take(l[g], y[g][j], i + j);
    }
    for (; i < n; ++i)
        for (int g = 0; g < 2; ++g) take(l[g], filter(l[g], V::gather(x + g * w, i), c), i);
    for (int g = 0; g < 2; ++g) {
        V::store(level + g * w, l[g].best);
        V::store_i(index + g * w, l[g].index);
    }
}

// The peaks of count responses, 2 V::width at a time; lanes past count
// repeat the last response and are dropped.
template <class V>
void find_peaks_lanes(const ov_biquad& lp, float* const* responses, int count, int32_t n, mez_peak* out)
{
    const int lanes = 2 * V::width;
    for (int first = 0; first < count; first += lanes) {
        const float* x[2 * V::width];
        for (int k = 0; k < lanes; ++k)
            x[k] = responses[first + k < count ? first + k : count - 1];
        float level[2 * V::width];
        int32_t index[2 * V::width];
        search_lanes<V>(lp, x, n, level, index);
        for (int k = 0; k < lanes && first + k < count; ++k)
            out[first + k] = {index[k], level[k]};
    }
}

} // namespace
