/*
 * Measures one level across all input channels, splits each channel into up to four bands and
 * hands every band that level, plus an estimator when switched on, before adding the bands up.
 * Creation prepares bands and estimators and then configures; configuring again changes gains and
 * filters without a reset. Configuring may also rewrite the caller's tuning when the computed
 * level curve is selected. Processing applies the input gain to the caller's input buffers, so
 * these are changed in place.
 */
#include "render/m2n_clarity.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "render/m2n_smooth.h"
#include "render/m2n_status.h"

// From the lowest to the highest band the estimators assume a shorter rt60, 800 down to 300 ms,
// and a lower r_gain, -3 down to -6 dB.
static const m2n_clarity_tuning clarity_defaults = {
    0x1001F868,  // flags
    0.5f,        // level
    1.2176f,     // curve_exponent
    -6.0f,       // active_gain_dB
    0.0f,        // bypass_gain_dB
    0.0f,        // in_gain_dB
    4,           // band_count
    {0, 0, 0, 0},  // band_skip
    0.0f,        // measure_stereo_dB
    0.0f,        // measure_dB
    80.0f,       // measure_hp_Hz
    8000.0f,     // measure_lp_Hz
    {90.0f, 600.0f, 4000.0f},  // band_xover_Hz
    {
        // flags gain    low     high  in      out    spread level rise/fall  step   max lim knee lrise lfall lstep ratio rise/fall   rstep unused
        {2, -0.73f, -73.51f, 0, -48.39f, -31.1f, 2.18f, 67.16f, 146.15f, 17.98f, 20, 0, 6, 0, 80, 100, 331.75f, 350.0f, 20, {5, 0, 0}},
        {2, 0.06f, -73.51f, 0, -48.39f, -31.1f, 4.84f, 6.02f, 282.72f, 19.04f, 20, 0, 6, 0, 80, 100, 231.58f, 351.96f, 20, {5, 0, 0}},
        {2, -0.35f, -73.51f, 0, -48.39f, -31.1f, 4.84f, 13.0f, 277.86f, 19.04f, 20, 0, 6, 0, 80, 100, 231.58f, 351.96f, 20, {5, 0, 0}},
        {2, -0.12f, -73.51f, 0, -48.39f, -31.1f, 5.39f, 5.32f, 184.32f, 19.04f, 20, 0, 6, 0, 80, 100, 264.8f, 335.2f, 20, {5, 0, 0}},
    },
    0.5f,  // amount
    {
        // flags out er  r_gain rt60  late  upper lower kneeL kneeH floor attack release
        {0, 0, 40, -3, 800, 0, -0.0f, 2, 1, 1.2f, -10, 10, 40},
        {0, 0, 40, -4, 600, 0, -0.0f, 2, 1, 1.2f, -10, 0, 20},
        {0, 0, 40, -5, 400, 0, -0.0f, 2, 1, 1.2f, -10, 0, 20},
        {0, 0, 40, -6, 300, 0, -0.0f, 2, 1, 1.2f, -10, 0, 20},
    },
};

// Stage flags added to each band's gain flags.
static const int band_flag_map[][2] = {
    // stage flag                    band gain flag
    {M2N_CLARITY_BAND_PEAK, M2N_BAND_GAIN_PEAK_LEVEL},
    {M2N_CLARITY_BAND_OUTSIDE, M2N_BAND_GAIN_OUTSIDE},
    {M2N_CLARITY_BAND_PER_CHANNEL, M2N_BAND_GAIN_PER_CHANNEL},
    {M2N_CLARITY_BAND_PEAK_CHANNEL, M2N_BAND_GAIN_PEAK_CHANNEL},
};

// Stage flag that gives each estimator its own record (0: always record 1).
static const int own_estimator_flag[M2N_CLARITY_BANDS] = {
    M2N_CLARITY_OWN_ESTIMATOR0, 0, M2N_CLARITY_OWN_ESTIMATOR2, M2N_CLARITY_OWN_ESTIMATOR3};

void m2n_clarity_defaults(m2n_clarity_setup* setup, m2n_clarity_tuning* tuning)
{
    if (setup) {
        setup->sample_rate = 48000.0f;
        setup->channels = 2;
        setup->frame_length = 512;
    }
    // Hands out a copy, so what m2n_clarity_configure writes into a record never reaches these
    // defaults.
    if (tuning) *tuning = clarity_defaults;
}

