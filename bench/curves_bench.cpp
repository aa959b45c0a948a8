// The views recompute their curves on the message thread: one overview of
// 16 loudspeakers at 8 positions (48 kHz, 600 ms window, 1/3 octave), every
// curve computed afresh (the kept curves forgotten), beside the anchor of 128
// FFTW single-precision real transforms of 32768 points (one per loudspeaker
// and position, measured plan, one thread); goal 2 x the anchor. And one
// time-domain view of 16 loudspeakers. From a synthetic measurement made once;
// a measurement that was not made, or views that did not give their curves,
// end the benchmarks with an error.
#include <benchmark/benchmark.h>

#include "BenchRuns.h"
#include <fftw3.h>

#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/MEZDelegate.h"
#include "support/AppServices.h"
#include "support/InlineTaskRunner.h"
#include "support/SyntheticMeasurement.h"
#include "bench_room.h"
#include "BenchDialogs.h"
#include "PairedTiming.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

struct Measured
{
    Measured()
    {
        modelCode = 4096;
        initProjectState(currentProject, 16000);
        std::memcpy(&delegate.project, &currentProject, sizeof currentProject);
        SyntheticRoom room;
        room.speakers = 16;
        room.positions = 8;
        room.sweep_len_s = 2.0f;
        room.sweep_pad_s = 1.0f;
        room.path = [](int position, int speaker) { return benchRoomPath(position, speaker, 4.0f); };
        currentProject.display.ir_start_ms = 0.0f;
        currentProject.display.ir_stop_ms = 600.0f;
        currentProject.display.ir_len_max_ms = 600.0f;
        currentProject.display.smoothing = 1; // 1/3 octave
        synthetic::makeMeasurement(delegate, room);
        currentProject.overview.mic = room.positions; // the mean over all positions
        currentProject.timedomain.ir_start_ms = 0.0f;
        currentProject.timedomain.ir_stop_ms = 600.0f;
    }

    // True, with the benchmark ended, when there is nothing to compute from.
    bool failed(benchmark::State& state) const
    {
        if (dialogs.failed(state))
            return true;
        if (!delegate.hasMeasurement())
            state.SkipWithError("the synthetic measurement was not made");
        return !delegate.hasMeasurement();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    AppServices services;
    InlineTaskRunner tasks;
    BenchDialogs dialogs;
    MEZDelegate delegate;
};

Measured& measured()
{
    static Measured m;
    return m;
}

// 128 real transforms of 32768 points through one measured plan.
class FftwAnchor
{
public:
    static constexpr int kSize = 32768, kTransforms = 128;
    FftwAnchor()
        : in(fftwf_alloc_real(kSize)), out(fftwf_alloc_complex(kSize / 2 + 1)),
          plan(fftwf_plan_dft_r2c_1d(kSize, in, out, benchruns::fftwPlanning()))
    {
        for (int i = 0; i < kSize; ++i)
            in[i] = std::sin(0.01f * (float)i) * std::exp(-(float)i / 8000.0f);
    }
    ~FftwAnchor()
    {
        fftwf_destroy_plan(plan);
        fftwf_free(out);
        fftwf_free(in);
    }
    void run()
    {
        for (int k = 0; k < kTransforms; ++k)
            fftwf_execute(plan);
        benchmark::DoNotOptimize(out[1][0]);
    }

private:
    float* in;
    fftwf_complex* out;
    fftwf_plan plan;
};

void overviewRecompute(benchmark::State& state)
{
    if (measured().failed(state))
        return;
    MEZDelegate& d = measured().delegate;
    FftwAnchor anchor;
    const float *axis = nullptr, *second = nullptr;
    const float* curves[MEZDelegate::kMaxOverviewCurves];
    const char* names[MEZDelegate::kMaxOverviewCurves];
    const int *points = nullptr, *kinds = nullptr;
    int count = 0;
    float maxDb = 0.0f;
    PairedTiming timing;
    for (auto _ : state)
        timing.run(
            [&] {
                MEZDelegate::forgetKeptCurves();
                d.recomputeOverview = true;
                d.getOverviewCurves(axis, second, curves, count, points, kinds, names, maxDb);
            },
            [&] { anchor.run(); });
    if (count < 16) {
        state.SkipWithError("expected a curve per loudspeaker");
        return;
    }
    timing.report(state, 2.0);
    state.counters["curves"] = count;
}

void timeDomainRecompute(benchmark::State& state)
{
    if (measured().failed(state))
        return;
    MEZDelegate& d = measured().delegate;
    const float* curves[MEZDelegate::kMaxTimeDomainCurves];
    const char* names[MEZDelegate::kMaxTimeDomainCurves];
    int count = 0, points = 0;
    float yRange = 0.0f;
    for (auto _ : state) {
        d.recomputeTimeDomain = true;
        d.getTimeDomainCurves(curves, count, points, names, 0, yRange);
        if (count != 16) {
            state.SkipWithError("expected 16 curves");
            return;
        }
    }
    state.counters["points"] = points;
}

} // namespace

BENCHMARK(overviewRecompute)->Unit(benchmark::kMillisecond);
BENCHMARK(timeDomainRecompute)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
