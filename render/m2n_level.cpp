/*
 * Shapes a stereo pair block by block: it estimates how much of the sound is direct and how much
 * is ambience, weights the two through a 2x2 matrix, then applies a level correction and a peak
 * limiter. m2n_level holds values derived from the tuning, m2n_level_memory the running state.
 * Setup derives the values first and resets the memory last, because the reset reads them.
 * Processing sets targets once per block and glides towards them sample by sample. m2n_level_gain
 * is a shorter path that applies just the level gain, yet it shares the level followers and the
 * stored gain with the full one.
 */
#include "render/m2n_level.h"

#include <algorithm>
#include <cmath>

#include "render/m2n_smooth.h"

// Filled by position, so the values must stay in the order of the struct's fields.
static const m2n_level_tuning level_defaults = {
    0x1E,    // flags
    -12.0f,  // direct_keep_dB
    0.0f,    // ambience_keep_dB
    10.0f,   // center_sharpness
    -3.0f,   // direct_margin_dB
    8.0f,    // level_gain_dB
    -4.0f,   // level_target_dB
    -12.0f,  // level_floor_dB
    1.0f,    // level_ratio
    1200.0f, // follow_rise_ms
    1200.0f, // follow_fall_ms
    12.0f,   // follow_step_dB
    0.0f,    // reserved
    0.0f,    // stats_up_ms
    0.0f,    // stats_down_ms
    60.0f,   // stats_floor_ms
    2,       // matrix_mode
    0.0f,    // matrix_rise_ms
    20.0f,   // matrix_fall_ms
    60.0f,   // matrix_floor_ms
    1.0f,    // makeup_dB
    1000.0f, // peak_rise_ms
    1000.0f, // peak_fall_ms
    12.0f,   // peak_step_dB
    0.0f,    // instant_rise_ms
    0.0f,    // instant_fall_ms
    2.0f,    // peak_margin_dB
    1.0f,    // peak_ratio
    -12.0f,  // peak_floor_dB
    0.5f,    // gain_attack_ms
    5.0f,    // gain_release_ms
    3.0f,    // attack_margin_dB
    1,       // peak_hold
    3.0f,    // peak_window_ms
    // estimator: flags, out, er, r_gain, rt60, late, upper, lower, knee low/high, floor, attack, release
    {0x8, 0.0f, 40.0f, 0.0f, 800.0f, 0.0f, 0.0f, 2.0f, 0.5f, 1.2f, -12.0f, 0.0f, 20.0f},
};

static const double pi = 3.14159265358979323846;

void m2n_level_defaults(m2n_level_tuning* tuning) { *tuning = level_defaults; }

int m2n_level_setup(const m2n_level_tuning* tuning, float sample_rate, int block_length,
                    m2n_level* level, m2n_level_memory* memory)
{
    // Stored before m2n_level_update, which derives its coefficients from them.
    level->sample_rate = sample_rate;
    level->block_length = block_length;
    m2n_estimator_init(&level->estimator, &memory->history, &tuning->estimator, sample_rate,
                       block_length);
    m2n_level_update(tuning, level);
    m2n_level_reset(level, memory);
    return 0;
}

