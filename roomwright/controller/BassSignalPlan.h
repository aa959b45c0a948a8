// Which loudspeakers reproduce the bass that bass management takes from the
// others, at what level, and whether the centre takes the front pair's bass:
// the plan the analysis views hand the calibration library before their
// bass-managed curves.
#pragma once

#include "roomwright/controller/MixerState.h"
#include "roomwright/controller/ProjectState.h"

#include <cstdint>

// The views that plan the bass their own way: only the overview follows
// "ignore_sub".
enum class BassView
{
    Overview,
    TimeDomain,
    Clarity
};

struct BassSignalPlan
{
    uint64_t receivers = 0; // loudspeakers that reproduce the managed bass
    uint64_t frontPair = 0; // loudspeakers 0 and 1 when the centre takes their bass, else 0
    float correctionDb = 0; // added to the mixer's bass gain
    int centre = -1;        // the centre loudspeaker that takes the front pair's bass, -1 none
};

// The plan for a view of the measurement `m` under `mixer`, with the
// calibration library holding `librarySpeakers` loudspeakers.
BassSignalPlan planBassSignals(BassView view, const MeasurementSettings& m, const MixerState& mixer,
                               int librarySpeakers);
