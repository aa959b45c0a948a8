// Real FFT through a complex FFT of N/2 points: bit-reversed gather fused with
// the first butterflies, radix-4 decimation-in-time passes done depth first so
// that blocks stay in cache, then the split into the real spectrum. Twiddles
// come from the cosine table only (cos_table[j + N/4] = -sin(2 pi j / N)).
#include "common/ov_fft.h"

#include "common/ov_status.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(OV_FFT_SCALAR)
#include <emmintrin.h>
#define OV_FFT_SSE2 1
#endif

namespace {

// Complex points per block whose passes all run before the next level up:
// 4096 points = 32 KiB, which stays in the first-level cache.
const int kLeafPoints = 4096;

inline int log2_int(int n)
{
    int l = 0;
    while ((1 << l) < n)
        ++l;
    return l;
}

// --- First stage: gather in bit-reversed order and do the butterflies of the
// smallest span at once. `load(j, z)` yields complex element j of the
// bit-reversed sequence.

// Forward: element j is the pair x[bitrev[j]], x[bitrev[j] + 1].
struct gather_signal {
    const float *in;
    const int *bitrev;
    void operator()(int j, float *z) const
    {
        const float *p = in + bitrev[j];
        z[0] = p[0];
        z[1] = p[1];
    }
};

// Inverse: the points are already in place.
struct in_place {
    const float *d;
    void operator()(int j, float *z) const
    {
        z[0] = d[2 * j];
        z[1] = d[2 * j + 1];
    }
};

// Radix-4 butterfly of the twiddled sub-transform values a0..a3 into
// y_q = sum_p a_p (dir i)^(p q), q = 0..3 at y0..y3.
inline void butterfly4(const float *a0, const float *a1, const float *a2, const float *a3, float dir,
                       float *y0, float *y1, float *y2, float *y3)
{
    const float t0r = a0[0] + a2[0], t0i = a0[1] + a2[1];
    const float t1r = a0[0] - a2[0], t1i = a0[1] - a2[1];
    const float t2r = a1[0] + a3[0], t2i = a1[1] + a3[1];
    // u = dir * i * (a1 - a3)
    const float ur = -dir * (a1[1] - a3[1]), ui = dir * (a1[0] - a3[0]);
    y0[0] = t0r + t2r;
    y0[1] = t0i + t2i;
    y1[0] = t1r + ur;
    y1[1] = t1i + ui;
    y2[0] = t0r - t2r;
    y2[1] = t0i - t2i;
    y3[0] = t1r - ur;
    y3[1] = t1i - ui;
}

// dir = -1 forward (e^-i), +1 inverse (e^+i).
// Butterflies of the smallest span over the points [begin, end).
template <class Load>
void first_butterflies(float *d, int begin, int end, bool radix2, const Load &load, float dir)
{
    if (radix2) {
        for (int j = begin; j < end; j += 2) {
            float a[2], b[2];
            load(j, a);
            load(j + 1, b);
            float *p = d + 2 * j;
            p[0] = a[0] + b[0];
            p[1] = a[1] + b[1];
            p[2] = a[0] - b[0];
            p[3] = a[1] - b[1];
        }
        return;
    }
    for (int j = begin; j < end; j += 4) {
        float b0[2], b1[2], b2[2], b3[2];
        load(j, b0);
        load(j + 1, b1);
        load(j + 2, b2);
        load(j + 3, b3);
        // Bit-reversed neighbours hold the sub-sequences 0, 2, 1, 3.
        float *p = d + 2 * j;
        butterfly4(b0, b2, b1, b3, dir, p, p + 2, p + 4, p + 6);
    }
}

// The gather visits the output in tiles of kTile runs of kTile points whose
// top bits differ, so that the sources, whose low bits differ, share cache
// lines; in plain order every source of a long transform is a cache miss.
const int kTile = 16;

template <class Load>
void first_stage(float *d, int points, const Load &load, float dir)
{
    const bool radix2 = log2_int(points) & 1;
    if (points < kTile * kTile) {
        first_butterflies(d, 0, points, radix2, load, dir);
        return;
    }
    const int run_step = points / kTile;
    for (int mid = 0; mid < run_step; mid += kTile)
        for (int top = 0; top < points; top += run_step)
            first_butterflies(d, top + mid, top + mid + kTile, radix2, load, dir);
}

// --- Radix-4 passes -----------------------------------------------------------
// One pass over a block of n points combines groups of four sub-transforms of
// m points each (m >= 2). Twiddles w^(p k), w = e^(dir 2 pi i / 4m), p = 1..3.

#ifdef OV_FFT_SSE2

inline __m128 swap_pairs(__m128 a)
{
    return _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1));
}