// Leaves the memory alone, so a new tuning can be applied while running and the gains glide on
// from where they are.
void m2n_level_update(const m2n_level_tuning* tuning, m2n_level* level)
{
    const m2n_level_tuning* t = tuning;
    m2n_level* c = level;
    const float fs = c->sample_rate;
    // Coefficients used once per block are computed for a step of n samples; the matrix ones below
    // use a step of 1 because they are applied to each sample.
    const float n = (float)c->block_length;
    c->flags = t->flags;
    c->direct_keep = m2n_db_to_gain(t->direct_keep_dB);
    c->ambience_keep = m2n_db_to_gain(t->ambience_keep_dB);
    c->angle_factor = (float)pi;
    c->direct_margin_dB = t->direct_margin_dB;
    c->center_sharpness = t->center_sharpness;
    c->reserved = t->reserved;
    c->stats_up = m2n_time_coef_above(n, t->stats_up_ms, fs);
    c->stats_down = m2n_time_coef_above(n, t->stats_down_ms, fs);
    c->stats_floor = m2n_time_coef_above(n, t->stats_floor_ms, fs);
    c->matrix_mode = t->matrix_mode;
    c->matrix_rise = m2n_time_coef_above(1.0f, t->matrix_rise_ms, fs);
    c->matrix_fall = m2n_time_coef_above(1.0f, t->matrix_fall_ms, fs);
    c->matrix_floor = m2n_time_coef_above(1.0f, t->matrix_floor_ms, fs);
    c->level_gain = m2n_db_to_gain(t->level_gain_dB);
    c->level_target_dB = t->level_target_dB;
    c->level_floor_dB = t->level_floor_dB;
    c->level_ratio = t->level_ratio;
    c->follow_rise = m2n_time_coef(n, t->follow_rise_ms, fs);
    c->follow_fall = m2n_time_coef(n, t->follow_fall_ms, fs);
    // A power, not an amplitude, because the followers track powers.
    c->follow_step = m2n_db_to_power(t->follow_step_dB);
    m2n_peak_update(&c->peak, t, t->makeup_dB, fs, c->block_length);
    m2n_estimator_update(&c->estimator, &t->estimator);
    // Set after the estimator's own update so that the level flag alone decides whether it is off,
    // whatever the estimator tuning says.
    c->estimator.flags |= M2N_ESTIMATOR_OFF;
    if (c->flags & M2N_LEVEL_ESTIMATOR) c->estimator.flags &= ~M2N_ESTIMATOR_OFF;
}

void m2n_level_reset(const m2n_level* level, m2n_level_memory* memory)
{
    m2n_level_memory* m = memory;
    // Small but not zero, and equal, so the first ratio is finite and neither channel dominates.
    m->s0 = m->s1 = m->sc = 1e-10f;
    // Starts as the identity matrix, which passes the input through.
    m->a00 = 1.0f;
    m->a10 = 0.0f;
    m->a01 = 0.0f;
    m->a11 = 1.0f;
    m->in_level = 0.1f;
    // The ratio of the two levels starts at the target, so the first level correction is close to
    // 1.
    m->out_level = 0.1f * m2n_db_to_power(level->level_target_dB);
    m->level_gain = level->level_gain;
    m->center_level = 0.001f;
    m2n_estimator_reset(&level->estimator, &m->history);
    m2n_peak_reset(&m->peak);
    m->peak.current = 0.0f;
}

// Direct/ambience split of the smoothed statistics.
struct split {
    double rt;      // power ratio S1 / S0, -30..30 dB
    // Equals the cross power over S0, as it includes sqrt(rt); negative correlation becomes 0.
    double u;       // normalised cross-correlation
    // Ambience power of one channel over S0, taken as equal in both, so the pair carries twice
    // this.
    double ambience;
    double p0, p1;  // direct shares
    double q;       // sqrt(p0 p1)
    double centred; // share of centred direct sound
};

// Treats the statistics over S0 as the matrix [1 u; u rt] and takes its smaller eigenvalue as
// ambience. With s0 = s1 = 1 and sc = 0.5: rt = 1, u = 0.5, root = 1, ambience = 0.5, and p0 = p1
// = q = 0.5.
static split analyse(const m2n_level* c, const m2n_level_memory* m)
{
    split r;
    const double s0 = std::max((double)m->s0, 1e-20);
    const double s1 = std::max((double)m->s1, 1e-20);
    const double l = std::min(std::max(10.0 * std::log10(s1) - 10.0 * std::log10(s0), -30.0), 30.0);
    r.rt = std::pow(10.0, l / 10.0);
    // Opposite-phase sound is clamped to no correlation and so counts as ambience. The cap of 0.98
    // keeps rt - u * u at 0.0396 rt or more, which matrix_targets divides by.
    r.u = std::sqrt(r.rt) * std::max(0.0, std::min(m->sc / std::sqrt(s0 * s1), 0.98));
    const double sum = 1.0 + r.rt;
    const double root = std::sqrt(std::max(0.0, sum * sum - 4.0 * (r.rt - r.u * r.u)));
    // Limited to the power of the weaker channel, so neither direct share turns negative.
    r.ambience = std::min(std::min((sum - root) / 2.0, 1.0), r.rt);
    r.p0 = 1.0 - r.ambience;
    r.p1 = r.rt - r.ambience;
    r.q = std::sqrt(std::max(r.p0 * r.p1, 0.0));
    const double apart = std::fabs(10.0 * std::log10(r.p0 + 1e-20) - 10.0 * std::log10(r.p1 + 1e-20));
    // With the factor pi, the cosine falls to 0 once the direct shares differ by 0.5 dB; at 0.25
    // dB its square is 0.5.
    const double cosine = std::cos(std::min(c->angle_factor * apart, pi / 2.0));
    // The exponent favours nearly pure direct sound: at a direct share of 0.5 and a sharpness of
    // 10 the first factor is about 0.001.
    r.centred = std::pow((r.p0 + r.p1) / (r.rt + 1.0), (double)c->center_sharpness) * cosine * cosine;
    return r;
}

