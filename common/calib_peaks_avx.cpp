// The truncation's peak search compiled for AVX (eight responses per vector,
// no fused operations: the sums stay those of the scalar filter);
// calib_peaks.cpp calls it only when the processor has AVX.
#if defined(__GNUC__) && defined(__x86_64__)

#include <immintrin.h>

#ifdef __clang__
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma GCC target("avx")
#endif

#include "common/calib_peaks_lanes.h"

namespace {

// Eight responses per vector; the indices ride in float lanes for the
// blends, which only move bits.
struct avx8 {
    using vec = __m256;
    using ivec = __m256i;
    // The search takes two vectors at a time, hence sixteen responses a round: 20 responses need
    // two rounds, the second with 4 real lanes and 12 repeats.
    static const int width = 8;
    static vec set1(float v) { return _mm256_set1_ps(v); }
    static vec zero() { return _mm256_setzero_ps(); }
    static ivec zero_i() { return _mm256_setzero_si256(); }
    static ivec set1_i(int32_t i) { return _mm256_set1_epi32(i); }
    static vec add(vec a, vec b) { return _mm256_add_ps(a, b); }
    static vec sub(vec a, vec b) { return _mm256_sub_ps(a, b); }
    static vec mul(vec a, vec b) { return _mm256_mul_ps(a, b); }
    // Done as a float operation because the 256-bit integer AND needs AVX2, not just AVX.
    static vec abs_of(vec a) { return _mm256_and_ps(a, _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff))); }
    // max returns its second operand when one is not a number.
    static vec max_keep(vec m, vec a) { return _mm256_max_ps(a, m); }
    // The ordered comparison is false for a NaN, so a NaN sample never replaces a peak.
    static vec more(vec a, vec b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    static vec nan_mask(vec a) { return _mm256_cmp_ps(a, a, _CMP_UNORD_Q); }
    static vec or_of(vec a, vec b) { return _mm256_or_ps(a, b); }
    static vec load(const float* p) { return _mm256_loadu_ps(p); }
    // blendv takes its second operand where the mask's sign bit is set, hence b before a.
    static vec blend(vec m, vec a, vec b) { return _mm256_blendv_ps(b, a, m); }
    static ivec blend_i(vec m, ivec a, ivec b)
    {
        return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(b), _mm256_castsi256_ps(a), m));
    }
    static bool any(vec m) { return _mm256_movemask_ps(m) != 0; }
    static vec gather(const float* const* x, int32_t i)
    {
        // Highest lane first, so that response 0 sits in lane 0 and its results are stored first.
        return _mm256_set_ps(x[7][i], x[6][i], x[5][i], x[4][i], x[3][i], x[2][i], x[1][i], x[0][i]);
    }
    // Transposes 8 x 8 samples in three passes, reading x[k][i .. i + 7]; the caller must have
    // that many samples left.
    static void load_transposed(const float* const* x, int32_t i, vec* v)
    {
        vec r[8], t[8], u[8];
        for (int k = 0; k < 8; ++k)
            r[k] = _mm256_loadu_ps(x[k] + i);
        // Interleaves neighbouring responses within each 128-bit half: t[0] holds samples 0 and 1
        // of responses 0 and 1 in its low half, samples 4 and 5 in its high half.
        for (int k = 0; k < 8; k += 2) {
            t[k] = _mm256_unpacklo_ps(r[k], r[k + 1]);
            t[k + 1] = _mm256_unpackhi_ps(r[k], r[k + 1]);
        }
        // Joins pairs into fours: u[0] holds sample 0 of responses 0 to 3 low and their sample 4
        // high; u[4] holds the same for responses 4 to 7.
        for (int k = 0; k < 8; k += 4) {
            u[k] = _mm256_shuffle_ps(t[k], t[k + 2], _MM_SHUFFLE(1, 0, 1, 0));
            u[k + 1] = _mm256_shuffle_ps(t[k], t[k + 2], _MM_SHUFFLE(3, 2, 3, 2));
            u[k + 2] = _mm256_shuffle_ps(t[k + 1], t[k + 3], _MM_SHUFFLE(1, 0, 1, 0));
            u[k + 3] = _mm256_shuffle_ps(t[k + 1], t[k + 3], _MM_SHUFFLE(3, 2, 3, 2));
        }
        // 0x20 joins the two low halves and 0x31 the two high ones, so u[0] and u[4] give v[0]
        // (sample 0 of all eight) and v[4] (sample 4).
        for (int k = 0; k < 4; ++k) {
            v[k] = _mm256_permute2f128_ps(u[k], u[k + 4], 0x20);
            v[k + 4] = _mm256_permute2f128_ps(u[k], u[k + 4], 0x31);
        }
    }
    static void store(float* p, vec a) { _mm256_storeu_ps(p, a); }
    // Unaligned, as the search's plain result arrays promise no 32-byte boundary.
    static void store_i(int32_t* p, ivec a) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a); }
};

} // namespace

void mez_find_peaks_avx(const ov_biquad* lowpass, float* const* responses, int count, int32_t n, mez_peak* out)
{
    // The tail bound is computed once per call from the section and shared by every round of
    // sixteen.
    find_peaks_lanes<avx8>(*lowpass, responses, count, n, out);
}

#ifdef __clang__
#pragma clang attribute pop
#endif

#endif
