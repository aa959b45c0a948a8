// One 2048-frame block of the test-signal callback's headphone path at
// 48 kHz: pink noise through four room convolvers (no tracker) or all eight
// and the two-source binaural renderer (a tracker turning the sources), with
// filters of 600 ms, and the gliding of the eight filters. p50 and p99 of the
// block time as shares of the 42.67 ms the block lasts. A set-up step that
// fails, or a callback that asks its stream to stop, ends it with an error.
#include "common/calib_signals.h"
#include "common/playrec.h"
#include "render/head_tracker.h"
#include "roomwright/audio/AudioState.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/MEZDelegate.h"

#include <benchmark/benchmark.h>

#include "BenchRuns.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace {

const int kBlock = 2048;
const float kRate = 48000.0f;
const double kBlockSeconds = kBlock / 48000.0;
const int kResponse = 28800; // 600 ms

// Empty, or what failed.
std::string setUp(bool tracker)
{
    initProjectState(currentProject, 16000);
    currentProject.noise.mode = 1;
    currentProject.noise.type = 0;
    currentProject.noise.tracking = tracker ? 1 : 0;
    mezState.fs = kRate;
    for (int k = 0; k < kAuralizationFilters; ++k)
        for (int s = 0; s < kResponse; ++s)
            liveFilters[k][s] = auralizationFilters[k][s] =
                std::exp(-float(s) / 4000.0f) * std::sin(0.05f * float(s * (k + 1)));
    for (AuralizationConvolver& c : auralizationConvolvers)
        if (ov_rir_create(&c.rir, &c.state, &c.work, kBlock, kRate, kResponse, 0.0f) != 0)
            return "a room convolver could not be made";
    auralizationConvolversReady = true;
    ov_hrtf_default_config(&trackerRendererConfig);
    trackerRendererConfig.num_sources = 2;
    trackerRendererConfig.sample_rate = kRate;
    trackerRendererConfig.block_size = kBlock;
    trackerRendererConfig.azimuth[1] = 180.0f;
    if (ov_hrtf_create(&trackerRenderer, &trackerRendererState, &trackerRendererConfig) != 0)
        return "the binaural renderer could not be made";
    trackerRendererReady = true;
    if (tracker) {
        ImuConnectParams params;
        ImuTrackerSettings settings;
        ht_default_settings(&params, &settings);
        params.external = 1; // no serial port: the orientation is set from outside
        params.sample_rate = kRate;
        params.block_size = kBlock;
        if (ht_connect(&params, &settings) != 0)
            return "the head tracker could not be set up";
        ht_set_orientation(30.0f, 0.0f, 0.0f);
    }
    publishNoiseStreamParams();
    MEZDelegate::resetNoiseStream();
    return {};
}

void tearDown()
{
    if (serialHeadTracker.load() != nullptr) {
        ht_close();
        serialHeadTracker.store(nullptr);
    }
    ov_hrtf_destroy(&trackerRenderer, &trackerRendererState);
    trackerRendererReady = false;
    for (AuralizationConvolver& c : auralizationConvolvers)
        ov_rir_destroy(&c.rir, &c.state, &c.work);
    auralizationConvolversReady = false;
}

void BM_headphone_block(benchmark::State& state)
{
    const bool tracker = state.range(0) != 0;
    const std::string problem = setUp(tracker);
    if (!problem.empty()) {
        state.SkipWithError(problem.c_str());
        tearDown();
        return;
    }
    playrec_context context {};
    context.output_channels = 2;
    std::vector<float> out(2 * kBlock);
    std::vector<double> seconds;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int go = MEZDelegate::noiseStreamCallback(nullptr, out.data(), kBlock, nullptr, 0, &context);
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(out.data());
        if (go != paContinue) {
            state.SkipWithError("the callback asked its stream to stop");
            tearDown();
            return;
        }
    }
    std::sort(seconds.begin(), seconds.end());
    const auto share = [&](double q) {
        return 100.0 * seconds[std::min(seconds.size() - 1, size_t(q * double(seconds.size())))] / kBlockSeconds;
    };
    state.counters["p50_budget_%"] = share(0.50);
    state.counters["p99_budget_%"] = share(0.99);
    tearDown();
}

} // namespace

BENCHMARK(BM_headphone_block)->Arg(0)->Arg(1)->ArgNames({"tracker"})->Iterations(benchruns::iterations(300))->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