// a * w for two complex values, with w given as (c, c) and (-s, s) per value.
inline __m128 cmul(__m128 a, __m128 wr, __m128 wi)
{
    return _mm_add_ps(_mm_mul_ps(a, wr), _mm_mul_ps(swap_pairs(a), wi));
}

// Lanes 0 and 2, or 1 and 3, of a vector negated by xor.
inline __m128 sign_mask(bool even_lanes)
{
    const int neg = int(0x80000000);
    return even_lanes ? _mm_castsi128_ps(_mm_set_epi32(0, neg, 0, neg))
                      : _mm_castsi128_ps(_mm_set_epi32(neg, 0, neg, 0));
}

// (c0, s0, c1, s1) -> (c0, c0, c1, c1) and (-s0, s0, -s1, s1), the operands of cmul.
inline void expand(__m128 w, __m128 neg_even, __m128 *wr, __m128 *wi)
{
    *wr = _mm_shuffle_ps(w, w, _MM_SHUFFLE(2, 2, 0, 0));
    *wi = _mm_xor_ps(_mm_shuffle_ps(w, w, _MM_SHUFFLE(3, 3, 1, 1)), neg_even);
}

// Twiddles are read per pair of k, and the groups of the block run inside:
// blocks of a few thousand points sit in the first-level cache, and above
// that a pass has a single group. w^k = w^(k - j) w^j with j = k mod 64 keeps
// the table reads in two short runs; w^2k and w^3k follow by products.
void pass_r4(float *d, int n, int m, int fft_size, const float *cos_table, float dir)
{
    const int stride = fft_size / (4 * m);
    const int quarter = fft_size / 4;
    const float sin_sign = -dir; // the table holds -sin at +N/4
    const __m128 neg_even = sign_mask(true);
    // Negates the lane that turns swap(t) into dir * i * t.
    const __m128 rot = sign_mask(dir > 0);
    for (int k = 0; k < m; k += 2) {
        const int j = k & 63, base = (k - j) * stride;
        const float *cj = cos_table + j * stride;
        __m128 w1 = _mm_set_ps(sin_sign * cj[stride + quarter], cj[stride], sin_sign * cj[quarter], cj[0]);
        if (base) {
            const float bc = cos_table[base], bs = sin_sign * cos_table[base + quarter];
            w1 = cmul(w1, _mm_set1_ps(bc), _mm_set_ps(bs, -bs, bs, -bs));
        }
        __m128 w1r, w1i, w2r, w2i, w3r, w3i;
        expand(w1, neg_even, &w1r, &w1i);
        expand(cmul(w1, w1r, w1i), neg_even, &w2r, &w2i);
        expand(cmul(cmul(w1, w1r, w1i), w1r, w1i), neg_even, &w3r, &w3i);
        for (int g = 0; g < n; g += 4 * m) {
            float *p0 = d + 2 * (g + k);
            float *p1 = p0 + 2 * m;
            float *p2 = p1 + 2 * m;
            float *p3 = p2 + 2 * m;
            const __m128 a0 = _mm_loadu_ps(p0);
            const __m128 a2 = cmul(_mm_loadu_ps(p1), w2r, w2i);
            const __m128 a1 = cmul(_mm_loadu_ps(p2), w1r, w1i);
            const __m128 a3 = cmul(_mm_loadu_ps(p3), w3r, w3i);
            const __m128 t0 = _mm_add_ps(a0, a2);
            const __m128 t1 = _mm_sub_ps(a0, a2);
            const __m128 t2 = _mm_add_ps(a1, a3);
            const __m128 u = _mm_xor_ps(swap_pairs(_mm_sub_ps(a1, a3)), rot);
            _mm_storeu_ps(p0, _mm_add_ps(t0, t2));
            _mm_storeu_ps(p1, _mm_add_ps(t1, u));
            _mm_storeu_ps(p2, _mm_sub_ps(t0, t2));
            _mm_storeu_ps(p3, _mm_sub_ps(t1, u));
        }
    }
}

