// Every slider step of Setwright's pages is one send on the message thread:
// the time of one equaliser-cell send through the delegate against the
// simulated device at 115200 baud, and of the bare transaction it makes.
// The link's own pauses are kept at their real length.
#include <benchmark/benchmark.h>

#include "device/sim_env.h"
#include "device/zeq_commands.h"
#include "setwright/ZEQDelegate.h"
#include "support/InlineTaskRunner.h"
#include "zeq_sim.h"

namespace {

// A simulated device with the latest firmware, so the start-up asks nothing.
struct Device
{
    Device()
    {
        socket = zeqtest::prepareDriverEnvironment();
        zeq_usleep_set_scale(1.0);
        zeqtest::ZeqSimConfig config;
        config.dsp_major = 6;
        config.dsp_minor = 2;
        sim.withDevice([&](zeqtest::ZeqSimDevice& d) { d.config = config; });
        ok = sim.start(socket);
    }
    ~Device()
    {
        sim.stop();
        zeqtest::removeSocketDirectory(socket);
    }
    std::string socket;
    zeqtest::ZeqSim sim;
    bool ok = false;
};

const zeq_eq_cell cell = { 1, 1000.0f, -3.0f, 2.0f };

void delegateSendEq(benchmark::State& state)
{
    Device device;
    InlineTaskRunner tasks;
    ZEQDelegate delegate;
    if (!device.ok || !delegate.connect() || !delegate.isOnline()) {
        state.SkipWithError("no simulated device");
        return;
    }
    juce::StringArray names;
    juce::Array<int> flags;
    delegate.getOutputChannelLists(names, flags);
    for (auto _ : state)
        delegate.sendEQ(cell, 0, 0);
}

void rawEqTransaction(benchmark::State& state)
{
    Device device;
    zeq_device d {};
    if (!device.ok || zeq_open(&d, ZEQ_OPEN_BAUD) != 0) {
        state.SkipWithError("no simulated device");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(zeq_set_eq(&d, &cell, 0, 0));
    zeq_close(&d);
}

} // namespace

BENCHMARK(delegateSendEq)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(rawEqTransaction)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
