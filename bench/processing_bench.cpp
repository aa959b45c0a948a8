// The whole measurement processing of 16 loudspeakers x 8 positions with 3 s
// sweeps at 48 kHz (deconvolution, truncation per position, delays and
// gains, as the processing task runs them) beside its yardstick, the FFT
// bound: 128 FFTW forward + inverse pairs at N = 2^18, timed in the same
// rounds (paired_timing.h). Argument: threads for both sides (1, 6 and every
// core). With one thread pin it (taskset -c 3); the runs with more threads
// also report one_core_anchor_us and vs_one_core, their time over the
// one-thread FFT bound measured in the same process before them. A library
// error of the processing ends it with that error.
#include "common/calib_api.h"
#include "BenchRuns.h"
#include "paired_timing.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/ProjectState.h"
#include "roomwright/controller/ResponseProcessing.h"

#include <fftw3.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace {

const int kMics = 8, kSpks = 16, kPairs = kMics * kSpks;

mez_params params()
{
    mez_params p{};
    p.fs = 48000.0f;
    p.num_mics = kMics;
    p.num_spks = kSpks;
    p.buf_len = 144000; // 3 s block: N = 2^18
    p.wait_len = 24000;
    p.f_start = 20.0f;
    p.f_end = 24000.0f;
    p.ir_ms = 500.0f;
    p.smooth_width = 3.0f;
    p.smooth_spacing = 6.0f;
    p.num_eqs = 8;
    return p;
}

// The measurement in the controller's globals: the library's sweep delayed
// and scaled differently per loudspeaker and position, all gains 0 dB.
struct measurement {
    std::vector<float> recordings, excitation;
    MeasurementSettings settings{};
    int status = 0;
    measurement()
    {
        const mez_params p = params();
        status = mez_init(&mezState, &mezMeasurement, &p);
        if (status != 0)
            return;
        excitation.assign(mezMeasurement.excitation, mezMeasurement.excitation + p.buf_len);
        measurementExcitation = excitation.data();
        recordings.assign(size_t(kPairs) * size_t(p.buf_len), 0.0f);
        for (int m = 0; m < kMics; ++m)
            for (int s = 0; s < kSpks; ++s) {
                float *rec = recordings.data() + (size_t(m) * kSpks + size_t(s)) * size_t(p.buf_len);
                const int delay = 50 + 37 * s + 11 * m;
                const float scale = 0.5f + 0.03f * float(s) - 0.02f * float(m);
                for (int i = delay; i < p.buf_len; ++i)
                    rec[i] = scale * excitation[size_t(i - delay)];
            }
    }
    ~measurement() { mez_free(&mezState, &mezMeasurement); }

    // False when the library reported an error.
    bool process(int threads)
    {
        const int length = mezState.buf_len;
        const uint64_t all = kAllBits;
        const responseProcessing::Status status = responseProcessing::process(
            mezState, mezMeasurement, settings, all, kMics,
            [&](int j, int i) { return recordings.data() + (size_t(j) * kSpks + size_t(i)) * size_t(length); },
            length, 1, &all, 1, threads);
        return status.submit == 0 && status.truncate == 0
               && mez_calibrate_delays_gains(&mezState, &mezMeasurement, 1) == 0;
    }
};

// 128 FFTW pairs at 2^18 spread over the threads, each with buffers of its own
// and the shared plans (FFTW's new-array execution may run on any thread).
struct fft_bound {
    static const int n = 1 << 18;
    fftwf_plan forward, inverse;
    std::vector<float *> x, y;
    std::vector<fftwf_complex *> spectrum;
    explicit fft_bound(int threads)
    {
        for (int t = 0; t < threads; ++t) {
            x.push_back(fftwf_alloc_real(n));
            y.push_back(fftwf_alloc_real(n));
            spectrum.push_back(fftwf_alloc_complex(n / 2 + 1));
        }
        forward = fftwf_plan_dft_r2c_1d(n, x[0], spectrum[0], benchruns::fftwPlanning());
        inverse = fftwf_plan_dft_c2r_1d(n, spectrum[0], y[0], benchruns::fftwPlanning());
        for (float *v : x)
            for (int i = 0; i < n; ++i)
                v[i] = std::sin(0.01f * float(i));
    }
    ~fft_bound()
    {
        fftwf_destroy_plan(forward);
        fftwf_destroy_plan(inverse);
        for (size_t t = 0; t < x.size(); ++t) {
            fftwf_free(x[t]);
            fftwf_free(y[t]);
            fftwf_free(spectrum[t]);
        }
    }
    void pairs(int t, int count)
    {
        for (int k = 0; k < count; ++k) {
            fftwf_execute_dft_r2c(forward, x[size_t(t)], spectrum[size_t(t)]);
            fftwf_execute_dft_c2r(inverse, spectrum[size_t(t)], y[size_t(t)]);
        }
    }
    void run()
    {
        const int threads = int(x.size());
        std::vector<std::thread> pool;
        for (int t = 1; t < threads; ++t)
            pool.emplace_back([this, t, threads] { pairs(t, kPairs / threads + (t < kPairs % threads)); });
        pairs(0, kPairs / threads + (0 < kPairs % threads));
        for (std::thread &p : pool)
            p.join();
    }
};

double one_core_anchor_us = 0.0;

void BM_processing_vs_fft_bound(benchmark::State &state)
{
    const int threads = int(state.range(0));
    static measurement meas;
    if (meas.status != 0) {
        state.SkipWithError("mez_init failed");
        return;
    }
    fft_bound anchor(threads);
    bool ok = true;
    paired::run(state, 1, [&] { ok = meas.process(threads) && ok; }, [&] { anchor.run(); });
    if (!ok) {
        state.SkipWithError("the processing failed");
        return;
    }
    if (threads == 1)
        one_core_anchor_us = state.counters["anchor_us"];
    else if (one_core_anchor_us > 0.0) {
        state.counters["one_core_anchor_us"] = one_core_anchor_us;
        state.counters["vs_one_core"] = state.counters["ours_us"] / one_core_anchor_us;
    }
}

// One thread, six, and every core the machine has.
void threadCounts(benchmark::internal::Benchmark *b)
{
    const int all = int(std::thread::hardware_concurrency());
    b->Arg(1)->Arg(6);
    if (all > 1 && all != 6)
        b->Arg(all);
}

BENCHMARK(BM_processing_vs_fft_bound)->Apply(threadCounts)->ArgNames({"threads"})->UseManualTime()->MinTime(benchruns::minTime(5.0))
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
