// The start-up mixer, read off the mixer's start-up column.
#include "roomwright/controller/MixerState.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(MixerState, StartUpValues)
{
    MixerState m;
    std::memset(&m, 0x5a, sizeof m); // leftovers must not survive
    initMixerState(m);

    EXPECT_EQ(m.neq, 6);
    // All slots of all channels must be set, not just the 6 that neq puts in use.
    for (int c = 0; c < kMixerChannels; ++c)
        for (int s = 0; s < kMixerEqSlots; ++s) {
            const EqSlot& e = m.eq[c][s];
            EXPECT_EQ(e.type, 0);
            EXPECT_EQ(e.freq, 2000.0f);
            EXPECT_EQ(e.gain, 0.0f);
            EXPECT_EQ(e.qfct, 1.0f);
            EXPECT_EQ(m.grps[c][s], 0);
        }

    // Holds a reference into m, not a copy, so the rows are valid only while m exists.
    struct Crossover { const CrossoverSettings& x; int order; float f; };
    for (const Crossover& row : {Crossover{m.cross_over_1, 1, 80.0f}, Crossover{m.cross_over_2, 1, 100.0f}}) {
        EXPECT_EQ(row.x.order, row.order);
        EXPECT_EQ(row.x.f_Hz, row.f);
        EXPECT_EQ(row.x.lp_inv + row.x.f_overlap + row.x.lp_off + row.x.hp_off, 0);
    }

    // One row per value, with the name for the failure message. The integer members are cast
    // because braces do not allow an int variable to narrow to float.
    struct Value { const char* name; float got, want; };
    const Value values[] = {
        {"bass_freq", m.bass_freq, 100.0f},      {"treble_freq", m.treble_freq, 6000.0f},
        {"center", m.center, 1.0f},              {"depth", m.depth, 0.5f},
        {"immersion", m.immersion, 0.5f},        {"immersion_high", m.immersion_high, 0.5f},
        {"immersion_size", m.immersion_size, 0.5f}, {"clarity", m.clarity, 8.0f / 26.0f},
        {"center_xo_Hz", m.center_xo_Hz, 105.0f}, {"trm_on", (float)m.trm_on, 1.0f},
        {"center_in_dmx", (float)m.center_in_dmx, 1.0f}, {"apply_eq", (float)m.apply_eq, 0.0f},
        {"gain_trim[15]", m.gain_trim[15], 0.0f}, {"spk_gain[3]", m.spk_gain[3], 0.0f},
        {"er_ms[0]", m.er_ms[0], 40.0f},         {"er_ms[3]", m.er_ms[3], 40.0f},
        {"r_gain_dB[0]", m.r_gain_dB[0], -3.0f}, {"r_gain_dB[1]", m.r_gain_dB[1], -4.0f},
        {"r_gain_dB[2]", m.r_gain_dB[2], -5.0f}, {"r_gain_dB[3]", m.r_gain_dB[3], -6.0f},
        {"r_rt60_ms[0]", m.r_rt60_ms[0], 800.0f}, {"r_rt60_ms[1]", m.r_rt60_ms[1], 600.0f},
        {"r_rt60_ms[2]", m.r_rt60_ms[2], 400.0f}, {"r_rt60_ms[3]", m.r_rt60_ms[3], 300.0f},
    };
    // Exact comparison works because the expected values are floats too: 8.0f / 26.0f is rounded
    // to float just as the stored clarity is.
    for (const Value& v : values)
        EXPECT_EQ(v.got, v.want) << v.name;
    EXPECT_EQ(m.spk_L, 1u);
    EXPECT_EQ(m.spk_R, 2u);
}

// Fixes the byte sizes of the records, so that an added field, a wider type or padding shows up
// here.
TEST(MixerState, RecordLayout)
{
    // 16 channels of 22 slots, each slot four 32-bit fields.
    EXPECT_EQ(sizeof(EqSlot), 16u);
    // 16 x 22 x 16 = 5632 bytes; the link groups below take 16 x 22 x 4 = 1408. sizeof reads the
    // member's type, so no mixer is needed.
    EXPECT_EQ(sizeof(MixerState::eq), 16u * 22u * sizeof(EqSlot));
    EXPECT_EQ(sizeof(MixerState::grps), 16u * 22u * 4u);
    EXPECT_EQ(sizeof(CrossoverSettings), 24u);
}
