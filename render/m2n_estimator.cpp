/*
 * Turns a channel's block energies into a smoothed gain that falls as predicted late energy grows.
 * Set-up or retuning folds the room model into a kernel, knee factors and smoothing coefficients,
 * which the per-block step only reads. What changes between blocks sits in the history, so the
 * coefficients must be derived first and a channel's blocks must arrive in order.
 */
#include "render/m2n_estimator.h"

#include <algorithm>
#include <cmath>

#include "render/m2n_smooth.h"

int m2n_estimator_init(m2n_estimator* estimator, m2n_estimator_history* history,
                       const m2n_estimator_tuning* tuning, float sample_rate,
                       int block_length)
{
    estimator->sample_rate = sample_rate;
    estimator->block_length = block_length;
    // Update reads the stored rate and block length, so both are set before it.
    m2n_estimator_update(estimator, tuning);
    // Reset only range-checks position and knee state, so a fresh history needs them set here.
    history->position = 0;
    history->knee_state = 0;
    m2n_estimator_reset(estimator, history);
    return 0;
}

// Kernel sum S after the optional late-weight normalisation.
static double normalised_sum(double sum, int flags, double late_weight)
{
    // S = 1 exactly (no late part: very short decay or an early time beyond the
    // kernel) would make the normalisation 0 * inf; S then stays 1.
    if (!(flags & M2N_ESTIMATOR_NORMALISE) || std::fabs(sum - 1.0) < 1e-9) return sum;
    // For S below 1 the cap keeps the result at 0.01 or more: S = 0.5 with weight 4 gives 1 - 0.5
    // * 1.98 = 0.01.
    const double d = sum - 1.0;
    return std::max(0.0, 1.0 + d * std::min(late_weight, -0.99 / d));
}

void m2n_estimator_update(m2n_estimator* estimator, const m2n_estimator_tuning* tuning)
{
    m2n_estimator* e = estimator;
    const double fs = e->sample_rate;
    const double n = e->block_length;
    e->flags = tuning->flags;
    e->late_weight = m2n_db_to_power(tuning->late_weight_dB);
    e->floor = m2n_db_to_gain(tuning->floor_dB);
    e->attack = m2n_time_coef_above((float)n, tuning->attack_ms, (float)fs);
    e->release = m2n_time_coef_above((float)n, tuning->release_ms, (float)fs);

    // Early blocks f, reflection gain gr and per-block energy decay h (-60 dB over rt60).
    const double early = std::round(fs / 1000.0 * tuning->er_ms / n);
    const int f = (int)std::min(std::max(early, -1.0), (double)M2N_ESTIMATOR_TAPS);
    const double gr = std::min(std::pow(10.0, tuning->r_gain_dB / 10.0), 1.0);
    const double decay_blocks = fs / 1000.0 * tuning->rt60_ms;
    // At 48 kHz, 500 ms and n = 480, h is 10^-0.12, about 0.76. A zero decay time leaves no late
    // taps.
    const double h = decay_blocks > 0.0 ? std::pow(10.0, -6.0 * n / decay_blocks) : 0.0;

    // Room model A (direct, then the early part) convolved with the inverse of
    // the late decay B.
    double a[M2N_ESTIMATOR_TAPS] = {1.0};
    double b[M2N_ESTIMATOR_TAPS] = {1.0, -h * gr};
    if (f >= 2) {
        a[1] = h * gr;
        for (int k = 2; k < f; ++k) a[k] = h * a[k - 1];
    }
    for (int k = 2; k < M2N_ESTIMATOR_TAPS; ++k) b[k] = (1.0 - gr) * h * b[k - 1];
    double sum = 0.0;
    for (int i = 0; i < M2N_ESTIMATOR_TAPS; ++i) {
        // Taps 1 to f - 1 cancel to zero; tap f is -gr * h^f and later ones shrink by (1 - gr) * h
        // each. With h = 0.8, gr = 0.5 and f = 2, kernel[1] = 0 and kernel[2] = -0.32.
        double k = 0.0;
        for (int j = 0; j <= i; ++j) k += a[j] * b[i - j];
        e->kernel[i] = (float)k;
        sum += k;
    }
    sum = normalised_sum(sum, e->flags, e->late_weight);

    e->upper_exponent = tuning->upper_exponent;
    e->lower_exponent = tuning->lower_exponent;
    const double level_db = 10.0 * std::log10(std::max(sum, 1e-20));
    // S = 0.25 with a tuning factor of 1 gives a knee of 2, so the steady ratio 0.5 lands exactly
    // on the knee.
    e->knee_high = (float)std::max(1.0, std::pow(10.0, -level_db * tuning->knee_high / 20.0));
    e->hold_threshold = (float)std::pow(10.0, level_db * tuning->knee_low / 20.0);
    e->knee_low = (float)std::max(1.0, 1.0 / std::max((double)e->hold_threshold, 1e-30));
    e->out_gain = (e->flags & M2N_ESTIMATOR_OFF) ? 1.0f : m2n_db_to_gain(tuning->out_gain_dB);
}

