// Forward plus inverse real FFT at the sizes the renderers (1024, 2048..4096)
// and the deconvolution (2^15 .. 2^20) use, beside FFTW's single-precision
// r2c/c2r with measured plans as the yardstick.
#include "common/ov_fft.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

std::vector<float> test_signal(int n)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[size_t(i)] = std::sin(0.01f * float(i)) + 0.25f * std::cos(0.37f * float(i));
    return x;
}

void BM_ov_fft(benchmark::State &state)
{
    const int n = int(state.range(0));
    ov_fft fft{};
    const ov_fft_config config{0, n, 0};
    if (ov_fft_alloc(&fft, &config) != 0) {
        state.SkipWithError("allocation failed");
        return;
    }
    ov_fft_init(&fft, &config, 0);
    const std::vector<float> x = test_signal(n);
    std::vector<float> spectrum(static_cast<size_t>(n)), y(static_cast<size_t>(n));
    for (auto _ : state) {
        ov_fft_forward(x.data(), spectrum.data(), n, fft.cos_table, fft.bitrev);
        ov_fft_inverse(spectrum.data(), y.data(), n, fft.cos_table, fft.bitrev);
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    ov_fft_free(&fft);
}

void BM_fftw(benchmark::State &state)
{
    const int n = int(state.range(0));
    float *x = fftwf_alloc_real(size_t(n));
    float *y = fftwf_alloc_real(size_t(n));
    fftwf_complex *spectrum = fftwf_alloc_complex(size_t(n / 2 + 1));
    fftwf_plan forward = fftwf_plan_dft_r2c_1d(n, x, spectrum, FFTW_MEASURE);
    fftwf_plan inverse = fftwf_plan_dft_c2r_1d(n, spectrum, y, FFTW_MEASURE);
    const std::vector<float> signal = test_signal(n);
    std::copy(signal.begin(), signal.end(), x);
    for (auto _ : state) {
        fftwf_execute(forward);
        fftwf_execute(inverse);
        benchmark::DoNotOptimize(y);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(spectrum);
    fftwf_free(y);
    fftwf_free(x);
}

void sizes(benchmark::internal::Benchmark *b)
{
    for (int n : {1024, 4096, 32768, 1 << 18, 1 << 20})
        b->Arg(n);
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_ov_fft)->Apply(sizes);
BENCHMARK(BM_fftw)->Apply(sizes);

} // namespace

BENCHMARK_MAIN();