#else

void pass_r4(float *d, int n, int m, int fft_size, const float *cos_table, float dir)
{
    const int stride = fft_size / (4 * m);
    const int quarter = fft_size / 4;
    for (int k = 0; k < m; ++k) {
        float wr[3], wi[3];
        for (int p = 0; p < 3; ++p) {
            const int idx = (p + 1) * k * stride;
            wr[p] = cos_table[idx];
            wi[p] = -dir * cos_table[idx + quarter];
        }
        for (int g = 0; g < n; g += 4 * m) {
            float *p0 = d + 2 * (g + k);
            float *p1 = p0 + 2 * m;
            float *p2 = p1 + 2 * m;
            float *p3 = p2 + 2 * m;
            const float a1[2] = {p2[0] * wr[0] - p2[1] * wi[0], p2[1] * wr[0] + p2[0] * wi[0]};
            const float a2[2] = {p1[0] * wr[1] - p1[1] * wi[1], p1[1] * wr[1] + p1[0] * wi[1]};
            const float a3[2] = {p3[0] * wr[2] - p3[1] * wi[2], p3[1] * wr[2] + p3[0] * wi[2]};
            const float a0[2] = {p0[0], p0[1]};
            butterfly4(a0, a1, a2, a3, dir, p0, p1, p2, p3);
        }
    }
}

#endif

// Passes from span m upwards over a block of n points, depth first: each
// quarter is finished before the pass that joins the four.
void passes(float *d, int n, int m, int fft_size, const float *cos_table, float dir)
{
    if (n > kLeafPoints) {
        const int q = n / 4;
        for (int b = 0; b < 4; ++b)
            passes(d + 2 * b * q, q, m, fft_size, cos_table, dir);
        pass_r4(d, n, q, fft_size, cos_table, dir);
        return;
    }
    for (; 4 * m <= n; m *= 4)
        pass_r4(d, n, m, fft_size, cos_table, dir);
}

// Complex FFT of n/2 points into d, its input delivered by `load` in
// bit-reversed order.
template <class Load>
void complex_fft(float *d, int n, const float *cos_table, const Load &load, float dir)
{
    const int points = n / 2;
    first_stage(d, points, load, dir);
    const int m = (log2_int(points) & 1) ? 2 : 4;
    passes(d, points, m, n, cos_table, dir);
}

// Puts the points of d in bit-reversed order, in place. Long transforms go
// by tiles: with a point index as (hi, mid, lo), hi and lo of kTile values,
// the reversal maps the tile of mid, transposed, onto the tile of rev(mid).
void bit_reverse(float *d, int points, const int *bitrev)
{
    if (points < kTile * kTile) {
        for (int j = 0; j < points; ++j) {
            const int r = bitrev[j] >> 1;
            if (j < r) {
                std::swap(d[2 * j], d[2 * r]);
                std::swap(d[2 * j + 1], d[2 * r + 1]);
            }
        }
        return;
    }
    static const int rev_tile[kTile] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    const int mids = points / (kTile * kTile), row = points / kTile;
    float a[2 * kTile * kTile], b[2 * kTile * kTile];
    for (int mid = 0; mid < mids; ++mid) {
        const int rmid = ov_fft_bitrev(mid, mids);
        if (rmid < mid)
            continue;
        for (int hi = 0; hi < kTile; ++hi)
            for (int lo = 0; lo < 2 * kTile; ++lo) {
                a[hi * 2 * kTile + lo] = d[2 * (hi * row + mid * kTile) + lo];
                b[hi * 2 * kTile + lo] = d[2 * (hi * row + rmid * kTile) + lo];
            }
        for (int lo = 0; lo < kTile; ++lo)
            for (int hi = 0; hi < kTile; ++hi) {
                float *to_r = d + 2 * (rev_tile[lo] * row + rmid * kTile + rev_tile[hi]);
                float *to_m = d + 2 * (rev_tile[lo] * row + mid * kTile + rev_tile[hi]);
                to_r[0] = a[hi * 2 * kTile + 2 * lo];
                to_r[1] = a[hi * 2 * kTile + 2 * lo + 1];
                to_m[0] = b[hi * 2 * kTile + 2 * lo];
                to_m[1] = b[hi * 2 * kTile + 2 * lo + 1];
            }
    }
}

