// Compressor/limiter: a feed-forward compressor followed by a limiter on a
// multichannel block. A level detector runs once per hop (a short sub-block),
// one gain common to all channels is smoothed per sample, an optional
// long-term level tracker runs once per block, and meter rings keep the
// recent peaks, levels and gain reductions for display.
//
// The caller owns the four records; nothing is allocated. Levels inside the
// module are powers (squared amplitudes); gains applied to samples are
// amplitudes.
#pragma once

// What the audio path fixes.
struct ov_complim3_setup {
    int channels;  // channel count, >= 1 (default 2)
    float fs;      // sample rate in Hz (default 48000)
    int block;     // samples per channel per process call (default 512)
    float hop;     // samples per detector step, truncated to int (default 128)
};

// Flags of ov_complim3_params.flags.
enum {
    OV_COMPLIM3_BYPASS = 0x01,     // output gain 1, compressor and limiter off
    OV_COMPLIM3_COMPRESS = 0x02,   // compressor on
    OV_COMPLIM3_LIMIT = 0x04,      // limiter on
    OV_COMPLIM3_MUTE = 0x08,       // gain target 0
    OV_COMPLIM3_PEAK = 0x10,       // peak detection, else mean square
    OV_COMPLIM3_LONG = 0x20,       // track the long-term level once per block
    OV_COMPLIM3_LONG_SCALE = 0x40  // with LONG: detector level x reference / long-term level
};

// The user's settings. Callers fill it positionally: keep the field order.
struct ov_complim3_params {
    int flags;               // OV_COMPLIM3_* bits (0)
    float in_gain;           // dB, detector input gain (0)
    float out_gain;          // dB, output gain (0)
    float long_rise_ms;      // ms, long-term level smoothing when rising (100)
    float long_fall_ms;      // ms, long-term level smoothing when falling (100)
    float long_max_rise;     // dB, largest rise of the long-term level per block (3)
    float comp_gain;         // dB, added to the compressor's gain (0)
    float ratio;             // compression ratio, > 0 (4)
    float comp_threshold;    // dB, compressor threshold (-24)
    float comp_attack_ms;    // ms, compressor detector attack (50)
    float comp_release_ms;   // ms, compressor detector release (200)
    float comp_max_rise;     // dB, largest rise of the compressor detector per hop (6)
    float limit_threshold;   // dB, limiter threshold (-12)
    float limit_attack_ms;   // ms, limiter detector attack (5)
    float limit_release_ms;  // ms, limiter detector release (40)
    float gain_fast_ms;      // ms, gain smoothing for large changes (10)
    float gain_slow_ms;      // ms, gain smoothing for small changes (40)
    float gain_step;         // dB, size of a change that counts as large (6)
    float hold_ms;           // ms, how long the detector holds its maximum (0)
};

// The working coefficients derived from setup and params.
// Smoothing coefficients are c = 1 - exp(-n / (t_ms * 0.001 * fs)), n being
// the samples between updates (1 for the gain, hop for the detectors, block
// for the long-term level).
struct ov_complim3 {
    int flags;              // params flags, bypass rule applied
    int channels;           // from the setup
    int block;              // from the setup
    int hop;                // from the setup, truncated
    float fs;               // from the setup, Hz
    float in_gain_p;        // power factor, 10^(in_gain/10)
    float out_gain_f;       // amplitude factor, 10^(out_gain/20); 1 with bypass
    float long_rise_c;      // per block
    float long_fall_c;      // per block
    float long_max_rise_p;  // power factor, 10^(long_max_rise/10)
    float comp_gain;        // dB
    float comp_slope;       // 1 - 1/ratio
    float comp_threshold;   // dB
    float comp_attack_c;    // per hop
    float comp_release_c;   // per hop
    float comp_max_rise_p;  // power factor, 10^(comp_max_rise/10)
    float limit_threshold;  // dB
    float limit_attack_c;   // per hop
    float limit_release_c;  // per hop
    float gain_fast_c;      // per sample
    float gain_slow_c;      // per sample
    float gain_step_f;      // amplitude factor, 10^(gain_step/20)
    int hold;               // hops the detector holds its maximum, 0..10
};

enum { OV_COMPLIM3_RING = 10, OV_COMPLIM3_HOPS_PER_SLOT = 7 };

// Signal state and meters.
struct ov_complim3_state {
    float long_level;   // power, long-term level
    float reference;    // power, 1e-5 after reset; set by the caller
    float comp_level;   // power, compressor detector
    float limit_level;  // power, limiter detector
    float gain;         // amplitude, current smoothed gain (1 after reset)
    int hold_index;     // 0..hold-1
    float hold_ring[OV_COMPLIM3_RING];  // powers, 1 after reset
    int meter_step;     // hops in the current meter slot, 0..6
    int meter_index;    // current meter slot, 0..9
    float comp_gain_min[OV_COMPLIM3_RING];   // amplitudes (1 after reset)
    float limit_gain_min[OV_COMPLIM3_RING];  // amplitudes (1 after reset)
    float total_gain_min[OV_COMPLIM3_RING];  // amplitudes (1 after reset)
    float peak_max[OV_COMPLIM3_RING];        // amplitudes (1e-10 after reset)
    float level_max[OV_COMPLIM3_RING];       // powers (1e-10 after reset)
    float long_max[OV_COMPLIM3_RING];        // powers (1e-10 after reset)
};

// The meters read out, in dB.
struct ov_complim3_meter_values {
    float peak_db;        // largest sample of the last 63..70 hops
    float level_db;       // largest detector level
    float comp_gain_db;   // smallest compressor gain
    float limit_gain_db;  // smallest limiter gain
    float total_gain_db;  // smallest total gain
    float long_level_db;  // current long-term level
};

// Fills either record with the defaults; a null record is skipped.
void ov_complim3_defaults(ov_complim3_setup* setup, ov_complim3_params* params);

// Copies channels, block, hop and fs from setup, derives the coefficients and,
// when state is not null, resets it. Returns OV_OK; OV_ERR_SIZE for a block
// or a hop below 1 sample, OV_ERR_RATE for a sample rate that is not
// positive, with nothing changed.
int ov_complim3_init(ov_complim3* c, ov_complim3_state* state,
                     const ov_complim3_setup* setup, const ov_complim3_params* params);

// Derives the coefficients from params with channels, block, hop and fs
// already in c; may be called between blocks without disturbing the state.
// Returns the hold length in hops before it is limited to 10.
int ov_complim3_setparams(ov_complim3* c, const ov_complim3_params* params);

// Puts the state and its meters back to their after-reset values.
void ov_complim3_reset_meters(ov_complim3_state* state);

// Processes one block: in and out are arrays of c->channels pointers to
// c->block samples each; out may equal in. Allocates nothing.
void ov_complim3_process(const ov_complim3* c, ov_complim3_state* state,
                         const float* const* in, float* const* out);

// Reads the meter rings (safe from another thread; a torn value is harmless).
void ov_complim3_meters(const ov_complim3_state* state, ov_complim3_meter_values* values);
