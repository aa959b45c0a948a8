// Real FFT through a complex FFT of N/2 points. Forward: bit-reversed gather
// fused with the first butterflies, radix-4 decimation-in-time passes done
// depth first so that blocks stay in cache, then the split into the real
// spectrum. Inverse: the merge into the complex spectrum (scaled by 1/N),
// bit-reversed order, the same butterflies and passes with e^+i. Twiddles
// come from the cosine table only (cos_table[j + N/4] = -sin(2 pi j / N)); the
// passes run on AVX2 + FMA where the processor has them, else on SSE2.
// The transforms with the whole object (ov_fft_transform_*) run the vector
// transform of ov_fft_avx2.cpp on the per-pass twiddle table instead, where
// the processor has AVX2 + FMA and N >= 128.
#include "common/ov_fft.h"

#include "common/ov_status.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/ov_fft_pass.h"
#include "common/ov_fft_plan.h"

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
#ifdef OV_FFT_SSE2
    // Elements j and j + 1.
    __m128 pair(int j) const
    {
        const __m128 lo = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64 *>(in + bitrev[j]));
        return _mm_loadh_pi(lo, reinterpret_cast<const __m64 *>(in + bitrev[j + 1]));
    }
#endif
};

// Forward of a block placed in zeros: sample i is in[i - offset] for
// offset <= i < offset + count, else 0.
struct gather_placed {
    const float *in;
    int offset, count;
    const int *bitrev;
    float at(int i) const { return i >= offset && i - offset < count ? in[i - offset] : 0.0f; }
    void operator()(int j, float *z) const
    {
        z[0] = at(bitrev[j]);
        z[1] = at(bitrev[j] + 1);
    }
#ifdef OV_FFT_SSE2
    __m128 pair(int j) const { return _mm_set_ps(at(bitrev[j + 1] + 1), at(bitrev[j + 1]), at(bitrev[j] + 1), at(bitrev[j])); }
#endif
};