// Split the complex transform Z of the even and odd samples into the real
// spectrum, in place: with E = (Z[k] + Z*[M-k]) / 2, O = (Z[k] - Z*[M-k]) / 2
// and T = e^(-2 pi i k / N) O: X[k] = E - i T, X[M-k] = conj(E + i T).
void split_one(float *out, int k, int half, int quarter, const float *cos_table)
{
    float *p = out + 2 * k;
    float *q = out + 2 * (half - k);
    const float er = 0.5f * (p[0] + q[0]), ei = 0.5f * (p[1] - q[1]);
    const float orr = 0.5f * (p[0] - q[0]), oi = 0.5f * (p[1] + q[1]);
    const float c = cos_table[k], s = cos_table[k + quarter];
    const float tr = c * orr - s * oi, ti = c * oi + s * orr;
    p[0] = er + ti;
    p[1] = ei - tr;
    q[0] = er - ti;
    q[1] = -ei - tr;
}

void split(float *out, int n, const float *cos_table)
{
    const int half = n / 2, quarter = n / 4;
    const float z0r = out[0], z0i = out[1];
    out[0] = z0r + z0i;
    out[1] = z0r - z0i;
    out[half + 1] = -out[half + 1];
    int k = 1;
#ifdef OV_FFT_SSE2
    // Bins k, k+1 with their mirrors M-k, M-k-1.
    const __m128 neg_odd = sign_mask(false), neg_even = sign_mask(true);
    const __m128 one_half = _mm_set1_ps(0.5f);
    for (; k + 1 < quarter; k += 2) {
        float *p = out + 2 * k;
        float *q = out + 2 * (half - k - 1);
        const __m128 zp = _mm_loadu_ps(p);
        const __m128 zq = _mm_loadu_ps(q);
        // (Z*[M-k], Z*[M-k-1])
        const __m128 zqc = _mm_xor_ps(_mm_shuffle_ps(zq, zq, _MM_SHUFFLE(1, 0, 3, 2)), neg_odd);
        const __m128 e = _mm_mul_ps(one_half, _mm_add_ps(zp, zqc));
        const __m128 o = _mm_mul_ps(one_half, _mm_sub_ps(zp, zqc));
        const __m128 w = _mm_set_ps(cos_table[k + 1 + quarter], cos_table[k + 1], cos_table[k + quarter],
                                    cos_table[k]);
        __m128 wr, wi;
        expand(w, neg_even, &wr, &wi);
        // -i T
        const __m128 mit = _mm_xor_ps(swap_pairs(cmul(o, wr, wi)), neg_odd);
        _mm_storeu_ps(p, _mm_add_ps(e, mit));
        const __m128 mirror = _mm_xor_ps(_mm_sub_ps(e, mit), neg_odd);
        _mm_storeu_ps(q, _mm_shuffle_ps(mirror, mirror, _MM_SHUFFLE(1, 0, 3, 2)));
    }
#endif
    for (; k < quarter; ++k)
        split_one(out, k, half, quarter, cos_table);
}

// The inverse of split, scaled by 1/N, in natural order: with A = X[k],
// B = X*[M-k] and W = e^(2 pi i k / N): 2 Z[k] = (A + B) + i W (A - B),
// 2 Z[M-k] = conj((A + B) - i W (A - B)). 1/N is a power of two, so scaling
// here equals scaling the output, without another sweep over it.
void merge_one(const float *in, float *out, int k, int half, int quarter, const float *cos_table,
               float scale)
{
    const float *p = in + 2 * k;
    const float *q = in + 2 * (half - k);
    const float sr = p[0] + q[0], si = p[1] - q[1];
    const float dr = p[0] - q[0], di = p[1] + q[1];
    const float c = cos_table[k], s = -cos_table[k + quarter];
    const float tr = c * dr - s * di, ti = c * di + s * dr;
    out[2 * k] = (sr - ti) * scale;
    out[2 * k + 1] = (si + tr) * scale;
    out[2 * (half - k)] = (sr + ti) * scale;
    out[2 * (half - k) + 1] = (tr - si) * scale;
}

