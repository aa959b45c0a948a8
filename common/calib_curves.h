// Calibration library: the response curves of the analysis views.
//
// mez_plot runs the stored impulse responses of a set of loudspeakers through
// the processing model (common/calib_model.h) as far as its flags ask, cuts
// and gates a window, sums the loudspeakers and returns the summed time signal
// of one microphone position, or the fractional-octave smoothed power spectrum
// averaged over the positions. The other operations are thin entries to it,
// the bass signals that bass-managed curves add, a raw window of one response,
// and the averaging of spectra into curves.
//
// Windows are placed relative to onset_pos; lengths and starts are in ms.
// Positions (or, at one position, loudspeakers) are spread over the library's
// worker threads (common/calib_workers.h); each thread keeps its work buffers
// from call to call. Nothing of the measurement changes except bass_a and
// bass_b in mez_update_bass_signals.
#pragma once

#include "common/calib_context.h"

// Flags of mez_plot; they may be combined.
enum mez_plot_flag {
    MEZ_PLOT_EQ = 0x40,         // the device's cells (slots 0..num_eqs-3), then the global gain
    MEZ_PLOT_TONE = 0x80,       // the last two slots (tone-control shelves)
    MEZ_PLOT_CHANNEL = 0x100,   // the channel's delay, gain and polarity
    MEZ_PLOT_XOVER = 0x200,     // the channel's crossover side
    MEZ_PLOT_BASS = 0x400,      // crossover side plus bass management (see mez_plot)
    MEZ_PLOT_PASS_ONLY = 0x800, // only the pass-type slots of all slots; ignored with MEZ_PLOT_EQ
    MEZ_PLOT_BASS_ONCE = 0x1000 // with MEZ_PLOT_BASS: the bass signal only to the first loudspeaker
};

// Kinds of mez_freq_plot_average.
enum mez_average_kind {
    MEZ_AVG_MEAN = 0,           // mean of the values
    MEZ_AVG_SUM = 1,            // sum
    MEZ_AVG_MAG_MEAN = 2,       // mean of the magnitudes, returned as power
    MEZ_AVG_MAG_SUM = 3,        // sum of the magnitudes, returned as power
    MEZ_AVG_MAX = 4,
    MEZ_AVG_MIN = 5
};

#define MEZ_TIME_WINDOW_MAX 192000  // samples of mez_time_window at most

// ---- Curves ----

// The curve of the loudspeakers of spk_mask (bits below num_spks) at the
// microphone positions of mic_mask (bits below num_mics):
// - each response, from start_ms after onset_pos (so far before it that the
//   window would start before sample 1: from sample 0), runs through the
//   model by flags (lfe_set: which loudspeakers take the crossover's low-pass
//   side; ref_spk: which one gets bass_b instead of bass_a under
//   MEZ_PLOT_BASS, -1 for none), is gated after len_ms and summed;
// - mode 0: out[ir_len] = the sum of the one listed position x 10^(gain_db/20),
//   after the extra filter filt_type 1 low pass, 2 high pass, other > 0 band
//   pass of Q = 1 / filt_bw, at filt_freq (filt_type <= 0: none);
// - mode 1: out[num_bands] = the mean over the positions of the smoothed
//   power spectra x 10^(gain_db/10); mode k >= 2: each band read at k times
//   its frequency (NaN where that leaves the spectrum).
// Returns 0; -3 for mode 0 with more than one position, a negative mode or a
// crossover the model cannot build; -2 when a work buffer fails. out is
// written only on success.
int mez_plot(const mez_state* state, const mez_measurement* meas, int32_t flags,
             uint64_t spk_mask, uint64_t mic_mask, uint64_t lfe_set, int32_t ref_spk,
             float len_ms, float start_ms, float gain_db, int32_t mode, float* out,
             float filt_type, float filt_freq, float filt_bw);

// ---- Kept curves ----

// The curves of single loudspeakers that mez_plot_cached keeps: per position
// and loudspeaker the band curve computed with the channel's factor 1, with
// everything else it came from. A change of a loudspeaker's gain,
// attenuation or polarity alone then scales the kept curve instead of
// filtering and transforming its responses again. The caller owns the record.
struct mez_curve_entry;
struct mez_curve_cache {
    const mez_measurement* meas;   // the store the entries came from
    int32_t num_bands;             // the band table they were made with
    float smooth_width;
    float band_freq[MEZ_MAX_BANDS];
    struct mez_curve_entry* entry[MEZ_MAX_MICS][MEZ_MAX_SPKS];  // per position and loudspeaker; null until used
};

// An empty cache (all zero is empty too).
void mez_curve_cache_init(mez_curve_cache* cache);

// Forgets every kept curve. The cache cannot see the responses change: call
// it whenever they do (deconvolution, truncation, mez_init).
void mez_curve_cache_clear(mez_curve_cache* cache);

