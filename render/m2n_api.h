// Upmix renderer: M inputs of one loudspeaker layout to N outputs of another
// (equal or larger) layout. It extracts centre and ambience from the front
// pair, feeds side, rear and height outputs through delayed diffusers,
// lowers room reverberation per band (clarity) and levels the result.
//
// Life cycle: m2n_default_params, adjust the records, m2n_create (applies the
// parameters once), m2n_process per frame with m2n_set_params between frames
// whenever parameters change, m2n_destroy. All memory is allocated by
// m2n_create; m2n_process allocates nothing, locks nothing and prints nothing.
// m2n_set_params and m2n_process must not overlap on one instance.
#pragma once

#include "render/m2n_core.h"

#define M2N_FRAME_MAX 512   // samples per frame the renderer runs at (44100..51200 Hz)
#define M2N_OUTPUTS_MAX 16  // output pointers m2n_process handles

// Instance request (m2n_create writes sample_rate and the last three fields back).
struct m2n_config {
    int in_layout;      // index into m2n_layouts, default 0 (Stereo)
    int out_layout;     // index into m2n_layouts, default 9 (7.1.6)
    int n_system;       // output channels wanted; 0 = the output layout's slots; 1..16
    float sample_rate;  // Hz, default 48000
    int n_in;           // out: input channels of m2n_process
    int n_out;          // out: output channels of m2n_process
    int frame_length;   // out: samples per frame (512 at 44100 and 48000 Hz)
};

// Parameters; every field 4 bytes, in this order. Sliders and the reflection
// table become byte-sized step counts: values outside their ranges saturate.
struct m2n_params {
    int enable;                   // 0: neutral processing (plain copy on 14 outputs)
    float center;                 // 0..1
    float depth;                  // 0..1
    float immersion;              // 0..1
    float immersion_high;         // 0..1
    float immersion_size;         // 0..1
    float clarity;                // 0..1
    int stereo_upmix;             // 0: mono upmix
    int level_mode;               // alternative levels of the stereo treatment
    float center_gain_dB;         // gain on the input centre
    float lfe_gain_dB;            // gain on output 3 (out_layout >= 3)
    int clarity_tuning;           // 1: the reflection table below is used
    float er_ms[4];               // per clarity band, >= 0 (5 ms steps)
    float r_gain_dB[4];           // per clarity band, <= 0 (0.1 dB steps)
    float rt60_ms[4];             // per clarity band, >= 0 (50 ms steps)
    int direct_off;               // silences the direct paths and the pair downmix
    float hp_immersive_on_gain;   // dB added to the output gain
    float depth_offset_dB;
    float immersion_offset_dB;
    float front_level_dB;
    float height_level_dB;
    float dmx_center_gain_dB;     // centre weight (minus 3 dB) of the stereo downmix
    float pair_gain_dB[5];        // downmix into pairs 4/5, 6/7, 8/9, 10/11, 12/13
    int pair_mute[7];             // silence pairs 0/1 .. 12/13 after processing
    int clarity_lr_xover;         // Linkwitz-Riley crossovers in the clarity stage
    int center_xo;                // spectral crossover choice 0..4 (no audible effect)
    float center_xo_Hz;
    int center_eq;                // equaliser group 1 on the centre
    int trm_on;                   // transient removers of the band stage
    int zones_enable;             // use the zone values below
    float zone_upper_exponent[4];
    float zone_lower_exponent[4];
    float zone_floor_dB[4];
    float zone_late_weight_dB[4];
};

// Control block: the parameters in the device's own steps (all unsigned).
struct m2n_control {
    unsigned flags;               // 0x1 disabled, 0x40 stereo treatment, 0x400 alternative levels
    unsigned center, depth, immersion, immersion_high, immersion_size, clarity;  // 0..255
    unsigned balance;             // 128 = centred
    unsigned clarity_level;       // 255 = full
    unsigned input_trim;          // 128 = 0 dB
    unsigned center_trim;         // 128 = 0 dB
    unsigned reflections_on;      // 0 or 1
    unsigned er_steps[4];         // 5 ms
    unsigned r_gain_steps[4];     // 0.1 dB of attenuation
    unsigned rt60_steps[4];       // 50 ms
};

enum { M2N_CTRL_DISABLED = 0x1, M2N_CTRL_STEREO = 0x40, M2N_CTRL_LEVEL_MODE = 0x400 };

// One instance (owned through m2n_create / m2n_destroy).
struct M2nHandle {
    m2n_tuning* tuning;
    m2n_control* control;
    m2n_core* core;
    m2n_memory* memory;
    m2n_work* work;
    float downmix[2][M2N_FRAME_MAX];  // stereo downmix of the current frame
    int in_layout;
    int out_layout;
    int frame_length;
    int n_in, n_out;
    float dmx_center_weight;      // linear
    int enable;
    float pair_gain[5];           // linear
    int pair_mute[7];
    float lfe_gain;               // linear
};

// ---- Set-up ----

// Fills config (may be null) and params with the defaults.
void m2n_default_params(m2n_config* config, m2n_params* params);

// Creates an instance into *handle_out (null on failure) and fills the output
// fields of config. Returns 0; -1 when the handle cannot be allocated, a
// layout index is outside 0..13, n_system is below the layout's slots or above
// 16, or the clarity or band stage refuses the rate (outside 44100..96000 Hz);
// -2 when a block cannot be allocated; -3 when the frame exceeds 512 samples
// (rates above 51200 Hz); -4 when a frame would need more biquad states than
// the renderer holds; another stage's error as returned.
int m2n_create(M2nHandle** handle_out, m2n_config* config, const m2n_params* params);

// Applies a parameter record (every field); re-derives all gains and filters,
// keeping the signal memories. Returns 0, or -4 (gains and filters as they
// were) when a frame would need more biquad states than the renderer holds.
int m2n_set_params(M2nHandle* handle, const m2n_params* params);

// Control block to tuning record (the device's quantisation of the parameters).
void m2n_apply_control(const m2n_control* control, m2n_tuning* tuning);

// ---- Processing (real-time safe) ----

// One frame: in holds n_in pointers to frame_length samples (changed in place:
// they receive the clarity stage's result), out n_out pointers to
// frame_length samples, distinct from the inputs.
void m2n_process(M2nHandle* handle, float* const* in, float* const* out);

// ---- Release ----

// Releases the stages, the blocks and the handle (null allowed).
void m2n_destroy(M2nHandle* handle);
