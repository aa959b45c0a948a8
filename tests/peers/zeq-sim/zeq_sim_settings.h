// The settings command set of the simulated device: every parameter of
// groups 0..7 that the host reads or writes, with the widths, ranges and
// firmware versions the device knows. Writes are stored in
// ZeqSimDevice::params; reads answer the stored value, else the factory
// value. A write of a value out of range, of the wrong length, with an index
// out of range, or of a parameter the firmware does not know is refused
// (the request header with bit 7 set), as are reads of such parameters.
#pragma once

#include "zeq_sim.h"

namespace zeqtest {

void zeqSimAddSettingsCommands(ZeqSim &sim);

} // namespace zeqtest
