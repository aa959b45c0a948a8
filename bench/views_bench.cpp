// A frame of the Overview view at its fullest: 16 loudspeakers (two of them
// subwoofers) at full resolution, one loudspeaker's equaliser, "Sum",
// "Sum SUB" and the mean, 21 curves; update plus one paint into a 1400 x 800
// image. Anchor: one 60 Hz frame, 16 ms; goal 8 ms (ratio 0.5). Measured after
// a change of every curve (the window start moves by half a millisecond, so
// that nothing kept applies and the plot draws all again), after a refresh
// that brings nothing new, and the paint alone. A measurement that was not
// made, or a view without its curves, ends the benchmarks with an error.
#include <benchmark/benchmark.h>

#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/measurement/OverviewComponent.h"
#include "support/AppServices.h"
#include "support/InlineTaskRunner.h"
#include "support/SyntheticMeasurement.h"
#include "bench_room.h"
#include "BenchDialogs.h"
#include "PairedTiming.h"

#include <cstring>

namespace {

constexpr int width = 1400, height = 800;
constexpr int maxResolution = 5; // the smoothing choice with the most bands

struct Measured
{
    Measured()
    {
        modelCode = 4096;
        initProjectState(currentProject, 16000);
        SyntheticRoom room;
        room.speakers = 16;
        room.positions = 2;
        room.subs = (uint64_t(1) << 14) | (uint64_t(1) << 15);
        room.path = [](int position, int speaker) { return benchRoomPath(position, speaker, -4.0f); };
        currentProject.display.smoothing = maxResolution;
        synthetic::makeMeasurement(delegate, room);
        currentMixer.apply_bm = 0;
        currentMixer.eq[0][0] = EqSlot { 5, 1000.0f, -3.0f, 2.0f };
        OverviewSettings& ov = currentProject.overview;
        ov.mic = room.positions; // the mean over both positions
        ov.eq_show = 1;
        ov.phantom = 1;
        ov.mean = 1;
        ov.mean_type = 0;
        currentProject.display.spk_select = 0;
        std::memcpy(&delegate.project, &currentProject, sizeof currentProject);
        delegate.updateCalibrationParams(false);
        view = std::make_unique<OverviewComponent>(&delegate);
        view->setSize(width, height);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    AppServices services;
    InlineTaskRunner tasks;
    BenchDialogs dialogs;
    MEZDelegate delegate;
    std::unique_ptr<OverviewComponent> view;
};

Measured& measured()
{
    static Measured m;
    return m;
}

void frame(benchmark::State& state, bool recompute, bool withUpdate = true)
{
    Measured& m = measured();
    if (m.dialogs.failed(state))
        return;
    if (!m.delegate.hasMeasurement()) {
        state.SkipWithError("the synthetic measurement was not made");
        return;
    }
    juce::Image image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    m.delegate.recomputeOverview = true;
    m.view->update();
    PairedTiming timing;
    int k = 0;
    for (auto _ : state)
        timing.runAgainst(PairedTiming::kFrameMs, [&] {
            if (recompute)
                currentProject.display.ir_start_ms = (k++ % 2) == 0 ? 0.5f : 0.0f;
            m.delegate.recomputeOverview = recompute;
            if (withUpdate)
                m.view->update();
            juce::Graphics g(image);
            m.view->paintEntireComponent(g, true);
            benchmark::DoNotOptimize(image.getPixelAt(width / 2, height / 2));
        });
    currentProject.display.ir_start_ms = 0.0f;
    if (m.view->getNumCurves() != MEZDelegate::kMaxOverviewCurves) {
        state.SkipWithError("expected 21 curves");
        return;
    }
    timing.report(state, 0.5);
    state.counters["curves"] = m.view->getNumCurves();
    state.counters["points"] = m.view->getCurve(2).numPoints;
}

void overviewChange(benchmark::State& state) { frame(state, true); }
void overviewRefresh(benchmark::State& state) { frame(state, false); }
void overviewPaint(benchmark::State& state) { frame(state, false, false); }

} // namespace

BENCHMARK(overviewChange)->Unit(benchmark::kMillisecond);
BENCHMARK(overviewRefresh)->Unit(benchmark::kMillisecond);
BENCHMARK(overviewPaint)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
