// The FFT compiled for AVX2 + FMA; ov_fft.cpp calls it only when the
// processor has both. Two parts: the radix-4 pass of the table-less
// transforms (twiddles made from the cosine table), and the whole transform
// on the per-pass twiddle table (ov_fft_plan.h):
//   forward: tiles of 8 x 8 points gathered from the signal in bit-reversed
//            order and put through radix-8 butterflies (the first three levels),
//            radix-8/4 passes depth first, then the split into the real spectrum;
//   inverse: the merge into the complex spectrum, its bit-reversed order and
//            the first three levels in one sweep over the tiles, then the same
//            passes with e^+i.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(OV_FFT_SCALAR) && !defined(OV_FFT_NO_AVX2)

#include <immintrin.h>

#ifdef __clang__
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC target("avx2,fma")
#endif

#include "common/ov_fft_pass.h"
#include "common/ov_fft_plan.h"

namespace {

// Four complex values per vector, interleaved; pairs never cross the 128-bit lanes.
struct avx2 {
    using vec = __m256;
    static const int points = 4;
    static vec load(const float *p) { return _mm256_loadu_ps(p); }
    static void store(float *p, vec a) { _mm256_storeu_ps(p, a); }
    static vec add(vec a, vec b) { return _mm256_add_ps(a, b); }
    static vec sub(vec a, vec b) { return _mm256_sub_ps(a, b); }
    static vec flip(vec a, vec mask) { return _mm256_xor_ps(a, mask); }
    static vec set1(float x) { return _mm256_set1_ps(x); }
    static vec swap_pairs(vec a) { return _mm256_permute_ps(a, _MM_SHUFFLE(2, 3, 0, 1)); }
    static vec sign_mask(bool even_lanes)
    {
        const float n = -0.0f;
        return even_lanes ? _mm256_set_ps(0, n, 0, n, 0, n, 0, n) : _mm256_set_ps(n, 0, n, 0, n, 0, n, 0);
    }
    static void expand(vec w, vec neg_even, vec *wr, vec *wi)
    {
        *wr = _mm256_moveldup_ps(w);
        *wi = _mm256_xor_ps(_mm256_movehdup_ps(w), neg_even);
    }
    static vec cmul(vec a, vec wr, vec wi) { return _mm256_fmadd_ps(a, wr, _mm256_mul_ps(swap_pairs(a), wi)); }
    static vec twiddles(const float *c, int stride, int quarter, float sin_sign)
    {
        const int s2 = 2 * stride, s3 = 3 * stride;
        return _mm256_set_ps(sin_sign * c[s3 + quarter], c[s3], sin_sign * c[s2 + quarter], c[s2],
                             sin_sign * c[stride + quarter], c[stride], sin_sign * c[quarter], c[0]);
    }
};

// --- The table-driven transform ------------------------------------------------

using v8 = __m256;

// Complex points per block whose passes all run before the next level up:
// 4096 points = 32 KiB, which stays in the first-level cache.
const int kLeafPoints = 4096;

inline v8 ld(const float *p) { return _mm256_loadu_ps(p); }
inline void st(float *p, v8 a) { _mm256_storeu_ps(p, a); }
inline v8 add(v8 a, v8 b) { return _mm256_add_ps(a, b); }
inline v8 sub(v8 a, v8 b) { return _mm256_sub_ps(a, b); }
inline v8 mul(v8 a, v8 b) { return _mm256_mul_ps(a, b); }
// (re, im) -> (im, re) in every pair.
inline v8 swap_ri(v8 a) { return _mm256_permute_ps(a, _MM_SHUFFLE(2, 3, 0, 1)); }
inline v8 neg_im_mask() { return _mm256_castsi256_ps(_mm256_set1_epi64x(int64_t(0x8000000000000000ull))); }
inline v8 neg_re_mask() { return _mm256_castsi256_ps(_mm256_set1_epi64x(int64_t(0x0000000080000000ull))); }
inline v8 conj(v8 a) { return _mm256_xor_ps(a, neg_im_mask()); }

// a times dir i: -i (forward) or +i (inverse).
template <bool Inv>
inline v8 rot(v8 a)
{
    return _mm256_xor_ps(swap_ri(a), Inv ? neg_re_mask() : neg_im_mask());
}

// a times w (forward) or times conj(w) (inverse); w interleaved (re, im).
template <bool Inv>
inline v8 cmul(v8 a, v8 w)
{
    const v8 t = mul(swap_ri(a), _mm256_movehdup_ps(w));
    return Inv ? _mm256_fmsubadd_ps(a, _mm256_moveldup_ps(w), t) : _mm256_fmaddsub_ps(a, _mm256_moveldup_ps(w), t);
}

// Lanes in reverse order: (z0, z1, z2, z3) -> (z3, z2, z1, z0).
inline v8 reverse(v8 a)
{
    return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(a), _MM_SHUFFLE(0, 1, 2, 3)));
}

