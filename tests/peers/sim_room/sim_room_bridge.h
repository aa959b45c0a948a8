// The simulated room following the simulated device: the device's one
// measurement input is the sound card's measurement output, its measurement
// routing decides which loudspeaker of the room sounds, and its output
// processing shapes each loudspeaker's feed.
#pragma once

#include "sim_room.h"
#include "zeq_sim.h"

namespace zeqtest {

// Call before room.start(). Feeds every loudspeaker from the room's first
// input port and installs the device's write observer:
// - measurement mode m >= 2 lets only loudspeaker (device output) m - 2
//   sound, modes 0 and 1 every loudspeaker;
// - accepted writes of an output's gain, delay, polarity or equaliser cells,
//   and of preset 0's processing switches, hand that output's stage to the
//   room: with the trim switch on the gain, the delay (the device delays
//   every output by 50 ms plus its own delay, so negative delays work) and
//   the polarity; with the equaliser switch on the six cells, designed at
//   48 kHz from the device's types.
// The room must outlive the device's serving, or the observer be removed
// (sim.setWriteObserver({})) first.
void followMeasurementMode(ZeqSim& sim, SimRoom& room);

// Output's stage as the device holds it now (the factory values where
// nothing was written).
DeviceStage deviceStageOf(const ZeqSimDevice& device, int output);

} // namespace zeqtest
