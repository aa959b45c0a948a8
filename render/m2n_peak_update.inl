// Template body of m2n_peak_update (included by m2n_peak.h).
#pragma once

#include "render/m2n_smooth.h"

template <class Tuning>
void m2n_peak_update(m2n_peak* peak, const Tuning* tuning, float gain_dB, float sample_rate,
                     int block_length)
{
    const Tuning* t = tuning;
    const float n = (float)block_length;
    const float fs = sample_rate;
    peak->out_gain = m2n_db_to_gain(gain_dB);
    peak->tracked_rise = m2n_time_coef(n, t->peak_rise_ms, fs);
    peak->tracked_fall = m2n_time_coef(n, t->peak_fall_ms, fs);
    peak->current_rise = m2n_time_coef(n, t->instant_rise_ms, fs);
    peak->current_fall = m2n_time_coef(n, t->instant_fall_ms, fs);
    peak->margin_dB = t->peak_margin_dB;
    peak->ratio = t->peak_ratio;
    peak->step = m2n_db_to_power(t->peak_step_dB);
    peak->floor = m2n_db_to_gain(t->peak_floor_dB);
    peak->gain_attack = m2n_time_coef(1.0f, t->gain_attack_ms, fs);
    peak->gain_release = m2n_time_coef(1.0f, t->gain_release_ms, fs);
    peak->attack_margin = m2n_db_to_gain(t->attack_margin_dB);
    peak->hold = t->peak_hold;
    peak->window = m2n_peak_window(block_length, fs, t->peak_window_ms);
}