// y_q = sum_p a_p (dir i)^(p q), q = 0..3.
template <bool Inv>
inline void dft4(v8 a0, v8 a1, v8 a2, v8 a3, v8 *y)
{
    const v8 t0 = add(a0, a2), t1 = sub(a0, a2), t2 = add(a1, a3), t3 = rot<Inv>(sub(a1, a3));
    y[0] = add(t0, t2);
    y[1] = add(t1, t3);
    y[2] = sub(t0, t2);
    y[3] = sub(t1, t3);
}

// y_q = sum_p b_p e^(dir 2 pi i p q / 8), q = 0..7, lane by lane.
template <bool Inv>
inline void dft8(const v8 *b, v8 *y)
{
    v8 e[4], o[4];
    dft4<Inv>(b[0], b[2], b[4], b[6], e);
    dft4<Inv>(b[1], b[3], b[5], b[7], o);
    const v8 h = _mm256_set1_ps(0.70710678118654752f);
    const v8 r1 = rot<Inv>(o[1]), r3 = rot<Inv>(o[3]);
    const v8 o1 = mul(add(o[1], r1), h);
    const v8 o2 = rot<Inv>(o[2]);
    const v8 o3 = mul(sub(r3, o[3]), h);
    y[0] = add(e[0], o[0]);
    y[4] = sub(e[0], o[0]);
    y[1] = add(e[1], o1);
    y[5] = sub(e[1], o1);
    y[2] = add(e[2], o2);
    y[6] = sub(e[2], o2);
    y[3] = add(e[3], o3);
    y[7] = sub(e[3], o3);
}

// Four vectors of four complex values transposed: lane j of vector i moves to
// lane i of vector j.
inline void transpose4(v8 *a)
{
    const __m256d p = _mm256_castps_pd(a[0]), q = _mm256_castps_pd(a[1]);
    const __m256d r = _mm256_castps_pd(a[2]), s = _mm256_castps_pd(a[3]);
    const __m256d t0 = _mm256_unpacklo_pd(p, q), t1 = _mm256_unpackhi_pd(p, q);
    const __m256d t2 = _mm256_unpacklo_pd(r, s), t3 = _mm256_unpackhi_pd(r, s);
    a[0] = _mm256_castpd_ps(_mm256_permute2f128_pd(t0, t2, 0x20));
    a[1] = _mm256_castpd_ps(_mm256_permute2f128_pd(t1, t3, 0x20));
    a[2] = _mm256_castpd_ps(_mm256_permute2f128_pd(t0, t2, 0x31));
    a[3] = _mm256_castpd_ps(_mm256_permute2f128_pd(t1, t3, 0x31));
}

inline int reverse_bits(int i, int bits)
{
    unsigned r = 0, v = unsigned(i);
    for (int b = 0; b < bits; ++b, v >>= 1)
        r = (r << 1) | (v & 1u);
    return int(r);
}

// --- First stage
// A point index of the complex transform, read as (row, mid, column) with
// rows and columns of 8, reversed is (rev(column), rev(mid), rev(row)). So
// the tile of mid (8 rows of 8 points, M/8 apart) goes, transposed, to the
// tile of rev(mid); and the radix-8 butterflies of the first three levels
// join the 8 rows of one column of the source into one row of 8 points of
// the destination: row rev(column) of the tile of rev(mid).

// Forward: the signal's sample pairs are the complex points.
struct signal_rows {
    const float *in;
    v8 operator()(int p) const { return ld(in + 2 * p); }
};

// Forward of a block placed in zeros: float i of the signal is
// in[i - offset] for offset <= i < offset + count, else 0.
struct placed_rows {
    const float *in;
    int offset, count;
    v8 operator()(int p) const
    {
        const int r = 2 * p - offset;
        if (r >= 0 && r + 8 <= count)
            return ld(in + r);
        if (r + 8 <= 0 || r >= count)
            return _mm256_setzero_ps();
        float t[8];
        for (int k = 0; k < 8; ++k)
            t[k] = r + k >= 0 && r + k < count ? in[r + k] : 0.0f;
        return ld(t);
    }
};

