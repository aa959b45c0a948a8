/*
 * Turns block energy peaks into a limiter gain target and a smoothing coefficient, once per block.
 * The value from m2n_peak_block goes to m2n_peak_target, which moves the followers held in the
 * memory. m2n_peak_gain_coef then compares that target with the smoothed gain, which the caller
 * has to advance itself.
 */
#include "render/m2n_peak.h"

#include <algorithm>
#include <cmath>

#include "render/m2n_smooth.h"

void m2n_peak_reset(m2n_peak_memory* memory)
{
    memory->tracked = 1.0f;
    memory->gain = 1.0f;
    memory->last_peak = 100.0f;
}

float m2n_peak_block(const float* d0, const float* d1, int count, int window)
{
    const int w = std::max(window, 1);
    float best = M2N_ENERGY_FLOOR;
    for (int start = 0; start < count; start += w) {
        const int end = std::min(start + w, count);
        float sum = 0.0f;
        for (int i = start; i < end; ++i) sum += d0[i] * d0[i] + d1[i] * d1[i];
        best = std::max(best, sum);
    }
    return best;
}

float m2n_peak_target(const m2n_peak* peak, m2n_peak_memory* memory, float block_peak)
{
    const m2n_peak* p = peak;
    m2n_peak_memory* s = memory;
    float pk = block_peak;
    if (p->hold) {
        const float held = std::max(pk, s->last_peak);
        s->last_peak = pk;
        pk = held;
    }
    // An onset lifts the tracked peak in steps: with tracked 1, pk 100 and step 2 the follower
    // aims at min(100, 2 + 4) = 6.
    if (pk > s->tracked)
        s->tracked = (1.0f - p->tracked_rise) * s->tracked +
                     p->tracked_rise * std::min(pk, s->tracked * p->step + 0.04f * pk);
    else
        s->tracked = (1.0f - p->tracked_fall) * s->tracked + p->tracked_fall * pk;
    s->tracked = std::max(s->tracked, M2N_ENERGY_FLOOR);
    const float c = pk > s->current ? p->current_rise : p->current_fall;
    s->current = std::max((1.0f - c) * s->current + c * pk, M2N_ENERGY_FLOOR);

    const float v = m2n_power_to_db(s->tracked) + p->margin_dB - m2n_power_to_db(s->current);
    return std::max(p->floor, m2n_db_to_gain(std::min(v, 0.0f) * p->ratio)) * p->out_gain;
}

float m2n_peak_gain_coef(const m2n_peak* peak, const m2n_peak_memory* memory, float target)
{
    // With target 0.5 and margin 1.2, a gain of 0.7 takes the attack, while 0.55 still falls at
    // the release rate.
    return memory->gain >= target * peak->attack_margin ? peak->gain_attack : peak->gain_release;
}
