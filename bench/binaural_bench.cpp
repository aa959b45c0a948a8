// The room-response convolver and the binaural renderer per block of 2048
// frames at 48 kHz, against the 42.67 ms the block lasts ("budget" is the
// share of it one block takes on one core), and the convolver's transform
// pair beside FFTW's single-precision r2c/c2r (measured plans) at the same N.
#include "render/ov_hrtf.h"
#include "render/ov_rir.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

const int kBlock = 2048;
const double kBlockSeconds = 2048.0 / 48000.0;

std::vector<float> signal(int n, float f)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[size_t(i)] = std::sin(f * float(i)) * std::exp(-float(i) / float(n)) + 0.25f * std::cos(0.37f * float(i));
    return x;
}

// Per cent of the block's duration one block takes, from the time spent in
// the timed calls.
struct budget_clock {
    double seconds = 0.0;
    std::chrono::steady_clock::time_point start;
    void begin() { start = std::chrono::steady_clock::now(); }
    void end() { seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }
    void report(benchmark::State &state) const
    {
        state.counters["budget_%"] = 100.0 * seconds / (double(state.iterations()) * kBlockSeconds);
    }
};

// Forward plus inverse of the convolver's transform pair.
void BM_rir_fft(benchmark::State &state)
{
    const int n = int(state.range(0));
    std::vector<float> t(static_cast<size_t>(5 * n / 4)), spectrum(static_cast<size_t>(n + 2)),
        y(static_cast<size_t>(n));
    std::vector<int> rev(static_cast<size_t>(n));
    ov_rir_fft_tables(n, t.data(), rev.data());
    const std::vector<float> x = signal(n, 0.01f);
    for (auto _ : state) {
        ov_rir_fft_forward(x.data(), spectrum.data(), n, t.data(), rev.data());
        ov_rir_fft_inverse(spectrum.data(), y.data(), n, t.data(), rev.data());
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
}

// The same overlap-save block on FFTW's r2c/c2r with measured plans: the
// yardstick of the transform pair and of a whole convolver block.
struct fftw_convolver {
    int n, block;
    float *history, *time;
    fftwf_complex *spectrum, *response;
    fftwf_plan forward, inverse;

    fftw_convolver(int fft_size, int block_size, const std::vector<float> &h) : n(fft_size), block(block_size)
    {
        history = fftwf_alloc_real(size_t(n));
        time = fftwf_alloc_real(size_t(n));
        spectrum = fftwf_alloc_complex(size_t(n / 2 + 1));
        response = fftwf_alloc_complex(size_t(n / 2 + 1));
        forward = fftwf_plan_dft_r2c_1d(n, history, spectrum, FFTW_MEASURE);
        inverse = fftwf_plan_dft_c2r_1d(n, spectrum, time, FFTW_MEASURE);
        std::fill(history, history + n, 0.0f);
        std::copy(h.begin(), h.end(), history);
        fftwf_execute(forward);
        for (int k = 0; k <= n / 2; ++k) {
            response[k][0] = spectrum[k][0];
            response[k][1] = spectrum[k][1];
        }
        const std::vector<float> x = signal(n, 0.01f);
        std::copy(x.begin(), x.end(), history);
    }
    ~fftw_convolver()
    {
        fftwf_destroy_plan(forward);
        fftwf_destroy_plan(inverse);
        fftwf_free(response);
        fftwf_free(spectrum);
        fftwf_free(time);
        fftwf_free(history);
    }
    void transforms()
    {
        fftwf_execute(forward);
        fftwf_execute(inverse);
    }
    void process(const float *in, float *out)
    {
        std::copy(history + block, history + n, history);
        std::copy(in, in + block, history + n - block);
        fftwf_execute(forward);
        for (int k = 0; k <= n / 2; ++k) {
            const float re = spectrum[k][0] * response[k][0] - spectrum[k][1] * response[k][1];
            spectrum[k][1] = spectrum[k][0] * response[k][1] + spectrum[k][1] * response[k][0];
            spectrum[k][0] = re;
        }
        fftwf_execute(inverse);
        const float scale = 1.0f / float(n);
        for (int i = 0; i < block; ++i)
            out[i] = time[n - block + i] * scale;
    }
};

// Forward plus inverse of FFTW's pair; the argument is N.
void BM_fftw_r2c_c2r(benchmark::State &state)
{
    fftw_convolver f(int(state.range(0)), kBlock, signal(100, 0.1f));
    for (auto _ : state) {
        f.transforms();
        benchmark::ClobberMemory();
    }
}

// One overlap-save block on FFTW; the argument is the response length.
void BM_fftw_block(benchmark::State &state)
{
    const int length = int(state.range(0));
    int n = 1;
    while (n < kBlock + length - 1)
        n *= 2;
    fftw_convolver f(n, kBlock, signal(length, 0.003f));
    const std::vector<float> x = signal(kBlock, 0.05f);
    std::vector<float> y(static_cast<size_t>(kBlock));
    budget_clock clock;
    for (auto _ : state) {
        clock.begin();
        f.process(x.data(), y.data());
        clock.end();
        benchmark::DoNotOptimize(y.data());
    }
    state.counters["N"] = n;
    clock.report(state);
}

// One block through one convolver; the argument is the response length.
void BM_rir_process(benchmark::State &state)
{
    const int length = int(state.range(0));
    OvRir rir{};
    OvRirState st{};
    OvRirWork work{};
    if (ov_rir_create(&rir, &st, &work, kBlock, 48000.0f, length, 0.0f) != 0) {
        state.SkipWithError("create failed");
        return;
    }
    const std::vector<float> h = signal(length, 0.003f), x = signal(kBlock, 0.05f);
    ov_rir_load(&rir, &st, &work, h.data());
    std::vector<float> y(static_cast<size_t>(kBlock));
    budget_clock clock;
    for (auto _ : state) {
        clock.begin();
        ov_rir_process(&rir, &st, &work, x.data(), y.data(), 0);
        clock.end();
        benchmark::DoNotOptimize(y.data());
    }
    state.counters["N"] = rir.fft_size;
    clock.report(state);
    ov_rir_destroy(&rir, &st, &work);
}

// The auralization renderer of a 16-loudspeaker room: 16 sources with 600 ms
// room responses on both ears, colouration, fractional delays, headphone EQ,
// two subs with compressor and limiter, and the head-tracked update every block.
void BM_binaural_16_sources(benchmark::State &state)
{
    const int sources = 16, length = 28800;
    OvHrtfConfig c;
    ov_hrtf_default_config(&c);
    c.sample_rate = 48000.0f;
    c.block_size = kBlock;
    c.num_sources = sources;
    c.flags = OV_HRTF_ROOM | OV_HRTF_HEADPHONE_EQ | OV_HRTF_FRACTIONAL_DELAY | OV_HRTF_SUB1 | OV_HRTF_SUB2 |
              OV_HRTF_SUB_COMPRESSOR | OV_HRTF_SUB_LIMITER;
    c.response_length = length;
    std::vector<std::vector<float>> responses;
    for (int i = 0; i < 2 * sources; ++i)
        responses.push_back(signal(length, 0.002f * float(i + 1)));
    for (int i = 0; i < sources; ++i) {
        c.azimuth[i] = -180.0f + 22.5f * float(i);
        c.elevation[i] = (i % 3 == 0) ? 30.0f : 0.0f;
        c.response_left[i] = responses[size_t(2 * i)].data();
        c.response_right[i] = responses[size_t(2 * i + 1)].data();
    }
    std::unique_ptr<OvHrtf> hrtf(new OvHrtf());
    std::unique_ptr<OvHrtfState> hs(new OvHrtfState());
    if (ov_hrtf_create(hrtf.get(), hs.get(), &c) != 0) {
        state.SkipWithError("create failed");
        ov_hrtf_destroy(hrtf.get(), hs.get());
        return;
    }
    std::vector<std::vector<float>> in(size_t(sources), signal(kBlock, 0.05f)), out(4, std::vector<float>(kBlock));
    std::vector<float *> ip, op;
    for (auto &b : in)
        ip.push_back(b.data());
    for (auto &b : out)
        op.push_back(b.data());
    float az[16], el[16];
    int block = 0;
    budget_clock clock;
    for (auto _ : state) {
        for (int i = 0; i < sources; ++i) {
            az[i] = c.azimuth[i] + 10.0f * std::sin(0.1f * float(block));
            el[i] = c.elevation[i];
        }
        ++block;
        for (auto &b : out)
            std::fill(b.begin(), b.end(), 0.0f);
        clock.begin();
        ov_hrtf_update_sources(&c, az, el, hrtf.get());
        ov_hrtf_process(hrtf.get(), hs.get(), ip.data(), op.data());
        clock.end();
        benchmark::DoNotOptimize(op[0]);
    }
    clock.report(state);
    ov_hrtf_destroy(hrtf.get(), hs.get());
}

BENCHMARK(BM_rir_fft)->Arg(32768)->Arg(262144)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_fftw_r2c_c2r)->Arg(32768)->Arg(262144)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_rir_process)->Arg(28800)->Arg(192000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_fftw_block)->Arg(28800)->Arg(192000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_binaural_16_sources)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
