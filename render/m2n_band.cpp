/*
 * Runs a stereo pair through optional transient removers, then through a band split with a level
 * stage in each band, and adds the bands up. Creation puts the stage and its frames in one block,
 * updates, then resets. An update turns the tuning into flags, gains and filters and writes some
 * of them back into the tuning. All bands share one level record while each has its own memory, so
 * processing loads a band's flags and margin into that record just before the band runs.
 */
#include "render/m2n_band.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "render/m2n_smooth.h"
#include "render/m2n_status.h"

// Band stage flags and the level stage flags they switch.
static const int level_flag_map[][2] = {
    // band flag                level stage flag
    {M2N_BAND_ESTIMATOR, M2N_LEVEL_ESTIMATOR},
    {M2N_BAND_LIMITER, M2N_LEVEL_LIMITER},
    {M2N_BAND_MATRIX, M2N_LEVEL_MATRIX},
    {M2N_BAND_LEVEL_GAIN, M2N_LEVEL_GAIN},
    {M2N_BAND_LEVEL_GAIN_OFF, M2N_LEVEL_GAIN_OFF},
    {M2N_BAND_FIXED_MATRIX, M2N_LEVEL_FIXED},
};

// Flags cleared in bypass, and the flags that make the bands add up.
static const int bypass_cleared =
    M2N_BAND_ESTIMATOR | M2N_BAND_LIMITER | M2N_BAND_MATRIX | M2N_BAND_LEVEL_GAIN | M2N_BAND_LEVEL_GAIN_OFF;
// In bypass M2N_BAND_SUM is the only one of these flags that can remain. Without it the output is
// the pair as it leaves the removers, not the sum of the bands.
static const int sum_flags =
    M2N_BAND_ESTIMATOR | M2N_BAND_LIMITER | M2N_BAND_MATRIX | M2N_BAND_LEVEL_GAIN | M2N_BAND_SUM;

// Prefilters at or below this frequency are off.
static const float prefilter_min_hz = 20.1f;

void m2n_band_defaults(m2n_band_setup* setup, m2n_band_tuning* tuning)
{
    if (setup) {
        setup->sample_rate = 48000.0f;
        setup->frame_length = 480;
        setup->channels = 2;
    }
    if (!tuning) return;
    m2n_band_tuning& t = *tuning;
    // Zeroing first leaves every band_mute entry at 0, so all bands count in the sum.
    t = m2n_band_tuning{};
    // Equals ESTIMATOR, MATRIX, TRM1, TRM2, NORMALISE, FLOATING_KNEE, LEVEL_GAIN and LR_XOVER.
    t.flags = 0x1E072;
    t.band_count = 4;
    t.out_gain_dB = 0;
    const float xover[3] = {160, 800, 4000};
    std::copy(xover, xover + 3, t.xover_Hz);
    m2n_level_defaults(&t.level_tuning);
    t.level_tuning.direct_keep_dB = -13.2f;
    t.level_tuning.direct_margin_dB = -10;
    t.level_tuning.level_floor_dB = -14;
    t.level_tuning.makeup_dB = 0;
    t.level_tuning.instant_fall_ms = 1000;
    t.level_tuning.estimator.flags = 0;
    // The default flags lack M2N_BAND_LIMITER, so this choice of band 2 takes effect only once
    // that flag is set.
    const int limiter[4] = {0, 0, 1, 0};
    const float margin[4] = {6, 6, 0, 0};
    for (int i = 0; i < M2N_BAND_BANDS; ++i) {
        t.band_limiter[i] = limiter[i];
        t.band_margin_dB[i] = margin[i];
        t.band_estimator[i] = 1;
    }
    t.trm1_hp_Hz = 8000;
    m2n_trm_defaults(&t.trm1);
    t.trm2_lp_Hz = 400;
    m2n_trm_defaults(&t.trm2);
    t.trm2.peak_rise_ms = 60;
    t.trm2.peak_fall_ms = 1000;
}

