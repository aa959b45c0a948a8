// Every slider step of Setwright's pages is one send on the message thread:
// the time of one equaliser-cell send through the delegate against the
// simulated device at 115200 baud, and of the bare transaction it makes.
// The link's own pauses are kept at their real length. A send that fails
// ends the benchmark with an error.
#include <benchmark/benchmark.h>

#include "BenchRuns.h"

#include "SimDevice.h"
#include "device/zeq_commands.h"

namespace {

const zeq_eq_cell cell = { 1, 1000.0f, -3.0f, 2.0f };

void delegateSendEq(benchmark::State& state)
{
    OnlineDelegate online;
    if (!online.connect()) {
        if (!online.dialogs.failed(state))
            state.SkipWithError("no simulated device");
        return;
    }
    auto& delegate = online.delegate;
    juce::StringArray names;
    juce::Array<int> flags;
    delegate.getOutputChannelLists(names, flags);
    for (auto _ : state)
        delegate.sendEQ(cell, 0, 0);
    online.failed(state);
}

void rawEqTransaction(benchmark::State& state)
{
    SimDevice device;
    zeq_device d {};
    if (!device.ok || zeq_open(&d, ZEQ_OPEN_BAUD) != 0) {
        state.SkipWithError("no simulated device");
        return;
    }
    for (auto _ : state)
        if (zeq_set_eq(&d, &cell, 0, 0) != 0) {
            state.SkipWithError("the device refused the write");
            break;
        }
    zeq_close(&d);
}

} // namespace

BENCHMARK(delegateSendEq)->Unit(benchmark::kMillisecond)->MinTime(benchruns::minTime(2.0));
BENCHMARK(rawEqTransaction)->Unit(benchmark::kMillisecond)->MinTime(benchruns::minTime(2.0));
BENCHMARK_MAIN();
