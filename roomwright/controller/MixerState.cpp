/*
 * Gives a mixer record its start-up values by zeroing all of it and then writing the settings that
 * start at something else, so a field not assigned here starts at zero.
 */
#include "roomwright/controller/MixerState.h"

#include "common/roomfit.h"

#include <cstring>

static_assert(kClarityBands == ROOMFIT_BANDS, "the room-decay fit works on the mixer's clarity bands");

namespace
{
const float kClarityErMs[kClarityBands] = {40.0f, 40.0f, 40.0f, 40.0f};
const float kClarityGainDb[kClarityBands] = {-3.0f, -4.0f, -5.0f, -6.0f};
const float kClarityRt60Ms[kClarityBands] = {800.0f, 600.0f, 400.0f, 300.0f};
} // namespace

void initMixerState(MixerState& mixer)
{
    // Has to come first, as it wipes the whole record; it also clears any padding, which matters
    // for records compared as bytes.
    std::memset(&mixer, 0, sizeof mixer);
    mixer.neq = kMixerEqSlotsMin;
    // Covers the slots past neq too, so raising neq later brings in slots that are off with Q 1,
    // not Q 0.
    for (auto& channel : mixer.eq)
        for (EqSlot& slot : channel)
            slot = {0, 2000.0f, 0.0f, 1.0f};
    mixer.bass_freq = 100.0f;
    mixer.treble_freq = 6000.0f;
    mixer.cross_over_1 = {1, 80.0f, 0, 0, 0, 0};
    mixer.cross_over_2 = {1, 100.0f, 0, 0, 0, 0};
    mixer.center = 1.0f;
    mixer.depth = 0.5f;
    mixer.immersion = 0.5f;
    mixer.immersion_high = 0.5f;
    mixer.immersion_size = 0.5f;
    // Step 8 of 26, about 0.31.
    mixer.clarity = 8.0f / 26.0f;
    mixer.trm_on = 1;
    mixer.center_xo_Hz = 105.0f;
    mixer.center_in_dmx = 1;
    for (int b = 0; b < kClarityBands; ++b) {
        mixer.er_ms[b] = kClarityErMs[b];
        mixer.r_gain_dB[b] = kClarityGainDb[b];
        mixer.r_rt60_ms[b] = kClarityRt60Ms[b];
    }
    mixer.spk_L = 1;
    mixer.spk_R = 2;
}
