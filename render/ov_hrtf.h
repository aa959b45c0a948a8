// Binaural headphone renderer: turns up to 32 loudspeaker-like sources into a
// left and a right headphone signal, optionally with one or two subwoofer
// outputs. Per source and ear it applies an interaural delay, a first-order
// head-shadow shelving filter and, optionally, a convolution with the ear's
// room response; before that three banks of direction colouration filters
// (back, up, down) shade each source's timbre. A head tracker can turn the
// sources every block.
//
// Each renderer is one OvHrtfConfig (the caller's set-up), one OvHrtf (the
// parameters) and one OvHrtfState (the signal memory), all caller-allocated.
// Angles are in degrees (azimuth positive to the left, elevation positive up),
// delays in ms, gains in dB unless a name says otherwise.
//
// Life cycle: ov_hrtf_default_config, fill the configuration, ov_hrtf_create;
// then any of ov_hrtf_set_geometry, ov_hrtf_update_sources and
// ov_hrtf_load_responses between processing calls; ov_hrtf_destroy. Geometry
// operations only move targets; processing glides to them. The rate, block
// size, source count, sub outputs and room responses' existence are fixed at
// creation. Processing, ov_hrtf_update_sources and ov_hrtf_read_meters
// allocate nothing, lock nothing and never print.
#pragma once

#include "common/ov_biquad.h"
#include "common/ov_complim3.h"
#include "common/ov_fractdel.h"
#include "common/ov_gd1.h"
#include "common/ov_vdelay.h"
#include "render/ov_rir.h"

enum {
    OV_HRTF_MAX_SOURCES = 32,
    OV_HRTF_MAX_PATHS = 64,  // one per source and ear: path 2i left, 2i + 1 right ear of source i
    OV_HRTF_MAX_SUBS = 2,
    OV_HRTF_BACK_FILTERS = 4,
    OV_HRTF_UP_FILTERS = 5,
    OV_HRTF_DOWN_FILTERS = 4,
    // Colouration filters per source: back 0..3, up 4..8, down 9..12.
    OV_HRTF_COLOURATION_FILTERS = 13
};

// The colouration sets.
enum { OV_HRTF_SET_BACK = 0, OV_HRTF_SET_UP = 1, OV_HRTF_SET_DOWN = 2 };

// Flags (OvHrtfConfig.flags).
enum {
    OV_HRTF_BYPASS = 0x1,             // playback path: pan law only; test path: plain ear sum
    OV_HRTF_REFERENCE_DELAY = 0x2,    // static delays relative to reference_ear_distance
    OV_HRTF_NO_STATIC_SHADOW = 0x4,   // static head-shadow filters flat
    OV_HRTF_NO_LEFT = 0x8,            // no left-ear rendering
    OV_HRTF_NO_RIGHT = 0x10,          // no right-ear rendering
    OV_HRTF_NO_COLOURATION = 0x20,    // colouration filters skipped
    OV_HRTF_ROOM = 0x40,              // ear paths convolved with the room responses
    OV_HRTF_HEADPHONE_EQ = 0x80,      // headphone EQ on both ear outputs
    OV_HRTF_ENERGY_WEIGHT = 0x100,    // with ROOM and NO_STATIC_SHADOW: energy-weighted ear gains
    OV_HRTF_SUB1 = 0x200,             // sub part on, first sub output
    OV_HRTF_SUB2 = 0x400,             // with SUB1: second sub output
    OV_HRTF_SUB_COMPRESSOR = 0x800,   // compressor stage of the sub compressor/limiters
    OV_HRTF_SUB_LIMITER = 0x1000,     // limiter stage of the sub compressor/limiters
    OV_HRTF_FRACTIONAL_DELAY = 0x40000000  // interaural delays by fractional delay lines
};

