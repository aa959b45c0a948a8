/*
 * Copies the headphone subwoofer and equaliser settings of the noise record into a renderer
 * configuration that the caller owns. The two functions write separate fields, so either may run
 * first, and whatever else the configuration holds, other flag bits included, stays as it was.
 */
#include "roomwright/audio/HeadphoneSettings.h"

#include <cmath>

void applyBinauralSubs(const NoiseSettings& noise, OvHrtfConfig& config)
{
    // The second subwoofer depends on the first: with binaural_sub_on at zero both flags are
    // cleared, whatever binaural_sub2_on holds.
    if (noise.binaural_sub_on) {
        config.flags |= OV_HRTF_SUB1 | OV_HRTF_SUB_COMPRESSOR | OV_HRTF_SUB_LIMITER;
        if (noise.binaural_sub2_on)
            config.flags |= OV_HRTF_SUB2;
    } else {
        config.flags &= ~(OV_HRTF_SUB1 | OV_HRTF_SUB2);
    }

    // Filled by position below, so the field order must match both initialisers.
    struct Sub { float hz, db, ext_db, ms, cthr_db, cratio, lthr_db; };
    const Sub subs[OV_HRTF_MAX_SUBS] = {
        {noise.binaural_sub_Hz, noise.binaural_sub_dB, noise.binaural_sub_ext_dB, noise.binaural_sub_ms,
         noise.binaural_sub_Cthr_dB, noise.binaural_sub_Cratio, noise.binaural_sub_Lthr_dB},
        {noise.binaural_sub2_Hz, noise.binaural_sub2_dB, noise.binaural_sub2_ext_dB, noise.binaural_sub2_ms,
         noise.binaural_sub2_Cthr_dB, noise.binaural_sub2_Cratio, noise.binaural_sub2_Lthr_dB},
    };
    for (int k = 0; k < OV_HRTF_MAX_SUBS; ++k) {
        // Whole hertz, truncated; a value beyond int is no frequency.
        const float hz = subs[k].hz;
        // Converting a float outside int's range is undefined, hence the test first: 80.7 gives
        // 80, while NaN and 2e9 give 0.
        config.sub_lowpass[k] = std::isfinite(hz) && std::fabs(hz) < 1e9f ? (int)hz : 0;
        config.sub_mix_gain[k] = subs[k].db;
        config.sub_input_gain[k] = subs[k].ext_db;
        config.sub_offset[k] = subs[k].ms;
        config.sub_threshold[k] = subs[k].cthr_db;
        config.sub_ratio[k] = subs[k].cratio;
        config.sub_limit[k] = subs[k].lthr_db;
    }
}

void applyHeadphoneEq(const NoiseSettings& noise, OvHrtfConfig& config)
{
    config.headphone_low_freq = noise.hp_eq_ls_Hz;
    config.headphone_low_gain = noise.hp_eq_ls_dB;
    config.headphone_high_freq = noise.hp_eq_hs_Hz;
    config.headphone_high_gain = noise.hp_eq_hs_dB;
}
