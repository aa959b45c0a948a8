// The convolver's loops over its spectra: plain loops, and the same with
// AVX2 + FMA, chosen at run time.
#include "render/ov_rir_kernels.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
// The target attributes and __builtin_cpu_supports below are GCC and Clang features; any other
// build leaves this undefined and runs the plain loops alone.
#define OV_RIR_AVX2 1
#endif

namespace {

#ifdef OV_RIR_AVX2

bool has_avx2()
{
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

// Returns how many bins it did, a multiple of 8 counted from bin 0, so the caller's plain loop can
// finish the rest: half = 2 gives 0, half = 1024 gives 1024.
__attribute__((target("avx2,fma"))) int multiply_add_avx2(float* sum, const float* x, const float* h,
                                                            int half)
{
    int k = 0;
    for (; k + 8 <= half; k += 8) {
        const __m256 xr = _mm256_loadu_ps(x + k), xi = _mm256_loadu_ps(x + half + k);
        const __m256 hr = _mm256_loadu_ps(h + k), hi = _mm256_loadu_ps(h + half + k);
        __m256 sr = _mm256_loadu_ps(sum + k), si = _mm256_loadu_ps(sum + half + k);
        // fnmadd subtracts the product: sr + xr hr - xi hi. Fusing rounds once per step, so the
        // last bits may differ from the plain loop's.
        sr = _mm256_fnmadd_ps(xi, hi, _mm256_fmadd_ps(xr, hr, sr));
        si = _mm256_fmadd_ps(xi, hr, _mm256_fmadd_ps(xr, hi, si));
        _mm256_storeu_ps(sum + k, sr);
        _mm256_storeu_ps(sum + half + k, si);
    }
    return k;
}

__attribute__((target("avx2,fma"))) int glide_avx2(float* current, const float* target, float a, int count)
{
    const __m256 va = _mm256_set1_ps(a), keep = _mm256_set1_ps(1.0f - a);
    int i = 0;
    for (; i + 8 <= count; i += 8)
        _mm256_storeu_ps(current + i, _mm256_fmadd_ps(va, _mm256_loadu_ps(target + i),
                                                      _mm256_mul_ps(keep, _mm256_loadu_ps(current + i))));
    return i;
}

__attribute__((target("avx2,fma"))) int unpack_avx2(const float* packed, float* split, int half)
{
    int k = 0;
    for (; k + 8 <= half; k += 8) {
        const __m256 a = _mm256_loadu_ps(packed + 2 * k), b = _mm256_loadu_ps(packed + 2 * k + 8);
        // (a0 a2 b0 b2 | a4 a6 b4 b6) and the odd ones, then the 64-bit pairs in order.
        const __m256 even = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 odd = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        // 0xD8 takes the 64-bit pairs in the order 0, 2, 1, 3, turning a0 a2 | b0 b2 | a4 a6 | b4
        // b6 into a0 a2 a4 a6 b0 b2 b4 b6.
        _mm256_storeu_ps(split + k, _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(even), 0xD8)));
        _mm256_storeu_ps(split + half + k, _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(odd), 0xD8)));
    }
    return k;
}

__attribute__((target("avx2,fma"))) int pack_avx2(const float* split, float* packed, int half)
{
    int k = 0;
    for (; k + 8 <= half; k += 8) {
        const __m256 re = _mm256_loadu_ps(split + k), im = _mm256_loadu_ps(split + half + k);
        // Unpacking works within 128-bit lanes: lo holds bins 0, 1 | 4, 5 and hi bins 2, 3 | 6, 7.
        // Selector 0x20 then joins the lower lanes into bins 0 .. 3, and 0x31 the upper ones into
        // bins 4 .. 7.
        const __m256 lo = _mm256_unpacklo_ps(re, im), hi = _mm256_unpackhi_ps(re, im);
        _mm256_storeu_ps(packed + 2 * k, _mm256_permute2f128_ps(lo, hi, 0x20));
        _mm256_storeu_ps(packed + 2 * k + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
    }
    return k;
}

#endif

} // namespace

void ov_rir_multiply_add(float* sum, const float* x, const float* h, int half)
{
    // Slots 0 and half hold two unrelated real values, which a complex product would mix, so the
    // plain loop starts at bin 1.
    int k = 1;
#ifdef OV_RIR_AVX2
    if (has_avx2()) {
        // Bin 0 goes along and is the caller's to overwrite.
        k = multiply_add_avx2(sum, x, h, half);
        // With half below 8 the vector loop did nothing and bin 0 must still be skipped. From 8
        // on, sum[0] and sum[half] have been changed, so the caller must set both from values it
        // worked out separately.
        if (k == 0)
            k = 1;
    }
#endif
    for (; k < half; ++k) {
        const float xr = x[k], xi = x[half + k], hr = h[k], hi = h[half + k];
        sum[k] += xr * hr - xi * hi;
        sum[half + k] += xr * hi + xi * hr;
    }
}

void ov_rir_glide_step(float* current, const float* target, float a, int count)
{
    // The plain loop goes on where the vector one stopped: count = 20 leaves it the last 4.
    int i = 0;
#ifdef OV_RIR_AVX2
    if (has_avx2())
        i = glide_avx2(current, target, a, count);
#endif
    const float keep = 1.0f - a;
    for (; i < count; ++i)
        current[i] = a * target[i] + keep * current[i];
}

void ov_rir_unpack(const float* packed, float* split, int half)
{
    int k = 0;
#ifdef OV_RIR_AVX2
    if (has_avx2())
        k = unpack_avx2(packed, split, half);
#endif
    // Bin 0 needs no special case: packed[0] and packed[1], X0 and X(N/2), land in split[0] and
    // split[half], where the pieces' layout wants them.
    for (; k < half; ++k) {
        split[k] = packed[2 * k];
        split[half + k] = packed[2 * k + 1];
    }
}

void ov_rir_pack(const float* split, float* packed, int half)
{
    int k = 0;
#ifdef OV_RIR_AVX2
    if (has_avx2())
        k = pack_avx2(split, packed, half);
#endif
    for (; k < half; ++k) {
        packed[2 * k] = split[k];
        packed[2 * k + 1] = split[half + k];
    }
}