// The caller's set-up; ov_hrtf_default_config fills it. [32] are per source, [2] per sub.
struct OvHrtfConfig {
    int flags;                         // OV_HRTF_* bits (0)
    float sample_rate;                 // Hz (0)
    int block_size;                    // samples per processing call (0)
    int num_sources;                   // 1..32 (2)
    int mute[OV_HRTF_MAX_SOURCES];     // nonzero silences that source's new input (0)
    int response_length;               // samples of each room response; 0 = no room convolution
    const float* response_left[OV_HRTF_MAX_SOURCES];   // left-ear room responses (caller's), or null
    const float* response_right[OV_HRTF_MAX_SOURCES];  // right-ear room responses (caller's), or null
    float azimuth[OV_HRTF_MAX_SOURCES];    // degrees, positive to the left (0)
    float elevation[OV_HRTF_MAX_SOURCES];  // degrees, positive up (0)
    float gain_db[OV_HRTF_MAX_SOURCES];    // dB (0)
    float colouration;                 // strength of the colouration; weight 1 gives colouration/150 (100)
    float head_width;                  // mm, sets the head-shadow corner; below 10 acts as 10 (140)
    float ear_distance;                // mm, sets the interaural delays (240)
    float lateral_azimuth_warp;        // exponent of the azimuth warp for the delays (1.2)
    float lateral_elevation_warp;      // exponent of the elevation warp for the delays (1.0)
    float shadow_azimuth_warp;         // exponent of the azimuth warp for the head shadow (1.0)
    float shadow_elevation_warp;       // exponent of the elevation warp for the head shadow (1.0)
    float reference_ear_distance;      // mm, the head the responses were taken on (0)
    float head_yaw;                    // degrees; the yaw used is head_yaw + head_yaw_offset (0)
    float head_pitch;                  // degrees (0)
    float head_roll;                   // degrees (0)
    float head_yaw_offset;             // degrees (0)
    int delay_mode;                    // mode of the variable delays; low bit of the fractional ones' (0)
    float delay_step;                  // ms per second, first slew limit of the fractional delays (4)
    float delay_max_step;              // ms per second, second slew limit of the fractional delays (2)
    float delay_ramp;                  // ms, cross-fade of the fractional delays (10)
    int fractional_mode;               // fractional delays' mode = delay_mode + 2 x this (1)
    float headphone_low_freq;          // Hz, headphone EQ low shelving (105)
    float headphone_low_gain;          // dB (-4)
    float headphone_high_freq;         // Hz, headphone EQ high shelving (2500)
    float headphone_high_gain;         // dB (1.8)
    int sub_lowpass[OV_HRTF_MAX_SUBS];       // Hz (70)
    float sub_mix_gain[OV_HRTF_MAX_SUBS];    // dB, ear-sum feed into the sub output (0)
    float sub_input_gain[OV_HRTF_MAX_SUBS];  // dB, what the caller left in the sub output (0)
    float sub_offset[OV_HRTF_MAX_SUBS];      // ms, sub output delay relative to the ears (0)
    float sub_threshold[OV_HRTF_MAX_SUBS];   // dB, compressor threshold (0)
    float sub_ratio[OV_HRTF_MAX_SUBS];       // compressor ratio (3)
    float sub_limit[OV_HRTF_MAX_SUBS];       // dB, limiter threshold (0)
};

struct OvHrtfState;

// Coefficients of one first-order head-shadow filter: y = b0 x + b1 x1 - a1 y1.
struct OvHrtfShadow {
    float b0, b1, a1;
};

// The renderer's parameters (filled by ov_hrtf_create and the geometry).
struct OvHrtf {
    int flags;             // copy of the configuration's flags (geometry refreshes it)
    float sample_rate;     // Hz
    int block_size;        // samples
    int num_sources;       // 0..32
    int delay_mode;        // copy of the configuration's
    int response_length;   // samples; 0 = no convolvers
    int room_mode;         // 0 no sub part, 1 SUB1, 2 SUB1 and SUB2 (fixed at creation)
    OvHrtfState* state;    // the state created with it (for the test path and the meters)

    int mute[OV_HRTF_MAX_SOURCES];        // copied by ov_hrtf_set_geometry
    float azimuth[OV_HRTF_MAX_SOURCES];   // degrees, configured; serves the bypass pan law

    ov_fractdel fractdel[OV_HRTF_MAX_PATHS];      // per ear path
    ov_vdelay vdelay[OV_HRTF_MAX_PATHS];          // per ear path
    OvHrtfShadow shadow[OV_HRTF_MAX_PATHS];       // head-shadow targets per ear path
    float colouration_target[OV_HRTF_MAX_SOURCES][OV_HRTF_COLOURATION_FILTERS];  // set gains