// Inverse: point p of the complex spectrum Z made from the real spectrum X
// (packed) as merge does: with A = X[p], B = conj(X[M - p]) and W = e^(2 pi i p / N),
// Z[p] = ((A + B) + i W (A - B)) / N. X[M] is the Nyquist bin, X[0] the DC bin alone.
struct merged_rows {
    const float *in;
    const float *edge; // e^(-2 pi i k / N), k = 0 .. M - 1, as (re, im)
    int points;  // M
    float scale; // 1/N
    v8 operator()(int p) const
    {
        const int m = points;
        v8 a, b;
        if (p == 0) {
            const float *x = in;
            const float *e = in + 2 * m;
            a = _mm256_set_ps(x[7], x[6], x[5], x[4], x[3], x[2], 0.0f, x[0]);
            b = _mm256_set_ps(e[-5], e[-6], e[-3], e[-4], e[-1], e[-2], 0.0f, x[1]);
        } else {
            a = ld(in + 2 * p);
            b = reverse(ld(in + 2 * (m - p - 3)));
        }
        b = conj(b);
        const v8 s = add(a, b), d = sub(a, b);
        // The table holds conj(W); the inverse product multiplies by W.
        const v8 t = cmul<true>(d, ld(edge + 2 * p));
        return mul(add(s, rot<true>(t)), _mm256_set1_ps(scale));
    }
};

template <bool Inv, class Rows>
void first_stage(float *out, int points, const Rows &rows)
{
    static const int rev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const int row = points / 8, tiles = points / 64;
    int bits = 0;
    while ((1 << bits) < tiles)
        ++bits;
    for (int mid = 0; mid < tiles; ++mid) {
        const int to = reverse_bits(mid, bits) * 8;
        for (int half = 0; half < 2; ++half) {
            v8 v[8], y[8];
#pragma GCC unroll 8
            for (int u = 0; u < 8; ++u)
                v[u] = rows(u * row + mid * 8 + 4 * half);
            dft8<Inv>(v, y);
            transpose4(y);
            transpose4(y + 4);
            for (int j = 0; j < 4; ++j) {
                float *dst = out + 2 * (rev3[4 * half + j] * row + to);
                st(dst, y[j]);
                st(dst + 8, y[4 + j]);
            }
        }
    }
}

// --- Passes
// A pass over a block of n points joins groups of `radix` sub-transforms of
// m points; sub-transform t of a group holds, in bit-reversed order, the
// sub-sequence rev(t).

template <bool Inv>
void pass8(float *d, int n, int m, const float *table)
{
    static const int from[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int k = 0; k < m; k += 4) {
        const float *w = table + 14 * k;
        for (int g = 0; g < n; g += 8 * m) {
            float *p = d + 2 * (g + k);
            v8 b[8], y[8];
            b[0] = ld(p);
            for (int r = 1; r < 8; ++r)
                b[r] = cmul<Inv>(ld(p + 2 * from[r] * m), ld(w + 8 * (r - 1)));
            dft8<Inv>(b, y);
            for (int q = 0; q < 8; ++q)
                st(p + 2 * q * m, y[q]);
        }
    }
}

template <bool Inv>
void pass4(float *d, int n, int m, const float *table)
{
    for (int k = 0; k < m; k += 4) {
        const float *w = table + 6 * k;
        for (int g = 0; g < n; g += 4 * m) {
            float *p = d + 2 * (g + k);
            const v8 b1 = cmul<Inv>(ld(p + 4 * m), ld(w));
            const v8 b2 = cmul<Inv>(ld(p + 2 * m), ld(w + 8));
            const v8 b3 = cmul<Inv>(ld(p + 6 * m), ld(w + 16));
            v8 y[4];
            dft4<Inv>(ld(p), b1, b2, b3, y);
            for (int q = 0; q < 4; ++q)
                st(p + 2 * q * m, y[q]);
        }
    }
}

template <bool Inv>
void run_pass(float *d, int n, const ov_fft_plan &plan, int i, const float *table)
{
    if (plan.radix[i] == 8)
        pass8<Inv>(d, n, plan.span[i], table + plan.offset[i]);
    else
        pass4<Inv>(d, n, plan.span[i], table + plan.offset[i]);
}

