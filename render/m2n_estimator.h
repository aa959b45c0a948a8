// Reverberation estimator of the upmix renderer.
//
// The room is modelled as an early part of er_ms with gain r_gain_dB and an
// exponential decay of rt60_ms. From the recent block energies of one channel
// a 140-tap kernel predicts how much of the current block energy is late
// (reverberant); the gain lowers the signal when late energy dominates.
// One coefficient record serves any number of channel histories.
// No allocation; caller-owned records.
#pragma once

#define M2N_ESTIMATOR_TAPS 140
#define M2N_ESTIMATOR_RING (M2N_ESTIMATOR_TAPS - 1)

// Estimator flags.
enum {
    M2N_ESTIMATOR_OFF = 0x1,         // the gain is the output gain alone
    M2N_ESTIMATOR_NO_HOLD = 0x2,     // no hold of the previous ratio
    M2N_ESTIMATOR_FIXED_KNEE = 0x4,  // always the low knee factor
    M2N_ESTIMATOR_NORMALISE = 0x8    // late-weight normalisation of the kernel sum
};

// Tuning, 13 fields of 32 bits in this order.
struct m2n_estimator_tuning {
    int flags;             // M2N_ESTIMATOR_*
    float out_gain_dB;     // output gain Go (1 with M2N_ESTIMATOR_OFF)
    float er_ms;           // early time, ms (>= 0)
    float r_gain_dB;       // reflection gain of the early part, power dB (<= 0)
    float rt60_ms;         // decay time, ms (>= 0)
    float late_weight_dB;  // weight W of the predicted late energy, power dB
    float upper_exponent;  // exponent of the gain curve above the knee
    float lower_exponent;  // exponent of the gain curve below the knee
    float knee_low;        // knee factor after a knee crossing, and hold threshold
    float knee_high;       // knee factor at rest
    float floor_dB;        // lowest gain, dB
    float attack_ms;       // smoothing while the gain rises, ms (<= 0.01: none)
    float release_ms;      // smoothing while the gain falls, ms (<= 0.01: none)
};

// Coefficients, derived by m2n_estimator_update.
struct m2n_estimator {
    int flags;
    float sample_rate;    // Hz
    int block_length;     // n, samples per m2n_estimator_gain call
    float out_gain;       // Go, linear
    float late_weight;    // W, linear power
    float floor;          // F, linear
    float upper_exponent;
    float lower_exponent;
    float knee_low;       // Kl
    float knee_high;      // Kh
    float attack;         // per-block coefficient
    float release;        // per-block coefficient
    float kernel[M2N_ESTIMATOR_TAPS];
    float hold_threshold;
};

// One channel's memory (144 words).
struct m2n_estimator_history {
    float gain;                        // smoothed gain
    int position;                      // ring slot the next energy goes to
    float ring[M2N_ESTIMATOR_RING];    // past block energies
    int hold;                          // hold flag
    float previous_ratio;
    int knee_state;                    // 0 at rest, 1 after a knee crossing
};

// ---- Set-up ----

// Stores rate and block length, derives the coefficients from tuning and
// resets history. Returns 0.
int m2n_estimator_init(m2n_estimator* estimator, m2n_estimator_history* history,
                       const m2n_estimator_tuning* tuning, float sample_rate,
                       int block_length);

// Derives every coefficient and the kernel from tuning (rate and block length
// as stored). Touches no history.
void m2n_estimator_update(m2n_estimator* estimator, const m2n_estimator_tuning* tuning);

// ---- Processing (real-time safe) ----

// Gain for one block of a channel whose block energy is energy (>= 0).
float m2n_estimator_gain(const m2n_estimator* estimator, m2n_estimator_history* history,
                         float energy);

// ---- Reset ----

// Smoothed gain 1, ring cleared, hold flag 0, previous ratio 1; ring position
// and knee state keep their values (brought into range when out of it).
void m2n_estimator_reset(const m2n_estimator* estimator, m2n_estimator_history* history);
