// Gain and delay: a ring buffer that delays a block by a whole number of
// samples and scales it by a gain. The base of the variable delay.
//
// Delays are given in ms and become samples = ms * 0.001 * fs, rounded half
// away from zero. Only init allocates, only free releases.
#pragma once

// Settings.
struct ov_gd1 {
    int block;      // samples per block, >= 1
    float fs;       // sample rate, Hz
    int max_delay;  // samples, >= 0
    float gain;     // linear amplitude factor
    int delay;      // samples, 0..max_delay
};

// State.
struct ov_gd1_state {
    float* buffer;   // block + max_delay floats, owned
    int write_pos;   // 0..block + max_delay - 1
};

// Checks fs, sets max_delay = round(max_delay_ms * 0.001 * fs + 0.5),
// allocates and zeroes the buffer and sets gain and delay as ov_gd1_set.
// Returns OV_OK, OV_ERR_MEMORY or OV_ERR_RATE (fs <= 0: nothing allocated).
int ov_gd1_init(ov_gd1* gd, ov_gd1_state* state, float gain_db, float delay_ms,
                float max_delay_ms, float fs, int block);

// gain = 10^(gain_db/20); delay = round(delay_ms * 0.001 * fs) limited to
// max_delay, 0 when below 1. Returns the delay in samples.
int ov_gd1_set(ov_gd1* gd, float gain_db, float delay_ms);

// Delays and scales count samples (at most block; in and out may be the same
// buffer). Allocates nothing.
void ov_gd1_process(const ov_gd1* gd, ov_gd1_state* state, const float* in, float* out, int count);

// ov_gd1_process with count = block.
void ov_gd1_process_block(const ov_gd1* gd, ov_gd1_state* state, const float* in, float* out);

// Empties the delay line.
void ov_gd1_reset(const ov_gd1* gd, ov_gd1_state* state);

// Frees the buffer and clears the pointer.
void ov_gd1_free(ov_gd1* gd, ov_gd1_state* state);