// Matrix targets a00, a10, a01, a11.
static void matrix_targets(const m2n_level* c, const split& s, int flags, float target[4])
{
    double a00 = 1.0, a10 = 0.0, a01 = 0.0, a11 = 1.0;
    if ((flags & M2N_LEVEL_MATRIX) && !(flags & M2N_LEVEL_IDENTITY)) {
        if (flags & M2N_LEVEL_FIXED) {
            // Equal samples in both channels leave scaled by direct_keep: with 0.25 the cross
            // terms are -0.75, and 1 - 0.75 = 0.25.
            a01 = a10 = c->direct_keep - 1.0;
        } else {
            const double gk = c->direct_keep, ga = c->ambience_keep;
            // Solves for the matrix that best estimates direct sound times gk plus ambience times
            // ga. With rt = 1, u = 0.5, gk = 0.25 and ga = 1, a00 is 0.75 and a01 is -0.25: equal
            // samples are halved, opposite ones pass unchanged. With gk = ga = 1 it is the
            // identity.
            const double d = s.rt - s.u * s.u + 1e-20;
            const double r00 = gk * s.p0 + ga * s.ambience, r01 = gk * s.q;
            const double r10 = gk * s.q, r11 = gk * s.p1 + ga * s.ambience;
            a00 = (s.rt * r00 - s.u * r01) / d;
            a01 = (r01 - s.u * r00) / d;
            a10 = (s.rt * r10 - s.u * r11) / d;
            a11 = (r11 - s.u * r10) / d;
        }
    }
    // Column by column; the pointers in m2n_level_process must keep this order.
    const double t[4] = {a00, a10, a01, a11};
    for (int i = 0; i < 4; ++i) target[i] = (float)std::min(std::max(t[i], -1.0), 1.5);
}

// Moves the input and output level followers and returns the level
// correction U = 10^((target - max(floor, L)) * ratio / 20), L their ratio in dB.
static double level_correction(const m2n_level* c, m2n_level_memory* m, float out_level,
                               float in_level)
{
    // Each call moves both followers, so a second call in one block would speed them up.
    m->in_level = m2n_follow(m->in_level, in_level, c->follow_rise, c->follow_fall, c->follow_step, 0.02f);
    m->out_level = m2n_follow(m->out_level, out_level, c->follow_rise, c->follow_fall, c->follow_step, 0.02f);
    // The small offsets pull the ratio to 0 dB in silence instead of letting it blow up.
    const double l = 10.0 * std::log10(std::max((m->out_level + 0.0001) / (m->in_level + 0.0001), 1e-20));
    // With target -4, floor -12 and ratio 1, a level of -10 dB gives 10^(6/20), about 2. The floor
    // caps the boost at 10^(8/20), about 2.5.
    return std::pow(10.0, (c->level_target_dB - std::max((double)c->level_floor_dB, l)) * c->level_ratio / 20.0);
}

