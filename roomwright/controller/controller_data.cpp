// The calibration controller's shared data, defined once for the program.
#include "roomwright/controller/controller_data.h"

mez_state mezState;
mez_measurement mezMeasurement;
float signalBlock[MEZ_MAX_SPKS * MEZ_SIGNAL_BLOCK_MAX];

MixerState currentMixer;
ClaritySettings claritySettings;
ClarityWork clarityWork;