    OvRir rir;  // tables of every convolver (convolver 2i left, 2i + 1 right ear of source i)
    float energy_left[OV_HRTF_MAX_SOURCES];   // energy above 5 kHz of each left response
    float energy_right[OV_HRTF_MAX_SOURCES];  // and of each right response

    float fade;  // 1 - exp(-1 / (0.02 fs)): 20 ms one-pole of every colouration fade
    ov_biquad colouration_positive[OV_HRTF_COLOURATION_FILTERS];  // banks used while a set's gain
    ov_biquad colouration_negative[OV_HRTF_COLOURATION_FILTERS];  // is positive / negative
    ov_biquad headphone_low;   // headphone EQ low shelving
    ov_biquad headphone_high;  // headphone EQ high shelving
    ov_biquad sub_lp4a[OV_HRTF_MAX_SUBS];  // fourth-order low pass of each sub, run twice
    ov_biquad sub_lp4b[OV_HRTF_MAX_SUBS];

    float sub_mix[OV_HRTF_MAX_SUBS];    // linear gain of the ear sum into each sub
    float sub_input[OV_HRTF_MAX_SUBS];  // linear gain of the caller's sub signal
    int delayed_sub;                    // sub output the sub delay acts on: 0, 1, or -1 for none
    ov_gd1 ear_delay;                   // delay of both ear outputs (400 ms line)
    ov_gd1 sub_delay;                   // delay of one sub output (400 ms line)
    ov_complim3 sub_complim[OV_HRTF_MAX_SUBS];  // one channel each, hop 128
};

// The renderer's signal memory (heap parts allocated by ov_hrtf_create).
struct OvHrtfState {
    float* work;  // block_size floats, reused by every ear path
    ov_fractdel_state fractdel[OV_HRTF_MAX_PATHS];
    ov_vdelay_state vdelay[OV_HRTF_MAX_PATHS];
    OvHrtfShadow shadow[OV_HRTF_MAX_PATHS];  // current coefficients, gliding to the targets
    float shadow_x1[OV_HRTF_MAX_PATHS];      // last input of each head-shadow filter
    float shadow_y1[OV_HRTF_MAX_PATHS];      // last output
    float colouration_gain[OV_HRTF_MAX_SOURCES][OV_HRTF_COLOURATION_FILTERS];  // current mixes
    ov_biquad_state colouration_memory[OV_HRTF_MAX_SOURCES][OV_HRTF_COLOURATION_FILTERS];
    ov_biquad_state headphone[2][2];          // [ear][low, high]
    ov_biquad_state sub_lowpass[OV_HRTF_MAX_SUBS][4];
    ov_complim3_state sub_complim[OV_HRTF_MAX_SUBS];
    ov_gd1_state ear_delay[2];  // left, right
    ov_gd1_state sub_delay;
    OvRirState rir[OV_HRTF_MAX_PATHS];
    OvRirWork rir_work;  // shared by the convolvers
};

// ---- Set-up and release ----------------------------------------------------

// Fills config with the defaults (arrays zeroed, pointers null, in brackets above).
void ov_hrtf_default_config(OvHrtfConfig* config);

// Sets up hrtf and state from config: delays, sub part, convolvers (loaded
// from the configured responses), colouration bank, geometry, then the state
// without fades. num_sources is held to 0..32. Returns 0; -2 when the working
// buffer cannot be allocated (block_size below 1 included); the delay lines'
// error unchanged (-2 memory, -7 rate <= 0); -1 when a convolver cannot be
// created. After a failure what was allocated stays for ov_hrtf_destroy.
int ov_hrtf_create(OvHrtf* hrtf, OvHrtfState* state, const OvHrtfConfig* config);

// Frees every buffer of the renderer and sets the pointers to null; safe
// after a failed create and a second time.
void ov_hrtf_destroy(OvHrtf* hrtf, OvHrtfState* state);

// ---- Geometry (targets only) ---------------------------------------------------

// Recomputes every parameter from config: flags, head-shadow filters, delays
// (held to their lines' ranges), colouration gains, headphone EQ, sub part,
// mute flags and the azimuths of the pan law.
void ov_hrtf_set_geometry(const OvHrtfConfig* config, OvHrtf* hrtf);
// The same as ov_hrtf_set_geometry.
void ov_hrtf_update_geometry(const OvHrtfConfig* config, OvHrtf* hrtf);

