// Applying a mixer offline: broadcasts and flags, the clarity band levels,
// the calibration library's processing model read back from its context, the
// DSP preset switch and the live renderers.
#include "mixer_support.h"

#include "common/roomfit.h"
#include "render/m2n_api.h"
#include "render/ov_hrtf.h"
#include "roomwright/audio/BinauralPlayback.h"
#include "roomwright/tuning/CalibrateComponent.h"
#include "support/FatalExitTrap.h"
#include "support/RecordingListener.h"

#include <cmath>
#include <vector>

using mixertest::MixerFixture;
using mixertest::sameBytes;

namespace
{
using Changes = std::vector<int>;

// A snapshot of the delegate's recompute flags that can be compared in one check. The tests fill
// it by position, so a new flag must be added here, in operator== and in flagsOf() in the same
// order. Empty braces mean that no view is marked.
struct MixerViewFlags
{
    bool overview, waterfall, detail, distortion, timeDomain, clarity;
    bool operator==(const MixerViewFlags& o) const
    {
        return overview == o.overview && waterfall == o.waterfall && detail == o.detail
               && distortion == o.distortion && timeDomain == o.timeDomain && clarity == o.clarity;
    }
};

// The selection panel's "Normalize" value: every refresh reads it from the working state.
double shownNormalize(const juce::Component& panel)
{
    // Only direct children are searched, so the slider must sit on the panel itself.
    for (auto* c : panel.getChildren())
        if (auto* s = dynamic_cast<juce::Slider*>(c); s != nullptr && s->getName() == "normalize slider")
            return s->getValue();
    // NaN equals nothing, not even itself, so a missing slider fails the comparison in the test
    // instead of passing by chance.
    return std::nan("");
}

MixerViewFlags flagsOf(const MEZDelegate& d)
{
    return {d.recomputeOverview, d.recomputeWaterfall, d.recomputeDetail,
            d.recomputeDistortion, d.recomputeTimeDomain, d.recomputeClarity};
}

class MixerApplication : public MixerFixture
{
protected:
    // Tests attach the listener themselves, after their preparation, so it records just the
    // broadcasts they are about.
    RecordingListener listener;
};
} // namespace

TEST_F(MixerApplication, LightFormBroadcastsNothingAndLeavesTheFlags)
{
    CalibrateComponent calibrate(&delegate);
    delegate.addListener(&listener);
    delegate.project.display.normalize_dB = 12.0f; // edited, not applied
    // The flag is raised beforehand to show that the light form neither sets flags nor clears
    // those already set.
    delegate.recomputeDetail = true;
    MixerState m = delegate.project.mixer;
    m.gain_trim[1] = -3.5f;

    delegate.setMixerState(m, false);

    EXPECT_TRUE(sameBytes(currentMixer, m));
    EXPECT_TRUE(listener.changes.empty());
    EXPECT_EQ(flagsOf(delegate), (MixerViewFlags {false, false, true, false, false, false}));
    EXPECT_EQ(shownNormalize(calibrate), 12.0); // the selection controls were refreshed
}

TEST_F(MixerApplication, FullFormBroadcastsDisplayThenMixerBeforeTheSelectionRefresh)
{
    CalibrateComponent calibrate(&delegate);
    delegate.addListener(&listener);
    // An edit waiting in the working display state shows whether the selection panel was
    // refreshed, because the slider must then read 12.
    delegate.project.display.normalize_dB = 12.0f;
    MixerState m = delegate.project.mixer;
    // A cell is type, frequency in Hz, gain in dB and Q. Type 5 is a Bell.
    m.eq[0][0] = {5, 1000.0f, -4.0f, 2.0f};

    delegate.setMixerState(m, true);

    EXPECT_TRUE(sameBytes(currentMixer, m));
    // Comparing the list as a whole checks the order as well: display first, then mixer.
    EXPECT_EQ(listener.changes, (Changes {MEZDelegate::ChangeDisplay, MEZDelegate::ChangeMixer}));
    // The distortion view never recomputes for a mixer change.
    EXPECT_EQ(flagsOf(delegate), (MixerViewFlags {true, true, true, false, true, true}));
    EXPECT_EQ(shownNormalize(calibrate), 12.0);
}