// Passes 0 .. top over a block of n points (pass top joins the whole block),
// depth first: each sub-block is finished before the pass that joins them.
template <bool Inv>
void passes(float *d, int n, const ov_fft_plan &plan, int top, const float *table)
{
    if (top < 0)
        return;
    if (n > kLeafPoints) {
        const int q = n / plan.radix[top];
        for (int b = 0; b < plan.radix[top]; ++b)
            passes<Inv>(d + 2 * b * q, q, plan, top - 1, table);
        run_pass<Inv>(d, n, plan, top, table);
        return;
    }
    for (int i = 0; i <= top; ++i)
        run_pass<Inv>(d, n, plan, i, table);
}

// --- Split: the complex transform Z of the sample pairs into the real
// spectrum, in place, as split_bin (ov_fft_pass.h) four bins and their
// mirrors at a time; with a product, each bin is multiplied as
// multiply_spectrum does before it is stored.

struct product {
    const float *h;     // packed spectrum
    const float *gains; // real factor per bin, or null
    float scale;
};

// Bins k .. k + 3 (in memory order) times the product.
inline v8 times(v8 x, const product &f, int k)
{
    const v8 y = cmul<false>(x, ld(f.h + 2 * k));
    if (!f.gains)
        return mul(y, _mm256_set1_ps(f.scale));
    const __m128 g = _mm_mul_ps(_mm_set1_ps(f.scale), _mm_loadu_ps(f.gains + k));
    return mul(y, _mm256_set_m128(_mm_unpackhi_ps(g, g), _mm_unpacklo_ps(g, g)));
}

void split(float *out, int n, const float *edge, const product *f)
{
    const int half = n / 2, quarter = n / 4;
    split_edges(out, n);
    const v8 one_half = _mm256_set1_ps(0.5f);
    int k = 1;
    for (; k + 3 < quarter; k += 4) {
        float *p = out + 2 * k;
        float *q = out + 2 * (half - k - 3);
        const v8 zp = ld(p);
        const v8 zq = conj(reverse(ld(q)));
        const v8 e = mul(one_half, add(zp, zq));
        const v8 o = mul(one_half, sub(zp, zq));
        const v8 t = cmul<false>(o, ld(edge + 2 * k));
        const v8 mit = rot<false>(t); // -i T
        const v8 xk = add(e, mit), xm = reverse(conj(sub(e, mit)));
        st(p, f ? times(xk, *f, k) : xk);
        st(q, f ? times(xm, *f, half - k - 3) : xm);
    }
    for (; k < quarter; ++k) {
        split_bin(out + 2 * k, out + 2 * (half - k), edge[2 * k], edge[2 * k + 1]);
        if (f) {
            multiply_bins(out, f->h, f->gains, f->scale, k, k + 1);
            multiply_bins(out, f->h, f->gains, f->scale, half - k, half - k + 1);
        }
    }
    if (f) {
        // DC, Nyquist and bin N/4, which pair with no other.
        out[0] *= f->h[0] * (f->gains ? f->scale * f->gains[0] : f->scale);
        out[1] *= f->h[1] * (f->gains ? f->scale * f->gains[half] : f->scale);
        multiply_bins(out, f->h, f->gains, f->scale, quarter, quarter + 1);
    }
}

} // namespace

void ov_fft_pass_avx2(float *d, int n, int m, int fft_size, const float *cos_table, float dir)
{
    pass_r4_vec<avx2>(d, n, m, fft_size, cos_table, dir);
}

void ov_fft_forward_avx2(const float *in, float *out, int n, const float *twiddles)
{
    const int points = n / 2;
    ov_fft_plan plan;
    ov_fft_plan_make(points, &plan);
    first_stage<false>(out, points, signal_rows{in});
    passes<false>(out, points, plan, plan.passes - 1, twiddles);
    split(out, n, twiddles, nullptr);
}

void ov_fft_forward_placed_avx2(const float *in, int offset, int count, const float *h, const float *gains,
                                float scale, float *out, int n, const float *twiddles)
{
    const int points = n / 2;
    ov_fft_plan plan;
    ov_fft_plan_make(points, &plan);
    first_stage<false>(out, points, placed_rows{in, offset, count});
    passes<false>(out, points, plan, plan.passes - 1, twiddles);
    const product f = {h, gains, scale};
    split(out, n, twiddles, h ? &f : nullptr);
}

void ov_fft_inverse_avx2(const float *in, float *out, int n, const float *twiddles)
{
    const int points = n / 2;
    ov_fft_plan plan;
    ov_fft_plan_make(points, &plan);
    first_stage<true>(out, points, merged_rows{in, twiddles, points, 1.0f / float(n)});
    passes<true>(out, points, plan, plan.passes - 1, twiddles);
}

#ifdef __clang__
#pragma clang attribute pop
#endif

#endif
