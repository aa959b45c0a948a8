/*
 * Puts the connected device into its measurement state, moves the signal between outputs and
 * undoes it all afterwards. prepare comes first, routeTo may follow for further outputs, and
 * restore ends the run. Commands go through DeviceLink::exchange and report 0 for success. The
 * retry loops look at the global connectedDevice before each attempt, so they end when it becomes
 * null.
 */
#include "roomwright/controller/MeasurementDevice.h"

#include "common/ov_eq_type.h"
#include "device/zeq_commands.h"
#include "device/zeq_device.h"
#include "device/zeq_validate.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/DeviceLink.h"
#include "roomwright/controller/MEZDelegate.h"

#include <algorithm>
#include <cstdio>

namespace
{
constexpr int kDeviceCells = 6;
constexpr int kModeOffset = 2; // measurement mode of device output c is c + 2
constexpr int kNormalMode = 0;
constexpr float kSubOverheadUnset_dB = 96.0f; // above: no sub overhead chosen
constexpr float kSubOverheadMax_dB = 20.0f;
constexpr int kDeviceOff = 0;

// Expects the type as stored in currentMixer, before ov_eq_type_from_mez converts it to the
// device's numbering.
bool isPassType(int type)
{
    return type == 1 || type == 2 || (type >= 18 && type <= 34);
}

// Also true when either value is NaN, so such a value counts as changed.
bool differs(float a, float b)
{
    return !(a == b);
}

// One cell as the device can take it: a value out of its range would be
// refused and look like a broken link, retried without end.
int writeCell(zeq_device& device, int type, const EqSlot& slot, int output, int cell)
{
    zeq_eq_cell value { type, slot.freq, slot.gain, slot.qfct };
    // Input and output are the same cell, so the corrected values are what is sent.
    if (zeq_eq_cell_validate(&value, &value) != 0)
        std::fprintf(stderr, "Warning: invalid values found in EQ %d for channel %d. Replaced by valid values.\n",
                     cell, output);
    return zeq_set_eq(&device, &value, (unsigned)output, (unsigned)cell);
}

// The pass-type cells of the first six slots of every loudspeaker: OFF for the
// measurement, or back to their own type. Stops at the first failure.
int writePassCells(const MeasurementSettings& m, bool restore)
{
    // connectedDevice is not tested here; callers must do so. All cells go out within this one
    // exchange.
    return connectedDevice->exchange([&](zeq_device& device) {
        // The limit keeps j inside the mixer's arrays even if the count is larger.
        for (int j = 0; j < std::min<int>(m.nchan_spk, kMaxSpeakers); ++j)
            for (int k = 0; k < kDeviceCells; ++k) {
                const EqSlot& slot = currentMixer.eq[j][k];
                if (!isPassType(slot.type))
                    continue;
                // OFF replaces the type only; frequency, gain and Q are still sent.
                const int type = restore ? ov_eq_type_from_mez(slot.type) : kDeviceOff;
                const int status = writeCell(device, type, slot, m.chmap_spk[j], k);
                if (status != 0)
                    return status;
            }
        return 0;
    });
}

// With 25 dB the device gets 20; with 100 dB nothing is sent and the step counts as done.
int writeSubOverhead(float dB)
{
    if (dB > kSubOverheadUnset_dB)
        return 0;
    const float sent = std::clamp(dB, -kSubOverheadMax_dB, kSubOverheadMax_dB);
    return connectedDevice->exchange([sent](zeq_device& device) { return zeq_set_sub_overhead(&device, sent); });
}

int setMode(DeviceLink& link, int mode)
{
    return link.exchange([mode](zeq_device& device) { return zeq_set_measurement_mode(&device, mode, 0); });
}
} // namespace

// Only a reference to the settings is kept. They must outlive this object, and the channel map
// must not change between prepare and restore, or other outputs would be restored than were
// switched off.
MeasurementDevice::MeasurementDevice(MEZDelegate& d, const MeasurementSettings& measurement)
    : delegate(d), m(measurement)
{
}

int MeasurementDevice::route(DeviceLink& link, int output)
{
    return setMode(link, output + kModeOffset);
}

void MeasurementDevice::prepare(int firstOutput)
{
    if (connectedDevice == nullptr)
        return;
    delegate.sendProcessingSwitches(true);
    while (connectedDevice != nullptr) {
        // After a failure the whole sequence starts again. Each step sends absolute values, so
        // repeating one that succeeded ends in the same state.
        int status = writePassCells(m, false);
        if (status == 0 && differs(m.sub_overhead_dB, currentMixer.sub_overhead_dB))
            status = writeSubOverhead(m.sub_overhead_dB);
        // Routing comes last, once the cells and sub overhead are in place.
        if (status == 0)
            status = route(*connectedDevice, firstOutput);
        if (status == 0)
            return;
        delegate.handleCommError();
    }
}

void MeasurementDevice::restore()
{
    while (connectedDevice != nullptr) {
        int status = setMode(*connectedDevice, kNormalMode);
        // Sent on every attempt, even when the mode command has just failed.
        delegate.sendProcessingSwitches(false);
        if (status == 0)
            status = writePassCells(m, true);
        if (status == 0 && differs(m.sub_overhead_dB, currentMixer.sub_overhead_dB))
            status = writeSubOverhead(currentMixer.sub_overhead_dB);
        if (status == 0)
            return;
        delegate.handleCommError();
    }
}

void MeasurementDevice::routeTo(int output)
{
    // Output 0 becomes mode 2 and output 3 mode 5, so no output collides with normal mode 0.
    setModeUntilDone(output + kModeOffset);
}

void MeasurementDevice::leaveMeasurementMode()
{
    setModeUntilDone(kNormalMode);
}

void MeasurementDevice::setModeUntilDone(int mode)
{
    while (connectedDevice != nullptr) {
        // The global is read anew on each pass, because the link may have changed during error
        // handling.
        if (setMode(*connectedDevice, mode) == 0)
            return;
        delegate.handleCommError();
    }
}
