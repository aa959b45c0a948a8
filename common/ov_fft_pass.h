// Internal to the FFT module: the radix-4 pass written once over the vector
// width, and the scalar steps of the split both files use. ov_fft.cpp
// instantiates the pass for SSE2, ov_fft_avx2.cpp for AVX2 + FMA (chosen at
// run time). Everything here has internal linkage, so that each file keeps the
// instruction set it was compiled for.
#pragma once

namespace {

// The split's bins that pair with no other: Z[0] gives DC and Nyquist, and
// X[M/2] = conj(Z[M/2]). out holds the complex transform of N/2 points.
inline void split_edges(float *out, int n)
{
    const float z0r = out[0], z0i = out[1];
    out[0] = z0r + z0i;
    out[1] = z0r - z0i;
    out[n / 2 + 1] = -out[n / 2 + 1];
}

// Split of one bin pair in place: p = Z[k], q = Z[M-k], (c, s) = e^(-2 pi i k / N).
// With E = (Z[k] + Z*[M-k]) / 2, O = (Z[k] - Z*[M-k]) / 2 and T = (c, s) O:
// X[k] = E - i T, X[M-k] = conj(E + i T).
inline void split_bin(float *p, float *q, float c, float s)
{
    const float er = 0.5f * (p[0] + q[0]), ei = 0.5f * (p[1] - q[1]);
    const float orr = 0.5f * (p[0] - q[0]), oi = 0.5f * (p[1] + q[1]);
    const float tr = c * orr - s * oi, ti = c * oi + s * orr;
    p[0] = er + ti;
    p[1] = ei - tr;
    q[0] = er - ti;
    q[1] = -ei - tr;
}

// Bins from .. to - 1 of a packed spectrum times h (packed), gains[k] (real,
// or null) and scale, in place.
inline void multiply_bins(float *out, const float *h, const float *gains, float scale, int from, int to)
{
    for (int k = from; k < to; ++k) {
        const float m = gains ? scale * gains[k] : scale;
        const float xr = out[2 * k], xi = out[2 * k + 1], hr = h[2 * k], hi = h[2 * k + 1];
        out[2 * k] = (xr * hr - xi * hi) * m;
        out[2 * k + 1] = (xr * hi + xi * hr) * m;
    }
}

// The product of the packed spectrum out[n] with h, gains (n/2 + 1 real
// factors, or null) and scale, in place: DC and Nyquist as real values.
inline void multiply_spectrum(float *out, const float *h, const float *gains, float scale, int n)
{
    out[0] *= h[0] * (gains ? scale * gains[0] : scale);
    out[1] *= h[1] * (gains ? scale * gains[n / 2] : scale);
    multiply_bins(out, h, gains, scale, 1, n / 2);
}

} // namespace

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(OV_FFT_SCALAR)
#include <emmintrin.h>
#define OV_FFT_SSE2 1
// GCC and Clang can compile one file for AVX2 and ask the processor at run time.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(OV_FFT_NO_AVX2)
#define OV_FFT_AVX2 1
#endif
#endif

#ifdef OV_FFT_SSE2

namespace {

// Two complex values per vector, interleaved (re, im, re, im).
struct sse {
    using vec = __m128;
    static const int points = 2;
    static vec load(const float *p) { return _mm_loadu_ps(p); }
    static void store(float *p, vec a) { _mm_storeu_ps(p, a); }
    static vec add(vec a, vec b) { return _mm_add_ps(a, b); }
    static vec sub(vec a, vec b) { return _mm_sub_ps(a, b); }
    static vec mul(vec a, vec b) { return _mm_mul_ps(a, b); }
    static vec flip(vec a, vec mask) { return _mm_xor_ps(a, mask); }
    static vec set1(float x) { return _mm_set1_ps(x); }
    static vec swap_pairs(vec a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1)); }
    // Lanes 0 and 2, or 1 and 3, negated by flip.
    static vec sign_mask(bool even_lanes)
    {
        const int neg = int(0x80000000);
        return even_lanes ? _mm_castsi128_ps(_mm_set_epi32(0, neg, 0, neg))
                          : _mm_castsi128_ps(_mm_set_epi32(neg, 0, neg, 0));
    }
    // (c0, s0, c1, s1) -> (c0, c0, c1, c1) and (-s0, s0, -s1, s1), the operands of cmul.
    static void expand(vec w, vec neg_even, vec *wr, vec *wi)
    {
        *wr = _mm_shuffle_ps(w, w, _MM_SHUFFLE(2, 2, 0, 0));
        *wi = _mm_xor_ps(_mm_shuffle_ps(w, w, _MM_SHUFFLE(3, 3, 1, 1)), neg_even);
    }
    // a * w with w given by expand.
    static vec cmul(vec a, vec wr, vec wi) { return _mm_add_ps(_mm_mul_ps(a, wr), _mm_mul_ps(swap_pairs(a), wi)); }
    // (c, s) of table entries 0 and stride from c, s at +quarter times sin_sign.
    static vec twiddles(const float *c, int stride, int quarter, float sin_sign)
    {
        return _mm_set_ps(sin_sign * c[stride + quarter], c[stride], sin_sign * c[quarter], c[0]);
    }
};

