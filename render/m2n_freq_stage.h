// Spectral stage of the upmix renderer: splits the front pair, band by band in
// the frequency domain, into direct sound (with its left/right balance) and
// ambience, and rebuilds left, right and centre from band-wise weights of the
// two inputs. Analysis frame 2N, hop N, transform F = 2N; the outputs lag the
// current block by one frame. Around that: an optional bass split, a spread
// pair, three side outputs for the renderer and two equaliser groups.
// Set-up allocates (m2n_spectral_alloc); the frame allocates nothing.
#pragma once

#include "common/ov_biquad.h"
#include "common/ov_fft.h"

#define M2N_SPECTRAL_BANDS 140

// Tuning flags.
enum {
    M2N_SPEC_BYPASS = 0x1,           // left = input 0, right = input 1, no centre
    M2N_SPEC_BASS_SPLIT = 0x2,       // bass below xover_Hz bypasses the weights
    M2N_SPEC_XOVER3 = 0x4,           // third-order crossover sections
    M2N_SPEC_XOVER_INVERT = 0x8,     // first low-pass section negated
    M2N_SPEC_CENTER_EQ = 0x10,       // equaliser group 1 on the centre
    M2N_SPEC_EQ2 = 0x20,             // equaliser group 2 (front pair with 0x800000, else spread pair)
    M2N_SPEC_MUTE_FRONT = 0x40,      // silence left and right
    M2N_SPEC_MUTE_CENTER = 0x80,     // silence the centre
    M2N_SPEC_MUTE_BASS = 0x100,      // silence the bass of both inputs
    M2N_SPEC_MUTE_LEFT = 0x400,
    M2N_SPEC_MUTE_RIGHT = 0x800,
    M2N_SPEC_CENTER_SIDE = 0x1000,   // side output 2 takes the centre
    M2N_SPEC_MAGNITUDE = 0x2000,     // |cross-spectrum| as coherence in phase-aligned bands
    M2N_SPEC_COMPLEX = 0x4000,       // with 0x2000: complex weights in phase-aligned bands
    M2N_SPEC_UNSMOOTHED = 0x10000,   // weights stored as computed
    M2N_SPEC_NORMALISE = 0x40000,    // energy normalisation of left and right weights
    M2N_SPEC_SUM_CENTER = 0x80000,   // centre weights from the sum signal, always real
    M2N_SPEC_AMPLITUDE = 0x200000,   // center_level_dB in amplitude dB, depth mix in time domain
    M2N_SPEC_EQ2_FRONT = 0x800000,   // see 0x20
    M2N_SPEC_SHAPED = 0x4000000,     // shaped analysis and synthesis windows
    M2N_SPEC_REAL_SUM = 0x8000000,   // with 0x80000: real-part coherence in the sum power
    M2N_SPEC_SIMPLE_LR = 0x10000000  // real, per-input weights for left and right
};

// Tuning, 59 fields of 32 bits in this order.
struct m2n_spectral_tuning {
    int flags;                  // M2N_SPEC_*
    float center_reduction;     // 0..1, the depth mix is derived from it
    float pan_exponent;         // sharpens the direct sound's left/right split
    float center_exponent;      // redistribution exponent when the centre dominates
    float side_exponent;        // otherwise
    float coherence_floor;      // lower bound of the normalised coherence
    float xover_Hz;             // bass-split crossover
    float center_weight_dB;     // Gc, scale of the centre weights
    float direct_dB;            // Gd, scale of the left/right weights and the bass
    float center_level_dB;      // Gm (amplitude dB with 0x200000, else power dB)
    float eq1_gain_dB;          // group gains; |x| <= 0.01 dB: no group gain
    float eq2_gain_dB;
    float eq1_Hz[4];
    float eq2_Hz[4];
    float eq1_dB[4];
    float eq2_dB[4];
    float eq1_Q[4];             // Q < 0.1 low shelving, > 9 high shelving, else bell
    float eq2_Q[4];
    float ambience_scale;       // factor on the ambience share
    float center_factor;        // factor on the common part taken out for the centre
    float phase_align_Hz;       // bands above this use the phase-aligned processing
    float window_shape;         // shape of the shaped windows
    float spread;               // share moved to the spread pair (0 = off)
    float tracker_rise_ms;      // band power tracker
    float tracker_fall_ms;
    float tracker_floor_dB;     // relative to the current band power
    float onset_dB;             // onset threshold above the tracker (mode 2)
    float slow_ms;              // statistics time outside onsets (mode 2)
    int stats_mode;             // 0, 1 or 2
    float stats_attack_ms;
    float stats_release_ms;
    float stats_fast_ms;        // floor time of the adaptive coefficient
    float stats_sensitivity;
    int weight_mode;            // 0, 1 or 2
    float weight_rise_ms;
    float weight_fall_ms;
    float weight_floor_ms;
    float weight_sensitivity;
    float output_dB;            // Go, gain on the front outputs
    float center_side_dB;       // Gs, centre sent to the side outputs
    float low_side_dB;          // Gl, bass sent to the side outputs
};

