// Spectral stage: set-up, coefficients, reset and release.
#include "render/m2n_freq_stage.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "render/m2n_smooth.h"
#include "render/m2n_status.h"

void m2n_spectral_defaults(m2n_spectral_tuning* t)
{
    static const float eq1_Hz[4] = {1500, 800, 1000, 1000};
    static const float eq2_Hz[4] = {7500, 1000, 1000, 1000};
    static const float eq1_dB[4] = {0, 3, 0, 0};
    static const float eq2_dB[4] = {-3, 0, 0, 0};
    static const float eq1_Q[4] = {1.0f, 0, 2.0f, 2.0f};
    static const float eq2_Q[4] = {1.5f, 2.0f, 2.0f, 2.0f};
    std::memset(t, 0, sizeof *t);
    // Sets XOVER3, CENTER_EQ, EQ2, MAGNITUDE, COMPLEX, NORMALISE, SUM_CENTER, AMPLITUDE, SHAPED
    // and REAL_SUM. BASS_SPLIT is clear, so xover_Hz has no audible effect by default, and
    // EQ2_FRONT is clear, so group 2 acts on the spread pair.
    t->flags = 0x0C2C6034;
    t->center_reduction = 0;
    t->pan_exponent = 1.5f;
    t->center_exponent = 1.0f;
    t->side_exponent = 1.0f;
    t->coherence_floor = 0;
    t->xover_Hz = 105;
    t->center_weight_dB = 0;
    t->direct_dB = 0;
    t->center_level_dB = 0;
    t->eq1_gain_dB = 0;
    t->eq2_gain_dB = 0;
    std::memcpy(t->eq1_Hz, eq1_Hz, sizeof eq1_Hz);
    std::memcpy(t->eq2_Hz, eq2_Hz, sizeof eq2_Hz);
    std::memcpy(t->eq1_dB, eq1_dB, sizeof eq1_dB);
    std::memcpy(t->eq2_dB, eq2_dB, sizeof eq2_dB);
    // The Q of 0 in the second section selects a low shelf, here +3 dB at 800 Hz. The other
    // sections of this group have 0 dB, so design_group switches them off.
    std::memcpy(t->eq1_Q, eq1_Q, sizeof eq1_Q);
    std::memcpy(t->eq2_Q, eq2_Q, sizeof eq2_Q);
    t->ambience_scale = 1.0f;
    t->center_factor = 1.3f;
    // Every band's upper edge lies above 0 Hz, so phase_start becomes 0 and all bands are
    // phase-aligned.
    t->phase_align_Hz = 0;
    t->window_shape = 0.3f;
    t->spread = 0;
    t->tracker_rise_ms = 200;
    t->tracker_fall_ms = 20;
    t->tracker_floor_dB = -20;
    t->onset_dB = 10;
    t->slow_ms = 60;
    t->stats_mode = 2;
    t->stats_attack_ms = 0;
    t->stats_release_ms = 20;
    t->stats_fast_ms = 60;
    t->stats_sensitivity = 2.0f;
    t->weight_mode = 2;
    t->weight_rise_ms = 0;
    t->weight_fall_ms = 20;
    t->weight_floor_ms = 40;
    t->weight_sensitivity = 2.0f;
    t->output_dB = 0;
    t->center_side_dB = 0;
    t->low_side_dB = -10;
}