// Inverse: the points are already in place.
struct in_place {
    const float *d;
    void operator()(int j, float *z) const
    {
        z[0] = d[2 * j];
        z[1] = d[2 * j + 1];
    }
#ifdef OV_FFT_SSE2
    __m128 pair(int j) const { return _mm_loadu_ps(d + 2 * j); }
#endif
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

// Butterflies of the smallest span over the points [begin, end);
// dir = -1 forward (e^-i), +1 inverse (e^+i).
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

#ifdef OV_FFT_SSE2
// For an odd number of levels: the radix-2 butterflies and the radix-4 pass
// of span 2 at once, over the points [begin, end).
template <class Load>
void radix8_butterflies(float *d, int begin, int end, const Load &load, const twiddles<sse> &t, __m128 rot)
{
    const __m128 neg_high = _mm_castsi128_ps(_mm_set_epi32(int(0x80000000), int(0x80000000), 0, 0));
    for (int j = begin; j < end; j += 8) {
        __m128 b[4];
        for (int q = 0; q < 4; ++q) {
            const __m128 v = load.pair(j + 2 * q);
            b[q] = _mm_add_ps(_mm_movelh_ps(v, v), _mm_xor_ps(_mm_movehl_ps(v, v), neg_high));
        }
        float *p = d + 2 * j;
        radix4<sse>(p, p + 4, p + 8, p + 12, b[0], b[1], b[2], b[3], t, rot);
    }
}

// For an even number of levels: the first radix-4 butterflies over the
// points [begin, end), two points per vector.
template <class Load>
void radix4_butterflies(float *d, int begin, int end, const Load &load, float dir)
{
    const __m128 neg_high = _mm_castsi128_ps(_mm_set_epi32(int(0x80000000), int(0x80000000), 0, 0));
    // Negates the lane that turns (t3i, t3r) into dir * i * t3.
    const __m128 rot = dir < 0 ? _mm_castsi128_ps(_mm_set_epi32(int(0x80000000), 0, 0, 0))
                               : _mm_castsi128_ps(_mm_set_epi32(0, int(0x80000000), 0, 0));
    for (int j = begin; j < end; j += 4) {
        const __m128 v01 = load.pair(j), v23 = load.pair(j + 2);
        // (t0, t1) and (t2, t3): the radix-2 butterflies of the sub-sequences 0, 2 and 1, 3
        const __m128 t01 = _mm_add_ps(_mm_movelh_ps(v01, v01), _mm_xor_ps(_mm_movehl_ps(v01, v01), neg_high));
        const __m128 t23 = _mm_add_ps(_mm_movelh_ps(v23, v23), _mm_xor_ps(_mm_movehl_ps(v23, v23), neg_high));
        // (t2, dir * i * t3)
        const __m128 tu = _mm_xor_ps(_mm_shuffle_ps(t23, t23, _MM_SHUFFLE(2, 3, 1, 0)), rot);
        float *p = d + 2 * j;
        _mm_storeu_ps(p, _mm_add_ps(t01, tu));
        _mm_storeu_ps(p + 4, _mm_sub_ps(t01, tu));
    }
}
#endif

// A tiled gather visits the output in tiles of kTile runs of kTile points
// whose top bits differ, so that the sources, whose low bits differ, share
// cache lines; in plain order every source of a long transform is a cache miss.
const int kTile = 16;

template <class Block>
void for_blocks(int points, bool tiled, const Block &block)
{
    if (!tiled || points < kTile * kTile) {
        block(0, points);
        return;
    }
    const int run_step = points / kTile;
    for (int mid = 0; mid < run_step; mid += kTile)
        for (int top = 0; top < points; top += run_step)
            block(top + mid, top + mid + kTile);
}

// The butterflies of the smallest spans, their input delivered by `load`;
// returns the span the radix-4 passes go on from.
template <class Load>
int first_stage(float *d, int points, const Load &load, float dir, const float *cos_table, int n,
                bool tiled)
{
    const bool odd = log2_int(points) & 1;
#ifdef OV_FFT_SSE2
    if (odd && points >= 8) {
        const twiddles<sse> t = make_twiddles<sse>(cos_table, n, 2, 0, dir);
        const __m128 rot = sse::sign_mask(dir > 0);
        for_blocks(points, tiled, [&](int begin, int end) { radix8_butterflies(d, begin, end, load, t, rot); });
        return 8;
    }
    if (!odd && points >= 4) {
        for_blocks(points, tiled, [&](int begin, int end) { radix4_butterflies(d, begin, end, load, dir); });
        return 4;
    }
#else
    (void)cos_table;
    (void)n;
#endif
    for_blocks(points, tiled, [&](int begin, int end) { first_butterflies(d, begin, end, odd, load, dir); });
    return odd ? 2 : 4;
}

// --- Radix-4 passes -----------------------------------------------------------
// One pass over a block of n points combines groups of four sub-transforms of
// m points each (m >= 2). Twiddles w^(p k), w = e^(dir 2 pi i / 4m), p = 1..3.

#ifdef OV_FFT_SSE2

inline __m128 swap_pairs(__m128 a) { return sse::swap_pairs(a); }
inline __m128 cmul(__m128 a, __m128 wr, __m128 wi) { return sse::cmul(a, wr, wi); }
inline __m128 sign_mask(bool even_lanes) { return sse::sign_mask(even_lanes); }

void pass_r4(float *d, int n, int m, int fft_size, const float *cos_table, float dir)
{
#ifdef OV_FFT_AVX2
    if (m >= 4 && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
        ov_fft_pass_avx2(d, n, m, fft_size, cos_table, dir);
        return;
    }
#endif
    pass_r4_vec<sse>(d, n, m, fft_size, cos_table, dir);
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
void complex_fft(float *d, int n, const float *cos_table, const Load &load, float dir, bool tiled)
{
    const int points = n / 2;
    const int m = first_stage(d, points, load, dir, cos_table, n, tiled);
    passes(d, points, m, n, cos_table, dir);
}

// Puts the points of d in bit-reversed order, in place, by tiles: with a
// point index as (hi, mid, lo), hi and lo of kTile values, the reversal maps
// the tile of mid, transposed, onto the tile of rev(mid). For long transforms
// only (points >= kTile * kTile).
void bit_reverse(float *d, int points)
{
    // ov_fft_bitrev(i, kTile) for i = 0 .. kTile - 1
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
// spectrum, in place (split_bin).
void split(float *out, int n, const float *cos_table)
{
    const int half = n / 2, quarter = n / 4;
    split_edges(out, n);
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
        const __m128 c = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64 *>(cos_table + k));
        const __m128 t = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64 *>(cos_table + k + quarter));
        // cmul's operands of W = (c, t)
        const __m128 wr = _mm_unpacklo_ps(c, c);
        const __m128 wi = _mm_xor_ps(_mm_unpacklo_ps(t, t), neg_even);
        // -i T
        const __m128 mit = _mm_xor_ps(swap_pairs(cmul(o, wr, wi)), neg_odd);
        _mm_storeu_ps(p, _mm_add_ps(e, mit));
        const __m128 mirror = _mm_xor_ps(_mm_sub_ps(e, mit), neg_odd);
        _mm_storeu_ps(q, _mm_shuffle_ps(mirror, mirror, _MM_SHUFFLE(1, 0, 3, 2)));
    }
#endif
    for (; k < quarter; ++k)
        split_bin(out + 2 * k, out + 2 * (half - k), cos_table[k], cos_table[k + quarter]);
}

