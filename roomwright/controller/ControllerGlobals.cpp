#include "roomwright/controller/ControllerGlobals.h"

ProjectState currentProject;
ProjectState savedProject;
MixerState mainConfigBackup;

MixerState& currentMixer = currentProject.mixer;
MixerState (&dspPresets)[kDspPresets] = currentProject.dsp_presets;

// The calibration library's context, response store and test-signal block.
mez_state mezState;
mez_measurement mezMeasurement;
float noiseBlock[MEZ_MAX_SPKS * MEZ_SIGNAL_BLOCK_MAX];
