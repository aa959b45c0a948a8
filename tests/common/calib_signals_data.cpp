// The three objects that common/calib_signals.h asks the program to provide,
// defined here for the library's own tests.
#include "common/calib_signals.h"

mez_state mezState;
mez_measurement mezMeasurement;
float noiseBlock[MEZ_MAX_SPKS * MEZ_SIGNAL_BLOCK_MAX];