// Where merge puts bin k: in natural order, or straight at its bit-reversed
// position, which saves the reordering sweep while the buffers sit in cache.
struct natural_order {
    int operator()(int k) const { return 2 * k; }
};
struct reversed_order {
    const int *bitrev;
    int operator()(int k) const { return bitrev[k]; }
};
// Longest transform merged straight into bit-reversed order (32 KiB per buffer).
const int kScatterMax = 8192;

// The inverse of split, scaled by 1/N: with A = X[k], B = X*[M-k] and
// W = e^(2 pi i k / N): 2 Z[k] = (A + B) + i W (A - B),
// 2 Z[M-k] = conj((A + B) - i W (A - B)). 1/N is a power of two, so scaling
// here equals scaling the output, without another sweep over it.
template <class Place>
void merge_one(const float *in, float *out, int k, int half, int quarter, const float *cos_table,
               float scale, const Place &place)
{
    const float *p = in + 2 * k;
    const float *q = in + 2 * (half - k);
    const float sr = p[0] + q[0], si = p[1] - q[1];
    const float dr = p[0] - q[0], di = p[1] + q[1];
    const float c = cos_table[k], s = -cos_table[k + quarter];
    const float tr = c * dr - s * di, ti = c * di + s * dr;
    float *zk = out + place(k);
    float *zm = out + place(half - k);
    zk[0] = (sr - ti) * scale;
    zk[1] = (si + tr) * scale;
    zm[0] = (sr + ti) * scale;
    zm[1] = (tr - si) * scale;
}

template <class Place>
void merge(const float *in, float *out, int n, const float *cos_table, const Place &place)
{
    const int half = n / 2, quarter = n / 4;
    const float scale = 1.0f / float(n);
    out[0] = (in[0] + in[1]) * scale;
    out[1] = (in[0] - in[1]) * scale;
    out[place(quarter)] = 2.0f * in[half] * scale;
    out[place(quarter) + 1] = -2.0f * in[half + 1] * scale;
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
        // cmul's operands of W = (c, -t), t the table's -sin
        const __m128 c = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64 *>(cos_table + k));
        const __m128 t = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64 *>(cos_table + k + quarter));
        const __m128 wr = _mm_unpacklo_ps(c, c);
        const __m128 wi = _mm_xor_ps(_mm_unpacklo_ps(t, t), neg_odd);
        // i W (A - B)
        const __m128 it = _mm_xor_ps(swap_pairs(cmul(diff, wr, wi)), neg_even);
        const __m128 z = _mm_mul_ps(_mm_add_ps(sum, it), scale4);
        // (Z[M-k], Z[M-k-1])
        const __m128 mirror = _mm_mul_ps(_mm_xor_ps(_mm_sub_ps(sum, it), neg_odd), scale4);
        _mm_storel_pi(reinterpret_cast<__m64 *>(out + place(k)), z);
        _mm_storeh_pi(reinterpret_cast<__m64 *>(out + place(k + 1)), z);
        _mm_storel_pi(reinterpret_cast<__m64 *>(out + place(half - k)), mirror);
        _mm_storeh_pi(reinterpret_cast<__m64 *>(out + place(half - k - 1)), mirror);
    }
#endif
    for (; k < quarter; ++k)
        merge_one(in, out, k, half, quarter, cos_table, scale, place);
}

// Window value of frame position i: the stored rising half, mirrored.
inline float stored_window(const ov_fft *fft, int i)
{
    return i < fft->frame_len / 2 ? fft->window[i] : fft->window[fft->frame_len - 1 - i];
}

// Sizes the transforms and frames stay inside their buffers with.
bool geometry_fits(const ov_fft_config *config)
{
    const int n = config->fft_size, len = config->frame_len, hop = config->hop;
    const bool power_of_two = n >= 4 && (n & (n - 1)) == 0;
    return power_of_two && len >= 0 && len % 2 == 0 && len <= n && hop >= 0 && (len == 0 || hop <= len);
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
    ov_fft_transform_forward(fft, work, spectrum);
}

