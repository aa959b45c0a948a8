// Fractional delay: 0.1-sample resolution by 6-point Lagrange interpolation
// (which adds 2 samples of delay), a slew limit on delay changes, and an
// optional cross-fade from the old to the new delay.
//
// Delays are given in ms and become samples = ms * 0.001 * fs. Only init
// allocates, only free releases.
#pragma once

// Flags of ov_fractdel.flags.
enum {
    OV_FRACTDEL_FRACTIONAL = 0x1,  // interpolate to 0.1 sample, else whole samples
    OV_FRACTDEL_CROSSFADE = 0x2    // cross-fade on delay changes, else switch at once
};

// Settings.
struct ov_fractdel {
    int flags;           // OV_FRACTDEL_* bits
    int block;           // samples per process call
    int ramp;            // cross-fade length in samples, >= 1
    float ramp_step;     // 1 / ramp
    float fs;            // sample rate, Hz
    int max_delay;       // samples, >= 0
    float target;        // delay in samples
    float step_limit_1;  // samples of delay change per step
    float step_limit_2;  // samples of delay change per step
};

// State.
struct ov_fractdel_state {
    float* buffer;       // max_delay + block + 5 floats, owned
    float* fade;         // block floats, owned
    int write_pos;       // 0..max_delay + block + 4
    float delay;         // current delay, samples
    int fade_count;      // samples of the running cross-fade, 0 when none
    int main_delay;      // integer delay of the main read
    int main_phase;      // Lagrange phase of the main read, 0..10
    int new_delay;       // integer delay of the new read
    int new_phase;       // Lagrange phase of the new read, 0..10
};

// Checks fs, sets max_delay = round(max_delay_ms * 0.001 * fs + 0.5),
// allocates both buffers, applies ov_fractdel_set with flags
// OV_FRACTDEL_FRACTIONAL, then resets. Returns OV_OK, OV_ERR_MEMORY (the
// buffer allocated first stays for ov_fractdel_free) or OV_ERR_RATE.
int ov_fractdel_init(ov_fractdel* fd, ov_fractdel_state* state, float xfade_ms, float delay_ms,
                     float slew1, float slew2, float max_delay_ms, float fs, int block);

// ramp = round(xfade_ms * 0.001 * fs), at least 1; target = delay_ms * 0.001 * fs;
// step limits = slew (ms of delay change per second) * 0.001 * block.
void ov_fractdel_set(ov_fractdel* fd, float xfade_ms, float delay_ms, float slew1, float slew2, int flags);

// Empties both buffers and jumps to the target without a cross-fade.
void ov_fractdel_reset(const ov_fractdel* fd, ov_fractdel_state* state);

// Processes block samples (in and out may be the same buffer). Allocates nothing.
void ov_fractdel_process(const ov_fractdel* fd, ov_fractdel_state* state, const float* in, float* out);

// Frees the fade buffer, then the buffer, clearing both pointers.
void ov_fractdel_free(ov_fractdel* fd, ov_fractdel_state* state);

// Row r of the Lagrange table: the 6 coefficients for a delay of 2 + r/10
// samples (r = 0..10).
const float* ov_fractdel_lagrange_row(int r);
