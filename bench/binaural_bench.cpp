// The binaural renderer per block of 2048 frames at 48 kHz, against the
// 42.67 ms the block lasts ("budget" is the share of it one block takes on
// one core; pin it: taskset -c 3). The convolver alone: bench/convolver_bench.cpp.
#include "render/ov_hrtf.h"

#include <benchmark/benchmark.h>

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

BENCHMARK(BM_binaural_16_sources)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