void merge(const float *in, float *out, int n, const float *cos_table)
{
    const int half = n / 2, quarter = n / 4;
    const float scale = 1.0f / float(n);
    out[0] = (in[0] + in[1]) * scale;
    out[1] = (in[0] - in[1]) * scale;
    out[half] = 2.0f * in[half] * scale;
    out[half + 1] = -2.0f * in[half + 1] * scale;
    int k = 1;
#ifdef OV_FFT_SSE2
    const __m128 neg_odd = sign_mask(false), neg_even = sign_mask(true);
    const __m128 scale4 = _mm_set1_ps(scale);
    for (; k + 1 < quarter; k += 2) {
        const __m128 xp = _mm_loadu_ps(in + 2 * k);
        const __m128 xq = _mm_loadu_ps(in + 2 * (half - k - 1));
        // (X*[M-k], X*[M-k-1])
        const __m128 xqc = _mm_xor_ps(_mm_shuffle_ps(xq, xq, _MM_SHUFFLE(1, 0, 3, 2)), neg_odd);
        const __m128 sum = _mm_add_ps(xp, xqc);
        const __m128 diff = _mm_sub_ps(xp, xqc);
        // W = (c, -t) with t the table's -sin
        const __m128 w = _mm_xor_ps(_mm_set_ps(cos_table[k + 1 + quarter], cos_table[k + 1],
                                               cos_table[k + quarter], cos_table[k]),
                                    neg_odd);
        __m128 wr, wi;
        expand(w, neg_even, &wr, &wi);
        // i W (A - B)
        const __m128 it = _mm_xor_ps(swap_pairs(cmul(diff, wr, wi)), neg_even);
        _mm_storeu_ps(out + 2 * k, _mm_mul_ps(_mm_add_ps(sum, it), scale4));
        const __m128 mirror = _mm_xor_ps(_mm_sub_ps(sum, it), neg_odd);
        _mm_storeu_ps(out + 2 * (half - k - 1),
                      _mm_mul_ps(_mm_shuffle_ps(mirror, mirror, _MM_SHUFFLE(1, 0, 3, 2)), scale4));
    }
#endif
    for (; k < quarter; ++k)
        merge_one(in, out, k, half, quarter, cos_table, scale);
}

// Window value of frame position i: the stored rising half, mirrored.
inline float stored_window(const ov_fft *fft, int i)
{
    return i < fft->frame_len / 2 ? fft->window[i] : fft->window[fft->frame_len - 1 - i];
}

void require_half_overlap(const ov_fft *fft)
{
    if (fft->frame_len != 2 * fft->hop) {
        std::fprintf(stderr, "Error: frame length %d is not twice the hop %d\n", fft->frame_len,
                     fft->hop);
        std::exit(-1);
    }
}

void analysis(const ov_fft *fft, const float *frame, float *spectrum, float *work, float a,
              bool shaped)
{
    const int n = fft->fft_size, len = fft->frame_len, off = fft->offset;
    const float one_minus_a = float(1.0 - double(a));
    for (int i = 0; i < off; ++i)
        work[i] = 0.0f;
    for (int i = 0; i < len; ++i) {
        const float s = stored_window(fft, i);
        float v = s * s;
        if (shaped && i >= len / 2)
            v = one_minus_a * s * s + a * s;
        work[off + i] = frame[i] * v;
    }
    for (int i = off + len; i < n; ++i)
        work[i] = 0.0f;
    ov_fft_forward(work, spectrum, n, fft->cos_table, fft->bitrev);
}

void synthesis(const ov_fft *fft, const float *spectrum, float *overlap, float *work, float a,
               bool shaped)
{
    const int len = fft->frame_len, hop = fft->hop;
    const float one_minus_a = float(1.0 - double(a));
    ov_fft_inverse(spectrum, work, fft->fft_size, fft->cos_table, fft->bitrev);
    const float *y = work + fft->offset;
    for (int i = 0; i < len - hop; ++i) {
        const float s = stored_window(fft, i);
        overlap[i] += s * s * y[i];
    }
    for (int i = len - hop; i < len; ++i) {
        const float s = stored_window(fft, i);
        const float w = shaped ? a * s * s * s + one_minus_a * s * s : s * s;
        overlap[i] = w * y[i];
    }
}

} // namespace

