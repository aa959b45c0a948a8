// Opening the demo's measured project, from the chooser's OK to the drawn
// window: 16 loudspeakers at 9 positions, 3 s sweeps with 1 s of padding at
// 48 kHz, saved by the program (the .zeqc and its two WAV companions). One
// open is the load of the file (its WAV reading and the processing of the
// responses), the views' refresh that the load's broadcasts bring, and one
// paint of the main component at 1402 x 877 into an image.
// Anchor: the FFT bound of the project's responses, one FFTW forward and
// inverse pair per response (144) at the library's FFT size, in the same
// iterations (PairedTiming). Goal: at most 1 s (goal_ratio is 1000 ms over
// the anchor). Run it on one core: taskset -c 3.
// The parts, each beside the same anchor: the WAV reading alone
// (projectOpenWavRead) and the refresh and paint alone (projectOpenViews).
// A save, load or read that fails ends the benchmark with its error.
#include <benchmark/benchmark.h>

#include "BenchRuns.h"

#include "common/wav_io.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/controller/MainComponent.h"
#include "support/AppServices.h"
#include "support/InlineTaskRunner.h"
#include "support/SyntheticMeasurement.h"
#include "bench_room.h"
#include "BenchDialogs.h"
#include "PairedTiming.h"

#include <fftw3.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSpeakers = 16, kPositions = 9;
constexpr int kWidth = 1402, kHeight = 877;
constexpr double kGoalMs = 1000.0;

struct Project
{
    Project()
    {
        modelCode = 4096;
        softwareType = 16000;
        initProjectState(currentProject, softwareType);
        SyntheticRoom room;
        room.speakers = kSpeakers;
        room.positions = kPositions;
        room.sweep_len_s = 3.0f;
        room.sweep_pad_s = 1.0f;
        room.path = [](int position, int speaker) { return benchRoomPath(position, speaker, -4.0f); };
        synthetic::makeMeasurement(delegate, room);
        folder = juce::File::createTempFile("project_open");
        folder.createDirectory();
        file = folder.getChildFile("room.zeqc");
        delegate.projectFile = file.getFullPathName();
        delegate.hasSavedProject = true;
        if (!delegate.hasMeasurement())
            problem = "the measurement was not made";
        // A failed save says so in a box and still returns true.
        else if (!delegate.saveMeasurement() || !dialogs.said().empty())
            problem = "the project was not saved: " + dialogs.said();
        main = std::make_unique<MainComponent>(delegate);
        main->setSize(kWidth, kHeight);
        responses = mezState.num_mics * mezState.num_spks;
        fftSize = (int)mezState.fft_buf.fft_size;
    }
    ~Project()
    {
        main.reset();
        folder.deleteRecursively();
    }

    // False when the load refused the file or said something.
    bool open() { return delegate.loadMeasurement(file.getFullPathName()) && dialogs.said().empty(); }

    // True, with the benchmark ended by the reason, when the project could not be made.
    bool failed(benchmark::State& state) const
    {
        if (problem.empty())
            return false;
        state.SkipWithError(problem.c_str());
        return true;
    }
    void draw()
    {
        juce::Image image(juce::Image::ARGB, kWidth, kHeight, true, juce::SoftwareImageType());
        juce::Graphics g(image);
        main->paintEntireComponent(g, true);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    AppServices services;
    InlineTaskRunner tasks;
    BenchDialogs dialogs;
    MEZDelegate delegate;
    juce::File folder, file;
    std::unique_ptr<MainComponent> main;
    int responses = 0, fftSize = 0;
    std::string problem; // why the project could not be made
};

Project& project()
{
    static Project p;
    return p;
}

// One FFTW forward and inverse pair per response, one thread.
struct FftBound
{
    explicit FftBound(int size, int pairs) : n(size), count(pairs)
    {
        x = fftwf_alloc_real((size_t)n);
        y = fftwf_alloc_real((size_t)n);
        spectrum = fftwf_alloc_complex((size_t)n / 2 + 1);
        forward = fftwf_plan_dft_r2c_1d(n, x, spectrum, benchruns::fftwPlanning());
        inverse = fftwf_plan_dft_c2r_1d(n, spectrum, y, benchruns::fftwPlanning());
        for (int i = 0; i < n; ++i)
            x[i] = std::sin(0.01f * (float)i);
    }
    ~FftBound()
    {
        fftwf_destroy_plan(forward);
        fftwf_destroy_plan(inverse);
        fftwf_free(x);
        fftwf_free(y);
        fftwf_free(spectrum);
    }
    void run()
    {
        for (int k = 0; k < count; ++k) {
            fftwf_execute(forward);
            fftwf_execute(inverse);
        }
    }
    int n, count;
    float *x, *y;
    fftwf_complex* spectrum;
    fftwf_plan forward, inverse;
};

// The subject returns false when it failed: the run ends with `what`.
template <typename Subject>
void paired(benchmark::State& state, const char* what, Subject&& subject)
{
    Project& p = project();
    if (p.failed(state))
        return;
    FftBound anchor(p.fftSize, p.responses);
    PairedTiming timing;
    bool ok = true;
    for (auto _ : state) {
        timing.run([&] { ok = subject(); }, [&] { anchor.run(); });
        if (!ok) {
            state.SkipWithError(what);
            return;
        }
    }
    timing.report(state, 0.0);
    state.counters["goal_ratio"] = kGoalMs / state.counters["anchor_ms"];
    state.counters["goal_ms"] = kGoalMs;
    state.counters["fft_size"] = p.fftSize;
}

void projectOpen(benchmark::State& state)
{
    Project& p = project();
    paired(state, "the project did not open", [&] {
        if (!p.open())
            return false;
        p.draw();
        return true;
    });
}

void projectOpenWavRead(benchmark::State& state)
{
    Project& p = project();
    const juce::File folder = p.file.getParentDirectory();
    std::vector<float> samples;
    paired(state, "a companion file could not be read whole", [&] {
        for (const char* name : {"room_excitation.wav", "room_measurement.wav"}) {
            wav_info info {};
            wav_file* f = wav_open(folder.getChildFile(name).getFullPathName().toRawUTF8(), WAV_READ, &info);
            if (f == nullptr)
                return false;
            samples.resize((size_t)info.frames);
            const bool whole = wav_read_frames(f, samples.data(), (int)info.frames) == (int)info.frames;
            if (wav_close(f) != 0 || !whole)
                return false;
        }
        return true;
    });
}

void projectOpenViews(benchmark::State& state)
{
    Project& p = project();
    if (p.failed(state))
        return;
    if (!p.open()) {
        state.SkipWithError("the project did not open");
        return;
    }
    paired(state, "", [&] {
        p.delegate.recomputeOverview = p.delegate.recomputeWaterfall = p.delegate.recomputeDetail = true;
        p.delegate.recomputeDistortion = p.delegate.recomputeTimeDomain = p.delegate.recomputeClarity = true;
        p.delegate.callListeners(MEZDelegate::ChangeDisplay);
        p.draw();
        return true;
    });
}

} // namespace

BENCHMARK(projectOpen)->Unit(benchmark::kMillisecond)->Iterations(benchruns::iterations(5));
BENCHMARK(projectOpenWavRead)->Unit(benchmark::kMillisecond)->Iterations(benchruns::iterations(5));
BENCHMARK(projectOpenViews)->Unit(benchmark::kMillisecond)->Iterations(benchruns::iterations(5));
BENCHMARK_MAIN();
