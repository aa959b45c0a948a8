// Forward plus inverse real FFT beside FFTW's single-precision r2c/c2r with
// measured plans, timed in the same rounds (paired_timing.h) at every power
// of two from 1024 (the renderers) to 2^20 (the deconvolution): the entry
// points with the object's tables (ov_fft_transform_*), and at a few sizes
// the table-free ones (ov_fft_forward/inverse); and the set-up of the
// object's tables on its own. For one-core figures pin it:
// taskset -c 3 build-bench/bench/bench_fft.
#include "common/ov_fft.h"
#include "BenchRuns.h"
#include "paired_timing.h"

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

// FFTW's pair on buffers of its own.
struct fftw_pair {
    float *x, *y;
    fftwf_complex *spectrum;
    fftwf_plan forward, inverse;
    explicit fftw_pair(int n)
    {
        x = fftwf_alloc_real(size_t(n));
        y = fftwf_alloc_real(size_t(n));
        spectrum = fftwf_alloc_complex(size_t(n / 2 + 1));
        forward = fftwf_plan_dft_r2c_1d(n, x, spectrum, benchruns::fftwPlanning());
        inverse = fftwf_plan_dft_c2r_1d(n, spectrum, y, benchruns::fftwPlanning());
        const std::vector<float> signal = test_signal(n);
        std::copy(signal.begin(), signal.end(), x);
    }
    ~fftw_pair()
    {
        fftwf_destroy_plan(forward);
        fftwf_destroy_plan(inverse);
        fftwf_free(spectrum);
        fftwf_free(y);
        fftwf_free(x);
    }
    void run()
    {
        fftwf_execute(forward);
        fftwf_execute(inverse);
    }
};

// range(1) 1: the entry points with the object's tables; 0: the table-free ones.
void BM_fft_pair_vs_fftw(benchmark::State &state)
{
    const int n = int(state.range(0));
    const bool with_object = state.range(1) != 0;
    ov_fft fft{};
    const ov_fft_config config{0, n, 0};
    if (ov_fft_alloc(&fft, &config) != 0 || ov_fft_init(&fft, &config, 0) != 0) {
        state.SkipWithError("set-up failed");
        return;
    }
    const std::vector<float> x = test_signal(n);
    std::vector<float> spectrum(static_cast<size_t>(n)), y(static_cast<size_t>(n));
    fftw_pair anchor(n);
    // About a millisecond of work per side and round.
    const int calls = std::max(1, int(2e5 / (double(n) * std::log2(double(n)) / 64.0)));
    paired::run(
        state, calls,
        [&] {
            if (with_object) {
                ov_fft_transform_forward(&fft, x.data(), spectrum.data());
                ov_fft_transform_inverse(&fft, spectrum.data(), y.data());
            } else {
                ov_fft_forward(x.data(), spectrum.data(), n, fft.cos_table, fft.bitrev);
                ov_fft_inverse(spectrum.data(), y.data(), n, fft.cos_table, fft.bitrev);
            }
        },
        [&] { anchor.run(); });
    benchmark::DoNotOptimize(y.data());
    ov_fft_free(&fft);
}

void sizes(benchmark::internal::Benchmark *b)
{
    for (int n = 1024; n <= (1 << 20); n *= 2)
        b->Args({n, 1});
    for (int n : {1024, 32768, 1 << 18})
        b->Args({n, 0});
    b->ArgNames({"N", "object"})->UseManualTime()->MinTime(benchruns::minTime(1.0))->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_fft_pair_vs_fftw)->Apply(sizes);

// Setting up a transform's tables, as every open of a measurement does for
// its sweep and its responses (2^15 for a short sweep, 2^18 for the default).
void BM_fft_init(benchmark::State &state)
{
    const int n = int(state.range(0));
    const ov_fft_config config{0, n, 0};
    for (auto _ : state) {
        ov_fft fft{};
        if (ov_fft_alloc(&fft, &config) != 0 || ov_fft_init(&fft, &config, 0) != 0) {
            state.SkipWithError("set-up failed");
            return;
        }
        benchmark::DoNotOptimize(fft.bitrev);
        ov_fft_free(&fft);
    }
}

BENCHMARK(BM_fft_init)->Arg(1 << 15)->Arg(1 << 18)->ArgName("N")->MinTime(benchruns::minTime(0.5))
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
