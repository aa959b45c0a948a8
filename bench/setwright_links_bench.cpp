// One frequency step of an equaliser cell on the Outputs page whose link
// group spans several output strips: the strip's own send, then one send per
// linked strip, all on the message thread against the simulated device at
// 115200 baud. A step is a slider's drag step, so the figure to hold it
// against is one frame (16.7 ms at 60 Hz). Argument: strips in the group
// (1 = the cell unlinked). A failed send, or a step that sends less than one
// cell per strip, ends the benchmark with an error.
#include <benchmark/benchmark.h>

#include "BenchRuns.h"
#include "ToolkitMain.h"

#include "SimDevice.h"
#include "device/zeq_formats.h"
#include "setwright/ZEQMainComponent.h"

namespace {

constexpr int bellTypeId = 2;
constexpr double stepFrom = 1000, stepTo = 1010; // both on the frequency slider's grid

void linkedFrequencyStep(benchmark::State& state)
{
    const int strips = (int)state.range(0);
    OnlineDelegate online;
    if (!online.connect()) {
        if (!online.dialogs.failed(state))
            state.SkipWithError("no simulated device");
        return;
    }
    auto& delegate = online.delegate;
    ZEQMainComponent main(&delegate, 1200, 800);
    delegate.refreshPages(&main);
    // "5-I + 4H" with the subwoofer lists ten outputs.
    zeq_speaker_config config {};
    config.speaker_fmt = 13;
    config.sub = 1;
    zeq_check_speaker_config(&config, &config, ZEQ_MODEL_4096);
    delegate.setSpeakerConfig(config);

    auto& holder = main.getOutputsPage().getChannelControl();
    if (holder.getNumStrips() < strips) {
        delegate.refreshPages(nullptr);
        state.SkipWithError("too few strips");
        return;
    }
    auto& editor = holder.getStrip(0).getEQ(0);
    editor.getTypeMenu().setSelectedId(bellTypeId, juce::sendNotificationSync);
    auto& links = editor.getLinkMenu();
    for (int k = 1; k < strips; ++k) {
        links.toggleItem(k + 1); // item id = strip + 1
        links.handleUpdateNowIfNeeded();
    }
    for (int k = 1; k < strips; ++k)
        if (holder.getLink(0, k) != holder.getLink(0, 0)) {
            delegate.refreshPages(nullptr);
            state.SkipWithError("the strips did not link");
            return;
        }

    online.device.sim.clearLog();
    double f = stepFrom;
    for (auto _ : state) {
        f = f == stepFrom ? stepTo : stepFrom;
        editor.getFreqSlider().setValue(f, juce::sendNotificationSync);
    }
    int sends = 0; // writes of 6.0, an equaliser cell
    for (const auto& r : online.device.sim.requests()) {
        const auto& p = r.payload;
        sends += p.size() > 1 && (p[0] & 0x40) != 0 && (p[0] & 0x3f) == 6 && p[1] == 0;
    }
    state.counters["sends/step"] = benchmark::Counter((double)sends / (double)state.iterations());
    delegate.refreshPages(nullptr);
    if (!online.failed(state) && sends < strips * (int)state.iterations())
        state.SkipWithError("a step sent less than one cell per strip");
}

} // namespace

BENCHMARK(linkedFrequencyStep)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->MinTime(benchruns::minTime(2.0));

int main(int argc, char** argv)
{
    return runWithToolkit(argc, argv);
}