int ov_fft_bitrev(int i, int n)
{
    int r = 0;
    for (int v = n / 2; v > 0; v /= 2, i >>= 1)
        if (i & 1)
            r += v;
    return r;
}

int ov_fft_alloc(ov_fft *fft, const ov_fft_config *config)
{
    const int n = config->fft_size;
    // One spare entry: bare transforms ask for frame length 0, and a zero-size
    // request may come back null.
    fft->window = static_cast<float *>(std::calloc(size_t(config->frame_len / 2) + 1, sizeof(float)));
    fft->bitrev = static_cast<int *>(std::calloc(size_t(n), sizeof(int)));
    fft->cos_table = static_cast<float *>(std::calloc(size_t(5 * n / 4), sizeof(float)));
    if (!fft->window || !fft->bitrev || !fft->cos_table) {
        std::fprintf(stderr, "ERROR: memory allocation failed -> %s: %d\n", __FILE__, __LINE__);
        ov_fft_free(fft);
        return OV_ERR_MEMORY;
    }
    return OV_OK;
}

void ov_fft_init(ov_fft *fft, const ov_fft_config *config, int use_window)
{
    const int n = config->fft_size;
    fft->hop = config->hop;
    fft->fft_size = n;
    fft->frame_len = config->frame_len;
    fft->offset = (n - config->frame_len) / 2;
    for (int i = 0; i < 5 * n / 4; ++i)
        fft->cos_table[i] = cosf(6.2831855f * float(i) / float(n));
    for (int i = 0; i < n; ++i)
        fft->bitrev[i] = ov_fft_bitrev(i, n);
    if (use_window != 1)
        return;
    const int h = fft->hop, len = fft->frame_len, half = len / 2;
    if (half == 0)
        return;
    if (2 * h <= len) {
        const float g = sqrtf(float(2 * h) / float(len));
        for (int i = 0; i < half; ++i)
            fft->window[i] = g * sinf(3.1415927f * (float(i) + 0.5f) / float(len));
    } else {
        std::fprintf(stderr, "WARNING: CT: Untested code to initialize window span\n");
        const int rise = len - h;
        for (int i = 0; i < half; ++i)
            fft->window[i] = i < rise ? sinf((float(i) + 0.5f) * 1.5707964f / float(rise)) : 1.0f;
    }
    for (int i = 0; i < half; ++i)
        fft->window[i] = sqrtf(fft->window[i]);
}

int ov_fft_free(ov_fft *fft)
{
    std::free(fft->window);
    std::free(fft->bitrev);
    std::free(fft->cos_table);
    fft->window = nullptr;
    fft->bitrev = nullptr;
    fft->cos_table = nullptr;
    return OV_OK;
}

void ov_fft_forward(const float *in, float *out, int n, const float *cos_table, const int *bitrev)
{
    complex_fft(out, n, cos_table, gather_signal{in, bitrev}, -1.0f);
    split(out, n, cos_table);
}

void ov_fft_inverse(const float *in, float *out, int n, const float *cos_table, const int *bitrev)
{
    const int points = n / 2;
    merge(in, out, n, cos_table);
    bit_reverse(out, points, bitrev);
    first_butterflies(out, 0, points, log2_int(points) & 1, in_place{out}, 1.0f);
    passes(out, points, (log2_int(points) & 1) ? 2 : 4, n, cos_table, 1.0f);
}

void ov_fft_analysis_frame_plain(const ov_fft *fft, const float *frame, float *spectrum,
                                 float *work)
{
    analysis(fft, frame, spectrum, work, 0.0f, false);
}

void ov_fft_analysis_frame(const ov_fft *fft, const float *frame, float *spectrum, float *work,
                           float a)
{
    require_half_overlap(fft);
    analysis(fft, frame, spectrum, work, a, true);
}

void ov_fft_synthesis_frame_plain(const ov_fft *fft, const float *spectrum, float *overlap,
                                  float *work)
{
    synthesis(fft, spectrum, overlap, work, 0.0f, false);
}

void ov_fft_synthesis_frame(const ov_fft *fft, const float *spectrum, float *overlap,
                            float *work, float a)
{
    require_half_overlap(fft);
    synthesis(fft, spectrum, overlap, work, a, true);
}
