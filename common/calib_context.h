// Calibration library: its records, status codes and the band table.
//
// The caller owns a context mez_state and a response store mez_measurement,
// fills a mez_params and calls mez_init (common/calib_init.h), which sizes and
// allocates every buffer; mez_free releases them. Sweep and deconvolution are
// in common/calib_sweep.h, truncation, delays and gains in common/calib_align.h;
// common/calib_api.h includes them all.
//
// Units: frequencies in Hz, levels in dB, times given in ms and stored in
// samples, buffers of 32-bit floats. Loudspeakers are 0..15, microphone
// positions 0..31; a loudspeaker set is a 64-bit mask, bit s for loudspeaker s.
// nint(x) rounds to the nearest integer, halves away from zero.
#pragma once

#include "common/ov_biquad.h"
#include "common/ov_fft.h"
#include "common/ov_iir.h"

#include <stdint.h>

// Status codes: every operation returns one of these.
enum mez_status {
    MEZ_OK = 0,
    MEZ_ERR_EQ_COUNT = -1,     // bad equaliser count
    MEZ_ERR_MEMORY = -2,       // allocation failed
    MEZ_ERR_VALUE = -3,        // bad value, index, type or sample rate
    MEZ_ERR_BUFFER_SIZE = -4,  // bad buffer size
    MEZ_ERR_MIC_COUNT = -5,    // bad microphone count
    MEZ_ERR_SPK_COUNT = -6     // bad loudspeaker count
};

#define MEZ_MAX_MICS 32
#define MEZ_MAX_SPKS 16
#define MEZ_MAX_EQS 22
#define MEZ_MAX_BANDS 2048
#define MEZ_NUM_HARMONICS 6  // harmonics 2..7

// ---- Records ----

// What the caller asks mez_init for; read only by mez_init.
struct mez_params {
    float fs;                 // sample rate: 44100, 48000 or 96000
    int32_t num_mics;         // microphone positions, 1..32
    int32_t num_spks;         // loudspeakers, 1..16
    uint64_t lfe_mask;        // LFE loudspeakers; bit 0 must be clear
    const float* excitation;  // buf_len samples to play instead of the sweep, or null
    int32_t buf_len;          // samples of one loudspeaker's block (sweep + silence)
    int32_t wait_len;         // samples of silence at the end of each block, 0..buf_len
    float f_start;            // sweep start, Hz
    float f_end;              // sweep end, Hz (held at fs / 2 at most)
    float ir_ms;              // analysed impulse-response length, ms (<= the block)
    float smooth_width;       // smoothed band width, 1/x octave
    float smooth_spacing;     // band spacing x > 0: bands 1/(2x) octave apart
    int32_t num_eqs;          // equaliser slots per channel, 1..22
    int32_t miccal_count;     // points of the microphone-calibration curve; 0 = none
    const float* miccal_freq; // the points' frequencies, Hz, never falling
    const float* miccal_db;   // the microphone's level at each point, dB
};

// One equaliser slot of the processing model.
struct mez_eq_cell {
    int32_t type;  // mez_eq_type 0..36 (0 = off)
    float freq;    // 20..24000 Hz
    float gain;    // -20..20 dB
    float q;       // 0.1..100
};

// One channel's crossover of the processing model.
struct mez_xover {
    int32_t type;         // 0 none, 1 Butterworth, 2 Linkwitz-Riley
    int32_t order;        // 2..4
    float freq;           // 20..24000 Hz
    int32_t lp_polarity;  // 0/1
    int32_t spread;       // 0/1: low pass at 1.5 freq, high pass at freq / 1.5
    int32_t skip_lp;      // 0/1: low-pass side is unity
    int32_t skip_hp;      // 0/1: high-pass side is unity
};

// Memories of the test-signal generators and block filters; all zero is rest,
// except burst_restart, which rests at 1 (see mez_reset_audio_state).
struct mez_audio_state {
    ov_iir_state noise_pink;      // noise, types 1..6
    ov_iir_state noise_band;      // noise, type 2
    ov_iir_state noise_octave;    // noise, type 3
    ov_biquad_state noise_lp;     // noise, type 4
    ov_biquad_state noise_hp;     // noise, type 5
    ov_biquad_state noise_bp_lp;  // noise, type 6, low-pass part
    ov_biquad_state noise_bp_hp;  // noise, type 6, high-pass part
    int32_t gate_counter;         // pulse generator; rest 0
    int32_t burst_restart;        // pulse generator, type 5; rest 1
    ov_iir_state pulse_pink;      // pulse, types 0..4
    ov_biquad_state pulse_lp;     // pulse, types 2..4
    ov_biquad_state pulse_hp;
    ov_biquad_state pulse_bp_lp;
    ov_biquad_state pulse_bp_hp;
    ov_biquad_state block_lp[MEZ_MAX_SPKS];  // block filter, per channel
    ov_biquad_state block_hp[MEZ_MAX_SPKS];
    ov_biquad_state block_bp_lp[MEZ_MAX_SPKS];
    ov_biquad_state block_bp_hp[MEZ_MAX_SPKS];
};