// Level gain target from the split (flag M2N_LEVEL_MATRIX) or the fixed target.
static float level_target(const m2n_level* c, m2n_level_memory* m, const split& s, int flags)
{
    if (!(flags & M2N_LEVEL_MATRIX))
        return m2n_db_to_gain(c->level_target_dB) * c->level_gain;
    const double gk = c->direct_keep, ga = c->ambience_keep;
    const double direct = s.p0 + s.p1;
    // Expected output power over S0; direct sound counts by how centred it is. The matching input
    // power is rt + 1.
    const float out = (float)(2.0 * ga * ga * s.ambience + (s.centred * gk) * (s.centred * gk) * direct);
    const double u = level_correction(c, m, out, (float)(s.rt + 1.0));
    const float centred = (float)(s.centred * direct);
    const float cf = centred > m->center_level ? c->follow_rise : c->follow_fall;
    m->center_level = (1.0f - cf) * m->center_level + cf * centred;
    // Uses the out_level that level_correction has just moved, so it must come after that call. A
    // margin of -3 dB holds the centred part to about half of the output, so the square root below
    // stays near 0.71 or more.
    const float limit = (1.0f - m2n_db_to_power(c->direct_margin_dB)) * m->out_level;
    m->center_level = std::min(m->center_level, limit);
    const float share = (m->out_level - m->center_level) / (m->out_level + M2N_ENERGY_FLOOR);
    return (float)u * c->level_gain * std::sqrt(std::max(share, 0.0f));
}

// Smoothing coefficient of one matrix entry moving from y to t.
static float matrix_coef(const m2n_level* c, float y, float t)
{
    float k = std::fabs(t) >= std::fabs(y) ? c->matrix_rise : c->matrix_fall;
    // Compares magnitudes only, so a flip from 0.5 to -0.5 counts as no change and moves at the
    // floor rate in modes 1 and 2.
    const float change = std::fabs(std::fabs(t) - std::fabs(y));
    // Mode 1 scales by the relative change, mode 2 by the absolute one: going from 1 to 0.75 in
    // mode 2 uses a quarter of the fall coefficient, unless matrix_floor is larger.
    if (c->matrix_mode == 1) k *= std::min(change / std::max(std::fabs(y), std::fabs(t) + 1e-20f), 1.0f);
    else if (c->matrix_mode == 2) k *= std::min(change, 1.0f);
    return std::max(k, c->matrix_floor);
}