// Twiddles w^k, w^2k, w^3k of one vector of k, each as cmul's operands.
template <class V>
struct twiddles {
    typename V::vec w1r, w1i, w2r, w2i, w3r, w3i;
};

// Twiddles of the pass of span m for k .. k + V::points - 1, w = e^(dir 2 pi i / 4m).
// w^k = w^(k - j) w^j with j = k mod 64 keeps the table reads in two short
// runs; w^2k and w^3k follow by products.
template <class V>
twiddles<V> make_twiddles(const float *cos_table, int fft_size, int m, int k, float dir)
{
    using vec = typename V::vec;
    const int stride = fft_size / (4 * m);
    const int quarter = fft_size / 4;
    const float sin_sign = -dir; // the table holds -sin at +N/4
    const vec neg_even = V::sign_mask(true);
    const int j = k & 63, base = (k - j) * stride;
    vec w1 = V::twiddles(cos_table + j * stride, stride, quarter, sin_sign);
    if (base) {
        const vec bs = V::set1(sin_sign * cos_table[base + quarter]);
        w1 = V::cmul(w1, V::set1(cos_table[base]), V::flip(bs, neg_even));
    }
    twiddles<V> t;
    V::expand(w1, neg_even, &t.w1r, &t.w1i);
    const vec w2 = V::cmul(w1, t.w1r, t.w1i);
    V::expand(w2, neg_even, &t.w2r, &t.w2i);
    V::expand(V::cmul(w2, t.w1r, t.w1i), neg_even, &t.w3r, &t.w3i);
    return t;
}

// Radix-4 butterfly on the sub-transform blocks b0..b3 of a group, which in
// bit-reversed order hold the sub-sequences 0, 2, 1, 3; results to p0..p3.
// rot negates the lane that turns swap(t) into dir * i * t.
template <class V>
inline void radix4(float *p0, float *p1, float *p2, float *p3, typename V::vec b0, typename V::vec b1,
                   typename V::vec b2, typename V::vec b3, const twiddles<V> &t, typename V::vec rot)
{
    using vec = typename V::vec;
    const vec a2 = V::cmul(b1, t.w2r, t.w2i);
    const vec a1 = V::cmul(b2, t.w1r, t.w1i);
    const vec a3 = V::cmul(b3, t.w3r, t.w3i);
    const vec t0 = V::add(b0, a2);
    const vec t1 = V::sub(b0, a2);
    const vec t2 = V::add(a1, a3);
    const vec u = V::flip(V::swap_pairs(V::sub(a1, a3)), rot);
    V::store(p0, V::add(t0, t2));
    V::store(p1, V::add(t1, u));
    V::store(p2, V::sub(t0, t2));
    V::store(p3, V::sub(t1, u));
}

// One radix-4 decimation-in-time pass over a block of n points: groups of
// four sub-transforms of m points (m >= V::points). Twiddles are made per
// vector of k and the groups run inside: blocks of a few thousand points sit
// in the first-level cache, and above that a pass has a single group.
template <class V>
void pass_r4_vec(float *d, int n, int m, int fft_size, const float *cos_table, float dir)
{
    const typename V::vec rot = V::sign_mask(dir > 0);
    for (int k = 0; k < m; k += V::points) {
        const twiddles<V> t = make_twiddles<V>(cos_table, fft_size, m, k, dir);
        for (int g = 0; g < n; g += 4 * m) {
            float *p0 = d + 2 * (g + k);
            float *p1 = p0 + 2 * m;
            float *p2 = p1 + 2 * m;
            float *p3 = p2 + 2 * m;
            radix4<V>(p0, p1, p2, p3, V::load(p0), V::load(p1), V::load(p2), V::load(p3), t, rot);
        }
    }
}

} // namespace

#ifdef OV_FFT_AVX2
// pass_r4_vec for four complex values per vector (m >= 4); only on a
// processor with AVX2 and FMA.
void ov_fft_pass_avx2(float *d, int n, int m, int fft_size, const float *cos_table, float dir);

// The whole forward or inverse transform on the per-pass twiddle table
// (ov_fft_plan.h), N / 2 >= kOvFftPlanMinPoints; only on a processor with
// AVX2 and FMA. in and out as ov_fft_forward and ov_fft_inverse.
void ov_fft_forward_avx2(const float *in, float *out, int n, const float *twiddles);
// ov_fft_transform_forward_placed on the table.
void ov_fft_forward_placed_avx2(const float *in, int offset, int count, const float *h, const float *gains,
                                float scale, float *out, int n, const float *twiddles);
void ov_fft_inverse_avx2(const float *in, float *out, int n, const float *twiddles);
#endif

#endif
