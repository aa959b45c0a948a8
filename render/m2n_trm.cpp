/*
 * Turns the peak of each block into one target gain and moves a signal pair towards it sample by
 * sample. The peak helpers measure the block and choose target and coefficient, while the smoothed
 * gain is carried from block to block in the memory record. Set-up must come before processing.
 */
#include "render/m2n_trm.h"

static const m2n_trm_tuning trm_defaults = {
    0,       // flags
    0.0f,    // out_gain_dB
    30.0f,   // peak_rise_ms
    500.0f,  // peak_fall_ms
    12.0f,   // peak_step_dB
    0.0f,    // instant_rise_ms
    0.0f,    // instant_fall_ms
    -4.0f,   // peak_margin_dB
    1.0f,    // peak_ratio
    -12.0f,  // peak_floor_dB
    0.5f,    // gain_attack_ms
    5.0f,    // gain_release_ms
    3.0f,    // attack_margin_dB
    1,       // peak_hold
    12.0f,   // peak_window_ms
};

void m2n_trm_defaults(m2n_trm_tuning* tuning) { *tuning = trm_defaults; }

int m2n_trm_setup(const m2n_trm_tuning* tuning, float sample_rate, int block_length,
                  m2n_trm* trm, m2n_trm_memory* memory)
{
    // Rate and block length are stored first because m2n_trm_update reads them from trm.
    trm->sample_rate = sample_rate;
    trm->block_length = block_length;
    m2n_trm_update(tuning, trm);
    m2n_trm_reset(memory);
    return 0;
}

void m2n_trm_update(const m2n_trm_tuning* tuning, m2n_trm* trm)
{
    trm->flags = tuning->flags;
    m2n_peak_update(&trm->peak, tuning, tuning->out_gain_dB, trm->sample_rate, trm->block_length);
}

void m2n_trm_process(const m2n_trm* trm, m2n_trm_memory* memory, float* const* signal,
                     float* const* detector, float* const* out)
{
    const int n = trm->block_length;
    float* const* d = detector ? detector : signal;
    float target = 1.0f;
    // When switched off, the gain still approaches 1 through the loop below instead of being set
    // to it.
    if (!(trm->flags & M2N_TRM_OFF))
        target = m2n_peak_target(&trm->peak, memory, m2n_peak_block(d[0], d[1], n, trm->peak.window));
    const float c = m2n_peak_gain_coef(&trm->peak, memory, target);
    float gain = memory->gain;
    for (int i = 0; i < n; ++i) {
        // From gain 1 with c = 0.25 and target 0.5, the first two samples get 0.875 and 0.78125.
        gain = (1.0f - c) * gain + c * target;
        out[0][i] = gain * signal[0][i];
        out[1][i] = gain * signal[1][i];
    }
    memory->gain = gain;
}

void m2n_trm_reset(m2n_trm_memory* memory) { m2n_peak_reset(memory); }