int m2n_spectral_setup(m2n_spectral_state* state, m2n_spectral_memory* memory,
                       m2n_spectral_work* work, float frame_length, float sample_rate,
                       const m2n_spectral_tuning* tuning)
{
    // Pointers are dropped here without being freed, so set-up must come before
    // m2n_spectral_alloc, or after a release. The state is not zeroed, because its fft tables
    // already exist.
    std::memset(memory, 0, sizeof *memory);
    std::memset(work, 0, sizeof *work);
    // Written as a negated comparison so that NaN is rejected as well.
    if (!(sample_rate > 0.0f)) return -3;
    const int n = (int)frame_length;
    int f = 1;
    while (f < n) f <<= 1;
    // The transform is twice the smallest power of two that is not below n, so it always holds the
    // frame of 2n samples. Both n = 512 and n = 480 give 1024.
    f <<= 1;
    const ov_fft_config config{n, f, 2 * n};
    if (ov_fft_init(&state->fft, &config, 1) != 0) return M2N_ERR_COUNT;
    state->sample_rate = sample_rate;
    state->flags = 0;
    state->outputs = 3;
    state->half_size = f / 2;
    // Bands are a twelfth of an octave wide up to 4 kHz and a third above.
    const int err = m2n_band_table(sample_rate, f, 1.0f / 12.0f, 1.0f / 3.0f, 4000.0f,
                                   &state->band_count, state->edges, state->slopes);
    if (err != 0) return err;
    // Needs the rate, the hop and the band table set above, since time coefficients and
    // phase_start are derived from them.
    m2n_spectral_update(state, tuning);
    // m2n_spectral_update leaves the strides and outputs alone, so a caller can change them after
    // set-up and they survive later tuning changes.
    state->in_stride = 1;
    state->out_stride = 1;
    return 0;
}

// n must equal the hop in state: m2n_spectral_reset and the stage take their lengths from there,
// not from n.
int m2n_spectral_alloc(const m2n_spectral_state* state, m2n_spectral_memory* memory,
                       m2n_spectral_work* work, int n, float* const* bass)
{
    const size_t b = (size_t)state->band_count;
    const size_t f = (size_t)state->fft.fft_size;
    float** band[] = {&memory->s0, &memory->s1, &memory->cr, &memory->ci, &memory->tracker,
                      &memory->w[0], &memory->w[1], &memory->w[2], &memory->w[3],
                      &memory->w[4], &memory->w[5]};
    bool ok = true;
    // After the first failure the remaining allocations are skipped and their pointers keep their
    // old values. The clean-up below frees them all, so they must be null on entry, as set-up
    // leaves them.
    for (float** p : band) ok = ok && (*p = (float*)std::calloc(b, sizeof(float))) != nullptr;
    for (float*& p : memory->overlap) ok = ok && (p = (float*)std::calloc((size_t)n, sizeof(float))) != nullptr;
    float** spectra[] = {&work->x0, &work->x1, &work->y, &work->scratch};
    for (float** p : spectra) ok = ok && (*p = (float*)std::calloc(f, sizeof(float))) != nullptr;
    ok = ok && (work->frame = (float*)std::calloc((size_t)(2 * n), sizeof(float))) != nullptr;
    // Borrowed from the caller; neither the clean-up below nor m2n_spectral_free releases them.
    work->bass0 = bass[0];
    work->bass1 = bass[1];
    if (ok) return 0;
    for (float** p : band) { std::free(*p); *p = nullptr; }
    for (float*& p : memory->overlap) { std::free(p); p = nullptr; }
    for (float** p : spectra) { std::free(*p); *p = nullptr; }
    std::free(work->frame);
    // Also clears frame and the two borrowed bass pointers, which the loops above do not reset.
    std::memset(work, 0, sizeof *work);
    return -2;
}

