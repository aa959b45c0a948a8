// Deconvolution of a whole measurement: 16 loudspeakers x 8 microphone
// positions at 48 kHz with 3 s blocks by mez_submit_responses, each call given
// the excitation (the library's one-call form; the processing task's form,
// its spectra made once, is bench/processing_bench.cpp).
// bench/calib_submit.py does the same with numpy on
// the same data (the excitation this writes beside itself, the recordings by
// the same rule): run scripts/bench calib, then bench/calib_submit.py.
#include "common/calib_api.h"

#include <benchmark/benchmark.h>

#include "BenchRuns.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kMics = 8, kSpks = 16;

mez_params bench_params()
{
    mez_params p{};
    p.fs = 48000.0f;
    p.num_mics = kMics;
    p.num_spks = kSpks;
    p.buf_len = 144000;  // 3 s block
    p.wait_len = 24000;
    p.f_start = 20.0f;
    p.f_end = 24000.0f;
    p.ir_ms = 500.0f;
    p.smooth_width = 3.0f;
    p.smooth_spacing = 6.0f;
    p.num_eqs = 8;
    return p;
}

// The recording rule that calib_submit.py repeats: the excitation delayed by
// 50 + 37 s + 11 m samples and scaled by 0.5 + 0.03 s - 0.02 m; the gain
// passed is -0.5 s + 0.25 m dB.
int rec_delay(int m, int s) { return 50 + 37 * s + 11 * m; }
float rec_scale(int m, int s) { return 0.5f + 0.03f * float(s) - 0.02f * float(m); }
float gain_db(int m, int s) { return -0.5f * float(s) + 0.25f * float(m); }

struct measurement {
    std::unique_ptr<mez_state> state{new mez_state()};
    std::unique_ptr<mez_measurement> meas{new mez_measurement()};
    std::vector<std::vector<float>> recordings;
    int status = 0;
    measurement()
    {
        const mez_params p = bench_params();
        status = mez_init(state.get(), meas.get(), &p);
        if (status != 0) return;
        for (int m = 0; m < kMics; ++m)
            for (int s = 0; s < kSpks; ++s) {
                std::vector<float> rec(size_t(p.buf_len), 0.0f);
                for (int i = rec_delay(m, s); i < p.buf_len; ++i)
                    rec[size_t(i)] = rec_scale(m, s) * meas->excitation[i - rec_delay(m, s)];
                recordings.push_back(std::move(rec));
            }
    }
    ~measurement() { mez_free(state.get(), meas.get()); }
    int submit_all()
    {
        for (int m = 0; m < kMics; ++m)
            for (int s = 0; s < kSpks; ++s) {
                const int status = mez_submit_responses(
                    state.get(), meas.get(), meas->excitation, nullptr,
                    recordings[size_t(m * kSpks + s)].data(), state->buf_len, m, s, gain_db(m, s), 0);
                if (status != 0) return status;
            }
        return 0;
    }
};

measurement& shared_measurement()
{
    static measurement instance;
    return instance;
}

void BM_mez_submit_responses_16x8(benchmark::State& bench)
{
    measurement& meas = shared_measurement();
    if (meas.status != 0) {
        bench.SkipWithError("mez_init failed");
        return;
    }
    for (auto _ : bench) {
        if (meas.submit_all() != 0) {
            bench.SkipWithError("mez_submit_responses failed");
            return;
        }
        benchmark::ClobberMemory();
    }
    bench.counters["ms_per_response"] = benchmark::Counter(
        double(kMics * kSpks), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_mez_submit_responses_16x8)->Unit(benchmark::kMillisecond)->MinTime(benchruns::minTime(3.0));

void write_floats(const std::string& path, const float* x, size_t n)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(x, sizeof(float), n, f) != n)
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
    if (f) std::fclose(f);
}

}  // namespace

// After the runs: the excitation and the last response for calib_submit.py,
// beside this program.
int main(int argc, char** argv)
{
    const std::string program = argv[0];
    const size_t slash = program.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : program.substr(0, slash);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    measurement& meas = shared_measurement();
    if (meas.status == 0 && meas.submit_all() == 0) {
        write_floats(dir + "/calib_submit_excitation.f32", meas.meas->excitation, size_t(meas.state->buf_len));
        write_floats(dir + "/calib_submit_response.f32", meas.meas->resp[kMics - 1][kSpks - 1],
                     size_t(meas.state->fft_buf.fft_size));
    }
    return 0;
}