int m2n_clarity_create(m2n_clarity** stage_out, const m2n_clarity_setup* setup,
                       m2n_clarity_tuning* tuning)
{
    *stage_out = nullptr;
    if (!(setup->sample_rate >= M2N_RATE_MIN && setup->sample_rate <= M2N_RATE_MAX)) return M2N_ERR_RATE;
    // The stage's per-channel arrays hold 16 channels; the renderer may have more inputs.
    if (setup->channels < 1 || setup->channels > M2N_CLARITY_CHANNELS || setup->frame_length < 1)
        return M2N_ERR_COUNT;
    // The zeroed block is also the starting state of the measuring filters and crossovers, since
    // creation does not call m2n_clarity_reset.
    m2n_clarity* s = (m2n_clarity*)std::calloc(1, sizeof(m2n_clarity));
    if (!s) {
        std::fprintf(stderr, "ERROR: memory allocation failed -> %s: %d\n", __FILE__, __LINE__);
        return M2N_ERR_MEMORY;
    }
    const int n = setup->frame_length;
    for (int k = 0; k < M2N_CLARITY_BANDS; ++k) {
        const int status = m2n_clarity_band_init(&tuning->band[k], setup->sample_rate, setup->channels,
                                                 n, n, k, &s->band[k], &s->band_state[k]);
        // *stage_out is still null at this point, so a failed band leaves the caller without a
        // stage.
        if (status != M2N_OK) {
            std::free(s);
            return status;
        }
    }
    for (int k = 0; k < M2N_CLARITY_BANDS; ++k) {
        m2n_estimator_init(&s->estimator[k], &s->history[k][0], &tuning->estimator[k],
                           setup->sample_rate, n);
        // The init call above handles channel 0; the remaining channels up to the array size are
        // reset here, whether in use or not.
        for (int j = 1; j < M2N_CLARITY_CHANNELS; ++j) m2n_estimator_reset(&s->estimator[k], &s->history[k][j]);
    }
    // Must be set before configuring, which reads the rate for its filters and the channel count
    // for the measuring offset.
    s->sample_rate = setup->sample_rate;
    s->channels = setup->channels;
    s->frame_length = n;
    s->flags = tuning->flags;
    m2n_clarity_configure(s, tuning);
    *stage_out = s;
    return M2N_OK;
}

// The computed level curve: middle points of every band record from `level`.
static void level_curve(m2n_clarity_tuning* t)
{
    // Every band then runs on the record of band 0, except for its own flag bit 0. The flag is
    // written to the caller's tuning and is not cleared again here.
    t->flags |= M2N_CLARITY_SHARED_BAND;
    // Level 1 gives x = 1, level 1/3 gives 0 and level 0 gives -0.5.
    float x = 1.5f * t->level - 0.5f;
    // A negative base with a fractional exponent would give NaN, so negative x stays linear. At
    // level 0.5 with the default exponent, 0.25 becomes about 0.185.
    if (x >= 0.0f) x = std::pow(x, t->curve_exponent);
    const float c = -39.745f * x;
    for (int k = 0; k < M2N_CLARITY_BANDS; ++k) {
        m2n_clarity_band_tuning& b = t->band[k];
        if (t->flags & M2N_CLARITY_ALT_CURVE) {
            b.curve_in_dB = k == 0 ? -48.39f * 0.58333f : -28.2275f;
            b.curve_out_dB = 0.58333f * (-48.39f * x - 31.1f * (1 - x));
        } else {
            // At x = 1 both points are about -23.18 dB, so the curve's output equals its input. At
            // x = 0 they are about -28.23 dB in and -18.14 dB out.
            b.curve_in_dB = 0.58333f * (c - 48.39f * (1 - x));
            b.curve_out_dB = 0.58333f * (c - 31.1f * (1 - x));
        }
        b.gain_dB = 0;
        b.curve_low_dB = -43.16667f;
        b.level_rise_ms = 6;
        b.level_fall_ms = 300;
        b.level_step_dB = 18;
        b.ratio_rise_ms = 350;
        b.ratio_fall_ms = 350;
    }
    // These three offsets in the caller's tuning are replaced too, along with the band fields
    // above.
    t->active_gain_dB = 0;
    t->measure_stereo_dB = 20;
    t->measure_dB = 20;
}

