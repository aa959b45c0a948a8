// The device during a measurement: its processing switches off, the pass-type
// cells of the first six slots OFF, the measurement's sub overhead and the
// measurement signal routed to one output; and everything back afterwards.
// Every step that fails goes through the communication-error dialog and is
// repeated until it succeeds or no device is left.
#pragma once

#include "roomwright/controller/ProjectState.h"

class DeviceLink;
class MEZDelegate;

class MeasurementDevice
{
public:
    MeasurementDevice(MEZDelegate& delegate, const MeasurementSettings& measurement);

    // Switches off, cells OFF, sub overhead, then routes to device output firstOutput.
    void prepare(int firstOutput);
    // Normal mode, the mixer's switches, its pass-type cells and sub overhead.
    void restore();
    // Routes to device output c (mode c + 2), or normal processing (mode 0).
    void routeTo(int output);
    void leaveMeasurementMode();

    // One routing command over `link`: mode c + 2 for device output c; 0 or
    // the device's status. For a task, with the link it took when it was built.
    static int route(DeviceLink& link, int output);

private:
    // Mode 0 or c + 2, repeated through the communication-error dialog.
    void setModeUntilDone(int mode);

    MEZDelegate& delegate;
    const MeasurementSettings& m;

public:
    MeasurementDevice(const MeasurementDevice&) = delete;
    MeasurementDevice& operator=(const MeasurementDevice&) = delete;
};
