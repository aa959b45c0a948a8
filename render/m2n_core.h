// The upmix renderer's engine: layouts and channel roles, the tuning record,
// the channel map (internal inputs, output roles, direct routes, room
// signals), set-up of the stages, derivation of gains and filters, and the
// processing of one frame. m2n_api.h is the public face built on it.
//
// Inside a frame the signals run at 1000 times their outside level.
#pragma once

#include "common/ov_biquad.h"
#include "render/m2n_band.h"
#include "render/m2n_clarity.h"
#include "render/m2n_level.h"
#include "render/m2n_room.h"
#include "render/m2n_freq_stage.h"
#include "render/m2n_status.h"

#define M2N_LAYOUTS 14
#define M2N_ROW 16          // entries of a layout's role and slot rows
#define M2N_CHANNELS_MAX 32 // internal inputs, output roles, system outputs
#define M2N_ROUTES_MAX 64
#define M2N_FEED_MAX 34     // room-feed entries (pairs)
#define M2N_STATES 84       // biquad states of the renderer's own sections
#define M2N_DEPTH_TAPS 4

// Channel role codes.
enum {
    M2N_ROLE_L = 0, M2N_ROLE_C = 1, M2N_ROLE_R = 2, M2N_ROLE_LFE = 3,
    M2N_ROLE_LW = 4, M2N_ROLE_RW = 5, M2N_ROLE_LS = 6, M2N_ROLE_RS = 7,
    M2N_ROLE_LSR = 8, M2N_ROLE_RSR = 9,
    M2N_ROLE_LTS = 15, M2N_ROLE_RTS = 16, M2N_ROLE_LTR = 17, M2N_ROLE_RTR = 18,
    M2N_ROLE_LTR3 = 19, M2N_ROLE_RTR3 = 20
};

// Renderer tuning flags.
enum {
    M2N_ENABLED = 0x1,
    M2N_ROOM_ON = 0x2,
    M2N_TAPS = 0x4,             // the four depth taps exist
    M2N_TAPS_FRONT = 0x8,       // depth taps from the front; depth term of the output gain
    M2N_TAPS_SIDE = 0x10,       // side depth taps
    M2N_FEED_FRONT = 0x20,      // front pair in the room feed
    M2N_FEED_SIDE = 0x40,       // side and rear pairs
    M2N_FEED_HEIGHT = 0x80,     // height pairs
    M2N_FEED_1314 = 0x100,      // the code 13/14 pair
    M2N_FEED_CENTER = 0x200,    // centre positions
    M2N_SIDE_SPLIT = 0x800,     // side split of the direct routes at 0.71
    M2N_DIRECT_OFF = 0x10000,
    M2N_CLARITY_LR = 0x200000,  // Linkwitz-Riley crossovers in the clarity stage
    M2N_SIDE_OUTPUTS = 0x4000000  // side-output mode of the spectral stage
};

// One layout: names for display, rows for the processing.
struct m2n_layout {
    const char* name;
    const char* channels;       // channel description in role-row order
    int roles[M2N_ROW];         // role code of each input channel, -1 padded
    int slots[M2N_ROW];         // role code of each output slot, -1 empty
};

extern const m2n_layout m2n_layouts[M2N_LAYOUTS];

// Channels of a row: position of its last entry that is not -1, plus one.
int m2n_row_count(const int* row);

// One bell section of a tuning.
struct m2n_eq_cell {
    float Hz, dB, Q;
};