namespace {

float coef(const m2n_spectral_state* s, float time_ms)
{
    // The statistics and weights are smoothed once per frame, so the time step is one hop, not one
    // sample.
    return m2n_time_coef_above((float)s->fft.hop, time_ms, s->sample_rate);
}

// Reads s->flags, so the flags must be in place first. Each path is a cascade of two sections that
// the stage runs one after the other.
void design_crossover(m2n_spectral_state* s, const m2n_spectral_tuning* t)
{
    const float fs = s->sample_rate, f = t->xover_Hz;
    if (s->flags & M2N_SPEC_XOVER3) {
        ov_biquad_lp3a(&s->xover_lp[0], f, fs);
        ov_biquad_lp3b(&s->xover_lp[1], f, fs);
        ov_biquad_hp3a(&s->xover_hp[0], f, fs);
        ov_biquad_hp3b(&s->xover_hp[1], f, fs);
    } else {
        ov_biquad_lowpass_c(&s->xover_lp[0], f, fs);
        ov_biquad_lowpass_b(&s->xover_lp[1], f, fs);
        ov_biquad_highpass_c(&s->xover_hp[0], f, fs);
        ov_biquad_highpass_b(&s->xover_hp[1], f, fs);
    }
    if (s->flags & M2N_SPEC_XOVER_INVERT) {
        // Negating the numerator of one section flips the polarity of the whole low-pass path;
        // negating both sections would cancel out.
        s->xover_lp[0].b0 = -s->xover_lp[0].b0;
        s->xover_lp[0].b1 = -s->xover_lp[0].b1;
        s->xover_lp[0].b2 = -s->xover_lp[0].b2;
    }
}

void design_group(m2n_spectral_state* s, int group, float gain_dB, const float* hz,
                  const float* db, const float* q)
{
    // -1 stands for no gain, which cannot clash with a real linear gain because those are not
    // negative.
    s->group_gain[group] = std::fabs(gain_dB) > 0.01f ? m2n_db_to_gain(gain_dB) : -1.0f;
    for (int k = 0; k < 4; ++k) {
        ov_biquad* section = &s->eq[4 * group + k];
        if (q[k] < 0.1f)
            ov_biquad_lowshelving(section, hz[k], db[k], s->sample_rate);
        else if (q[k] > 9.0f)
            ov_biquad_highshelving(section, hz[k], db[k], s->sample_rate);
        else
            ov_biquad_bell(section, hz[k], db[k], q[k], s->sample_rate);
        // A section within 0.1 dB of flat is still designed but skipped in run_group. With its
        // state untouched, it later resumes from old samples unless the memory is reset.
        s->eq_on[4 * group + k] = std::fabs(db[k]) >= 0.1f;
    }
}

}  // namespace

int m2n_spectral_update(m2n_spectral_state* s, const m2n_spectral_tuning* t)
{
    // BYPASS may be added to this copy below, so the later tests read s->flags and not t->flags.
    s->flags = t->flags;
    const float x = t->center_reduction;
    if (t->spread > 0.001f) {
        s->spread_on = 1;
        // The squares of spread_a and spread_b add up to 1, so the power of each front channel is
        // kept: a spread of 0.25 gives 0.5 and 0.866. The spread must not exceed 1, or the second
        // root is NaN.
        s->spread_a = std::sqrt(t->spread);
        s->spread_b = std::sqrt(1.0f - t->spread);
        s->spread_d = std::pow(10.0f, -2.0f * x * x);
        // Keeps the centre's power in the same way: spread_f squared plus twice spread_e squared
        // is 1. For x = 0.5, spread_d is 0.316, spread_e 0.585 and spread_f 0.562.
        s->spread_e = std::sqrt((1.0f - s->spread_d) / 2.0f);
        s->spread_f = std::sqrt(s->spread_d);
        // The spread step already moves the centre into left and right, so the depth mix must not
        // do it a second time.
        s->depth_mix = 0;
    } else {
        s->spread_on = 0;
        if (x == 0.0f) {
            s->depth_mix = 0;
        } else if (x < 0.99f) {
            // For x = 0.5 this is 1 - 0.316 = 0.684. At 0.99 it would reach only 0.989, hence the
            // jump to exactly 1 in the next branch.
            s->depth_mix = 1.0f - std::pow(10.0f, -2.0f * x * x);
        } else {
            s->depth_mix = 1;
            // At full reduction and an unchanged centre level the band weights would give the
            // centre nothing, so the plain pass-through is used.
            if (std::fabs(t->center_level_dB) < 0.1f && !(s->flags & M2N_SPEC_AMPLITUDE))
                s->flags |= M2N_SPEC_BYPASS;
        }
    }
    s->gc = m2n_db_to_gain(t->center_weight_dB);
    s->gd = (s->flags & M2N_SPEC_BYPASS) ? 1.0f : m2n_db_to_gain(t->direct_dB);
    // In amplitude mode gm scales samples; otherwise it scales the power share a2 in band_weights,
    // hence the two conversions.
    s->gm = (s->flags & M2N_SPEC_AMPLITUDE) ? m2n_db_to_gain(t->center_level_dB)
                                            : m2n_db_to_power(t->center_level_dB);
    s->go = m2n_db_to_gain(t->output_dB);
    s->gs = m2n_db_to_gain(t->center_side_dB);
    s->gl = m2n_db_to_gain(t->low_side_dB);
    design_crossover(s, t);
    design_group(s, 0, t->eq1_gain_dB, t->eq1_Hz, t->eq1_dB, t->eq1_Q);
    design_group(s, 1, t->eq2_gain_dB, t->eq2_Hz, t->eq2_dB, t->eq2_Q);
    const float bin_Hz = s->sample_rate / (float)s->fft.fft_size;
    // Stays at band_count when no band reaches above phase_align_Hz, so that no band counts as
    // aligned.
    s->phase_start = s->band_count;
    for (int b = 0; b < s->band_count; ++b)
        if ((float)s->edges[b] * bin_Hz > t->phase_align_Hz) {
            s->phase_start = b;
            break;
        }
    // The coefficients depend on the hop and the rate, so they must be derived again if either
    // changes.
    s->c_track_rise = coef(s, t->tracker_rise_ms);
    s->c_track_fall = coef(s, t->tracker_fall_ms);
    s->c_slow = coef(s, t->slow_ms);
    s->c_attack = coef(s, t->stats_attack_ms);
    s->c_release = coef(s, t->stats_release_ms);
    s->c_fast = coef(s, t->stats_fast_ms);
    s->c_weight_rise = coef(s, t->weight_rise_ms);
    s->c_weight_fall = coef(s, t->weight_fall_ms);
    s->c_weight_floor = coef(s, t->weight_floor_ms);
    s->tracker_floor = m2n_db_to_power(t->tracker_floor_dB);
    s->onset = m2n_db_to_power(t->onset_dB);
    s->stats_mode = t->stats_mode;
    s->weight_mode = t->weight_mode;
    s->stats_sensitivity = t->stats_sensitivity;
    s->weight_sensitivity = t->weight_sensitivity;
    s->pan_exponent = t->pan_exponent;
    s->center_exponent = t->center_exponent;
    s->side_exponent = t->side_exponent;
    s->coherence_floor = t->coherence_floor;
    s->ambience_scale = t->ambience_scale;
    s->center_factor = t->center_factor;
    s->window_shape = t->window_shape;
    return 0;
}

