// Diffuser taps and the room network of the upmix renderer.
//
// A tap is a delay followed by a Schroeder all-pass section and a level,
// H(z) = d z^-D1 (g + z^-D2) / (1 + g z^-D2), added into its output. A bank
// is up to 16 taps sharing one input line; the room network feeds the left
// room feed to bank 1 (even room signals) and the right one to bank 2 (odd).
// Set-up allocates the lines, free releases them; processing allocates nothing.
#pragma once

#define M2N_TAPS_MAX 16
#define M2N_ROOM_SIGNALS_MAX 16
#define M2N_ROOM_PARAMS 66

// One tap, fields of 32 bits in this order.
struct m2n_tap {
    float sample_rate;    // Hz
    int frame_length;     // samples per call
    int frame_extended;   // 1: input line one frame longer than the longest pre-delay
    int out_stride;       // distance between output samples
    int d1;               // pre-delay, samples, >= 1
    int shared;           // 1: the input line belongs to another tap
    int in_length;        // input line length, samples
    int d2;               // all-pass delay, samples, >= 1
    int ap_length;        // all-pass line length, samples
    float g;              // all-pass gain
    float d;              // level, linear
};

// Memory of one tap.
struct m2n_tap_memory {
    int in_pos;           // input line write position
    float* in_line;
    int ap_pos;           // all-pass line write position
    float* ap_line;
};

// Set-up of one tap.
struct m2n_tap_setup_rec {
    int frame_length;     // default 512
    float sample_rate;    // default 48000
    float* shared_line;   // null: the tap allocates its own input line
    int frame_extended;   // default 0
    float min_predelay_ms;   // lines are sized for at least this (default 0)
    float min_allpass_ms;
    int out_stride;       // default 1
};

// Time parameters of one tap.
struct m2n_tap_times {
    float predelay_ms;    // default 10
    float allpass_ms;     // default 13
    float allpass_gain;   // default 0.7
    float level_dB;       // default 0
};

// Bank of taps on one input line.
struct m2n_tapbank {
    int count;            // <= M2N_TAPS_MAX
    m2n_tap tap[M2N_TAPS_MAX];
};

struct m2n_tapbank_memory {
    m2n_tap_memory tap[M2N_TAPS_MAX];
};

struct m2n_tapbank_setup_rec {
    int count;            // default 2
    int frame_length;     // default 512
    float sample_rate;    // default 48000
    float min_predelay_ms;   // 0: the longest pre-delay of the time table
    float min_allpass_ms;    // default 0
    int out_stride;       // default 1
};

// Bank time table: 16 pre-delays ms, 16 all-pass delays ms, 16 gains, 16 levels dB.
struct m2n_tapbank_times {
    float predelay_ms[M2N_TAPS_MAX];
    float allpass_ms[M2N_TAPS_MAX];
    float allpass_gain[M2N_TAPS_MAX];
    float level_dB[M2N_TAPS_MAX];
};

// Room network.
struct m2n_room {
    int count;                        // room signals, even, <= M2N_ROOM_SIGNALS_MAX
    int map[M2N_ROOM_SIGNALS_MAX];    // entries 2i, 2i+1: output of tap i of bank 1, bank 2
    int out_mode;                     // 1: output pointer list; else interleaved with this stride
    m2n_tapbank bank[2];
};

struct m2n_room_memory {
    m2n_tapbank_memory bank[2];
};

struct m2n_room_setup_rec {
    int count;            // default 2
    int frame_length;     // default 512
    float sample_rate;    // default 48000
    float min_predelay_ms;
    float min_allpass_ms;
    int map[M2N_ROOM_SIGNALS_MAX];    // default 0, 1 .. 15
    int out_mode;         // default 1
};

// Room parameters (66 floats): [0] pre-delay scale, [1] all-pass scale,
// [2..17] pre-delays ms, [18..33] all-pass delays ms, [34..49] gains, [50..65] levels dB.
enum {
    M2N_ROOM_PRE_SCALE = 0,
    M2N_ROOM_AP_SCALE = 1,
    M2N_ROOM_PRE = 2,
    M2N_ROOM_AP = 18,
    M2N_ROOM_GAIN = 34,
    M2N_ROOM_LEVEL = 50
};

// ---- Single tap ----

// Fills either record (either may be null) with the defaults.
void m2n_tap_defaults(m2n_tap_setup_rec* setup, m2n_tap_times* times);

// Sizes and allocates the lines, sets the times and resets.
// Returns 0 or -2 (a line could not be allocated; nothing is kept).
int m2n_tap_setup(const m2n_tap_setup_rec* setup, const m2n_tap_times* times, m2n_tap* tap,
                  m2n_tap_memory* memory);

// Converts times to delays (cut to the lines), gain and level.
void m2n_tap_set_times(const m2n_tap_times* times, m2n_tap* tap);

// Positions 0, lines cleared.
void m2n_tap_reset(const m2n_tap* tap, m2n_tap_memory* memory);

// Adds the tap's response to in[frame_length] into out (every out_stride-th sample).
void m2n_tap_process(const m2n_tap* tap, m2n_tap_memory* memory, const float* in, float* out);

// Frees the all-pass line and an owned input line; pointers null.
void m2n_tap_free(const m2n_tap* tap, m2n_tap_memory* memory);

// ---- Bank ----

void m2n_tapbank_defaults(m2n_tapbank_setup_rec* setup, m2n_tapbank_times* times);

// Tap 0 owns the input line, the others share it. Returns 0, or -2 when a line
// could not be allocated (the bank is then freed and has no taps).
int m2n_tapbank_setup(const m2n_tapbank_setup_rec* setup, const m2n_tapbank_times* times,
                      m2n_tapbank* bank, m2n_tapbank_memory* memory);

void m2n_tapbank_set_times(const m2n_tapbank_times* times, m2n_tapbank* bank);
void m2n_tapbank_reset(const m2n_tapbank* bank, m2n_tapbank_memory* memory);
void m2n_tapbank_free(m2n_tapbank* bank, m2n_tapbank_memory* memory);

// Tap i adds its response to in into out[i].
void m2n_tapbank_process(const m2n_tapbank* bank, m2n_tapbank_memory* memory, const float* in,
                         float* const* out);

// ---- Room network ----

void m2n_room_defaults(m2n_room_setup_rec* setup, float* params);

// Builds the delay ramp from shortest_ms to longest_ms with the exponent
// (pairwise: both members of a pair alike), sets up both banks and updates.
// Returns 0; -3 for an odd count or one above 16 (nothing changed); -2 when a
// line could not be allocated (both banks freed).
int m2n_room_setup(const m2n_room_setup_rec* setup, float* params, m2n_room* room,
                   m2n_room_memory* memory, float shortest_ms, float longest_ms,
                   float exponent, int pairwise);

// Sets every tap's delays, gain and level from params.
void m2n_room_update(const float* params, m2n_room* room);

// Adds the room signals into the outputs: out is a list of output pointers
// (out_mode 1) or one interleaved buffer in out[0] (stride out_mode).
void m2n_room_process(const m2n_room* room, m2n_room_memory* memory, const float* left,
                      const float* right, float* const* out);

void m2n_room_reset(const m2n_room* room, m2n_room_memory* memory);
void m2n_room_free(m2n_room* room, m2n_room_memory* memory);