float m2n_estimator_gain(const m2n_estimator* estimator, m2n_estimator_history* history,
                         float energy)
{
    const m2n_estimator* e = estimator;
    m2n_estimator_history* s = history;
    if (e->flags & M2N_ESTIMATOR_OFF) {
        s->gain = 1.0f;
        return e->out_gain;
    }

    // Prediction: kernel over this energy and the ring, newest first.
    float predicted = e->kernel[0] * energy;
    int j = 1;
    // With position 2 the slots are read as 1, 0, 138 down to 2. The last one is the oldest and is
    // overwritten below, after its use.
    for (int slot = s->position - 1; slot >= 0; --slot) predicted += e->kernel[j++] * s->ring[slot];
    for (int slot = M2N_ESTIMATOR_RING - 1; slot >= s->position; --slot)
        predicted += e->kernel[j++] * s->ring[slot];
    s->ring[s->position] = energy;
    s->position = s->position + 1 < M2N_ESTIMATOR_RING ? s->position + 1 : 0;

    const float direct = energy + e->late_weight * (predicted - energy);
    float ratio = std::sqrt(std::max(direct, 0.0f) / (energy + M2N_ENERGY_FLOOR));
    // The lower bound keeps below above zero, so the division in the gain curve stays defined.
    ratio = std::min(std::max(ratio, 1e-10f), 1.0f);

    if (!(e->flags & M2N_ESTIMATOR_NO_HOLD)) {
        // The stored ratio is the unheld one, so a hold lasts one block: with threshold 0.5,
        // ratios 0.8, 0.2, 0.2 are used as 0.8, 0.8, 0.2.
        const float held = s->hold ? std::max(s->previous_ratio, ratio) : ratio;
        s->previous_ratio = ratio;
        s->hold = ratio > e->hold_threshold;
        ratio = held;
    }

    const bool fixed = (e->flags & M2N_ESTIMATOR_FIXED_KNEE) != 0;
    const float knee = (fixed || s->knee_state) ? e->knee_low : e->knee_high;
    const float below = std::min(ratio * knee, 1.0f);
    // Under the knee the first factor stays at 1 / knee and only the second moves, so the curve
    // has no jump where ratio * knee reaches 1.
    const float g = std::pow(ratio / below, e->upper_exponent) * std::pow(below, e->lower_exponent);
    if (!fixed) {
        // The gap between 0.99 and 1 stops the state from toggling on tiny changes; the min above
        // yields exactly 1, so the equality test can succeed.
        if (s->knee_state == 0 && below < 0.99f) s->knee_state = 1;
        else if (s->knee_state == 1 && below == 1.0f) s->knee_state = 0;
    }

    const float c = g > s->gain ? e->attack : e->release;
    s->gain = (1.0f - c) * s->gain + c * g;
    return std::max(e->floor, s->gain) * e->out_gain;
}

void m2n_estimator_reset(const m2n_estimator* estimator, m2n_estimator_history* history)
{
    (void)estimator;
    m2n_estimator_history* s = history;
    s->gain = 1.0f;
    std::fill(s->ring, s->ring + M2N_ESTIMATOR_RING, 0.0f);
    s->hold = 0;
    s->previous_ratio = 1.0f;
    if (s->position < 0 || s->position >= M2N_ESTIMATOR_RING) s->position = 0;
    if (s->knee_state != 0 && s->knee_state != 1) s->knee_state = 0;
}