// Tuning record (every field 32 bits, in this order).
struct m2n_tuning {
    float sample_rate;             // Hz
    int frame_length;              // samples per frame
    int flags;                     // M2N_* renderer flags
    float input_gain_dB;
    float balance_deg;             // -30..30
    float center_gain_dB;          // gain on the input centre
    float output_gain_dB;
    float depth_gain_weight, depth_gain_exponent;
    float immersion_gain_weight, immersion_gain_exponent;
    float clarity_gain_weight, clarity_gain_exponent;
    float immersion_level_dB;      // immersion feed into the room network
    float front_level_dB;          // room-signal levels: front pair,
    float height_level_dB;         // heights,
    float overhead_level_dB;       // overhead centre,
    float direct_room_level_dB;    // extra for positions the input carries
    float front_pair_level_dB;     // room-feed gains
    float center_pair_level_dB;
    float immersion_center_level_dB;  // weight (minus 3 dB) of the centre side output
    float pair_level_dB;
    float depth_level_dB;          // front depth taps
    float depth_split_dB;          // power split front/side depth taps
    float depth_center_tap_dB;
    float depth_center_level_dB;
    float depth_balance_dB;
    float depth_side_level_dB;
    float side_shelf_Hz, side_shelf_dB;
    m2n_eq_cell immersion_eq[6];
    float immersion_hs_Hz, immersion_hs_dB;
    m2n_eq_cell depth_eq[6];
    float depth_hs1_Hz, depth_hs1_dB;
    float depth_hs2_Hz, depth_hs2_dB;
    float level_lp_Hz;             // used when <= 18000
    float level_hp_Hz;             // used when >= 20
    float tap_predelay_s[M2N_DEPTH_TAPS];
    float tap_allpass_s[M2N_DEPTH_TAPS];
    float tap_gain[M2N_DEPTH_TAPS];
    float immersion_ls_Hz, immersion_ls_dB;
    float immersion_hs2_Hz, immersion_hs2_dB;
    m2n_spectral_tuning spectral;
    m2n_clarity_tuning clarity;
    m2n_band_tuning band;
    m2n_level_tuning level;
    float room_level_offset_dB;
    float low_side_dB;
    float room_size_a, room_size_b;
    float dmx_center_gain_dB;
};

// A direct route: output role += gain x delay buffer of the internal input.
struct m2n_route {
    int input;     // internal input, -1 ends the list
    int output;    // output-role index
    float gain;
    int kind;      // -1 plain, -3 side half of a side split, -4 rear half
};

// Room-signal flags.
enum {
    M2N_RS_FRONT = 0x1, M2N_RS_CENTER = 0x2, M2N_RS_EAR = 0x4, M2N_RS_HEIGHT = 0x8,
    M2N_RS_OVERHEAD = 0x10, M2N_RS_OTHER = 0x20, M2N_RS_CARRIED = 0x40
};

struct m2n_room_signal {
    int output;    // output-role index
    int flags;     // M2N_RS_*
};

// A biquad section with its switch.
struct m2n_section {
    ov_biquad biquad;
    int on;
};

// Set-up and processing state of an instance.
struct m2n_core {
    // counts
    int flags;                 // tuning flags with M2N_ENABLED set
    int n_internal;            // internal inputs
    int n_roles;               // output roles
    int n_in;                  // input channels
    int n_out;                 // output channels (system outputs)
    int n_room;                // room signals
    float sample_rate;
    int frame_length;
    // internal inputs
    int in_role[M2N_CHANNELS_MAX];
    int in_index[M2N_CHANNELS_MAX];  // the caller's channel
    // positions (output-role indices, -1 none)
    int pos_l, pos_r, pos_c, pos_side_l, pos_side_r, pos_fh_l, pos_fh_r, pos_rh_l, pos_rh_r;
    // internal-input indices (-1 none)
    int in_l, in_r, in_c, in_6, in_7;
    int out_has_6, out_has_4, in_has_sides;
    m2n_route routes[M2N_ROUTES_MAX + 1];
    m2n_room_signal room[M2N_CHANNELS_MAX];
    int out_role[M2N_CHANNELS_MAX];  // role code of each output role
    int out_map[M2N_CHANNELS_MAX];   // output slot of each output role
    // derived gains
    float input_scale, output_scale;
    float gain_l, gain_r, center_in_gain;
    float room_gain[M2N_CHANNELS_MAX];
    float immersion_gain;
    float depth_front_gain, side_tap_gain, center_tap_gain, tap_l, tap_r, side_input_tap_gain;
    float wd, wi, wm;          // centre weights: depth, immersion, downmix
    // sections
    m2n_section side_shelf, depth_hs1, depth_hs2, depth_bell[6];
    m2n_section level_lp, level_hp;
    m2n_section immersion_hs, immersion_bell[6], immersion_ls, immersion_hs2;
    // room feed: internal input and gain, in pairs, ended by -1
    int feed_input[M2N_FEED_MAX + 1];
    float feed_gain[M2N_FEED_MAX + 1];
    int level_front_flags, level_side_flags;
    // stages
    m2n_room room_net;
    float room_params[M2N_ROOM_PARAMS];
    m2n_tap taps[M2N_DEPTH_TAPS];
    int n_taps;
    m2n_spectral_state spectral;
    m2n_clarity* clarity;
    m2n_band* band;
    m2n_level level;
};