// Set-up record and derived coefficients.
struct m2n_spectral_state {
    int flags;                  // in force
    ov_fft fft;                 // hop N, size F, frame 2N (tables allocated before set-up)
    int half_size;              // F / 2
    int outputs;                // front outputs written: 3, or 2 without a centre
    float sample_rate;          // Hz
    int band_count;             // B
    int edges[M2N_SPECTRAL_BANDS];    // band upper edges, bins (exclusive)
    float slopes[M2N_SPECTRAL_BANDS]; // interpolation slopes
    int spread_on;
    float spread_a, spread_b, spread_d, spread_e, spread_f;
    float depth_mix;            // P
    float gc, gd, gm, go, gs, gl;
    int phase_start;            // first phase-aligned band
    float c_track_rise, c_track_fall, c_slow, c_attack, c_release, c_fast;
    float c_weight_rise, c_weight_fall, c_weight_floor;
    float tracker_floor, onset; // power ratios
    int stats_mode, weight_mode;
    float stats_sensitivity, weight_sensitivity;
    float pan_exponent, center_exponent, side_exponent;
    float coherence_floor, ambience_scale, center_factor, window_shape;
    ov_biquad xover_lp[2], xover_hp[2];
    int eq_on[8];               // group 1 sections, then group 2
    float group_gain[2];        // < 0: no group gain
    ov_biquad eq[8];
    int in_stride, out_stride;  // samples
};

// Memory (buffers allocated by m2n_spectral_alloc).
struct m2n_spectral_memory {
    float* overlap[3];          // N floats per front output
    float* s0;                  // B floats each: smoothed band powers,
    float* s1;
    float* cr;                  // smoothed cross-spectrum X0 conj(X1),
    float* ci;
    float* tracker;             // band power tracker
    ov_biquad_state bass_lp[2][2];  // [input][section]
    ov_biquad_state bass_hp[3][2];  // [output][section]
    ov_biquad_state eq2[2][4];      // [channel][section]
    ov_biquad_state eq1[4];         // centre
    float* w[6];                // B floats each: left/right/centre from input 0, then from input 1
};

// Work buffers.
struct m2n_spectral_work {
    float* x0;                  // F floats: spectrum of input 0
    float* x1;                  // F floats: spectrum of input 1
    float* y;                   // F floats: output spectrum
    float* scratch;             // F floats
    float* frame;               // 2N floats: analysis and synthesis frame
    float* bass0;               // N floats: bass of input 0
    float* bass1;               // N floats
};

// ---- Set-up ----

// Fills the tuning defaults.
void m2n_spectral_defaults(m2n_spectral_tuning* tuning);

// Zeroes memory and work, initialises state->fft (its tables must be allocated
// for hop N, size 2N, frame 2N), builds the band table and derives the
// coefficients. Returns 0; -3 for a rate not above 0; -4 for more than 140 bands.
int m2n_spectral_setup(m2n_spectral_state* state, m2n_spectral_memory* memory,
                       m2n_spectral_work* work, float frame_length, float sample_rate,
                       const m2n_spectral_tuning* tuning);

// Allocates the memory's buffers (B from state) and the work buffers of
// frame length n; bass0/bass1 become bass[0], bass[1] (two signals of n
// floats the caller owns). Returns 0 or -2 with nothing allocated.
int m2n_spectral_alloc(const m2n_spectral_state* state, m2n_spectral_memory* memory,
                       m2n_spectral_work* work, int n, float* const* bass);

// Derives every coefficient from tuning; keeps the memory. Returns 0.
int m2n_spectral_update(m2n_spectral_state* state, const m2n_spectral_tuning* tuning);

// Clears overlap buffers, band and weight arrays and all filter states.
void m2n_spectral_reset(const m2n_spectral_state* state, m2n_spectral_memory* memory);

// ---- Processing (real-time safe) ----

// One frame: earlier[2] the previous blocks (N samples), current[2] this
// frame's blocks (read with the input stride); adds into out[5] = left, right,
// centre, spread left, spread right (the spread pair and, with 2 outputs, the
// centre may be null); side, when not null, is three buffers of N floats the
// stage writes (the third only with M2N_SPEC_CENTER_SIDE).
void m2n_spectral_stage(const m2n_spectral_state* state, m2n_spectral_memory* memory,
                        const float* const* earlier, const m2n_spectral_work* work,
                        const float* const* current, float* const* out, float* const* side);

// ---- Release ----

// Frees what m2n_spectral_alloc allocated and the fft tables, then zeroes all three records.
void m2n_spectral_free(m2n_spectral_state* state, m2n_spectral_memory* memory,
                       m2n_spectral_work* work);

// Zeroes the three records (after their buffers were freed).
void m2n_spectral_clear(m2n_spectral_state* state, m2n_spectral_memory* memory,
                        m2n_spectral_work* work);

// ---- Band helpers ----

// Band table of a transform of fft_size points: widths in octaves below and
// above split_Hz. Returns 0 or -4 for more than 140 bands.
int m2n_band_table(float sample_rate, int fft_size, float width_below, float width_above,
                   float split_Hz, int* band_count, int* edges, float* slopes);

// y = wa * xa + wb * xb in the packed layout (fft_size floats), with the band
// weights spread over the bins by linear interpolation between band centres.
void m2n_band_weights_apply(float* y, const float* xa, const float* xb, const float* wa,
                            const float* wb, int band_count, const int* edges,
                            const float* slopes);

// The same with a complex second weight cb[2 * band_count] (re, im pairs); the
// DC and Nyquist terms use its real part.
void m2n_band_weights_apply_complex(float* y, const float* xa, const float* xb,
                                    const float* wa, const float* cb, int band_count,
                                    const int* edges, const float* slopes);