int m2n_band_create(m2n_band** stage_out, m2n_band_setup* setup, m2n_band_tuning* tuning)
{
    *stage_out = nullptr;
    // The negated form also refuses a NaN rate, which fails both comparisons.
    if (!(setup->sample_rate >= M2N_RATE_MIN && setup->sample_rate <= M2N_RATE_MAX)) return M2N_ERR_RATE;
    if (setup->frame_length < 1) return M2N_ERR_COUNT;
    const int n = setup->frame_length;
    // The stage and its four work frames in one block.
    m2n_band* s = (m2n_band*)std::calloc(1, sizeof(m2n_band) + 4 * (size_t)n * sizeof(float));
    if (!s) {
        std::fprintf(stderr, "ERROR: memory allocation failed -> %s: %d\n", __FILE__, __LINE__);
        return M2N_ERR_MEMORY;
    }
    // The frames start right behind the struct, so a single free releases everything. With 480
    // samples they begin at floats 0, 480, 960 and 1440.
    float* frames = (float*)(s + 1);
    for (int k = 0; k < 4; ++k) s->work[k] = frames + (size_t)k * n;
    setup->channels = 2;
    // The level record is the same in each pass; the repetition is there to set up the four
    // memories.
    for (int i = 0; i < M2N_BAND_BANDS; ++i)
        m2n_level_setup(&tuning->level_tuning, setup->sample_rate, n, &s->level, &s->level_memory[i]);
    m2n_trm_setup(&tuning->trm1, setup->sample_rate, n, &s->trm1, &s->trm1_memory);
    m2n_trm_setup(&tuning->trm2, setup->sample_rate, n, &s->trm2, &s->trm2_memory);
    s->sample_rate = setup->sample_rate;
    s->channels = 2;
    s->frame_length = n;
    // Needs sample_rate in the stage already, since the crossovers and prefilters are designed
    // from it.
    m2n_band_update(s, tuning);
    m2n_band_reset(s);
    *stage_out = s;
    return M2N_OK;
}

// Remover gain times from the level stage, prefilter from its frequency.
static void update_remover(const m2n_level_tuning* level, m2n_trm_tuning* tuning, m2n_trm* trm)
{
    // Replaces whatever the remover's own record held for these three fields, so both removers
    // follow the level stage.
    tuning->gain_attack_ms = level->gain_attack_ms;
    tuning->gain_release_ms = level->gain_release_ms;
    tuning->attack_margin_dB = level->attack_margin_dB;
    m2n_trm_update(tuning, trm);
}

void m2n_band_update(m2n_band* stage, m2n_band_tuning* tuning)
{
    m2n_band* s = stage;
    m2n_band_tuning* t = tuning;
    if (!s) return;
    // Keeps the count usable as a loop bound: 0 becomes 1 and 7 becomes 4.
    s->band_count = std::min(std::max(t->band_count, 1), M2N_BAND_BANDS);
    std::copy(t->band_mute, t->band_mute + M2N_BAND_BANDS, s->band_mute);
    s->flags = t->flags;
    if (s->flags & M2N_BAND_BYPASS) s->flags &= ~bypass_cleared;
    s->out_gain = (s->flags & M2N_BAND_BYPASS) ? 1.0f : m2n_db_to_gain(t->out_gain_dB);
    m2n_xover_design(&s->xover, t->xover_Hz, s->sample_rate, (s->flags & M2N_BAND_LR_XOVER) != 0);

    m2n_level_tuning& lt = t->level_tuning;
    // The six mapped level flags are forced to match the band flags in force, so values set
    // directly in the level tuning are lost. Its other bits stay.
    for (const auto& map : level_flag_map) {
        if (s->flags & map[0]) lt.flags |= map[1];
        else lt.flags &= ~map[1];
    }
    if (s->flags & M2N_BAND_NORMALISE) lt.estimator.flags |= M2N_ESTIMATOR_NORMALISE;
    else lt.estimator.flags &= ~M2N_ESTIMATOR_NORMALISE;
    // The sense is inverted here: floating knee on means the fixed knee flag is cleared.
    if (s->flags & M2N_BAND_FLOATING_KNEE) lt.estimator.flags &= ~M2N_ESTIMATOR_FIXED_KNEE;
    else lt.estimator.flags |= M2N_ESTIMATOR_FIXED_KNEE;
    // Has to precede the loop below, which starts from the level flags in force.
    m2n_level_update(&lt, &s->level);

    for (int i = 0; i < M2N_BAND_BANDS; ++i) {
        // A band's switches can only take the estimator or limiter away; they cannot turn on what
        // the stage flags leave off.
        int f = s->level.flags;
        if (!t->band_estimator[i]) f &= ~M2N_LEVEL_ESTIMATOR;
        if (!t->band_limiter[i]) f &= ~M2N_LEVEL_LIMITER;
        s->band_flags[i] = f;
        s->band_margin_dB[i] = t->band_margin_dB[i];
    }

    // At 20.1 Hz or below the old coefficients stay in place unused, because run_remover then
    // skips the filter.
    s->trm1_filter = t->trm1_hp_Hz > prefilter_min_hz;
    if (s->trm1_filter) ov_biquad_highpass(&s->trm1_hp, t->trm1_hp_Hz, s->sample_rate);
    update_remover(&lt, &t->trm1, &s->trm1);
    s->trm2_filter = t->trm2_lp_Hz > prefilter_min_hz;
    if (s->trm2_filter) ov_biquad_lowpass(&s->trm2_lp, t->trm2_lp_Hz, s->sample_rate);
    update_remover(&lt, &t->trm2, &s->trm2);
}