// Per-block update from the head-tracked directions (azimuth[], elevation[]:
// one per source, degrees): head-shadow filters, delays and the back set
// relative to each source's configured direction; headphone EQ and sub part.
void ov_hrtf_update_sources(const OvHrtfConfig* config, const float* azimuth,
                            const float* elevation, OvHrtf* hrtf);

// Loads each source's left response into convolver 2i and its right response
// into 2i + 1 (response_length samples each; a null response loads silence),
// then measures their energies above 5 kHz. Does nothing without convolvers.
// Returns 0.
int ov_hrtf_load_responses(const OvHrtfConfig* config, OvHrtf* hrtf, OvHrtfState* state);

// Brings the state to the parameters without fades: delay lines, filter
// memories, compressor meters and convolver histories emptied.
void ov_hrtf_init_state(OvHrtf* hrtf, OvHrtfState* state);

// ---- Processing (block_size samples per buffer) -------------------------------
// Ear outputs are added to (the caller clears or pre-fills them); a sub
// output's prior content is kept, scaled by its input gain, and the ear sum
// is mixed into it. outputs: left ear, right ear, first sub (room_mode >= 1),
// second sub (room_mode 2).

// The playback path: inputs holds num_sources mono buffers, changed in place
// (colouration, muting); a null inputs means no sources (the headphone EQ
// and the sub part still run). With OV_HRTF_BYPASS only the pan law runs.
void ov_hrtf_process(OvHrtf* hrtf, OvHrtfState* state, float** inputs, float** outputs);

// The test path on the renderer's own state: inputs holds 2 x num_sources
// buffers, the left-ear signal of source i at 2i and the right-ear one at
// 2i + 1 (null: no sources). No colouration runs on this path. With
// OV_HRTF_BYPASS input k is added to output k mod 2.
void ov_hrtf_process_block(OvHrtf* hrtf, float** inputs, float** outputs);

// The core of both paths: ear passes, headphone EQ, sub part. paired 0 reads
// source i at inputs[i] for both ears, paired 1 at inputs[2i] and inputs[2i + 1].
void ov_hrtf_render(OvHrtf* hrtf, OvHrtfState* state, float** inputs, float** outputs, int paired);

// Writes ten floats: peak, level, compressor gain, limiter gain and total
// gain in dB of the first sub compressor/limiter, then of the second.
void ov_hrtf_read_meters(const OvHrtf* hrtf, float* out);

// ---- Direction helpers (degrees) ------------------------------------------------

// Turns a source direction by the configured static head orientation.
void ov_hrtf_rotate_direction(const OvHrtfConfig* config, float azimuth, float elevation,
                              float* azimuth_out, float* elevation_out);
// Elevation clamped to +-90 and warped by the exponent p: 90 (el/90)^p.
float ov_hrtf_warp_elevation(float elevation, float p);
// Azimuth wrapped to +-180 and warped by p within each quadrant; 0, +-90, +-180 stay.
float ov_hrtf_warp_azimuth(float azimuth, float p);
// Lateral angle, positive toward the left ear: acos(-sin az cos el) - 90.
float ov_hrtf_lateral_angle(float azimuth, float elevation);
// Head-shadow ear gains for a lateral angle, normalised so their squares sum to 2.
void ov_hrtf_ear_gains(float lateral, float* left, float* right);
// Interaural delays (ms) for a lateral angle and an ear distance in metres.
void ov_hrtf_ear_delays(float lateral, float distance_m, float* left_ms, float* right_ms);
// Colouration weights of direction 2 relative to direction 1: back (-1..1),
// up and down (each -1..1).
void ov_hrtf_direction_weights(float azimuth1, float elevation1, float azimuth2, float elevation2,
                               float* back, float* up, float* down);

// ---- Colouration designs ---------------------------------------------------------

// Designs the sections of one set (OV_HRTF_SET_*) at a strength s: the fixed
// bank of the renderer is s = 1.5 (positive) and s = -1.5 (negative). Writes
// 4, 5 or 4 sections; returns their number.
int ov_hrtf_design_colouration(int set, float strength, float sample_rate, ov_biquad* sections);

// First filter and number of filters of a set within the 13 of a source.
int ov_hrtf_set_first(int set);
int ov_hrtf_set_count(int set);
