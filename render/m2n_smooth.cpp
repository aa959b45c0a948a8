/*
 * Turns times into one-pole coefficients and levels into gains and back; nothing is stored here,
 * so callers keep the followed value and pass it in again.
 */
#include "render/m2n_smooth.h"

#include <algorithm>
#include <cmath>

float m2n_time_coef(float samples, float time_ms, float sample_rate)
{
    const double span = (double)time_ms * 0.001 * sample_rate;
    // Written as a negated test so that a NaN span gives 1 as well.
    if (!(span > 0.0)) return 1.0f;
    return (float)(1.0 - std::exp(-(double)samples / span));
}

float m2n_time_coef_above(float samples, float time_ms, float sample_rate)
{
    if (!(time_ms > 0.01f)) return 1.0f;
    return m2n_time_coef(samples, time_ms, sample_rate);
}

float m2n_follow(float y, float x, float rise, float fall, float step, float share)
{
    const float c = x > y ? rise : fall;
    // From y = 0 a level can only rise through share, as y * step is 0 there.
    return std::min(x, y * step + share * x) * c + (1.0f - c) * y;
}

float m2n_db_to_gain(float db) { return (float)std::pow(10.0, (double)db / 20.0); }

float m2n_db_to_power(float db) { return (float)std::pow(10.0, (double)db / 10.0); }

float m2n_power_to_db(float energy)
{
    return 10.0f * std::log10(std::max(energy, M2N_ENERGY_FLOOR));
}

int m2n_peak_window(int block_length, float sample_rate, float window_ms)
{
    const long wanted = std::lround(0.001 * sample_rate * window_ms);
    const long limit = std::max(1L, std::min(wanted, (long)block_length));
    // With 512 samples at 48000 Hz, 5 ms wants 240 samples: 512 halves to 256, then to 128.
    int w = block_length;
    while (w > limit) w /= 2;
    return std::max(w, 1);
}