TEST_F(MixerApplication, ClarityBandLevelsAreTheRoomModelsLevels)
{
    struct Row { float sfreq, er, gain, rt60; };
    const Row rows[] = {
        {48000.0f, 40.0f, -3.0f, 800.0f},
        {48000.0f, 5.0f, -20.0f, 100.0f},
        {44100.0f, 120.0f, -0.5f, 2000.0f},
        {96000.0f, 60.0f, -10.0f, 350.0f},
    };
    for (const Row& row : rows) {
        // The rate is set in the applied project, since the band levels depend on it as well as on
        // the mixer.
        currentProject.measurement.sfreq_Hz = row.sfreq;
        MixerState m = delegate.project.mixer;
        // The values move from band to band, so swapped bands would be noticed. In the first row,
        // band 0 has 40 ms, -3 dB and 800 ms, and band 1 has 50 ms, -4 dB and 850 ms.
        for (int b = 0; b < kClarityBands; ++b) {
            m.er_ms[b] = row.er + 10.0f * b;
            m.r_gain_dB[b] = row.gain - b;
            m.r_rt60_ms[b] = row.rt60 + 50.0f * b;
        }
        // The light form is enough here: the levels are brought up to date even when nothing is
        // broadcast.
        delegate.setMixerState(m, false);
        for (int b = 0; b < kClarityBands; ++b)
            EXPECT_NEAR(delegate.clarityBandLevels[b],
                        roomfit_model_level(row.sfreq, ROOMFIT_BLOCK, m.er_ms[b], m.r_gain_dB[b], m.r_rt60_ms[b]),
                        1e-4f)
                << "rate " << row.sfreq << " band " << b;
    }
}

TEST_F(MixerApplication, ApplyMarksTheClarityViewOnlyWhenAsked)
{
    delegate.applyMixerState(currentMixer, false);
    // The flag starts out false, so this shows that applying with false doesn't raise it.
    EXPECT_FALSE(delegate.recomputeClarity);
    delegate.applyMixerState(currentMixer, true);
    EXPECT_EQ(flagsOf(delegate), (MixerViewFlags {false, false, false, false, false, true}));
}

TEST_F(MixerApplication, ShowVerificationNeedsAVerification)
{
    delegate.addListener(&listener);
    // The option is on before the call, so the request has to switch it off and not merely decline
    // to switch it on.
    delegate.showVerification = true;
    delegate.setShowVerification(true);
    EXPECT_FALSE(delegate.showVerification);
    EXPECT_TRUE(listener.changes.empty());
    EXPECT_EQ(flagsOf(delegate), (MixerViewFlags {}));

    delegate.verificationChannelCount = 2;
    delegate.setShowVerification(true);
    EXPECT_TRUE(delegate.showVerification);
    // The order is the reverse of the full mixer form, which sends the display change first.
    EXPECT_EQ(listener.changes, (Changes {MEZDelegate::ChangeMixer, MEZDelegate::ChangeDisplay}));
    // Here the distortion view is marked too, unlike after a mixer change.
    EXPECT_EQ(flagsOf(delegate), (MixerViewFlags {true, true, true, true, true, true}));
}