// Releases the entries; the cache is empty afterwards.
void mez_curve_cache_free(mez_curve_cache* cache);

// mez_plot that keeps and reuses the unit curves of a single loudspeaker in
// mode 1 or above without a bass signal (cache may be null: plain mez_plot).
// The result equals mez_plot's up to rounding.
int mez_plot_cached(mez_curve_cache* cache, const mez_state* state, const mez_measurement* meas,
                    int32_t flags, uint64_t spk_mask, uint64_t mic_mask, uint64_t lfe_set,
                    int32_t ref_spk, float len_ms, float start_ms, float gain_db, int32_t mode,
                    float* out, float filt_type, float filt_freq, float filt_bw);

// One spectrum of mez_plot_many: mez_plot's arguments of a spectrum (mode >= 1,
// no extra filter).
struct mez_spectrum_request {
    int32_t flags;
    uint64_t spk_mask, mic_mask, lfe_set;
    int32_t ref_spk;
    float len_ms, start_ms, gain_db;
    int32_t mode;  // >= 1
    float* out;    // num_bands values
};

#define MEZ_PLOT_MANY_MAX 64  // spectra of one mez_plot_many call at most

// The spectra of count requests as mez_plot_cached computes them, with the
// positions of all of them spread over the workers together (one wait for
// the workers, however many loudspeakers). Returns 0; -3 for a count outside
// 0..64 or a mode below 1, or a request's failing status: then not every out
// is written.
int mez_plot_many(mez_curve_cache* cache, const mez_state* state, const mez_measurement* meas,
                  const mez_spectrum_request* requests, int32_t count);

// mez_plot with lfe_set = lfe_mask, mode 1 and no extra filter.
int mez_freq_plot(const mez_state* state, const mez_measurement* meas, int32_t flags,
                  uint64_t spk_mask, uint64_t mic_mask, int32_t ref_spk, float len_ms,
                  float start_ms, float gain_db, float* out);

// mez_plot with flags MEZ_PLOT_CHANNEL, lfe_set = lfe_mask, no bass signal
// and no extra filter.
int mez_freq_plot_all(const mez_state* state, const mez_measurement* meas, uint64_t spk_mask,
                      uint64_t mic_mask, float len_ms, float start_ms, float gain_db,
                      int32_t mode, float* out);

// mez_plot in mode 0 for microphone position mic, lfe_set = lfe_mask.
// *out_len = min(ir_len, nint(len_ms fs / 1000)) (at least 0), set first.
int mez_time_plot(const mez_state* state, const mez_measurement* meas, int32_t flags,
                  uint64_t spk_mask, int32_t mic, int32_t ref_spk, float len_ms, float start_ms,
                  float gain_db, float filt_type, float filt_freq, float filt_bw, float* out,
                  int32_t* out_len);

// An unprocessed window of the response of (mic, spk): from start_ms after
// onset_pos (held inside the response), nint(len_ms fs / 1000) samples at most
// to its end and at most MEZ_TIME_WINDOW_MAX, scaled by 10^(gain_db/20), into
// out; *out_len = the count. Returns 0, or -3 for an index outside the counts.
int mez_time_window(const mez_state* state, const mez_measurement* meas, int32_t spk,
                    int32_t mic, float len_ms, float start_ms, float gain_db, float* out,
                    int32_t* out_len);

// Prepares the bass signals: for every position m of mic_mask, bass_a[m] =
// the mode-0 curve of spk_set and bass_b[m] = that of sub_set lowered by
// 15 log10(subwoofer count) dB (each only when its set is not empty), with
// flags less MEZ_PLOT_XOVER and MEZ_PLOT_BASS, lfe_set 0 and no ref_spk.
// A failing curve leaves its buffer as it was. Returns 0.
int mez_update_bass_signals(const mez_state* state, mez_measurement* meas, int32_t flags,
                            uint64_t mic_mask, uint64_t spk_set, uint64_t sub_set, float gain_db,
                            float len_ms, float start_ms);

// ---- Averaging ----

// out[n] = curves[0..count-1][n] combined by kind (mez_average_kind; other
// kinds give 0). Returns 0.
int mez_freq_plot_average(float* out, const float* const* curves, int32_t count, int32_t n,
                          int32_t kind);

// Smooths power[num_bins] (bin b at b fs / (2 num_bins) Hz) into out[num_bands]:
// band i is the mean of the bins within a 1/width-octave band around
// band_freq[i] (at least one bin; NaN when the band starts past the last bin).
// out may be power. Returns 0, or -2 when its running sums cannot be allocated.
int mez_band_average(float* out, const float* band_freq, int32_t num_bands, float width,
                     const float* power, int32_t num_bins, float fs);

// The same with each band read at scale x its frequency; bands reaching past
// the last bin are NaN.
int mez_band_average_scaled(float* out, const float* band_freq, int32_t num_bands, float width,
                            float scale, const float* power, int32_t num_bins, float fs);
