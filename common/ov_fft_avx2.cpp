// The FFT's radix-4 pass compiled for AVX2 + FMA; ov_fft.cpp calls it only
// when the processor has both.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(OV_FFT_SCALAR) && !defined(OV_FFT_NO_AVX2)

#include <immintrin.h>

#ifdef __clang__
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC target("avx2,fma")
#endif

#include "common/ov_fft_pass.h"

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

} // namespace

void ov_fft_pass_avx2(float *d, int n, int m, int fft_size, const float *cos_table, float dir)
{
    pass_r4_vec<avx2>(d, n, m, fft_size, cos_table, dir);
}

#ifdef __clang__
#pragma clang attribute pop
#endif

#endif
