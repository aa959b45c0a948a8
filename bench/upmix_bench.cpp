// The upmix renderer's cost per 512-sample frame at 48 kHz, as time and as a
// share of the frame's 10.67 ms, for Stereo -> Stereo (what the calibration
// controller runs) and the heavier layouts.
//
// `bench_upmix --frames N IN OUT` processes N frames without the benchmark
// library, for an instruction count that a noisy machine cannot disturb:
//   valgrind --tool=callgrind --toggle-collect=m2n_process bench_upmix --frames 200 0 0
// then the inclusive instructions of m2n_process divided by N.
#include "render/m2n_api.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

const double kFrameSeconds = 512.0 / 48000.0;

struct Instance {
    M2nHandle* h = nullptr;
    std::vector<std::vector<float>> in, source, out;
    std::vector<float*> in_ptr, out_ptr;

    Instance(int in_layout, int out_layout)
    {
        m2n_config config;
        m2n_params params;
        m2n_default_params(&config, &params);
        config.in_layout = in_layout;
        config.out_layout = out_layout;
        if (m2n_create(&h, &config, &params) != 0) return;
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> u(-0.3f, 0.3f);
        source.assign((size_t)config.n_in, std::vector<float>(512));
        for (auto& s : source)
            for (float& x : s) x = u(rng);
        in = source;
        out.assign((size_t)config.n_out, std::vector<float>(512));
        for (auto& v : in) in_ptr.push_back(v.data());
        for (auto& v : out) out_ptr.push_back(v.data());
    }
    ~Instance() { m2n_destroy(h); }

    void frame()
    {
        // The renderer writes its clarity result into the inputs: refill them.
        for (size_t c = 0; c < in.size(); ++c)
            std::memcpy(in[c].data(), source[c].data(), 512 * sizeof(float));
        m2n_process(h, in_ptr.data(), out_ptr.data());
    }
};

void BM_upmix(benchmark::State& state)
{
    Instance r((int)state.range(0), (int)state.range(1));
    if (!r.h) {
        state.SkipWithError("m2n_create failed");
        return;
    }
    for (int i = 0; i < 50; ++i) r.frame();
    for (auto _ : state) {
        r.frame();
        benchmark::DoNotOptimize(r.out_ptr[0][0]);
    }
    // Elapsed time over (frames x 10.67 ms), in percent of one core.
    state.counters["budget_%"] = benchmark::Counter((double)state.iterations() * kFrameSeconds / 100.0,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// in_layout, out_layout: Stereo -> Stereo, Stereo -> 7.1.6, Stereo -> 9.1.6, 9.1.6 -> 9.1.6.
BENCHMARK(BM_upmix)->ArgNames({"in", "out"})->Args({0, 0})->Args({0, 9})->Args({0, 13})->Args({13, 13})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--frames") == 0) {
        Instance r(std::atoi(argv[3]), std::atoi(argv[4]));
        if (!r.h) return 1;
        const int frames = std::atoi(argv[2]);
        for (int i = 0; i < frames; ++i) r.frame();
        std::printf("%d frames\n", frames);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