// A remover on the pair x, its detector through the prefilter into the detector frames.
static void run_remover(const m2n_trm* trm, m2n_trm_memory* memory, int filter, const ov_biquad* prefilter,
                        ov_biquad_state* states, float* const* x, float* const* detector, int n)
{
    if (filter)
        for (int j = 0; j < 2; ++j) ov_biquad_process(prefilter, &states[j], x[j], detector[j], n);
    m2n_trm_process(trm, memory, x, filter ? detector : nullptr, x);
}

void m2n_band_process(m2n_band* stage, float* const* in, float* const* out)
{
    m2n_band* s = stage;
    const int n = s->frame_length;
    float* x[2] = {s->work[0], s->work[1]};
    float* b[2] = {s->work[2], s->work[3]};
    // Working on a copy keeps the inputs intact and lets out be in: the outputs are cleared before
    // the bands are cut from x.
    for (int j = 0; j < 2; ++j) std::copy(in[j], in[j] + n, x[j]);

    // Two equal samples of 0.5 become 0.71 on both sides.
    if (s->flags & M2N_BAND_MONO)
        for (int i = 0; i < n; ++i) x[0][i] = x[1][i] = (x[0][i] + x[1][i]) * 0.71f;
    // The band frames b serve as detector frames here; the band loop overwrites them later.
    if (s->flags & M2N_BAND_TRM1) run_remover(&s->trm1, &s->trm1_memory, s->trm1_filter, &s->trm1_hp, s->trm1_state, x, b, n);
    if (s->flags & M2N_BAND_TRM2) run_remover(&s->trm2, &s->trm2_memory, s->trm2_filter, &s->trm2_lp, s->trm2_state, x, b, n);

    const bool sum = (s->flags & sum_flags) != 0;
    for (int j = 0; j < 2; ++j) {
        if (sum) std::fill(out[j], out[j] + n, 0.0f);
        else std::copy(x[j], x[j] + n, out[j]);
    }
    // Bands run even when they are muted or not summed, so their crossover and level memories keep
    // up with the signal.
    for (int i = 0; i < s->band_count; ++i) {
        for (int j = 0; j < 2; ++j) m2n_xover_band(&s->xover, &s->xover_state[j], i, s->band_count, x[j], b[j], n);
        if (!(s->flags & M2N_BAND_BYPASS)) {
            // The shared record takes on this band's settings and keeps those of the last band
            // after the loop.
            s->level.flags = s->band_flags[i];
            s->level.peak.margin_dB = s->band_margin_dB[i];
            m2n_level_process_own(&s->level, &s->level_memory[i], b, b);
        }
        if (!sum || s->band_mute[i]) continue;
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < n; ++k) out[j][k] += b[j][k];
    }
    // Applies to the plain copy as well as to the sum.
    for (int j = 0; j < 2; ++j)
        for (int k = 0; k < n; ++k) out[j][k] *= s->out_gain;
}

void m2n_band_gain(m2n_band* stage, float* const* signal, float out_level, float in_level)
{
    m2n_level_gain(&stage->level, &stage->level_memory[0], signal, out_level, in_level);
}

void m2n_band_reset(m2n_band* stage)
{
    m2n_band* s = stage;
    std::fill(s->xover_state, s->xover_state + 2, m2n_xover_state{});
    std::fill(s->trm1_state, s->trm1_state + 2, ov_biquad_state{});
    std::fill(s->trm2_state, s->trm2_state + 2, ov_biquad_state{});
    // Covers all four memories, including those of bands beyond band_count.
    for (int i = 0; i < M2N_BAND_BANDS; ++i) m2n_level_reset(&s->level, &s->level_memory[i]);
    m2n_trm_reset(&s->trm1_memory);
    m2n_trm_reset(&s->trm2_memory);
}

void m2n_band_free(m2n_band* stage) { std::free(stage); }
