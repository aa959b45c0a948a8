// The truncation's peak search: AVX where the processor has it, else SSE2,
// else one response at a time.
#include "common/calib_peaks.h"

#include <math.h>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define MEZ_PEAKS_SSE2 1
#if defined(__GNUC__) && defined(__x86_64__)
// Defined only inside the SSE2 branch and only for GNU-style compilers on x86-64, because the
// run-time processor test in mez_find_peaks is their builtin; other builds with SSE2 stay with
// sse4.
#define MEZ_PEAKS_AVX 1
// calib_peaks_avx.cpp
void mez_find_peaks_avx(const ov_biquad* lowpass, float* const* responses, int count, int32_t n, mez_peak* out);
#endif
#endif

#ifdef MEZ_PEAKS_SSE2

#include "common/calib_peaks_lanes.h"

namespace {

// Four responses per vector.
struct sse4 {
    using vec = __m128;
    using ivec = __m128i;
    // The search interleaves two such vectors, so eight responses advance together.
    static const int width = 4;
    static vec set1(float v) { return _mm_set1_ps(v); }
    static vec zero() { return _mm_setzero_ps(); }
    static ivec zero_i() { return _mm_setzero_si128(); }
    static ivec set1_i(int32_t i) { return _mm_set1_epi32(i); }
    static vec add(vec a, vec b) { return _mm_add_ps(a, b); }
    static vec sub(vec a, vec b) { return _mm_sub_ps(a, b); }
    static vec mul(vec a, vec b) { return _mm_mul_ps(a, b); }
    // Clearing the sign bit leaves a NaN a NaN, so nan_mask still finds it afterwards.
    static vec abs_of(vec a) { return _mm_and_ps(a, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff))); }
    // max returns its second operand when one is not a number.
    static vec max_keep(vec m, vec a) { return _mm_max_ps(a, m); }
    // False when either side is a NaN, as the scalar > is, so a NaN sample never replaces a peak.
    static vec more(vec a, vec b) { return _mm_cmpgt_ps(a, b); }
    static vec nan_mask(vec a) { return _mm_cmpunord_ps(a, a); }
    static vec or_of(vec a, vec b) { return _mm_or_ps(a, b); }
    static vec load(const float* p) { return _mm_loadu_ps(p); }
    // Relies on each lane of m being all ones or all zeros, as the comparisons produce.
    static vec blend(vec m, vec a, vec b) { return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b)); }
    static ivec blend_i(vec m, ivec a, ivec b)
    {
        const ivec mi = _mm_castps_si128(m);
        return _mm_or_si128(_mm_and_si128(mi, a), _mm_andnot_si128(mi, b));
    }
    static bool any(vec m) { return _mm_movemask_ps(m) != 0; }
    // The arguments run from the highest lane down, so response 0 lands in lane 0, where store
    // writes it first.
    static vec gather(const float* const* x, int32_t i) { return _mm_set_ps(x[3][i], x[2][i], x[1][i], x[0][i]); }
    static void load_transposed(const float* const* x, int32_t i, vec* v)
    {
        __m128 r0 = _mm_loadu_ps(x[0] + i), r1 = _mm_loadu_ps(x[1] + i);
        __m128 r2 = _mm_loadu_ps(x[2] + i), r3 = _mm_loadu_ps(x[3] + i);
        // Before this r1 holds four successive samples of response 1; after it r1 holds sample i +
        // 1 of all four responses, the order in which the filter needs them.
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        v[0] = r0;
        v[1] = r1;
        v[2] = r2;
        v[3] = r3;
    }
    static void store(float* p, vec a) { _mm_storeu_ps(p, a); }
    static void store_i(int32_t* p, ivec a) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a); }
};

} // namespace

#endif

void mez_find_peaks(const ov_biquad* lowpass, float* const* responses, int count, int32_t n, mez_peak* out)
{
#if defined(MEZ_PEAKS_AVX)
    // Tested at run time, since executing the AVX code on a processor without it would fault.
    if (__builtin_cpu_supports("avx")) {
        mez_find_peaks_avx(lowpass, responses, count, n, out);
        return;
    }
#endif
#if defined(MEZ_PEAKS_SSE2)
    find_peaks_lanes<sse4>(*lowpass, responses, count, n, out);
#else
    // In pieces with the filter's memory carried: the same samples as one run.
    float piece[256];
    for (int k = 0; k < count; ++k) {
        // Lives outside the loop over pieces, so each piece goes on from the last one's filter
        // state.
        ov_biquad_state memory = {};
        for (int32_t at = 0; at < n; at += 256) {
            // With n = 600 the pieces are 256, 256 and 88 samples long.
            const int32_t len = n - at < 256 ? n - at : 256;
            ov_biquad_process(lowpass, &memory, responses[k] + at, piece, len);
            // Sample 0 seeds the result, which is why n must be at least 1: with n = 0 out[k]
            // would stay unwritten.
            if (at == 0) out[k] = {0, fabsf(piece[0])};
            // Strictly greater, so the first of equal peaks stays: magnitudes 0.5, 0.8, 0.8 give
            // index 1.
            for (int32_t i = 0; i < len; ++i)
                if (fabsf(piece[i]) > out[k].level) out[k] = {at + i, fabsf(piece[i])};
        }
    }
#endif
}
