// One gain step on channel 0's strip while all 16 loudspeakers share one link
// group, with a synthetic 16-loudspeaker x 32-position measurement loaded: the
// strip's edit, the controller's full apply and the Overview's recompute.
// Anchor: one 60 Hz frame, 16 ms; goal: within it (ratio 1). Offline, and online against the
// simulated device with the link's real pauses (16 outputs, 4 writes each);
// and the edit with its apply alone, without the view. The steps run inside
// a drag (mouse pressed on the slider before them, released after), as a
// user's do: online their device writes go to the drag writer's thread. A
// failed write (the program's box), a device left offline or steps that reach
// no device end it with an error.
#include <benchmark/benchmark.h>

#include "BenchRuns.h"

#include "device/sim_env.h"
#include "device/zeq_device.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/DeviceLink.h"
#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/measurement/OverviewComponent.h"
#include "roomwright/tuning/GainDelayPanel.h"
#include "support/AppServices.h"
#include "support/InlineTaskRunner.h"
#include "support/SyntheticMeasurement.h"
#include "bench_room.h"
#include "zeq_sim.h"
#include "BenchDialogs.h"
#include "PairedTiming.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kSpeakers = 16, kPositions = 32;

struct Loaded
{
    Loaded()
    {
        modelCode = 4096;
        initProjectState(currentProject, 16000);
        SyntheticRoom room;
        room.speakers = kSpeakers;
        room.positions = kPositions;
        room.path = [](int position, int speaker) { return benchRoomPath(position, speaker, -4.0f); };
        synthetic::makeMeasurement(delegate, room);
        DisplayState& display = currentProject.display;
        display.spk_auto_link_on = 1;
        for (int i = 0; i < kSpeakers; ++i)
            display.spk_auto_link[0][i] = 1;
        currentProject.overview.mic = kPositions; // the mean over every position
        std::memcpy(&delegate.project, &currentProject, sizeof currentProject);
        delegate.updateCalibrationParams(false);
        panel = std::make_unique<GainDelayPanel>(&delegate);
        overview = std::make_unique<OverviewComponent>(&delegate);
        overview->setSize(1400, 800);
        overview->update();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    AppServices services;
    InlineTaskRunner tasks;
    BenchDialogs dialogs;
    MEZDelegate delegate;
    std::unique_ptr<GainDelayPanel> panel;
    std::unique_ptr<OverviewComponent> overview;
};

Loaded& loaded()
{
    static Loaded l;
    return l;
}

juce::Slider* findSlider(juce::Component& root, const juce::String& name)
{
    for (auto* c : root.getChildren()) {
        if (auto* s = dynamic_cast<juce::Slider*>(c); s != nullptr && c->getName() == name)
            return s;
        if (auto* s = findSlider(*c, name))
            return s;
    }
    return nullptr;
}

// The mouse pressed on the slider at its value, or released there.
void mouse(juce::Slider& slider, bool down)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> at(slider.getPositionOfValue(slider.getValue()), slider.getHeight() * 0.5f);
    const juce::MouseEvent e(source, at, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &slider, &slider, now, at, now, 1, !down);
    if (down)
        slider.mouseDown(e);
    else
        slider.mouseUp(e);
}

void gainStep(benchmark::State& state, bool online, bool recompute = true, bool dragged = true)
{
    Loaded& l = loaded();
    if (l.dialogs.failed(state))
        return;
    if (!l.delegate.hasMeasurement()) {
        state.SkipWithError("the synthetic measurement was not made");
        return;
    }
    juce::Slider* slider = findSlider(*l.panel->getStrips().getStrip(0), "gain slider");
    if (slider == nullptr) {
        state.SkipWithError("the strip has no gain slider");
        return;
    }
    std::string socket;
    zeqtest::ZeqSim sim;
    if (online) {
        socket = zeqtest::prepareDriverEnvironment();
        zeq_usleep_set_scale(benchruns::pauseScale(1.0));
        if (!sim.start(socket) || zeq_open(&deviceRecord, 115200) != 0) {
            state.SkipWithError("simulated device not reachable");
            return;
        }
        attachConnectedDevice();
        sentMixer = currentMixer;
    }
    PairedTiming timing;
    int k = 0;
    if (dragged)
        mouse(*slider, true);
    size_t steps = 0, recomputed = 0;
    for (auto _ : state) {
        timing.runAgainst(PairedTiming::kFrameMs, [&] {
            // The value a drag step gives, notified as the drag does.
            slider->setValue((k++ % 2) == 0 ? 0.5 : 0.0, juce::sendNotificationSync);
            if (recompute) {
                // The step asks the view for new curves, and it gets them.
                recomputed += l.delegate.recomputeOverview ? 1 : 0;
                l.overview->update();
                recomputed -= l.delegate.recomputeOverview ? 1 : 0;
            }
        });
        ++steps;
    }
    if (dragged)
        mouse(*slider, false);
    // A drag's writes go to the link's thread: all of them reached the device.
    if (connectedDevice != nullptr)
        connectedDevice->waitForWrites();
    if (!l.dialogs.failed(state)) {
        if (online && connectedDevice == nullptr)
            state.SkipWithError("the device went offline");
        else if (online && sim.requests().empty())
            state.SkipWithError("no step reached the device");
    }
    timing.report(state, 1.0);
    if (recompute)
        state.counters["recomputed_pct"] = 100.0 * (double)recomputed / (double)steps;
    if (online) {
        state.counters["requests_per_step"] = (double)sim.requests().size() / (double)steps;
        closeConnectedDevice();
        sim.stop();
        zeqtest::removeSocketDirectory(socket);
    }
}

void gainStepOffline(benchmark::State& state) { gainStep(state, false); }
void gainStepOnline(benchmark::State& state) { gainStep(state, true); }
// The same steps without the mouse pressed, as typed values: each one writes
// to the device before it returns, as every step did before drags were told
// apart.
void gainStepOnlineUndragged(benchmark::State& state) { gainStep(state, true, true, false); }
// The strip's edit and the controller's apply alone, without the view.
void gainStepApplyOnly(benchmark::State& state) { gainStep(state, false, false); }

} // namespace

BENCHMARK(gainStepOffline)->Unit(benchmark::kMillisecond)->Iterations(benchruns::iterations(200));
BENCHMARK(gainStepApplyOnly)->Unit(benchmark::kMillisecond)->Iterations(benchruns::iterations(200));
BENCHMARK(gainStepOnline)->Unit(benchmark::kMillisecond)->Iterations(benchruns::iterations(50));
BENCHMARK(gainStepOnlineUndragged)->Unit(benchmark::kMillisecond)->Iterations(benchruns::iterations(50));
BENCHMARK_MAIN();
