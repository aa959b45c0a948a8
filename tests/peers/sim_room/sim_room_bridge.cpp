/*
 * Turns the simulated device's stored parameters into what the simulated room plays. An observer
 * runs after an accepted write, picks out the commands that affect the sound, and either moves the
 * room's live loudspeaker or rebuilds an output's stage. A stage is computed afresh from the
 * device's parameters rather than patched, so the order in which the settings were written does
 * not matter.
 */
#include "sim_room_bridge.h"

#include "common/ov_biquad.h"

#include <cmath>

namespace zeqtest {

namespace {
constexpr int kGroupSystem = 0;
constexpr int kIdMeasurementMode = 4;
constexpr int kFirstRoutedMode = 2;
constexpr int kGroupPresets = 2;
constexpr int kIdSwitches = 10;
constexpr int kGroupOutputs = 4;
constexpr int kIdGain = 0;
constexpr int kIdDelay = 1;
constexpr int kIdPolarity = 5;
constexpr int kGroupEq = 6;
constexpr int kIdCell = 0;
constexpr int kOutputs = 16;
constexpr uint8_t kSwitchEq = 0x02;
constexpr uint8_t kSwitchTrim = 0x04;
constexpr int kGainCodeZero = 1920; // 0.05 dB steps
constexpr double kDelayBase = 5000;  // 0.01 ms: the device's fixed output delay
constexpr double kFs = 48000.0;

int le16s(const std::vector<uint8_t>& v, size_t at)
{
    // Going through 16 bits restores the sign: bytes 0x38 0xFF give 0xFF38, which is -200.
    return (int16_t)(uint16_t)(v[at] | (v[at + 1] << 8));
}

int le16(const std::vector<uint8_t>& v, size_t at)
{
    return v[at] | (v[at + 1] << 8);
}
} // namespace

DeviceStage deviceStageOf(const ZeqSimDevice& device, int output)
{
    const ZeqSimParams& p = device.params;
    const std::vector<uint8_t> switches = p.get(kGroupPresets, kIdSwitches, {0});
    const uint8_t on = switches.empty() ? 0 : switches[0];
    const std::vector<uint8_t> index = {(uint8_t)output};
    DeviceStage stage;
    if ((on & kSwitchTrim) != 0) {
        const std::vector<uint8_t> gain = p.get(kGroupOutputs, kIdGain, index);
        const std::vector<uint8_t> delay = p.get(kGroupOutputs, kIdDelay, index);
        const std::vector<uint8_t> polarity = p.get(kGroupOutputs, kIdPolarity, index);
        const int code = gain.size() == 2 ? le16s(gain, 0) : kGainCodeZero;
        const int hundredths = delay.size() == 2 ? le16s(delay, 0) : 0;
        // Code 1800 lies 120 steps below zero, so it means -6 dB and a factor of about 0.501.
        stage.gain = std::pow(10.0, (code - kGainCodeZero) * 0.05 / 20.0);
        if (!polarity.empty() && polarity[0] != 0)
            stage.gain = -stage.gain;
        // A stored 0 gives 5000 x 48000 / 100000 = 2400 frames and a stored -5000 gives 0. With
        // the trim switch off the fixed delay is left out too.
        stage.delayFrames = (int)std::lround((hundredths + kDelayBase) * kFs / 100000.0);
    }
    if ((on & kSwitchEq) != 0)
        for (int k = 0; k < DeviceStage::kSections; ++k) {
            const std::vector<uint8_t> cell = p.get(kGroupEq, kIdCell, {(uint8_t)output, (uint8_t)k});
            if (cell.size() != 7)
                continue; // factory: OFF
            // Bytes 0-1 go in unscaled, 2-3 are in hundredths, 4-5 use the gain scale (1980 is +3
            // dB) and byte 6 is the type.
            ov_biquad section{};
            ov_eq_design(&section, (float)le16(cell, 0), (float)((le16s(cell, 4) - kGainCodeZero) * 0.05),
                         (float)(le16(cell, 2) / 100.0), (float)kFs, cell[6]);
            stage.b[k][0] = section.b0;
            stage.b[k][1] = section.b1;
            stage.b[k][2] = section.b2;
            stage.a[k][0] = section.a1;
            stage.a[k][1] = section.a2;
        }
    return stage;
}

void followMeasurementMode(ZeqSim& sim, SimRoom& room)
{
    room.setMonoFeed(true);
    room.setLive(-1);
    // Runs on the device's serving thread with the simulator's mutex held, so it must not call
    // ZeqSim methods that lock.
    sim.setWriteObserver([&room](const ZeqSimDevice& device, const std::vector<uint8_t>& request) {
        if (request.size() < 3)
            return;
        const int group = request[0] & 0x3F, id = request[1];
        if (group == kGroupSystem && id == kIdMeasurementMode) {
            const int mode = device.measurement_mode;
            room.setLive(mode >= kFirstRoutedMode ? mode - kFirstRoutedMode : -1);
        } else if (group == kGroupPresets && id == kIdSwitches && request[2] == 0) {
            // The switches act on every output, so one write rebuilds all 16 stages.
            for (int o = 0; o < kOutputs; ++o)
                room.setDeviceStage(o, deviceStageOf(device, o));
        } else if ((group == kGroupOutputs && (id == kIdGain || id == kIdDelay || id == kIdPolarity)) ||
                   (group == kGroupEq && id == kIdCell)) {
            if (request[2] < kOutputs)
                room.setDeviceStage(request[2], deviceStageOf(device, request[2]));
        }
    });
}

} // namespace zeqtest