int m2n_clarity_configure(m2n_clarity* stage, m2n_clarity_tuning* tuning)
{
    m2n_clarity_tuning* t = tuning;
    // Comes before the null test, so a call without a stage still fills in the computed curve.
    if (t->flags & M2N_CLARITY_LEVEL_CURVE) level_curve(t);
    m2n_clarity* s = stage;
    if (!s) return M2N_OK;

    s->flags = t->flags;
    // Near level 1 the computed curve has input and output points almost equal, so the stage can
    // be bypassed unless the estimators are wanted.
    if ((t->flags & M2N_CLARITY_LEVEL_CURVE) && t->level > 0.99f && !(t->flags & M2N_CLARITY_ON))
        s->flags |= M2N_CLARITY_BYPASS;
    const bool bypass = (s->flags & M2N_CLARITY_BYPASS) != 0;
    // With MEASURE and ON gone, processing takes the plain copy path unless M2N_CLARITY_ALWAYS is
    // set.
    if (bypass) s->flags &= ~(0x2 | 0x4 | M2N_CLARITY_MEASURE | M2N_CLARITY_ON);

    s->in_gain = m2n_db_to_gain(t->in_gain_dB);
    float out_db = t->active_gain_dB;
    // The relative form takes the input gain back out: +3 dB at the input and a bypass gain of 0
    // dB give -3 dB at the output.
    if (bypass)
        out_db = (t->flags & M2N_CLARITY_BYPASS_RELATIVE) ? t->bypass_gain_dB - t->in_gain_dB : t->bypass_gain_dB;
    s->out_gain = m2n_db_to_gain(out_db);
    s->measure_factor = m2n_db_to_power(s->channels == 2 ? t->measure_stereo_dB : t->measure_dB);

    ov_biquad_highpass(&s->measure_hp, t->measure_hp_Hz, s->sample_rate);
    ov_biquad_lowpass(&s->measure_lp, t->measure_lp_Hz, s->sample_rate);
    m2n_xover_design(&s->xover, t->band_xover_Hz, s->sample_rate, (s->flags & M2N_CLARITY_LR_XOVER) != 0);

    s->band_count = std::min(std::max(t->band_count, 1), M2N_CLARITY_BANDS);
    for (int k = 0; k < M2N_CLARITY_BANDS; ++k) {
        // Works on a copy, so sharing band 0 does not overwrite the caller's other band records.
        m2n_clarity_band_tuning record = t->band[k];
        if (t->flags & M2N_CLARITY_SHARED_BAND) {
            record = t->band[0];
            record.flags = (record.flags & ~1) | (t->band[k].flags & 1);
        }
        m2n_clarity_band_update(&record, &s->band[k]);
        // Without measuring, the level handed to the bands is just the floor constant, so their
        // level-driven gain is switched off.
        if (!(s->flags & M2N_CLARITY_MEASURE)) s->band[k].flags |= M2N_BAND_GAIN_OFF;
        s->band_skip[k] = t->band_skip[k];
        for (const auto& map : band_flag_map)
            if (t->flags & map[0]) s->band[k].flags |= map[1];
    }

    const float a = t->amount;
    for (int j = 0; j < M2N_CLARITY_BANDS; ++j) {
        // Band 1 has no flag of its own because record 1 is already the common one.
        const bool own = own_estimator_flag[j] && (t->flags & own_estimator_flag[j]);
        m2n_estimator_tuning record = t->estimator[own ? j : 1];
        // Fades from a factor of 1 at amount 0.5 to 0.5 at amount 1, so there is no jump where it
        // sets in.
        if (a > 0.5f) record.knee_low *= 1.5f - a;
        if (t->flags & M2N_CLARITY_FLOATING_KNEE) record.flags &= ~M2N_ESTIMATOR_FIXED_KNEE;
        else record.flags |= M2N_ESTIMATOR_FIXED_KNEE;
        // Only ever sets the flag; a record that already carries it keeps it.
        if (t->flags & M2N_CLARITY_NORMALISE) record.flags |= M2N_ESTIMATOR_NORMALISE;
        // With a floor of -10 dB, amount 0 gives 0 dB, 0.5 gives -10 dB and 1 gives -20 dB.
        record.floor_dB = 2 * a * record.floor_dB;
        m2n_estimator_update(&s->estimator[j], &record);
    }
    return M2N_OK;
}

