// Internal to the peak search (calib_peaks.h): the search written once over
// the vector width. calib_peaks.cpp instantiates it for SSE2,
// calib_peaks_avx.cpp for AVX; everything has internal linkage, so that each
// file keeps the instruction set it was compiled for.
//
// V provides: vec, ivec, width; load_transposed(x, i, v) (samples i .. i +
// width - 1 of `width` responses as `width` vectors of one sample each);
// gather(x, i); set1, zero, add, sub, mul, abs_of, max_keep (the larger,
// the first operand kept when the second is not a number), more (a > b),
// blend(mask, a, b) (a where the mask is set), the same for ivec, store;
// load (width samples of one response), nan_mask, or_of.
#pragma once

#include "common/calib_peaks.h"
#include "common/calib_peaks_tail.h"

#include <math.h>

namespace {

// Samples filtered per block before its maxima are compared.
const int kPeakBlock = 64;

// The tail bound is tried at most this many times per response, at least
// every kPeakBlock x 16 samples.
const int kTailChecks = 256;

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

// The largest magnitude of x[from .. to - 1]; +inf when one is not a number.
template <class V>
float block_maximum(const float* x, int32_t from, int32_t to)
{
    typename V::vec m0 = V::zero(), m1 = V::zero(), nan = V::zero();
    int32_t i = from;
    for (; i + 2 * V::width <= to; i += 2 * V::width) {
        const typename V::vec a0 = V::abs_of(V::load(x + i)), a1 = V::abs_of(V::load(x + i + V::width));
        m0 = V::max_keep(m0, a0);
        m1 = V::max_keep(m1, a1);
        nan = V::or_of(nan, V::or_of(V::nan_mask(a0), V::nan_mask(a1)));
    }
    float lanes[V::width];
    V::store(lanes, V::max_keep(m0, m1));
    float block = V::any(nan) ? INFINITY : 0.0f;
    for (int k = 0; k < V::width; ++k)
        if (lanes[k] > block) block = lanes[k];
    for (; i < to; ++i) {
        const float a = fabsf(x[i]);
        if (!(a <= block)) block = a == a ? a : INFINITY;
    }
    return block;
}

// The largest magnitude of x from sample b span on, for b = 0 .. blocks - 1
// (n <= blocks span): each block's in memory order, then the running maximum
// from the end.
template <class V>
void tail_maxima(const float* x, int32_t n, int32_t span, int blocks, float* out)
{
    for (int b = 0; b < blocks; ++b)
        out[b] = block_maximum<V>(x, b * span, b + 1 < blocks ? (b + 1) * span : n);
    for (int b = blocks - 2; b >= 0; --b)
        if (out[b + 1] > out[b]) out[b] = out[b + 1];
}

// The search's stopping rule for two vectors of responses, tried at most once
// per span of samples: it stops once every lane's tail bound (M from the
// tail maxima) is below the lane's peak so far. The tail maxima are made
// only when every lane's last block alone leaves room for that; a response
// that ends in noise never does, so its search reads nothing more.
template <class V>
struct tail_watch {
    static const int lanes = 2 * V::width;
    const mez_tail_bound& bound;
    const float* const* x;
    int32_t n, span, check;
    int blocks;
    bool made = false;
    float last[lanes];
    float maxima[lanes][kTailChecks];
    const float* largest[lanes];

    tail_watch(const mez_tail_bound& b, const float* const* responses, int32_t count)
        : bound(b), x(responses), n(count)
    {
        span = (n + kTailChecks - 1) / kTailChecks;
        span = (span + kPeakBlock - 1) / kPeakBlock * kPeakBlock;
        if (span < 16 * kPeakBlock) span = 16 * kPeakBlock;
        blocks = (int)((n + span - 1) / span);
        check = span;
    }

    // Whether no sample from i on (a block start) can beat the lanes' peaks.
    bool settled(const peak_lanes<V>* l, int32_t i)
    {
        if (!bound.on || i < check) return false;
        if (check == span) // the first try
            for (int k = 0; k < lanes; ++k)
                last[k] = block_maximum<V>(x[k], (blocks - 1) * span, n);
        check = (i / span + 1) * span;
        float best[lanes], x1[lanes], x2[lanes], y1[lanes], y2[lanes];
        for (int g = 0; g < 2; ++g) {
            V::store(best + g * V::width, l[g].best);
            V::store(x1 + g * V::width, l[g].x1);
            V::store(x2 + g * V::width, l[g].x2);
            V::store(y1 + g * V::width, l[g].y1);
            V::store(y2 + g * V::width, l[g].y2);
        }
        if (!made) {
            for (int k = 0; k < lanes; ++k)
                if (!(bound.input * last[k] < best[k])) return false;
            made = true;
            for (int k = 0; k < lanes; ++k) {
                const bool repeat = k > 0 && x[k] == x[k - 1];
                if (!repeat) tail_maxima<V>(x[k], n, span, blocks, maxima[k]);
                largest[k] = repeat ? largest[k - 1] : maxima[k];
            }
        }
        for (int k = 0; k < lanes; ++k) {
            float m = largest[k][i / span];
            if (!(fabsf(x1[k]) <= m)) m = x1[k] == x1[k] ? fabsf(x1[k]) : INFINITY;
            if (!(fabsf(x2[k]) <= m)) m = x2[k] == x2[k] ? fabsf(x2[k]) : INFINITY;
            if (!(mez_tail_bound_at(&bound, m, y1[k], y2[k]) < (double)best[k])) return false;
        }
        return true;
    }
};

// Two vectors of responses (2 V::width of them) searched together, their
// filters interleaved. x: 2 V::width pointers. Writes best and index of each
// lane into level[] and index[]. With a tail bound, the search ends as soon
// as no later sample of any lane can beat its peak: the same result as
// filtering to the end, without most of a decaying response.
template <class V>
void search_lanes(const ov_biquad& lp, const mez_tail_bound& bound, const float* const* x, int32_t n,
                  float* level, int32_t* index)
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

    tail_watch<V> watch(bound, x, n);

    // Blocks: filter and keep the block's largest magnitude per lane; only a
    // lane that may have grown makes the block be searched sample by sample.
    vec y[2][kPeakBlock];
    for (; i + kPeakBlock <= n; i += kPeakBlock) {
        if (watch.settled(l, i))
            break;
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
    if (i + kPeakBlock > n)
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
    const mez_tail_bound bound = mez_tail_bound_of(&lp);
    for (int first = 0; first < count; first += lanes) {
        const float* x[2 * V::width];
        for (int k = 0; k < lanes; ++k)
            x[k] = responses[first + k < count ? first + k : count - 1];
        float level[2 * V::width];
        int32_t index[2 * V::width];
        search_lanes<V>(lp, bound, x, n, level, index);
        for (int k = 0; k < lanes && first + k < count; ++k)
            out[first + k] = {index[k], level[k]};
    }
}

} // namespace
