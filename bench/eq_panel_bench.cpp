// One not-final frequency step of the equaliser panel on a bell linked across
// all 16 loudspeakers of a synthetic 16 x 32 measurement: the panel's slider
// handler, the controller's edit of the 16 cells and its light apply.
// Offline: median and p95 of a step, target under 5 ms. Online against the
// simulated device at 115200 baud with the link's real pauses: the time of a
// step and the device requests it makes. A failed write (the program's box),
// a device left offline or steps that reach no device end it with an error.
#include <benchmark/benchmark.h>

#include "BenchRuns.h"

#include "device/sim_env.h"
#include "device/zeq_device.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/DeviceLink.h"
#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/tuning/EQPanel.h"
#include "support/AppServices.h"
#include "support/InlineTaskRunner.h"
#include "support/SyntheticMeasurement.h"
#include "zeq_sim.h"
#include "BenchDialogs.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int loudspeakers = 16, positions = 32;
constexpr int bell = 5, group = 1;
constexpr double stepFrom = 1000, stepTo = 1010;

struct Tuned
{
    Tuned()
    {
        modelCode = 4096;
        initProjectState(currentProject, 16000);
        SyntheticRoom room;
        room.speakers = loudspeakers;
        room.positions = positions;
        synthetic::makeMeasurement(delegate, room);
        currentProject.display.spk_include = (uint64_t(1) << loudspeakers) - 1;
        for (int c = 0; c < loudspeakers; ++c) {
            currentMixer.eq[c][0] = EqSlot { bell, (float)stepFrom, -3.0f, 2.0f };
            currentMixer.grps[c][0] = group;
        }
        currentProject.display.spk_select = 0;
        currentProject.display.eq_select = 0;
        std::memcpy(&delegate.project, &currentProject, sizeof currentProject);
        delegate.updateCalibrationParams(false);
        panel = std::make_unique<EQPanel>(&delegate);
        panel->setSize(600, 120);
        panel->refresh();
        for (auto* child : panel->getChildren())
            if (child->getName() == "freq slider")
                slider = dynamic_cast<juce::Slider*>(child);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    AppServices services;
    InlineTaskRunner tasks;
    BenchDialogs dialogs;
    MEZDelegate delegate;
    std::unique_ptr<EQPanel> panel;
    juce::Slider* slider = nullptr;
};

double quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, (size_t)(q * (double)(v.size() - 1) + 0.5))];
}

// Steps the slider back and forth, each step timed on its own.
void steps(benchmark::State& state, Tuned& t)
{
    if (t.slider == nullptr) {
        state.SkipWithError("the panel has no frequency slider");
        return;
    }
    std::vector<double> ms;
    double f = stepFrom;
    for (auto _ : state) {
        f = f == stepFrom ? stepTo : stepFrom;
        const auto start = std::chrono::steady_clock::now();
        t.slider->setValue(f, juce::sendNotificationSync);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        ms.push_back(took.count() * 1000.0);
    }
    if (ms.empty() || t.dialogs.failed(state))
        return;
    state.counters["median_ms"] = quantile(ms, 0.5);
    state.counters["p95_ms"] = quantile(ms, 0.95);
}

void offlineStep(benchmark::State& state)
{
    Tuned t;
    closeConnectedDevice();
    steps(state, t);
}

void onlineStep(benchmark::State& state)
{
    Tuned t;
    const std::string socket = zeqtest::prepareDriverEnvironment();
    zeq_usleep_set_scale(benchruns::pauseScale(1.0));
    zeqtest::ZeqSim sim;
    if (socket.empty() || !sim.start(socket) || zeq_open(&deviceRecord, 115200) != 0) {
        state.SkipWithError("no simulated device");
        return;
    }
    attachConnectedDevice();
    sentMixer = currentMixer;
    t.delegate.setMixerState(currentMixer, true);
    if (connectedDevice != nullptr)
        connectedDevice->waitForWrites();
    sim.clearLog();
    steps(state, t);
    if (connectedDevice != nullptr)
        connectedDevice->waitForWrites();
    const size_t requests = sim.requests().size();
    if (connectedDevice == nullptr)
        state.SkipWithError("the device went offline");
    else if (requests == 0 && state.iterations() > 0 && !state.error_occurred())
        state.SkipWithError("no step reached the device");
    state.counters["requests/step"] = (double)requests / (double)state.iterations();
    closeConnectedDevice();
    sim.stop();
    zeqtest::removeSocketDirectory(socket);
}

} // namespace

BENCHMARK(offlineStep)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(benchruns::minTime(2.0));
BENCHMARK(onlineStep)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(benchruns::minTime(2.0));

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
