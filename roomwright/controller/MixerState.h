// The mixer: every processing setting of the device's mixer as Roomwright
// edits it. One plain record without pointers, copied and compared as a whole:
// the working project's `mixer`, the applied `currentMixer`, the ten DSP
// presets and the backup of the main configuration while a preset is edited.
#pragma once

#include "common/calib_context.h"

#include <cstdint>
#include <type_traits>

constexpr int kMixerChannels = MEZ_MAX_SPKS; // loudspeaker channels of a mixer
constexpr int kMixerEqSlots = MEZ_MAX_EQS;   // equaliser slots per channel
constexpr int kMixerEqSlotsMin = 6;          // the device holds six per output
// The calibration library takes the mixer's slots and two of its own per
// channel, so a mixer may use at most this many.
constexpr int kMixerLibrarySlots = 2;
constexpr int kMixerEqSlotsUsable = MEZ_MAX_EQS - kMixerLibrarySlots;
constexpr int kClarityBands = 4;             // bands of the clarity room model

// One equaliser slot.
struct EqSlot
{
    int32_t type; // mez_eq_type 0 (off) .. 36; 10, 12, 15, ... are second sections
    float freq;   // Hz
    float gain;   // dB
    float qfct;   // quality factor
};

// One crossover of the bass management.
struct CrossoverSettings
{
    int32_t order;     // 1 "Order 2 BW", 2 "Order 3 BW", 3 "Order 4 BW", 4 "Order 2 LR", 5 "Order 4 LR"
    float f_Hz;        // crossover frequency
    int32_t lp_inv;    // low-pass output inverted
    int32_t f_overlap; // low and high pass spread apart
    int32_t lp_off;    // low pass off
    int32_t hp_off;    // high pass off
};

struct MixerState
{
    int32_t neq;              // slots in use per channel, 6..22
    int32_t apply_trim;       // apply gain, delay and polarity
    int32_t apply_eq;         // apply the equalisers
    float apply_eq_gain;      // dB, the device's EQ-on gain
    int32_t apply_tc;         // apply the tone control
    int32_t ch2_uses_ch1_del; // "LR delay sync"
    float gain_trim[kMixerChannels];  // dB, -12.1 = off
    float delay_trim[kMixerChannels]; // ms, -50..50
    int32_t polarity[kMixerChannels]; // 1 = inverted
    EqSlot eq[kMixerChannels][kMixerEqSlots];
    int32_t grps[kMixerChannels][kMixerEqSlots]; // link group per slot, 0 = not linked
    float bass_freq;   // tone control, Hz
    float bass_gain;   // dB
    float treble_freq; // Hz
    float treble_gain; // dB
    int32_t apply_bm;  // apply bass management and crossovers
    int32_t spk_size[kMixerChannels]; // 0 "Large", 1 "Small 1", 2 "Small 2"
    int32_t limiter;   // 0 off, 1 subwoofers, 2 all outputs
    CrossoverSettings cross_over_1;
    CrossoverSettings cross_over_2;
    float bass_gain_dB;    // bass management level
    float bass_hp_Hz;      // subsonic filter, off below 20 Hz
    int32_t ignore_sub;    // bass management ignores the subwoofers
    float sub_overhead_dB; // 0.5 dB steps on the page
    int32_t apply_corvastic; // apply the upmix processing
    float center;          // 0..1 in steps of 1/26
    float center_gain_dB;
    float depth;           // 0..1 in steps of 1/26
    float immersion;       // 0..1 in steps of 1/26
    float immersion_high;  // 0..1
    float immersion_size;  // 0..1
    float clarity;         // 0..1 in steps of 1/26
    int32_t mono_upmix;
    int32_t clarity_tuning; // the four bands below are in use
    int32_t trm_on;         // switch of the upmix processing
    int32_t center_eq;
    int32_t center_xo;
    float center_xo_Hz;
    int32_t broadcast_upmix;
    int32_t center_in_dmx;  // the centre is part of the downmix
    float lfe_gain_dB;
    float er_ms[kClarityBands];     // early-reflection time per clarity band
    float r_gain_dB[kClarityBands]; // reverberation gain per band
    float r_rt60_ms[kClarityBands]; // reverberation time per band
    float gain_dB;   // Testing page gain
    uint64_t spk_L;  // loudspeakers playing the left signal on the Testing page
    uint64_t spk_R;  // loudspeakers playing the right signal
    float spk_gain[kMixerChannels]; // dB per loudspeaker on the Testing page
    float hp_immersive_on_gain;     // dB of the headphones while the upmix is on
};

static_assert(std::is_trivially_copyable<MixerState>::value, "copied and compared as bytes");
static_assert(std::is_standard_layout<MixerState>::value, "copied and compared as bytes");

// Clears the whole record, then writes the start-up mixer: six slots in use,
// every slot off at 2000 Hz, 0 dB, Q 1; crossovers {1, 80 Hz} and {1, 100 Hz}.
void initMixerState(MixerState& mixer);