// The level L handed to every band: energy or peak of the (band-passed) inputs.
static float measure_level(m2n_clarity* s, float* const* in, float* const* scratch)
{
    if (!(s->flags & M2N_CLARITY_MEASURE)) return M2N_ENERGY_FLOOR;
    const int n = s->frame_length;
    const bool sum = (s->flags & M2N_CLARITY_SUM_MEASURE) != 0;
    const bool filter = (s->flags & M2N_CLARITY_MEASURE_FILTER) != 0;
    const int measured = sum ? 1 : s->channels;
    // The channels are added before squaring, so opposite signals cancel in this measure, and only
    // the filter states of channel 0 are used.
    if (sum) {
        std::copy(in[0], in[0] + n, scratch[0]);
        for (int j = 1; j < s->channels; ++j)
            for (int i = 0; i < n; ++i) scratch[0][i] += in[j][i];
    }
    // Starting at the floor keeps the result above zero for silence.
    float energy = M2N_ENERGY_FLOOR;
    float peak = 0.0f;
    for (int j = 0; j < measured; ++j) {
        const float* x = sum ? scratch[0] : in[j];
        if (filter) {
            // scratch[0] is reused for each channel in turn; the band loop needs it only after the
            // measurement is done.
            ov_biquad_process(&s->measure_hp, &s->measure_state[j][0], x, scratch[0], n);
            ov_biquad_process(&s->measure_lp, &s->measure_state[j][1], scratch[0], scratch[0], n);
            x = scratch[0];
        }
        for (int i = 0; i < n; ++i) {
            const float sq = x[i] * x[i];
            energy += sq;
            peak = std::max(peak, sq);
        }
    }
    if (s->flags & M2N_CLARITY_PEAK_MEASURE)
        return std::max(peak, M2N_ENERGY_FLOOR) * s->measure_factor * 0.01f;
    // The divisor has no channel count: two channels of constant 1.0 over 512 samples give 1024 /
    // 12288, about 0.083, before the factor.
    return energy / (24.0f * (float)n) * s->measure_factor;
}

void m2n_clarity_process(m2n_clarity* stage, float* const* in, float* const* out,
                         float* const* scratch)
{
    m2n_clarity* s = stage;
    const int n = s->frame_length;
    const int channels = s->channels;
    // A gain within 0.01 of 1 is skipped, so 1.005 leaves the inputs untouched.
    if (std::fabs(s->in_gain - 1.0f) > 0.01f)
        for (int j = 0; j < channels; ++j)
            for (int i = 0; i < n; ++i) in[j][i] *= s->in_gain;

    const float level = measure_level(s, in, scratch);

    if (s->flags & (M2N_CLARITY_MEASURE | M2N_CLARITY_ON | M2N_CLARITY_ALWAYS)) {
        // The outputs are cleared while the inputs are still to be read, so out must not share
        // buffers with in. The same holds for scratch, which each band overwrites.
        for (int j = 0; j < channels; ++j) std::fill(out[j], out[j] + n, 0.0f);
        const bool estimate = (s->flags & M2N_CLARITY_ON) != 0;
        for (int k = 0; k < s->band_count; ++k) {
            for (int j = 0; j < channels; ++j)
                m2n_xover_band(&s->xover, &s->xover_state[j], k, s->band_count, in[j], scratch[j], n);
            // Works in place on the band in scratch. A null estimator means the band runs without
            // estimation.
            m2n_clarity_band_process(&s->band[k], &s->band_state[k], scratch, level,
                                     estimate ? &s->estimator[k] : nullptr, s->history[k], scratch);
            // A skipped band has already been processed, so its memories stay current and only its
            // sound is left out.
            if (s->band_skip[k]) continue;
            for (int j = 0; j < channels; ++j)
                for (int i = 0; i < n; ++i) out[j][i] += scratch[j][i];
        }
    } else {
        for (int j = 0; j < channels; ++j) std::copy(in[j], in[j] + n, out[j]);
        // Resetting in every copied frame means the bands start afresh when processing resumes.
        // All four are reset, whatever band_count says.
        for (int k = 0; k < M2N_CLARITY_BANDS; ++k) m2n_clarity_band_reset(&s->band[k], &s->band_state[k]);
    }
    for (int j = 0; j < channels; ++j)
        for (int i = 0; i < n; ++i) out[j][i] *= s->out_gain;
}

void m2n_clarity_reset(m2n_clarity* stage)
{
    m2n_clarity* s = stage;
    for (int k = 0; k < M2N_CLARITY_BANDS; ++k) {
        m2n_clarity_band_reset(&s->band[k], &s->band_state[k]);
        // Covers all channels the arrays hold, not only the active ones.
        for (int j = 0; j < M2N_CLARITY_CHANNELS; ++j) m2n_estimator_reset(&s->estimator[k], &s->history[k][j]);
    }
    // Treats the table of two filter states per channel as one flat run.
    std::fill(&s->measure_state[0][0], &s->measure_state[0][0] + M2N_CLARITY_CHANNELS * 2, ov_biquad_state{});
    std::fill(s->xover_state, s->xover_state + M2N_CLARITY_CHANNELS, m2n_xover_state{});
}

void m2n_free_if_set(void* block)
{
    // The caller's pointer keeps its old value, so it must be cleared before it could be passed
    // here again.
    if (block) std::free(block);
}
