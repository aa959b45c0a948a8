// The room the controller benchmarks measure: each path's delay grows with
// loudspeaker and position, and each loudspeaker has a bell of its own.
#pragma once

#include "support/SyntheticMeasurement.h"

inline SyntheticPath benchRoomPath(int position, int speaker, float bell_dB)
{
    SyntheticPath path;
    path.delay = 100 + 37 * speaker + 11 * position;
    path.bell_Hz = 200.0f * (1 + speaker % 5);
    path.bell_dB = bell_dB;
    return path;
}
