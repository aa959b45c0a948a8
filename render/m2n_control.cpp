// The control block of the upmix renderer and its translation into the tuning.
#include <cmath>

#include "render/m2n_api.h"

namespace {

// Slider position to a level: 12 dB per unit above the middle, 20 dB below.
float slider_dB(float x) { return x >= 0.5f ? (x - 0.5f) * 12.0f : -(0.5f - x) * 20.0f; }

struct Reflection {
    float er_ms, r_gain_dB, rt60_ms;
};

// Clarity bands without a reflection table.
const Reflection kFixedReflections[4] = {
    {40, -3, 800},
    {40, -4, 600},
    {40, -5, 400},
    {40, -6, 300},
};

}  // namespace

// Overwrites the tuning fields that depend on the control and leaves the others alone; gain
// weights, exponents and the taps flag are read from the tuning. The output gain is a running sum,
// so it starts at 0 and the depth part, which assigns, must come before immersion and clarity,
// which add. Repeated calls therefore do not accumulate.
void m2n_apply_control(const m2n_control* k, m2n_tuning* t)
{
    t->output_gain_dB = 0;
    if (k->flags & M2N_CTRL_DISABLED) t->flags &= ~M2N_ENABLED;
    else t->flags |= M2N_ENABLED;

    t->spectral.center_reduction = k->center != 0 ? 1.0f - (float)k->center / 255.0f : 1.0f;

    if (k->depth != 0) {
        const float x = (float)k->depth / 255.0f;
        if (t->flags & M2N_TAPS_FRONT)
            t->output_gain_dB = std::pow(x, t->depth_gain_exponent) * t->depth_gain_weight;
        // A depth of 255 gives 6 - 19 = -13 dB. Zero skips the slider law and drops to -120 dB.
        t->depth_level_dB = t->depth_side_level_dB = slider_dB(x) - 19.0f;
    } else {
        t->depth_level_dB = t->depth_side_level_dB = -120.0f;
        t->output_gain_dB = 0;
    }

    if (k->immersion != 0) {
        const float x = (float)k->immersion / 255.0f;
        t->output_gain_dB += std::pow(x, t->immersion_gain_exponent) * t->immersion_gain_weight;
        t->immersion_level_dB = slider_dB(x) + 3.0f;
    } else {
        t->immersion_level_dB = -120.0f;
    }

    const float high = (float)k->immersion_high / 255.0f - 0.5f;
    t->immersion_ls_Hz = 2000;
    // The two gains move in opposite directions and tilt the sound: 255 gives -2 and +4 dB, 0
    // gives +2 and -4 dB.
    t->immersion_ls_dB = -4.0f * high;
    t->immersion_hs2_Hz = 10000;
    t->immersion_hs2_dB = 8.0f * high;

    const float g = (float)k->immersion_size / 255.0f;
    // Both halves meet at 1: g = 0 gives 0.5, g = 0.5 gives 1 and g = 1 gives 2.
    const float size = g >= 0.5f ? (g - 0.5f) * 2.0f + 1.0f : g + 0.5f;
    t->clarity.flags |= M2N_CLARITY_LEVEL_CURVE;
    t->room_size_a = 0.47f * size;
    t->room_size_b = 0.94f * size;

    // The top value fixes the level at 1 and switches the measure off; any other value switches it
    // back on.
    if (k->clarity_level == 255) {
        t->clarity.level = 1.0f;
        t->clarity.flags &= ~M2N_CLARITY_MEASURE;
    } else {
        t->clarity.level = (float)k->clarity_level / 255.0f;
        t->clarity.flags |= M2N_CLARITY_MEASURE;
    }

    if (k->clarity != 0) {
        const float c = (float)k->clarity / 255.0f;
        t->clarity.flags |= M2N_CLARITY_ON;
        t->clarity.amount = c;
        t->output_gain_dB += std::pow(c, t->clarity_gain_exponent) * t->clarity_gain_weight;
        for (int b = 0; b < 4; ++b) {
            m2n_estimator_tuning& e = t->clarity.estimator[b];
            if (k->reflections_on == 1) {
                // Steps of 8, 30 and 16 give 40 ms, -3 dB and 800 ms, the same as band 0 of the
                // fixed table, which applies for any switch value other than 1.
                e.er_ms = (float)k->er_steps[b] * 5.0f;
                e.r_gain_dB = (float)k->r_gain_steps[b] * -0.1f;
                e.rt60_ms = (float)k->rt60_steps[b] * 50.0f;
            } else {
                e.er_ms = kFixedReflections[b].er_ms;
                e.r_gain_dB = kFixedReflections[b].r_gain_dB;
                e.rt60_ms = kFixedReflections[b].rt60_ms;
            }
        }
    } else {
        // Only the flag changes; amount and estimator values keep their last setting.
        t->clarity.flags &= ~M2N_CLARITY_ON;
    }

    // Set before the branches because stereo with level mode replaces it with -20.
    t->low_side_dB = -10;
    if (k->flags & M2N_CTRL_STEREO) {
        t->level.direct_margin_dB = -3;
        t->band.level_tuning.direct_margin_dB = -10;
        t->immersion_center_level_dB = -20;
        t->depth_center_level_dB = -12;
        if (k->flags & M2N_CTRL_LEVEL_MODE) {
            t->immersion_center_level_dB = -60;
            t->depth_center_level_dB = -60;
            t->low_side_dB = -20;
        }
    } else {
        t->level.direct_margin_dB = 0;
        t->band.level_tuning.direct_margin_dB = 0;
        t->immersion_center_level_dB = -10;
        t->depth_center_level_dB = -6;
    }
    t->depth_split_dB = (k->flags & M2N_CTRL_LEVEL_MODE) ? 9.8f : -9.8f;

    // For balance and both trims 128 is neutral; an input trim of 148 gives +10 dB, a centre trim
    // of 148 gives +2 dB.
    t->balance_deg = (float)k->balance - 128.0f;
    t->input_gain_dB = ((float)k->input_trim - 128.0f) * 0.5f;
    t->center_gain_dB = t->spectral.center_level_dB = ((float)k->center_trim - 128.0f) * 0.1f;
}
