// The controller's state that lives beside the controller object, one per
// process, none freed before the process ends; and the calibration library's
// context that the library's test-signal generators read (common/calib_signals.h).
#pragma once

#include "common/calib_signals.h"
#include "roomwright/controller/ProjectState.h"

// The applied state: everything but the pages reads it.
extern ProjectState currentProject;
// Snapshot of currentProject after the last save or load and at the end of start-up.
extern ProjectState savedProject;
// The main configuration while a DSP preset is being edited.
extern MixerState mainConfigBackup;

// Parts of currentProject under their own names.
extern MixerState& currentMixer;
extern MixerState (&dspPresets)[kDspPresets];