void synthesis(const ov_fft *fft, const float *spectrum, float *overlap, float *work, float a,
               bool shaped)
{
    const int len = fft->frame_len, hop = fft->hop;
    const float one_minus_a = float(1.0 - double(a));
    ov_fft_transform_inverse(fft, spectrum, work);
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
    ov_fft_plan plan;
    ov_fft_plan_make(n / 2, &plan);
    fft->twiddles = static_cast<float *>(std::calloc(size_t(plan.floats) + 1, sizeof(float)));
    if (!fft->window || !fft->bitrev || !fft->cos_table || !fft->twiddles) {
        std::fprintf(stderr, "ERROR: memory allocation failed -> %s: %d\n", __FILE__, __LINE__);
        ov_fft_free(fft);
        return OV_ERR_MEMORY;
    }
    return OV_OK;
}

int ov_fft_init(ov_fft *fft, const ov_fft_config *config, int use_window)
{
    if (!geometry_fits(config))
        return OV_ERR_SIZE;
    const int n = config->fft_size;
    fft->hop = config->hop;
    fft->fft_size = n;
    fft->frame_len = config->frame_len;
    fft->offset = (n - config->frame_len) / 2;
    for (int i = 0; i < 5 * n / 4; ++i)
        fft->cos_table[i] = cosf(6.2831855f * float(i) / float(n));
    // Each entry from that of half its index: n steps rather than n log n,
    // which showed at every open of a measurement.
    fft->bitrev[0] = 0;
    for (int i = 1; i < n; ++i)
        fft->bitrev[i] = (fft->bitrev[i >> 1] >> 1) | ((i & 1) != 0 ? n / 2 : 0);
    ov_fft_plan_fill(n / 2, fft->twiddles);
    if (use_window != 1)
        return OV_OK;
    const int h = fft->hop, len = fft->frame_len, half = len / 2;
    if (half == 0)
        return OV_OK;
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
    return OV_OK;
}

int ov_fft_free(ov_fft *fft)
{
    std::free(fft->window);
    std::free(fft->bitrev);
    std::free(fft->cos_table);
    std::free(fft->twiddles);
    fft->window = nullptr;
    fft->bitrev = nullptr;
    fft->cos_table = nullptr;
    fft->twiddles = nullptr;
    return OV_OK;
}

void ov_fft_forward(const float *in, float *out, int n, const float *cos_table, const int *bitrev)
{
    complex_fft(out, n, cos_table, gather_signal{in, bitrev}, -1.0f, true);
    split(out, n, cos_table);
}

void ov_fft_inverse(const float *in, float *out, int n, const float *cos_table, const int *bitrev)
{
    if (n <= kScatterMax) {
        merge(in, out, n, cos_table, reversed_order{bitrev});
    } else {
        merge(in, out, n, cos_table, natural_order{});
        bit_reverse(out, n / 2);
    }
    complex_fft(out, n, cos_table, in_place{out}, 1.0f, false);
}

#ifdef OV_FFT_AVX2
// The table-driven vector transform runs where the processor and the size allow it.
static bool vector_transform(int n)
{
    return n / 2 >= kOvFftPlanMinPoints && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
#endif

void ov_fft_transform_forward(const ov_fft *fft, const float *in, float *out)
{
    const int n = fft->fft_size;
#ifdef OV_FFT_AVX2
    if (vector_transform(n)) {
        ov_fft_forward_avx2(in, out, n, fft->twiddles);
        return;
    }
#endif
    ov_fft_forward(in, out, n, fft->cos_table, fft->bitrev);
}

void ov_fft_transform_inverse(const ov_fft *fft, const float *in, float *out)
{
    const int n = fft->fft_size;
#ifdef OV_FFT_AVX2
    if (vector_transform(n)) {
        ov_fft_inverse_avx2(in, out, n, fft->twiddles);
        return;
    }
#endif
    ov_fft_inverse(in, out, n, fft->cos_table, fft->bitrev);
}

void ov_fft_transform_forward_placed(const ov_fft *fft, const float *in, int offset, int count, const float *h,
                                     const float *gains, float scale, float *out)
{
    const int n = fft->fft_size;
#ifdef OV_FFT_AVX2
    if (vector_transform(n)) {
        ov_fft_forward_placed_avx2(in, offset, count, h, gains, scale, out, n, fft->twiddles);
        return;
    }
#endif
    complex_fft(out, n, fft->cos_table, gather_placed{in, offset, count, fft->bitrev}, -1.0f, true);
    split(out, n, fft->cos_table);
    if (h)
        multiply_spectrum(out, h, gains, scale, n);
}

void ov_fft_analysis_frame_plain(const ov_fft *fft, const float *frame, float *spectrum,
                                 float *work)
{
    analysis(fft, frame, spectrum, work, 0.0f, false);
}

void ov_fft_analysis_frame(const ov_fft *fft, const float *frame, float *spectrum, float *work,
                           float a)
{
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
    synthesis(fft, spectrum, overlap, work, a, true);
}