TEST_F(MixerApplication, PowerToDecibels)
{
    // 10 log10 of the power, held at 1e-20 (-200 dB).
    const float power[] = {1.0f, 100.0f, 1e-3f, 2.0f, 0.0f, -5.0f, 1e-25f};
    // A power of 1e-3 gives 10 * -3 = -30 dB. Zero, the negative power and 1e-25 are raised to the
    // floor of 1e-20 before the logarithm, so the result stays finite.
    const float expected[] = {0.0f, 20.0f, -30.0f, 3.0103f, -200.0f, -200.0f, -200.0f};
    float db[7];
    MEZDelegate::powerToDecibels(power, db, 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(db[i], expected[i], 1e-4f) << i;
}

// ---- The calibration library's processing model ----

TEST_F(MixerApplication, CrossoverOrdersBecomeTheLibrarysKinds)
{
    initLibrary(2);
    struct Row { int order; int type, libraryOrder; float freq; };
    // Orders 1 to 3 give type 1 with the library order one higher, and orders 4 and 5 give type 2
    // with library orders 2 and 4. Order 0 and the values outside the range, 6 and -1, give no
    // crossover: type 0 with order 2 and 100 Hz, whatever frequency the mixer holds.
    const Row rows[] = {
        {0, 0, 2, 100.0f}, {1, 1, 2, 85.0f}, {2, 1, 3, 85.0f}, {3, 1, 4, 85.0f},
        {4, 2, 2, 85.0f},  {5, 2, 4, 85.0f}, {6, 0, 2, 100.0f}, {-1, 0, 2, 100.0f},
    };
    for (const Row& row : rows) {
        // Size 1 takes cross_over_1, size 2 takes cross_over_2, and 0 is a large loudspeaker.
        currentMixer.spk_size[0] = 1;
        currentMixer.spk_size[1] = 0;
        currentMixer.cross_over_1 = {row.order, 85.0f, 1, 1, 0, 1};
        delegate.updateCalibrationParams(false);
        const mez_xover& x = mezState.xover[0];
        EXPECT_EQ(x.type, row.type) << "order " << row.order;
        EXPECT_EQ(x.order, row.libraryOrder) << "order " << row.order;
        EXPECT_EQ(x.freq, row.freq) << "order " << row.order;
        // Polarity, spread and the two skip flags pass through unchanged in every row, even where
        // the order gives no crossover.
        EXPECT_EQ(x.lp_polarity, 1);
        EXPECT_EQ(x.spread, 1);
        EXPECT_EQ(x.skip_lp, 0);
        EXPECT_EQ(x.skip_hp, 1);
        // A large loudspeaker has no crossover.
        EXPECT_EQ(mezState.xover[1].type, 0);
        EXPECT_EQ(mezState.xover[1].freq, 100.0f);
        EXPECT_EQ(mezState.xover[1].skip_hp, 0);
    }
}

TEST_F(MixerApplication, SubwooferCrossoverFollowsTheSmallLoudspeakers)
{
    initLibrary(3);
    // Loudspeaker 2 is the subwoofer; 0 and 1 are the main loudspeakers whose sizes decide its
    // crossover.
    currentProject.measurement.subs = 1ULL << 2;
    // cross_over_1: Butterworth 2 at 80 Hz; cross_over_2: Linkwitz-Riley 4 at 100 Hz.
    struct Row { int size0, size1, lpOff1; float f1; int lpOff2; bool selectedOnly; uint64_t include;
                 int type; float freq; int skipLp; };
    // With both sizes present and the first low pass off at 80 Hz, 1 x 80 lies below 100, so the
    // second crossover wins. At 150 Hz, 1 x 150 does not, so the sub takes the first one and its
    // skipped low pass. A low pass that is on counts as 0 x f = 0 and leaves the second in place.
    const Row rows[] = {
        // Sizes 1 and 2: the second crossover unless its low pass is off or
        // the first one's (lp_off x f) is not below its frequency.
        {1, 2, 0, 80.0f, 0, false, 0, 2, 100.0f, 0},
        {1, 2, 1, 80.0f, 0, false, 0, 2, 100.0f, 0},
        {1, 2, 1, 150.0f, 0, false, 0, 1, 150.0f, 1},
        {1, 2, 0, 80.0f, 1, false, 0, 1, 80.0f, 0},
        {0, 0, 0, 80.0f, 0, false, 0, 2, 100.0f, 0},
        // Only "Small 1": the first; only "Small 2": the second as it is.
        {1, 1, 0, 80.0f, 1, false, 0, 1, 80.0f, 0},
        {2, 0, 0, 80.0f, 1, false, 0, 2, 100.0f, 1},
        // Restricted to the selection: only loudspeaker 0 (size 1) counts.
        {1, 2, 0, 80.0f, 0, true, 0b101, 1, 80.0f, 0},
        {1, 2, 0, 80.0f, 0, false, 0b101, 2, 100.0f, 0},
    };
    for (const Row& row : rows) {
        currentMixer.spk_size[0] = row.size0;
        currentMixer.spk_size[1] = row.size1;
        currentMixer.cross_over_1 = {1, row.f1, 0, 0, row.lpOff1, 0};
        currentMixer.cross_over_2 = {5, 100.0f, 0, 0, row.lpOff2, 0};
        // The mask 0b101 holds loudspeaker 0 and the sub. It counts only when the next call gets
        // true; the last row has the same mask and ignores it.
        currentProject.display.spk_include = row.include;
        delegate.updateCalibrationParams(row.selectedOnly);
        const mez_xover& sub = mezState.xover[2];
        // The row's index is worked out from its address, which is why the loop takes rows by
        // reference.
        const int line = int(&row - rows);
        EXPECT_EQ(sub.type, row.type) << "row " << line;
        EXPECT_EQ(sub.freq, row.freq) << "row " << line;
        EXPECT_EQ(sub.skip_lp, row.skipLp) << "row " << line;
    }
}

TEST_F(MixerApplication, CopyTargetsTakeTheirSourcesSize)
{
    initLibrary(4);
    MeasurementSettings& ms = currentProject.measurement;
    ms.subs = 1ULL << 0;
    // The mask holds the whole group, source included: bits 1 and 3. The source is named
    // separately in the next line.
    ms.ch_cp[0] = 0b1010; // loudspeaker 3 copies loudspeaker 1
    ms.ch_cp_src[0] = 1;
    currentMixer.spk_size[1] = 2;
    currentMixer.spk_size[2] = 0;
    // Taken at its word, size 1 would give loudspeaker 3 the 80 Hz of the first crossover and not
    // the 110 Hz checked below.
    currentMixer.spk_size[3] = 1; // its own size counts for nothing
    currentMixer.cross_over_1 = {1, 80.0f, 0, 0, 0, 0};
    currentMixer.cross_over_2 = {3, 110.0f, 0, 0, 1, 0};

    delegate.updateCalibrationParams(false);

    EXPECT_EQ(mezState.xover[3].freq, 110.0f); // the source's "Small 2"
    // Order 3 in the mixer is library order 4, which again shows that cross_over_2 was used.
    EXPECT_EQ(mezState.xover[3].order, 4);
    EXPECT_EQ(mezState.xover[2].type, 0);
    // Only "Small 2" among the loudspeakers that are no copies: the sub takes it.
    EXPECT_EQ(mezState.xover[0].freq, 110.0f);
    // A sub with "Small 2" alone takes the second crossover as it is, even with its low pass off.
    EXPECT_EQ(mezState.xover[0].skip_lp, 1);
}

TEST_F(MixerApplication, TrimsSubLevelAndToneControlReachTheLibrary)
{
    initLibrary(2);
    const int neq = currentMixer.neq;
    currentProject.measurement.subs = 1ULL << 1;
    // The applied measurement was made with 4 dB of subwoofer overhead and the mixer asks for 10
    // dB. The library gets the difference.
    currentProject.measurement.sub_overhead_dB = 4.0f;
    currentMixer.sub_overhead_dB = 10.0f;
    currentMixer.ch2_uses_ch1_del = 1;
    currentMixer.gain_trim[0] = -2.5f;
    currentMixer.gain_trim[1] = 1.5f;
    currentMixer.delay_trim[0] = 3.25f;
    currentMixer.delay_trim[1] = -7.0f;
    currentMixer.polarity[1] = 1;
    currentMixer.bass_hp_Hz = 25.0f;
    currentMixer.apply_eq_gain = -6.0f;
    currentMixer.eq[1][2] = {5, 315.0f, -4.5f, 3.0f};
    currentMixer.bass_freq = 120.0f;
    currentMixer.bass_gain = 3.0f;
    currentMixer.treble_freq = 7000.0f;
    currentMixer.treble_gain = -2.0f;

    delegate.updateCalibrationParams(false);

    EXPECT_EQ(mezState.spk_gain_db[0], -2.5f);
    EXPECT_EQ(mezState.spk_gain_db[1], 1.5f);
    EXPECT_EQ(mezState.spk_delay_ms[0], 3.25f);
    EXPECT_EQ(mezState.spk_delay_ms[1], -7.0f); // its own delay, whatever the sync
    EXPECT_EQ(mezState.spk_polarity[0], 0);
    EXPECT_EQ(mezState.spk_polarity[1], 1);
    EXPECT_EQ(mezState.spk_atten_db[0], 0.0f);
    // 10 - 4 = 6 dB, for the subwoofer alone; the main loudspeaker above stays at 0.
    EXPECT_EQ(mezState.spk_atten_db[1], 6.0f);
    EXPECT_EQ(mezState.hp_freq, 25.0f);
    // The library wants a linear factor: -6 dB becomes about 0.501.
    EXPECT_NEAR(mezState.global_gain, std::pow(10.0f, -6.0f / 20.0f), 1e-6f);
    const mez_eq_cell& bell = mezState.eq[1][2];
    EXPECT_EQ(bell.type, 5);
    EXPECT_EQ(bell.freq, 315.0f);
    EXPECT_EQ(bell.gain, -4.5f);
    EXPECT_EQ(bell.q, 3.0f);

    // Tone control off: both sections neutral; on: bass shelf, treble shelf.
    for (int j : {neq, neq + 1}) {
        // The two tone sections sit behind the mixer's own cells, at neq and neq + 1. The shelf
        // settings are already in the mixer, so these neutral values show that they don't leak
        // through while tone control is off.
        const mez_eq_cell& c = mezState.eq[0][j];
        EXPECT_EQ(c.type, 0);
        EXPECT_EQ(c.freq, 2000.0f);
        EXPECT_EQ(c.gain, 0.0f);
        EXPECT_EQ(c.q, 2.0f);
    }
    currentMixer.apply_tc = 1;
    delegate.updateCalibrationParams(false);
    const mez_eq_cell& bass = mezState.eq[0][neq];
    const mez_eq_cell& treble = mezState.eq[0][neq + 1];
    // Type 3 is the bass shelf and type 4 the treble shelf. The mixer has no Q for them, so both
    // keep the 2.0 of the neutral cell.
    EXPECT_EQ(bass.type, 3);
    EXPECT_EQ(bass.freq, 120.0f);
    EXPECT_EQ(bass.gain, 3.0f);
    EXPECT_EQ(bass.q, 2.0f);
    EXPECT_EQ(treble.type, 4);
    EXPECT_EQ(treble.freq, 7000.0f);
    EXPECT_EQ(treble.gain, -2.0f);
}

TEST_F(MixerApplication, BypassOfTheSelectedEqualiserActsOnTheLibraryOnly)
{
    initLibrary(3);
    DisplayState& display = currentProject.display;
    display.bypass_selected_eq = 1;
    display.spk_select = 0;
    // Loudspeaker 0: a Bell linked to loudspeaker 2, a two-section shelf, a low pass.
    currentMixer.eq[0][1] = {5, 500.0f, -3.0f, 2.0f};
    // The shared group number 7 links this cell with slot 3 of loudspeaker 2, so bypassing one
    // must silence the other.
    currentMixer.grps[0][1] = 7;
    currentMixer.eq[2][3] = {5, 500.0f, -3.0f, 2.0f};
    currentMixer.grps[2][3] = 7;
    // Types 10 and 9 with the same frequency, gain and Q form one shelf, stored in slots 2 and 4
    // with a free slot between them.
    currentMixer.eq[0][2] = {10, 200.0f, 4.0f, 1.0f};
    currentMixer.eq[0][4] = {9, 200.0f, 4.0f, 1.0f};
    currentMixer.eq[0][5] = {1, 12000.0f, 0.0f, 1.0f};
    // Bypass is a listening aid, so the applied mixer must stay as it is. It is compared with this
    // copy after each row.
    const MixerState kept = currentMixer;

    struct Row { int selected; int slot0[6]; int slot2_3; };
    // Each row gives the selected slot, then the types the library should hold in loudspeaker 0's
    // first six slots, then the type of the linked cell. A bypassed cell has type 0.
    const Row rows[] = {
        {1, {0, 0, 10, 0, 9, 1}, 0}, // the Bell and its linked slot
        {4, {0, 5, 0, 0, 0, 1}, 5},  // both sections of the shelf
        {5, {0, 5, 10, 0, 9, 1}, 5}, // a pass filter stays
        {3, {0, 5, 10, 0, 9, 1}, 5}, // a free slot: nothing
    };
    for (const Row& row : rows) {
        display.eq_select = row.selected;
        // Nothing is reset between rows. The library is filled from the mixer again each time, so
        // a cell bypassed in one row must be back in the next, like the Bell in the second row.
        delegate.updateCalibrationParams(false);
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ(mezState.eq[0][j].type, row.slot0[j]) << "selected " << row.selected << " slot " << j;
        EXPECT_EQ(mezState.eq[2][3].type, row.slot2_3) << "selected " << row.selected;
        EXPECT_TRUE(sameBytes(currentMixer, kept));
    }
}

TEST_F(MixerApplication, OutOfRangeValuesReachTheLibraryClamped)
{
    initLibrary(4);
    FatalExitTrap trap;
    currentMixer.eq[0][0] = {5, 1000.0f, 0.0f, 500.0f};
    currentMixer.eq[1][0] = {40, 5.0f, 30.0f, 0.01f};
    // The NaN is the odd one: it is neither below nor above a limit, so plain comparisons would
    // let it through.
    currentMixer.eq[2][0] = {-2, 30000.0f, -45.0f, NAN};
    currentMixer.gain_trim[0] = 20.0f;
    currentMixer.delay_trim[0] = 80.0f;
    currentMixer.delay_trim[1] = -75.0f;
    currentMixer.cross_over_1 = {2, 5.0f, 0, 0, 0, 0};
    currentMixer.spk_size[3] = 1;
    const MixerState kept = currentMixer;

    ASSERT_NO_THROW(delegate.updateCalibrationParams(false));

    struct Cell { int type; float freq, gain, q; };
    // Q is held between 0.1 and 100, and NaN becomes 1. Frequencies of 5 and 30000 Hz end at 20
    // and 24000, and gains of 30 and -45 dB at 20 and -20. The unknown types 40 and -2 become 0,
    // which switches the cell off.
    const Cell expected[] = {{5, 1000.0f, 0.0f, 100.0f}, {0, 20.0f, 20.0f, 0.1f}, {0, 24000.0f, -20.0f, 1.0f}};
    for (int i = 0; i < 3; ++i) {
        const mez_eq_cell& c = mezState.eq[i][0];
        EXPECT_EQ(c.type, expected[i].type) << i;
        EXPECT_EQ(c.freq, expected[i].freq) << i;
        EXPECT_EQ(c.gain, expected[i].gain) << i;
        EXPECT_FLOAT_EQ(c.q, expected[i].q) << i;
    }
    // Gain trim stops at 12 dB and delay trim at 50 ms either way. The 5 Hz crossover is raised to
    // 20 Hz.
    EXPECT_EQ(mezState.spk_gain_db[0], 12.0f);
    EXPECT_EQ(mezState.spk_delay_ms[0], 50.0f);
    EXPECT_EQ(mezState.spk_delay_ms[1], -50.0f);
    EXPECT_EQ(mezState.xover[3].freq, 20.0f);
    EXPECT_EQ(mezState.xover[3].order, 3);
    // Limits apply to what the library receives; the mixer keeps its own values, such as the Q of
    // 500.
    EXPECT_TRUE(sameBytes(currentMixer, kept));
}

// ---- DSP presets ----

TEST_F(MixerApplication, PresetSwitchesKeepTheEditsAndRestoreTheMain)
{
    delegate.addListener(&listener);
    currentMixer.gain_trim[0] = -1.0f; // the main configuration
    // Applied and working mixer start out equal, so the test begins with no unapplied edits.
    delegate.project.mixer = currentMixer;
    const MixerState mainConfig = currentMixer;
    dspPresets[5].gain_trim[0] = -5.0f;
    const MixerState preset5 = dspPresets[5];

    // Leaving the main configuration stores it in mainConfigBackup. The preset then becomes both
    // the applied and the working mixer.
    delegate.selectDspPreset(2);
    EXPECT_EQ(currentProject.display.preset, 2);
    EXPECT_TRUE(sameBytes(mainConfigBackup, mainConfig));
    EXPECT_TRUE(sameBytes(currentMixer, dspPresets[2]));
    EXPECT_TRUE(sameBytes(delegate.project.mixer, currentMixer));

    MixerState edited = currentMixer; // a page edits preset 2
    edited.eq[3][1] = {5, 800.0f, 2.0f, 1.5f};
    delegate.project.mixer = edited;
    // The edit is now in the applied mixer. The next switch must carry it back into dspPresets[2].
    delegate.setMixerState(edited, true);

    delegate.selectDspPreset(5);
    EXPECT_TRUE(sameBytes(dspPresets[2], edited));
    // Going from one preset to another must leave the backup alone; otherwise preset 2 would
    // replace the main configuration.
    EXPECT_TRUE(sameBytes(mainConfigBackup, mainConfig));
    EXPECT_TRUE(sameBytes(currentMixer, preset5));
    EXPECT_TRUE(sameBytes(delegate.project.mixer, preset5));

    // Index -1 selects the main configuration, which comes back from the backup.
    delegate.selectDspPreset(-1);
    EXPECT_EQ(currentProject.display.preset, -1);
    EXPECT_TRUE(sameBytes(currentMixer, mainConfig));
    EXPECT_TRUE(sameBytes(delegate.project.mixer, mainConfig));
    // Preset 5 wasn't edited, so leaving it must not alter it.
    EXPECT_TRUE(sameBytes(dspPresets[5], preset5));
    EXPECT_TRUE(sameBytes(dspPresets[2], edited));

    // The active index and indexes out of range change nothing and say nothing.
    listener.changes.clear();
    const ProjectState before = currentProject;
    // -1 is the active index at this point, and the other three are out of range.
    for (int index : {-1, 10, -2, 2000}) {
        delegate.selectDspPreset(index);
        EXPECT_TRUE(listener.changes.empty()) << index;
        // The bytes of the whole applied project are compared, so a change to the stored preset
        // index or to another field shows too.
        EXPECT_EQ(std::memcmp(&before, &currentProject, sizeof before), 0) << index;
    }
}

// ---- Queries ----

TEST_F(MixerApplication, PassFilterQueryNeedsACopyGroup)
{
    MeasurementSettings& ms = currentProject.measurement;
    ms.nchan_spk = 3;
    struct Row { uint64_t copies; int speaker, slot, type; bool expected; };
    const Row rows[] = {
        {0, 1, 0, 1, false},     // no copy group
        {0b11, 1, 0, 1, true},   // low pass
        {0b11, 2, 5, 34, true},  // last pass type, last device slot
        {0b11, 1, 6, 2, false},  // past the device's six slots
        {0b11, 3, 0, 2, false},  // past the loudspeakers
        {0b11, 0, 2, 5, false},  // a Bell
        {0b11, 0, 2, 35, false}, // shelving with Q
    };
    for (const Row& row : rows) {
        // Each row starts from a fresh copy of the working mixer, so no filter is left over from
        // the row before.
        MixerState m = delegate.project.mixer;
        m.eq[row.speaker][row.slot].type = row.type;
        currentMixer = m;
        // The group is put at index 4 to show that the search doesn't stop at the first entry.
        ms.ch_cp[4] = row.copies;
        EXPECT_EQ(delegate.hasPassFilterEQs(), row.expected) << int(&row - rows);
    }
}

TEST_F(MixerApplication, SmallSpeakerQueryReadsTheWorkingMixer)
{
    MeasurementSettings& ms = currentProject.measurement;
    ms.nchan_spk = 3;
    ms.subs = 1ULL << 2;
    struct Row { int speaker, size; bool expected; };
    // Loudspeaker 2 is the subwoofer and 3 lies past the three loudspeakers in use, so a small
    // size on either doesn't count.
    const Row rows[] = {{0, 0, false}, {1, 1, true}, {0, 2, true}, {2, 1, false}, {3, 2, false}};
    for (const Row& row : rows) {
        // The mixer is set back to its defaults first, so one size differs from them in each row.
        initMixerState(delegate.project.mixer);
        delegate.project.mixer.spk_size[row.speaker] = row.size;
        EXPECT_EQ(delegate.hasSmallSpeakers(), row.expected) << int(&row - rows);
    }
    currentMixer.spk_size[0] = 1; // the applied mixer does not count
    initMixerState(delegate.project.mixer);
    EXPECT_FALSE(delegate.hasSmallSpeakers());
}

// ---- Live renderers ----

TEST_F(MixerApplication, UpmixRendererTakesTheMixersParameters)
{
    m2n_config config;
    m2n_params params;
    m2n_default_params(&config, &params);
    config.in_layout = config.out_layout = 0;
    M2nHandle* handle = nullptr;
    ASSERT_EQ(m2n_create(&handle, &config, &params), 0);
    // From here on applyMixerState() finds the renderer through this global, and
    // releaseRenderers() clears it at the end.
    m2nRenderer = handle;

    MixerState m = currentMixer;
    m.apply_corvastic = 0;
    m.mono_upmix = 0;
    m.depth = 10.0f / 26.0f;
    m.clarity = 4.0f / 26.0f;
    m.clarity_tuning = 1;
    m.er_ms[2] = 55.0f;
    delegate.applyMixerState(m, false);
    // The flags have the opposite sense to the mixer's switches: a switch at 0 sets its flag. With
    // both switches on, as further down, the word is 0.
    EXPECT_EQ(handle->control->flags, unsigned(M2N_CTRL_DISABLED | M2N_CTRL_STEREO));
    // Depth goes out as a fraction of 255: 10/26 becomes 98, and the clarity of 4/26 becomes 39.
    EXPECT_EQ(handle->control->depth, unsigned(std::lround(m.depth * 255.0f)));
    EXPECT_EQ(handle->control->clarity, unsigned(std::lround(m.clarity * 255.0f)));
    // Early reflection times travel in steps of 5 ms, so 55 ms is 11 steps.
    EXPECT_EQ(handle->control->er_steps[2], 11u);

    m.apply_corvastic = 1;
    m.mono_upmix = 1;
    delegate.applyMixerState(m, false);
    EXPECT_EQ(handle->control->flags, 0u);

    delegate.releaseRenderers();
    EXPECT_EQ(m2nRenderer.load(), nullptr);
}

TEST_F(MixerApplication, BinauralRendererMutesAndFlags)
{
    currentProject.measurement.nchan_spk = 4;
    // This is a reference to the global configuration that applyMixerState() writes to, so the
    // checks below see the new values directly.
    OvHrtfConfig& config = auralizationRendererConfig;
    ov_hrtf_default_config(&config);
    config.sample_rate = 48000.0f;
    config.block_size = 2048;
    config.num_sources = 4;
    ASSERT_EQ(ov_hrtf_create(&auralizationRenderer, &auralizationRendererState, &config), 0);
    renderScratch = static_cast<float*>(std::calloc(4 * 2048, sizeof(float)));
    for (int i = 0; i < 4; ++i)
        renderSpeakerBuffers[i] = static_cast<float*>(std::calloc(2048, sizeof(float)));
    // The ready mark is set once the renderer and its buffers exist, because rendering uses them.
    binauralRendererReady = true;
    resetBinauralPair();
    const std::vector<float> silence(2048, 0.0f);

    // Muted: not selected, or at the strip's "off" of -12.1 dB and below.
    currentProject.display.spk_include = 0b1011;
    MixerState m = currentMixer;
    // -12.1 dB counts as off and mutes loudspeaker 1, while -12.0 dB on loudspeaker 3 is still
    // heard.
    m.gain_trim[1] = -12.1f;
    m.gain_trim[3] = -12.0f;
    NoiseSettings& noise = currentProject.noise;
    const int p = noise.auralization_select;

    struct Row { int micL, micR, bypass, brir, nrm, hrtfEq, hpEq, sub, sub2; float distance; int flags; };
    // Flag 0x2 appears where mic_L and mic_R differ. In those rows brir sets the ear distance to
    // 0; in the sixth row both are 1, and there brir is set without effect on distance or flags.
    // Bypass adds 0x1 and 0x4. The two subwoofer switches add 0x200 and 0x400, the second only
    // while the first is on.
    const Row rows[] = {
        {0, 0, 0, 0, 0, 1, 0, 0, 0, 180.0f, 0},
        {0, 1, 0, 0, 0, 1, 0, 0, 0, 180.0f, 0x2},
        {0, 1, 1, 0, 0, 1, 0, 0, 0, 180.0f, 0x1 | 0x2 | 0x4},
        {0, 1, 0, 1, 1, 1, 0, 0, 0, 0.0f, 0x2 | 0x4 | 0x100},
        {0, 1, 0, 1, 0, 0, 1, 0, 0, 0.0f, 0x2 | 0x4 | 0x20 | 0x80},
        {1, 1, 0, 1, 1, 1, 0, 1, 0, 180.0f, 0x200 | 0x800 | 0x1000},
        {1, 1, 0, 0, 0, 1, 0, 1, 1, 180.0f, 0x200 | 0x400 | 0x800 | 0x1000},
        {1, 1, 0, 0, 0, 1, 0, 0, 1, 180.0f, 0x800 | 0x1000}, // sub off clears only 0x200, 0x400
    };
    for (const Row& row : rows) {
        noise.mic_L[p] = row.micL;
        noise.mic_R[p] = row.micR;
        // The distance is 180 in each row, so a 0 in the configuration can come only from the BRIR
        // case.
        noise.mic_LR_dist[p] = 180.0f;
        noise.bypass_hrtf = row.bypass;
        noise.brir[p] = row.brir;
        noise.brir_nrm = row.nrm;
        noise.hrtf_eq = row.hrtfEq;
        noise.hp_eq = row.hpEq;
        noise.binaural_sub_on = row.sub;
        noise.binaural_sub2_on = row.sub2;
        noise.binaural_sub_Hz = 79.9f;
        noise.binaural_sub2_ms = 3.5f;
        noise.hp_eq_hs_dB = 2.25f;
        delegate.applyMixerState(m, false);
        const int line = int(&row - rows);
        EXPECT_EQ(config.flags, row.flags) << "row " << line;
        EXPECT_EQ(config.reference_ear_distance, row.distance) << "row " << line;
        // 79.9 Hz becomes 79: the fraction is cut off, not rounded.
        EXPECT_EQ(config.sub_lowpass[0], 79);
        EXPECT_EQ(config.sub_offset[1], 3.5f);
        EXPECT_EQ(config.headphone_high_gain, 2.25f);
        // Loudspeaker 1 is muted by its gain and loudspeaker 2 by its missing bit in 0b1011.
        const int mutes[] = {0, 1, 1, 0};
        // The renderer takes the configuration with the next block it renders.
        NoiseStreamParams params {};
        loadNoiseStreamParams(params);
        // Silence will do as input, because the test looks at the mutes the renderer has taken
        // over and not at the sound.
        ASSERT_TRUE(renderBinauralPair(params, silence.data(), silence.data(), 2048));
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(config.mute[i], mutes[i]) << "loudspeaker " << i;
            EXPECT_EQ(auralizationRenderer.mute[i], mutes[i]) << "geometry of loudspeaker " << i;
        }
    }

    delegate.releaseRenderers();
    // After the release the ready mark must be down and the scratch pointer null, so that nothing
    // renders into freed memory.
    EXPECT_FALSE(binauralRendererReady.load());
    EXPECT_EQ(renderScratch, nullptr);
}