struct m2n_memory {
    long frame_count;
    float* delay[M2N_CHANNELS_MAX];  // per internal input: its previous frame
    m2n_room_memory room;
    m2n_tap_memory taps[M2N_DEPTH_TAPS];
    ov_biquad_state states[M2N_STATES];
    int states_used;                 // biquad states the last frame took
    m2n_spectral_memory spectral;
    m2n_level_memory level_front, level_side;
};

struct m2n_work {
    float* area32;                   // 32 signals of one frame
    float* area64;                   // 64 signals of one frame
    m2n_spectral_work spectral;
};

// ---- Channel map ----

// Entries equal to value from its first occurrence on (0 when absent or value
// negative); *index_out (may be null) gets the first index or -1.
int m2n_find_role(const int* list, int count, int value, int* index_out);

// Fills the tuning defaults (tuning may be null) and the channel map of core
// from the input role row and the output slot row. Returns 0; an impossible
// map ends the process with status -1.
int m2n_build_channel_map(float sample_rate, int n_in, const int* in_roles, int n_slots,
                          const int* out_slots, m2n_tuning* tuning, m2n_core* core);

// Fills the tuning defaults for a rate (without the channel-map flags).
void m2n_tuning_defaults(m2n_tuning* tuning, float sample_rate);

// ---- Set-up and release ----

// Allocates the stage memories and sets up every stage, then derives the
// filters and resets. Returns 0, -1 (clarity or band stage), -2 (allocation)
// or a stage's error. More than 32 channels end the process with status -1.
int m2n_setup(m2n_tuning* tuning, m2n_core* core, m2n_memory* memory, m2n_work* work);

// Clears every memory.
void m2n_reset(m2n_core* core, m2n_memory* memory);

// Frees everything m2n_setup allocated (safe on a partial set-up).
void m2n_free_stages(m2n_core* core, m2n_memory* memory, m2n_work* work);

// ---- Parameters ----

// Derives gains, switches and sections from tuning and updates the stages;
// rebuild (set-up) also rebuilds the room feed and the side-split gains.
// Returns 0, or M2N_ERR_STATES (nothing changed) when a frame with the
// tuning's flags would need more biquad states than M2N_STATES.
int m2n_update_filters(m2n_tuning* tuning, m2n_core* core, int rebuild);

// Biquad states one frame takes with the renderer flags `flags` (M2N_*, as in
// force) and the core's channel positions; each section keeps its own.
int m2n_frame_states(const m2n_core* core, int flags);

// M2N_OK when a frame with those flags fits a pool of pool_states states,
// else M2N_ERR_STATES.
int m2n_check_states(const m2n_core* core, int flags, int pool_states);

// ---- Processing (real-time safe) ----

// One frame: in holds the caller's input pointers (changed in place), out a
// table of 16 output pointers (14 and 15: downmix of a 14-output instance).
void m2n_process_frame(m2n_core* core, m2n_memory* memory, m2n_work* work, float* const* in,
                       float* const* out);

// Denormal flushing for the span of a frame: returns the state to restore.
unsigned m2n_flush_denormals_begin();
void m2n_flush_denormals_end(unsigned saved);
