// Tuning defaults of the upmix renderer.
#include <cmath>
#include <cstring>

#include "render/m2n_core.h"

namespace {

const m2n_eq_cell kImmersionEq[6] = {{6050, 0, 3}, {870, 0, 1.6f}, {3670, 0, 1.3f},
                                     {280, 0, 3.6f}, {1900, 0, 2.1f}, {1110, 0, 2.6f}};
const m2n_eq_cell kDepthEq[6] = {{6580, 0, 1.1f}, {1440, 0, 1.9f}, {220, 0, 1.2f},
                                 {3560, 0, 2.1f}, {510, 0, 0.9f}, {860, 0, 2.6f}};
// Each tap has its own pair of pre-delay and all-pass time; two taps with equal pairs and gains
// would put out the same signal. The values are in seconds, whereas m2n_tap_times takes
// milliseconds: unscaled, 0.011 would become a delay of one sample at 48000 Hz.
const float kTapPredelay_s[M2N_DEPTH_TAPS] = {0.011f, 0.007f, 0.013f, 0.019f};
const float kTapAllpass_s[M2N_DEPTH_TAPS] = {0.005f, 0.009f, 0.011f, 0.007f};

}  // namespace

void m2n_tuning_defaults(m2n_tuning* t, float fs)
{
    // Clears everything first, so a field that is not set below is 0.
    std::memset(t, 0, sizeof *t);
    t->sample_rate = fs;
    // The smallest power of two that holds 10 ms: 480 samples at 48000 Hz give 512, 960 at 96000
    // Hz give 1024. fs must be above 0 for the logarithm.
    t->frame_length = 1 << (int)std::ceil(std::log2((double)fs * 10.0 * 0.001));
    t->flags = 0x042009FF;
    t->input_gain_dB = 0;
    t->balance_deg = 0;
    t->center_gain_dB = 0;
    t->output_gain_dB = 0;
    t->depth_gain_weight = -0.0f;
    t->depth_gain_exponent = 1.8f;
    t->immersion_gain_weight = -0.0f;
    t->immersion_gain_exponent = 3.0f;
    t->clarity_gain_weight = 0;
    t->clarity_gain_exponent = 1.8f;
    t->immersion_level_dB = 3;
    t->front_level_dB = 0;
    t->height_level_dB = 0;
    t->overhead_level_dB = 0;
    t->direct_room_level_dB = -3;
    t->front_pair_level_dB = 0;
    // -120 dB is one millionth in amplitude, so this level is practically silent by default.
    t->center_pair_level_dB = -120;
    t->immersion_center_level_dB = -20;
    t->pair_level_dB = 0;
    t->depth_level_dB = -19;
    t->depth_split_dB = -9.8f;
    t->depth_center_tap_dB = -120;
    t->depth_center_level_dB = -12;
    t->depth_balance_dB = 0;
    t->depth_side_level_dB = -19;
    t->side_shelf_Hz = 100;
    t->side_shelf_dB = -10;
    // The size comes from the source table, so table and field must keep the same element type and
    // length.
    std::memcpy(t->immersion_eq, kImmersionEq, sizeof kImmersionEq);
    t->immersion_hs_Hz = 16000;
    t->immersion_hs_dB = -12;
    std::memcpy(t->depth_eq, kDepthEq, sizeof kDepthEq);
    t->depth_hs1_Hz = 1400;
    t->depth_hs1_dB = -2;
    t->depth_hs2_Hz = 2000;
    t->depth_hs2_dB = -2.5f;
    t->level_lp_Hz = 3000;
    t->level_hp_Hz = 300;
    std::memcpy(t->tap_predelay_s, kTapPredelay_s, sizeof kTapPredelay_s);
    std::memcpy(t->tap_allpass_s, kTapAllpass_s, sizeof kTapAllpass_s);
    for (float& g : t->tap_gain) g = 0.6f;
    t->immersion_ls_Hz = 2000;
    t->immersion_ls_dB = 0;
    t->immersion_hs2_Hz = 10000;
    t->immersion_hs2_dB = 0;
    // These parts come from the stages' own default functions, so a change there also changes this
    // record.
    m2n_spectral_defaults(&t->spectral);
    m2n_clarity_defaults(nullptr, &t->clarity);
    m2n_band_defaults(nullptr, &t->band);
    m2n_level_defaults(&t->level);
    t->room_level_offset_dB = -8;
    t->low_side_dB = -10;
    t->room_size_a = 0.47f;
    t->room_size_b = 0.94f;
    t->dmx_center_gain_dB = 0;
}
