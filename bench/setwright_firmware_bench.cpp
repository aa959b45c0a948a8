// The uploads Setwright runs, at their full sizes, against the simulated
// device with its loader and flash, the link's pauses at their real length.
// Counters: blocks per second, and the image bytes per second as a fraction
// of what a 115200-baud line carries (11520 bytes/s, 8N1).
#include <benchmark/benchmark.h>

#include "BenchRuns.h"

#include <chrono>
#include <functional>

#include "device/sim_env.h"
#include "device/zeq_firmware.h"
#include "device/zeq_sleep.h"
#include "zeq_sim_flash.h"
#include "zeq_sim_images.h"

namespace {

// Ten bits go over the wire for each byte: a start bit, eight data bits and a stop bit.
constexpr double lineBytesPerSecond = 115200.0 / 10.0;

using Upload = std::function<int(zeq_device*, const zeqtest::ZeqSimImageSet&)>;

// Times `run`, which must return 0 on success, against a freshly started simulator. `bytes` and
// `blockBytes` feed only the counters and do not limit what is sent, so they must match what `run`
// uploads.
void upload(benchmark::State& state, const Upload& run, size_t bytes, size_t blockBytes)
{
    const std::string socket = zeqtest::prepareDriverEnvironment();
    zeq_usleep_set_scale(benchruns::pauseScale(1.0));
    zeqtest::ZeqSim sim;
    zeqtest::ZeqSimFlash flash(sim);
    const zeqtest::ZeqSimImageSet images = zeqtest::zeqSimImages();
    zeq_device device {};
    if (!sim.start(socket) || zeq_open(&device, ZEQ_OPEN_BAUD) != 0) {
        state.SkipWithError("no simulated device");
        zeqtest::removeSocketDirectory(socket);
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int rc = run(&device, images);
        // Only the upload call is timed here; starting the simulator, building the images and
        // opening the device stay outside the sum.
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (rc != 0) {
            state.SkipWithError("upload failed");
            break;
        }
    }
    // A failed upload leaves the loop by break, not return, so this cleanup runs then too. The
    // device is closed while the simulator is still running.
    zeq_close(&device);
    sim.stop();
    zeqtest::removeSocketDirectory(socket);
    // Rounds up, so a partly filled last block counts: 1000 bytes in blocks of 256 give 1255 / 256
    // = 4.
    const double blocks = (double)((bytes + blockBytes - 1) / blockBytes);
    const double perUpload = seconds / (double)state.iterations();
    state.counters["blocks_per_s"] = blocks / perUpload;
    state.counters["line_blocks_per_s"] = lineBytesPerSecond / (double)blockBytes;
    // 1.0 is the full line rate; 5760 image bytes per second would give 0.5.
    state.counters["of_line_rate"] = (double)bytes / perUpload / lineBytesPerSecond;
}

void mcuUpload(benchmark::State& state)
{
    upload(state, [](zeq_device* d, const auto& i) { return zeq_update_mcu(d, i.mcu.data(), i.mcu.size()); },
           ZEQ_MCU_IMAGE_BYTES, ZEQ_LOADER_BLOCK);
}

void dspUpload(benchmark::State& state)
{
    upload(state, [](zeq_device* d, const auto& i) { return zeq_update_dsp(d, i.dsp.data(), i.dsp.size()); },
           ZEQ_DSP_IMAGE_BYTES + ZEQ_DSP_HEADER_BYTES, ZEQ_LOADER_BLOCK);
}

void hdmiUpload(benchmark::State& state)
{
    upload(state,
           [](zeq_device* d, const auto& i) {
               // The second part is passed as null with size 0. The MCU image follows only if the
               // first upload returned 0, and the byte count below sums both images.
               int rc = zeq_update_hdmi_parts(d, i.hdmi_part.data(), i.hdmi_part.size(), nullptr, 0);
               return rc != 0 ? rc : zeq_update_hdmi_mcu(d, i.hdmi_mcu.data(), i.hdmi_mcu.size());
           },
           ZEQ_HDMI_PART_IMAGE_BYTES + ZEQ_HDMI_MCU_IMAGE_BYTES, ZEQ_HDMI_BLOCK);
}

} // namespace

// One upload per run, measured in wall time, because CPU time would leave out the link's pauses.
BENCHMARK(mcuUpload)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(dspUpload)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(hdmiUpload)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_MAIN();