void m2n_spectral_reset(const m2n_spectral_state* s, m2n_spectral_memory* m)
{
    const size_t n = (size_t)s->fft.hop;
    const size_t b = (size_t)s->band_count;
    // The null checks allow a reset before the buffers exist. Zeroed weights make the smoothed
    // outputs build up from silence.
    for (float* p : m->overlap)
        if (p) std::memset(p, 0, n * sizeof(float));
    for (float* p : {m->s0, m->s1, m->cr, m->ci, m->tracker})
        if (p) std::memset(p, 0, b * sizeof(float));
    for (float* p : m->w)
        if (p) std::memset(p, 0, b * sizeof(float));
    std::memset(m->bass_lp, 0, sizeof m->bass_lp);
    std::memset(m->bass_hp, 0, sizeof m->bass_hp);
    std::memset(m->eq2, 0, sizeof m->eq2);
    std::memset(m->eq1, 0, sizeof m->eq1);
}

void m2n_spectral_free(m2n_spectral_state* s, m2n_spectral_memory* m, m2n_spectral_work* w)
{
    // free accepts null, so this also works when nothing was allocated. The pointers must be
    // released before m2n_spectral_clear wipes them.
    for (float* p : m->overlap) std::free(p);
    for (float* p : {m->s0, m->s1, m->cr, m->ci, m->tracker}) std::free(p);
    for (float* p : m->w) std::free(p);
    for (float* p : {w->x0, w->x1, w->y, w->scratch, w->frame}) std::free(p);
    ov_fft_free(&s->fft);
    m2n_spectral_clear(s, m, w);
}

void m2n_spectral_clear(m2n_spectral_state* s, m2n_spectral_memory* m, m2n_spectral_work* w)
{
    std::memset(s, 0, sizeof *s);
    std::memset(m, 0, sizeof *m);
    std::memset(w, 0, sizeof *w);
}
