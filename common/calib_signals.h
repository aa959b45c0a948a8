// Calibration library: test-signal generators and the block filter of file
// playback, for the program's generator audio callback.
//
// These take no context argument: they read the sample rate of, and keep
// their filter memories in (mez_measurement.audio), the program's primary
// context pair, and the generators write into the program's signal block.
// The calibration controller defines all three (roomwright/controller/).
// Memories carry over from call to call, so consecutive blocks join without
// clicks; mez_reset_audio_state (common/calib_context.h) clears them.
//
// Real-time safe: no allocation, no locks, no output. Noise is uniform with
// 32768 steps and scaled so that its RMS before filtering is the type's level.
#pragma once

#include "common/calib_context.h"

#define MEZ_SIGNAL_BLOCK_MAX 8192  // samples per channel block of the signal block

// ---- Data the program provides ----

extern mez_state mezState;              // the primary context: fs is read
extern mez_measurement mezMeasurement;  // the primary store: generator memories
// One block per output channel, channel c from c x the block length.
extern float noiseBlock[MEZ_MAX_SPKS * MEZ_SIGNAL_BLOCK_MAX];

// ---- Generators (write count samples at the start of noiseBlock) ----

// 1 when the pink filters of the generators exist for rate fs (44100, 48000
// or 96000 Hz), so that the pink noise and pulse types can run; else 0.
int mez_pink_filters_available(float fs);

// Noise of type 0 white (RMS 0.1), 1 pink, 2 pink through the mid band
// filter, 3 pink through the 500-2000 Hz octave band pass, 4 pink low-passed
// at freq, 5 pink high-passed at freq, 6 pink band-passed width_oct octaves
// around freq; 7 a warble tone gliding over width_oct octaves around freq,
// each way in time_ms. Pink types need fs 44100, 48000 or 96000. Returns 0,
// -3 for a bad type or rate, -4 for count outside 0..MEZ_SIGNAL_BLOCK_MAX.
int mez_noise_generator(float freq, float time_ms, float width_oct, int32_t type, int32_t count);

// Pink noise bursts of time_ms alternating with 0.3 s of silence: type 0 and
// 1 plain (different levels), 2 low-passed, 3 high-passed, 4 band-passed as
// in the noise generator; type 5 sine bursts gliding upward over width_oct
// octaves from below freq in about time_ms, 0.3 s apart. Returns as
// mez_noise_generator.
int mez_pulse_generator(float freq, float time_ms, float width_oct, int32_t type, int32_t count);

// ---- Block filter ----

// Filters block[count] in place with the memories of channel (0..15): type 1
// low pass at freq, 2 high pass at freq, 3 band pass width_oct octaves wide
// around freq (second-order Butterworth sections); 0 or below leaves it
// alone. Returns 0, or -3 for a type above 3 or a channel outside 0..15.
int mez_filter_block(float freq, float width_oct, float* block, int32_t type, int32_t count,
                     int32_t channel);

// ---- Auralization ----

// Returns -3 when state's rate is above 48000 Hz or its loudspeaker count is
// negative, else 0; the library keeps no frame-processing state to clear.
int mez_audiocalibrate_reset(const mez_state* state);
