// The simulated room following the simulated device: the device's one
// measurement input is the sound card's measurement output, and its
// measurement routing decides which loudspeaker of the room sounds.
#pragma once

#include "sim_room.h"
#include "zeq_sim.h"

namespace zeqtest {

// Call before room.start(). Feeds every loudspeaker from the room's first
// input port and installs the device's write observer: measurement mode
// m >= 2 lets only loudspeaker (device output) m - 2 sound, modes 0 and 1
// every loudspeaker. The room must outlive the device's serving, or the
// observer be removed (sim.setWriteObserver({})) first.
void followMeasurementMode(ZeqSim& sim, SimRoom& room);

} // namespace zeqtest