// The switches come from the flags argument, not from level->flags. in and out may be the same
// buffers, since the statistics are taken first and both samples are read before either is
// written.
void m2n_level_process(const m2n_level* level, m2n_level_memory* memory, float* const* in,
                       float* const* out, int flags)
{
    const m2n_level* c = level;
    m2n_level_memory* m = memory;
    const int n = c->block_length;
    const float* x0 = in[0];
    const float* x1 = in[1];

    // Block sums and peak.
    float p0 = M2N_ENERGY_FLOOR, p1 = M2N_ENERGY_FLOOR, cross = M2N_ENERGY_FLOOR;
    for (int i = 0; i < n; ++i) {
        p0 += x0[i] * x0[i];
        p1 += x1[i] * x1[i];
        cross += x0[i] * x1[i];
    }
    const float block_peak = m2n_peak_block(x0, x1, n, c->peak.window);

    // Statistics, faster the more the power changes.
    const float prev = m->s0 + m->s1, p = p0 + p1;
    const float r = p >= prev ? c->stats_up : c->stats_down;
    // A steady power leaves just the floor rate, while a block at twice the smoothed power uses
    // half of r. prev must be read before the sums below change it.
    const float sc = std::max(c->stats_floor, r * std::fabs(p - prev) / std::max(prev, p + M2N_ENERGY_FLOOR));
    m->s0 = (1.0f - sc) * m->s0 + sc * p0 + M2N_ENERGY_FLOOR;
    m->s1 = (1.0f - sc) * m->s1 + sc * p1 + M2N_ENERGY_FLOOR;
    m->sc = (1.0f - sc) * m->sc + sc * cross + M2N_ENERGY_FLOOR;

    split s = {};
    if (flags & M2N_LEVEL_MATRIX) s = analyse(c, m);
    float target[4];
    matrix_targets(c, s, flags, target);

    // M2N_LEVEL_GAIN_OFF wins over M2N_LEVEL_GAIN. While off, level_target is not called, so its
    // followers stand still.
    const bool level_on = (flags & M2N_LEVEL_GAIN) && !(flags & M2N_LEVEL_GAIN_OFF);
    const float gain_target = level_on ? level_target(c, m, s, flags) : 1.0f;

    if (flags & M2N_LEVEL_ESTIMATOR) {
        const double gk = c->direct_keep, ga = c->ambience_keep;
        const float feed = (flags & M2N_LEVEL_MATRIX)
                               ? (float)(gk * gk * (s.p0 + s.p1) + 2.0 * ga * ga * s.ambience)
                               : m->s0 + m->s1;
        const float e = m2n_estimator_gain(&c->estimator, &m->history, feed);
        // Scaling the targets rather than the samples lets the estimator's gain share the matrix
        // smoothing.
        for (float& t : target) t *= e;
    }

    // Without the limiter the target is 1, so a gain still lowered from before glides back instead
    // of jumping.
    const float limit_target =
        (flags & M2N_LEVEL_LIMITER) ? m2n_peak_target(&c->peak, &m->peak, block_peak) : 1.0f;
    const float limit_c = m2n_peak_gain_coef(&c->peak, &m->peak, limit_target);

    float* entry[4] = {&m->a00, &m->a10, &m->a01, &m->a11};
    float k[4];
    // Fixed for the block from the entries at its start, although those move with every sample.
    for (int i = 0; i < 4; ++i) k[i] = matrix_coef(c, *entry[i], target[i]);

    float a00 = m->a00, a10 = m->a10, a01 = m->a01, a11 = m->a11;
    float limiter = m->peak.gain;
    float gain = level_on ? m->level_gain : 1.0f;
    // With level control off, a coefficient of 0 holds the local gain at exactly 1.
    const float release = level_on ? c->peak.gain_release : 0.0f;
    float* y0 = out[0];
    float* y1 = out[1];
    for (int i = 0; i < n; ++i) {
        a00 += k[0] * (target[0] - a00);
        a10 += k[1] * (target[1] - a10);
        a01 += k[2] * (target[2] - a01);
        a11 += k[3] * (target[3] - a11);
        limiter = (1.0f - limit_c) * limiter + limit_c * limit_target;
        gain = (1.0f - release) * gain + release * gain_target;
        const float g = gain * limiter;
        const float v0 = x0[i], v1 = x1[i];
        y0[i] = g * (a00 * v0 + a01 * v1);
        y1[i] = g * (a10 * v0 + a11 * v1);
    }
    m->a00 = a00;
    m->a10 = a10;
    m->a01 = a01;
    m->a11 = a11;
    m->peak.gain = limiter;
    // Stored only when level control is on; otherwise the 1 used here would wipe out the gain to
    // resume from.
    if (level_on) m->level_gain = gain;
}

void m2n_level_process_own(const m2n_level* level, m2n_level_memory* memory, float* const* in,
                           float* const* out)
{
    m2n_level_process(level, memory, in, out, level->flags);
}

// Scales the signal in place from powers the caller supplies, output level first. Without
// M2N_LEVEL_GAIN the correction is ignored, but the followers still move.
void m2n_level_gain(const m2n_level* level, m2n_level_memory* memory, float* const* signal,
                    float out_level, float in_level)
{
    const m2n_level* c = level;
    m2n_level_memory* m = memory;
    const double u = level_correction(c, m, out_level, in_level);
    const float target = c->level_gain * ((c->flags & M2N_LEVEL_GAIN) ? (float)u : 1.0f);
    const float rel = c->peak.gain_release;
    float gain = m->level_gain;
    for (int i = 0; i < c->block_length; ++i) {
        // Glides per sample from the stored gain, so block borders make no step.
        gain = (1.0f - rel) * gain + rel * target;
        signal[0][i] *= gain;
        signal[1][i] *= gain;
    }
    m->level_gain = gain;
}
