// The bass-signal plan of the analysis views, case by case against answers
// worked out by hand from the rule: loudspeakers in no copy group or sources
// of one are subwoofers (in `subs`), small (size not 0) or large; with
// subwoofers they take the bass (the overview gives it to the large
// loudspeakers instead when "ignore_sub" is set), without them the large
// loudspeakers do, all loudspeakers when none is large, each set at
// -15 log10(its size) dB; the centre takes the front pair's bass when there
// are subwoofers, more than two other loudspeakers, large front loudspeakers,
// loudspeaker 2 not large and a loudspeaker named "FC".
#include "roomwright/controller/BassSignalPlan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int L = 0, S = 1, SUB = -1; // large, small, subwoofer
// -15 log10(n) dB for n loudspeakers sharing the bass.
constexpr float kTwo = -4.51545f, kThree = -7.15682f, kFour = -9.03090f;

struct Case
{
    const char* what;
    BassView view;
    std::vector<int> speakers; // L, S or SUB per loudspeaker
    bool ignoreSub;
    int fc;                    // loudspeaker named "FC", -1 none
    uint64_t copyGroup;        // members of copy group 1, its source the lowest
    // The expected plan.
    uint64_t receivers;
    float correctionDb;
    bool centre;
};

const Case kCases[] = {
    {"five large and a subwoofer", BassView::Overview, {L, L, L, L, L, SUB}, false, 2, 0, 0b100000, 0.0f, false},
    {"small centre between large fronts: it takes their bass", BassView::Overview, {L, L, S, SUB, S}, false, 2, 0,
     0b01000, 0.0f, true},
    {"the same without a loudspeaker named FC", BassView::Overview, {L, L, S, SUB, S}, false, -1, 0, 0b01000, 0.0f,
     false},
    {"the overview ignoring the subwoofer: the two large ones share", BassView::Overview, {L, L, S, SUB, S}, true, 2,
     0, 0b00011, kTwo, false},
    {"time domain does not ignore the subwoofer", BassView::TimeDomain, {L, L, S, SUB, S}, true, 2, 0, 0b01000, 0.0f,
     true},
    {"clarity does not ignore the subwoofer", BassView::Clarity, {L, L, S, SUB, S}, true, 2, 0, 0b01000, 0.0f, true},
    {"a small front loudspeaker: no centre", BassView::Overview, {S, L, S, SUB, S}, false, 2, 0, 0b01000, 0.0f, false},
    {"only two loudspeakers beside the subwoofer: no centre", BassView::Overview, {L, L, SUB}, false, 1, 0, 0b100,
     0.0f, false},
    {"no subwoofer: the three large ones share", BassView::Overview, {L, L, L, S, S}, false, 2, 0, 0b00111, kThree,
     false},
    {"no subwoofer, all small: all four share", BassView::TimeDomain, {S, S, S, S}, false, -1, 0, ~0ULL, kFour,
     false},
    {"a copy target counts as its source, not as large", BassView::Clarity, {L, L, L, S, L}, false, -1, 0b11000,
     0b00111, kThree, false},
    {"the overview ignoring the subwoofer beside small ones only: they share", BassView::Overview, {S, S, SUB}, true,
     -1, 0, ~0ULL & ~0b100ULL, kTwo, false},
};
} // namespace

TEST(BassSignalPlan, ReceiversLevelAndCentreByView)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        MeasurementSettings m;
        std::memset(&m, 0, sizeof m);
        MixerState mixer;
        std::memset(&mixer, 0, sizeof mixer);
        m.nchan_spk = (int)c.speakers.size();
        for (int i = 0; i < m.nchan_spk; ++i) {
            if (c.speakers[(size_t)i] == SUB)
                m.subs |= 1ULL << i;
            else
                mixer.spk_size[i] = c.speakers[(size_t)i];
        }
        if (c.copyGroup != 0) {
            m.ch_cp[0] = c.copyGroup;
            m.ch_cp_src[0] = __builtin_ctzll(c.copyGroup);
        }
        m.center_channel = c.fc;
        mixer.ignore_sub = c.ignoreSub ? 1 : 0;

        const BassSignalPlan plan = planBassSignals(c.view, m, mixer, m.nchan_spk);
        EXPECT_EQ(plan.receivers, c.receivers);
        EXPECT_NEAR(plan.correctionDb, c.correctionDb, 1e-4f);
        EXPECT_EQ(plan.frontPair, c.centre ? 0b11u : 0u);
        EXPECT_EQ(plan.centre, c.centre ? c.fc : -1);
    }
}
