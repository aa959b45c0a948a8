// Status codes of the upmix renderer's stage set-ups. Processing never fails.
#pragma once

enum m2n_status {
    M2N_OK = 0,
    M2N_ERR_MEMORY = -2,  // the stage could not be allocated
    M2N_ERR_COUNT = -3,   // channel count or frame length out of the stage's range
    M2N_ERR_STATES = -4,  // a frame would need more biquad states than the renderer's pool
    M2N_ERR_RATE = -7     // sample rate outside 44100..96000 Hz
};

// Sample rates the stages accept.
#define M2N_RATE_MIN 44100.0f
#define M2N_RATE_MAX 96000.0f