// The context: sizes, transforms, windows, band tables and processing model.
struct mez_state {
    float fs;                 // sample rate, Hz (copied)
    int32_t num_mics;         // copied
    int32_t num_spks;         // copied
    uint64_t lfe_mask;        // copied
    int32_t buf_len;          // copied
    int32_t ir_len;           // nint(ir_ms / 1000 fs), 1..buf_len
    int32_t onset_pos;        // where truncation puts each onset: nint((t7 + 120 ms) fs)
    int32_t level_win_len;    // nint(0.08 fs): gain window
    int32_t delay_win_len;    // nint(0.04 fs): delay window
    int32_t level_win_start;  // onset_pos + nint(-0.01 fs)
    int32_t delay_win_start;  // the same
    int32_t num_eqs;          // copied
    ov_fft fft_buf;           // size N: next power of two >= buf_len
    ov_fft fft_ir;            // size Nir: next power of two >= ir_len
    int32_t ir_bins;          // Nir / 2 + 1
    float smooth_width;       // averaging width of the band table, 1/x octave
    int32_t num_bands;        // bands in band_freq, <= 2048
    float band_freq[MEZ_MAX_BANDS];   // band centres, Hz, ascending
    float smooth_width2;      // a second table, built the same way
    int32_t num_bands2;
    float band_freq2[MEZ_MAX_BANDS];
    float spk_gain_db[MEZ_MAX_SPKS];     // per channel, dB, <= 12
    float spk_delay_ms[MEZ_MAX_SPKS];    // per channel, ms, -50..50
    int32_t spk_polarity[MEZ_MAX_SPKS];  // per channel, 1 = inverted
    mez_eq_cell eq[MEZ_MAX_SPKS][MEZ_MAX_EQS];  // per channel its slots
    mez_xover xover[MEZ_MAX_SPKS];       // per channel its crossover
    float spk_atten_db[MEZ_MAX_SPKS];    // per channel attenuation, dB
    float hp_freq;            // subsonic high pass, Hz; active at >= 20
    float global_gain;        // linear factor
    float* miccal_inv;        // N/2 + 1 factors, one per bin of fft_buf, or null
};

// The response store.
struct mez_measurement {
    float* excitation;  // N samples: buf_len as played, zeros after
    float* inverse;     // N floats: the excitation's regularised inverse spectrum, packed
    int32_t harm_pos[MEZ_NUM_HARMONICS];  // samples of harmonics 2..7 before the onset
    float harm_ms[MEZ_NUM_HARMONICS];     // the same in ms
    float* resp[MEZ_MAX_MICS][MEZ_MAX_SPKS];  // N samples per response; null past the counts
    float* bass_a[MEZ_MAX_MICS];  // ir_len samples per position
    float* bass_b[MEZ_MAX_MICS];  // ir_len samples per position
    int32_t peak[MEZ_MAX_MICS][MEZ_MAX_SPKS];      // index of the low-passed peak
    int32_t polarity[MEZ_MAX_MICS][MEZ_MAX_SPKS];  // 1 = inverted against the reference
    int32_t delay[MEZ_MAX_MICS][MEZ_MAX_SPKS];     // samples against the reference; INT32_MIN = none
    float gain[MEZ_MAX_MICS][MEZ_MAX_SPKS];        // linear against the reference; NaN = none
    int32_t calibrated;      // 1 once delays and gains were computed
    float ref_gain;          // largest gain of the last calibration, >= 1
    int32_t min_delay;       // smallest delay of the last calibration, <= 0
    mez_audio_state audio;   // generator and block-filter memories
};

// ---- Band table ----

// Rebuilds both band tables on the bins of fft_ir: bands from f_min to f_max Hz,
// one bin apart at low frequencies and 1/(2 spacing) octave apart above; the
// spacing shrinks by 0.9 until at most 2048 bands result. width (1/x octave)
// is stored for later smoothing. Returns 0, or -3 when spacing is not > 0.
int mez_updateoctavesmoothing(mez_state* state, float width, float spacing, float f_min,
                              float f_max);

// ---- Real-time state ----

// Clears the generator and block-filter memories of meas (burst_restart = 1).
void mez_reset_audio_state(mez_state* state, mez_measurement* meas);
