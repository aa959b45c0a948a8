// Measurement settings: low-cut sections against scipy, the change detection
// of applied settings, position presets and the loudspeaker layout of each model.
#include "roomwright/controller/MEZDelegate.h"

#include "common/calib_api.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "support/AppServices.h"
#include "support/InlineTaskRunner.h"
#include "support/PythonOracle.h"
#include "support/RecordingListener.h"
#include "support/SyntheticMeasurement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace
{
const char* const kOracle = "tests/roomwright/controller/measurement_oracle.py";

// Tests work on two copies of the settings: the global currentProject, which holds what has been
// applied, and delegate.project, which holds what the page edits. A typical test changes the page
// copy, passes it to setMeasurementSettings and then looks at both copies, at globals such as
// measurementRecording, and at what the runner and the listener recorded.
class MeasurementSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // modelCode is a global that the layout tests change, so every test first puts it back to
        // 4096.
        modelCode = 4096;
        initProjectState(currentProject, 16000);
        // Both copies start with the same bytes, so a difference found later comes from what the
        // test itself wrote.
        std::memcpy(&delegate.project, &currentProject, sizeof currentProject);
        // The single-field test calls SetUp again for each case, so the same listener is added
        // repeatedly. Its check for exactly one change entry relies on that not causing double
        // notifications.
        delegate.addListener(&listener);
    }

    // A processed measurement of 2 loudspeakers at 2 positions.
    void measure()
    {
        SyntheticRoom room;
        room.positions = 2;
        synthetic::makeMeasurement(delegate, room);
        // A fatal failure here leaves measure() only. The calling test carries on, so a test that
        // needs the recording has to check for it again.
        ASSERT_NE(measurementRecording, nullptr);
    }

    // Members are built in this order and destroyed in reverse, so the services and the runner
    // exist before the delegate is built and outlive it.
    AppServices services;
    InlineTaskRunner runner;
    MEZDelegate delegate;
    RecordingListener listener;
};

// Nine significant digits are enough to restore any finite float exactly, so the oracle computes
// with the same cutoff and sample rate as the code under test.
std::string number(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}
} // namespace

TEST_F(MeasurementSettingsTest, LowCutSectionsAreButterworthTimesTheGain)
{
    // All cutoffs lie above 20 Hz, where a real filter is designed. 20.5 Hz sits just over that
    // limit, and the next test covers 20 Hz and below.
    struct Case
    {
        float fs, cut_Hz, sweep_dB, spk_dB;
    } cases[] = {
        { 48000.0f, 80.0f, 0.0f, 0.0f },   { 48000.0f, 30.0f, -6.0f, 2.5f },
        { 44100.0f, 200.0f, 3.0f, -10.0f }, { 96000.0f, 1000.0f, -20.0f, 0.0f },
        { 48000.0f, 20.5f, 0.0f, -3.0f },
    };
    for (const Case& c : cases) {
        MeasurementSettings& m = currentProject.measurement;
        m.sfreq_Hz = c.fs;
        m.gain_sweep_dB = c.sweep_dB;
        // Settings go into currentProject because updateLowCutSections works from the applied
        // copy. The index in the settings is also the index in lowCutSections, here 5.
        m.low_cut_spk_Hz[5] = c.cut_Hz;
        m.gain_spk_dB[5] = c.spk_dB;
        delegate.updateLowCutSections();
        // The oracle answers with b0, b1, b2, a1, a2 for unity gain, in the same order as got
        // below.
        const auto want = oracleNumbers(runPythonOracle(kOracle, "butter " + number(c.cut_Hz) + " " + number(c.fs)));
        ASSERT_EQ(want.size(), 5u);
        // The two gains add in decibels before conversion. In the second case -6 + 2.5 = -3.5 dB,
        // so g = 10^(-0.175), about 0.668.
        const double g = std::pow(10.0, (c.sweep_dB + c.spk_dB) / 20.0);
        const ov_biquad& s = lowCutSections[5];
        const float got[5] = { s.b0, s.b1, s.b2, s.a1, s.a2 };
        for (int k = 0; k < 5; ++k) {
            // Gain belongs to the numerator only. Scaling a1 or a2 as well would move the poles
            // and change the filter's shape, so these are compared unscaled.
            const double expected = k < 3 ? want[k] * g : want[k];
            // The tolerance is relative above 1 and absolute below it: a coefficient near -2 may
            // be off by 2e-5, one near 0.1 by 1e-5.
            EXPECT_NEAR(got[k], expected, 1e-5 * std::max(1.0, std::fabs(expected)))
                << "coefficient " << k << " at " << c.cut_Hz << " Hz, " << c.fs << " Hz";
        }
    }
}

TEST_F(MeasurementSettingsTest, AtOrBelowTwentyHertzTheSectionIsAPureGain)
{
    // 20.0 is included because the limit itself still counts as "no filter".
    for (float cut : { 0.0f, 10.0f, 20.0f }) {
        MeasurementSettings& m = currentProject.measurement;
        m.low_cut_spk_Hz[2] = cut;
        m.gain_sweep_dB = -6.0f;
        m.gain_spk_dB[2] = 0.0f;
        delegate.updateLowCutSections();
        const ov_biquad& s = lowCutSections[2];
        // -6 dB gives 10^(-6/20) = 10^(-0.3), about 0.501. With the other four coefficients at
        // zero, the output is just the input times b0.
        EXPECT_FLOAT_EQ(s.b0, std::pow(10.0f, -0.3f)) << cut;
        EXPECT_EQ(s.b1, 0.0f);
        EXPECT_EQ(s.b2, 0.0f);
        EXPECT_EQ(s.a1, 0.0f);
        EXPECT_EQ(s.a2, 0.0f);
    }
}

// One field changed at a time: does the recording survive?
TEST_F(MeasurementSettingsTest, SingleFieldChangesDiscardOrKeepTheRecording)
{
    // discards drops the recording and moves measurementGeneration on. reprocesses keeps the
    // recording but runs the processing task on it again. keeps starts no task and leaves the
    // recording and both saved flags alone.
    enum Effect { discards, reprocesses, keeps };
    struct Case
    {
        const char* field;
        // Each change must yield a value that differs from the applied one. For the preset, % 6 +
        // 1 steps 1 to 2 and wraps 6 to 1, so it stays within 1 to 6. The NaN case matters because
        // a test like fabs(a - b) > eps is false for NaN, yet the change has to be noticed. Low
        // cut index 1 belongs to one of the 2 measured loudspeakers, while index 9 lies past them
        // and must not count.
        std::function<void(MeasurementSettings&)> change;
        Effect effect;
    } cases[] = {
        { "sweep_len_s", [](MeasurementSettings& m) { m.sweep_len_s += 0.25f; }, discards },
        { "sweep_pad_s", [](MeasurementSettings& m) { m.sweep_pad_s += 0.25f; }, discards },
        { "wait", [](MeasurementSettings& m) { m.wait += 1.0f; }, discards },
        { "nchan_mic", [](MeasurementSettings& m) { m.nchan_mic = 3; }, discards },
        { "nchan_spk", [](MeasurementSettings& m) { m.nchan_spk = 3; }, discards },
        { "mic_pos_preset", [](MeasurementSettings& m) { m.mic_pos_preset = m.mic_pos_preset % 6 + 1; }, discards },
        { "sub_overhead_dB", [](MeasurementSettings& m) { m.sub_overhead_dB = 5.0f; }, discards },
        { "low_cut_spk_Hz", [](MeasurementSettings& m) { m.low_cut_spk_Hz[1] = 80.0f; }, discards },
        { "gain_spk_dB", [](MeasurementSettings& m) { m.gain_spk_dB[0] = -3.0f; }, discards },
        { "gain_out_dB", [](MeasurementSettings& m) { m.gain_out_dB += 1.0f; }, discards },
        { "gain_sweep_dB", [](MeasurementSettings& m) { m.gain_sweep_dB -= 1.0f; }, discards },
        { "gain_sweep_dB NaN", [](MeasurementSettings& m) { m.gain_sweep_dB = NAN; }, discards },
        { "mic_cal_on", [](MeasurementSettings& m) { m.mic_cal_on = !m.mic_cal_on; }, reprocesses },
        { "mic_each_position", [](MeasurementSettings& m) { m.mic_each_position = 2; }, keeps },
        { "spk_each_position", [](MeasurementSettings& m) { m.spk_each_position = 0; }, keeps },
        { "names_spk", [](MeasurementSettings& m) { std::strcpy(m.names_spk[0], "Left"); }, keeps },
        { "low cut past nchan_spk", [](MeasurementSettings& m) { m.low_cut_spk_Hz[9] = 80.0f; }, keeps },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // GoogleTest calls SetUp once per test, not per loop pass, so it is repeated by hand to
        // undo the previous case's change before measuring anew.
        SetUp();
        measure();
        // The page holds position modes the applied copy never has.
        delegate.project.measurement.mic_each_position = 1;
        delegate.project.measurement.spk_each_position = 0;
        delegate.setMeasurementSettings(delegate.project.measurement);
        ASSERT_NE(measurementRecording, nullptr) << "position modes alone discarded it";

        // The generation and run count are taken after the call above, so work done by measuring
        // or by that first call is not credited to the field under test.
        const uint32_t generation = measurementGeneration;
        const size_t runs = runner.runs().size();
        // Both flags are raised by hand so that a cleared flag can be told from one that was never
        // set.
        delegate.hasSavedProject = true;
        delegate.recordingSaved = true;
        listener.changes.clear();
        c.change(delegate.project.measurement);
        delegate.setMeasurementSettings(delegate.project.measurement);

        // Exactly one notification is expected whatever the effect, even when the recording is
        // kept untouched.
        EXPECT_EQ(listener.changes, std::vector<int> { MEZDelegate::ChangeMeasurementSettings });
        EXPECT_TRUE(delegate.recomputeOverview && delegate.recomputeClarity);
        switch (c.effect) {
        case discards:
            EXPECT_EQ(measurementRecording, nullptr);
            EXPECT_EQ(measurementLoaded, 0);
            EXPECT_NE(measurementGeneration, generation);
            EXPECT_FALSE(delegate.hasSavedProject);
            EXPECT_FALSE(delegate.recordingSaved);
            // Dropping the recording still costs one task, so a run count of runs + 1 alone does
            // not tell discards from reprocesses.
            EXPECT_EQ(runner.runs().size(), runs + 1) << "the excitation's own responses";
            break;
        case reprocesses:
            EXPECT_NE(measurementRecording, nullptr);
            EXPECT_EQ(measurementGeneration, generation);
            EXPECT_TRUE(delegate.hasSavedProject);
            // This is fatal because back() below needs a run to look at.
            ASSERT_EQ(runner.runs().size(), runs + 1);
            EXPECT_EQ(runner.runs().back().title, "Processing Data...");
            EXPECT_FALSE(runner.runs().back().cancelButton);
            break;
        case keeps:
            EXPECT_NE(measurementRecording, nullptr);
            EXPECT_EQ(measurementGeneration, generation);
            EXPECT_TRUE(delegate.hasSavedProject);
            EXPECT_TRUE(delegate.recordingSaved);
            EXPECT_EQ(runner.runs().size(), runs);
            break;
        }
    }
}

TEST_F(MeasurementSettingsTest, MicCalibrationSwitchWithoutARecordingSetsUpAfresh)
{
    delegate.initCalibrationLibrary(nullptr, 0, true);
    delegate.hasSavedProject = true;
    delegate.project.measurement.mic_cal_on = 1;
    // With a recording present, the same switch only reprocesses and hasSavedProject survives.
    // Without one there is nothing to reprocess, so the change clears the flag just as the
    // discarding changes do.
    delegate.setMeasurementSettings(delegate.project.measurement);
    EXPECT_EQ(measurementRecording, nullptr);
    EXPECT_FALSE(delegate.hasSavedProject);
    EXPECT_EQ(currentProject.measurement.mic_cal_on, 1);
}

TEST_F(MeasurementSettingsTest, CountChangesSelectEverythingInBothCopies)
{
    // Every field gets a value that points at the second channel only, so a reset to "all" or
    // "first" is visible in each copy.
    for (ProjectState* state : { &currentProject, &delegate.project }) {
        state->display.spk_include = 0x2;
        state->display.mic_include = 0x2;
        state->display.spk_select = 1;
        state->overview.mic = 1;
        state->timedomain.mic = 1;
        state->detail.mic_plot = 0x2;
    }
    delegate.project.measurement.nchan_mic = 5;
    delegate.project.measurement.nchan_spk = 3;
    delegate.setMeasurementSettings(delegate.project.measurement);
    for (const ProjectState* state : { &currentProject, &delegate.project }) {
        // 3 loudspeakers give the mask 0x7 and 5 positions give 0x1F. The selections return to
        // index 0, and mic_plot becomes 0x1, the first position alone rather than all of them.
        EXPECT_EQ(state->display.spk_include, 0x7u);
        EXPECT_EQ(state->display.mic_include, 0x1Fu);
        EXPECT_EQ(state->display.spk_select, 0);
        EXPECT_EQ(state->overview.mic, 0);
        EXPECT_EQ(state->timedomain.mic, 0);
        EXPECT_EQ(state->detail.mic_plot, 0x1u);
    }
}

TEST_F(MeasurementSettingsTest, PresetThreeNamesElevenPositions)
{
    // The requested count of 4 is overruled: with preset 3 chosen, the preset decides the count,
    // and 11 is written back to the page copy too.
    delegate.project.measurement.nchan_mic = 4;
    delegate.project.measurement.mic_pos_preset = 3;
    delegate.setMeasurementSettings(delegate.project.measurement);
    const char* names[] = { "S", "SL", "SR", "L", "R", "FL", "FR", "RL", "RR", "O1", "O2" };
    for (const MeasurementSettings* m : { &currentProject.measurement, &delegate.project.measurement }) {
        EXPECT_EQ(m->nchan_mic, 11);
        for (int k = 0; k < 11; ++k)
            EXPECT_STREQ(m->names_mic[k], names[k]);
    }
}

TEST_F(MeasurementSettingsTest, MicPositionPresetsTable)
{
    // Position 8 and the last position are enough to tell the groups apart: presets 1 and 2 have 9
    // positions, the others 11 ending in "O2", and position 8 is either "RL" or "FL 2".
    struct Case
    {
        int preset, count;
        const char* eighth; // name of position 8
        const char* last;
    } cases[] = {
        { 1, 9, "RL", "RR" }, { 2, 9, "FL 2", "FR 2" }, { 3, 11, "RL", "O2" },
        { 4, 11, "RL", "O2" }, { 5, 11, "FL 2", "O2" }, { 6, 11, "FL 2", "O2" },
    };
    for (const Case& c : cases) {
        MeasurementSettings m {};
        delegate.applyMicPositionPreset(m, c.preset);
        EXPECT_EQ(m.nchan_mic, c.count) << c.preset;
        EXPECT_STREQ(m.names_mic[7], c.eighth) << c.preset;
        EXPECT_STREQ(m.names_mic[c.count - 1], c.last) << c.preset;
    }
    // 0 and 7 lie just outside the valid presets 1 to 6. Both must leave the struct as it was,
    // with the count at 4 and the names empty.
    MeasurementSettings m {};
    m.nchan_mic = 4;
    delegate.applyMicPositionPreset(m, 0);
    delegate.applyMicPositionPreset(m, 7);
    EXPECT_EQ(m.nchan_mic, 4);
    EXPECT_STREQ(m.names_mic[0], "");
}

TEST_F(MeasurementSettingsTest, UnsetSubOverheadStaysUnsetInBothCopies)
{
    currentProject.measurement.sub_overhead_dB = 1000.0f;
    delegate.project.measurement.sub_overhead_dB = 1000.0f;
    delegate.project.measurement.sub_overhead_dB = 5.0f;
    // 1000 marks the overhead as unset. While the applied copy holds it, the page's 5 is not taken
    // over; the page is set back to 1000 instead.
    delegate.setMeasurementSettings(delegate.project.measurement);
    EXPECT_EQ(currentProject.measurement.sub_overhead_dB, 1000.0f);
    EXPECT_EQ(delegate.project.measurement.sub_overhead_dB, 1000.0f);

    // An unrelated change must go through without turning the marker into a real level in either
    // copy.
    delegate.project.measurement.gain_out_dB = -3.0f;
    delegate.setMeasurementSettings(delegate.project.measurement);
    EXPECT_EQ(currentProject.measurement.sub_overhead_dB, 1000.0f);
    EXPECT_EQ(delegate.project.measurement.sub_overhead_dB, 1000.0f);
}

TEST_F(MeasurementSettingsTest, MicLevelsFollowThePositionMode)
{
    // m refers to the page copy itself, and setMeasurementSettings corrects that copy in place, so
    // the results are read back through m.
    MeasurementSettings& m = delegate.project.measurement;
    m.nchan_mic = 6;
    m.mic_each_position = 2;
    for (int k = 0; k < kMaxMicPositions; ++k) {
        m.gain_mic_dB[k] = (float)k;
        m.mic_calibrator[k] = -10.0f;
    }
    m.gain_mic_idx = 3;
    delegate.setMeasurementSettings(m);
    // In mode 2 the first two gains repeat over the positions in use, so position k takes gain k %
    // 2: position 2 goes from 2 to 0 and position 3 from 3 to 1.
    const float gains[6] = { 0, 1, 0, 1, 0, 1 };
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(m.gain_mic_dB[k], gains[k]) << k;
    // Position 6 is the first one past nchan_mic, so it keeps its own gain in this mode.
    EXPECT_EQ(m.gain_mic_dB[6], 6.0f);
    EXPECT_EQ(m.gain_mic_idx, 0);
    EXPECT_EQ(m.mic_calibrator[1], -10.0f);
    // Only the first two calibrator levels stay in mode 2; those after them fall to -120.
    EXPECT_EQ(m.mic_calibrator[2], -120.0f);
    EXPECT_EQ(m.mic_calibrator[31], -120.0f);

    // In mode 0 one microphone serves all positions. Every gain ends at 0, including position 6,
    // which mode 2 had left at 6, and only the first calibrator level survives.
    m.mic_each_position = 0;
    m.mic_calibrator[0] = -40.0f;
    currentProject.display.spl = 1;
    delegate.setMeasurementSettings(m);
    for (int k = 0; k < kMaxMicPositions; ++k)
        EXPECT_EQ(m.gain_mic_dB[k], 0.0f) << k;
    EXPECT_EQ(m.mic_calibrator[0], -40.0f);
    EXPECT_EQ(m.mic_calibrator[1], -120.0f);
    EXPECT_EQ(currentProject.display.spl, 0);
}

// ---- Loudspeaker layout ----

namespace
{
struct LayoutCase
{
    const char* what;
    int model;
    // The last six values are output masks in the order FL, FR, FC, RL, RR, SUB, as the 5.1 row
    // and its names show.
    zeq_speaker_config config;
    int nchan_spk;
    // Entry f is the output that loudspeaker f plays on. Loudspeaker numbers have no gaps even
    // where outputs do: in the 5.1 row, loudspeaker 5 is on output 7 and loudspeaker 6 on output
    // 15.
    std::vector<int> chmap;
    std::vector<const char*> names; // empty on models without labels
    // A zero here means loudspeaker 0 only if the group's ch_cp mask is set; otherwise the group
    // is unused.
    int ch_cp_src[5];
    // Bits are loudspeaker numbers, not outputs. In the 5.1 row FC has output mask 0x84, outputs 2
    // and 7, which are loudspeakers 2 and 5, so its group is 0x24.
    uint64_t ch_cp[5];
    // This mask also counts loudspeakers: the SUB on output 15 is loudspeaker 6, giving 0x40.
    uint64_t subs;
};
} // namespace

TEST_F(MeasurementSettingsTest, LoudspeakerLayoutOfEachModel)
{
    // Maps are output masks: bit n for output n (connector n on the 16-output model).
    const LayoutCase cases[] = {
        // The 2-output model's maps name connectors 2 and 3, so the device
        // library reports outputs 0..3 in use; none of them forms a group.
        { "577", 577, { 0, 0, 0, 0x5, 0xA, 0, 0, 0, 0 }, 4, { 0, 1, 2, 3 }, {}, { 0 }, { 0 }, 0 },
        // 4-output model: FL copied onto output 2, FR onto 3; only FL and FR form groups.
        { "1089 copies", 1089, { 0, 0, 0, 0x5, 0xA, 0, 0, 0, 0 }, 4, { 0, 1, 2, 3 }, {},
          { 0, 1, 0, 0, 0 }, { 0x5, 0xA, 0, 0, 0 }, 0 },
        // 8-output model: FL fed to 0, 2, 3, 4 and FR to 1, 5, 6.
        { "2113 copies", 2113, { 0, 0, 0, 0x1D, 0x62, 0, 0, 0, 0 }, 7, { 0, 1, 2, 3, 4, 5, 6 }, {},
          { 0, 1, 0, 0, 0 }, { 0x1D, 0x62, 0, 0, 0 }, 0 },
        // 16-output model, 5.1 with FC also fed to output 7 and the SUB on 15.
        { "4096 5.1", 4096, { 11, 1, 0, 0x1, 0x2, 0x84, 0x8, 0x10, 0x8000 }, 7,
          { 0, 1, 2, 3, 4, 7, 15 }, { "FL", "FR", "FC", "RL", "RR", "FC 2", "SUB" },
          { 0, 0, 2, 0, 0 }, { 0, 0, 0x24, 0, 0 }, 0x40 },
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        // applyLoudspeakerLayout receives only the state, so the model reaches it through this
        // global. The first two rows share one config and differ in their groups through the model
        // alone.
        modelCode = c.model;
        ProjectState& state = delegate.project;
        initProjectState(state, 16000);
        state.speaker_config = c.config;
        // These leftovers match no expected result, so they show that the layout overwrites old
        // subwoofer and group masks instead of adding to them.
        state.measurement.subs = 0xFF00;
        state.measurement.ch_cp[4] = 0xF;
        delegate.applyLoudspeakerLayout(state);
        const MeasurementSettings& m = state.measurement;
        ASSERT_EQ(m.nchan_spk, c.nchan_spk);
        EXPECT_EQ(state.display.spk_include, firstBits(c.nchan_spk));
        for (int f = 0; f < c.nchan_spk; ++f) {
            EXPECT_EQ(m.chmap_spk[f], c.chmap[f]) << f;
            EXPECT_STREQ(m.names_spk[f], c.names.empty() ? "" : c.names[f]) << f;
        }
        for (int g = 0; g < 5; ++g) {
            EXPECT_EQ(m.ch_cp_src[g], c.ch_cp_src[g]) << g;
            EXPECT_EQ(m.ch_cp[g], c.ch_cp[g]) << g;
        }
        EXPECT_EQ(m.subs, c.subs);
    }
}

TEST_F(MeasurementSettingsTest, DirectionsGoIntoAllTenPresets)
{
    modelCode = 4096;
    ProjectState& state = delegate.project;
    // 5.1 whose FC is also fed to output 7, which then faces where FC does.
    state.speaker_config = { 11, 1, 0, 0x1, 0x2, 0x84, 0x8, 0x10, 0x8000 };
    delegate.applyLoudspeakerLayout(state);
    // The order is that of the loudspeakers: FL, FR, FC, RL, RR, then the second FC and the SUB.
    // Left is positive.
    const float azimuth[] = { 30, -30, 0, 110, -110, 0, 0 };
    const float elevation[] = { 0, 0, 0, 0, 0, 0, 0 };
    for (int f = 0; f < 7; ++f)
        for (int p = 0; p < kAuralizationPresets; ++p) {
            EXPECT_EQ(state.noise.spk_azi[f][p], azimuth[f]) << f << " " << p;
            EXPECT_EQ(state.noise.spk_ele[f][p], elevation[f]) << f << " " << p;
        }

    // The same state is reused on purpose: loudspeaker 0 still holds 30 degrees from the 5.1
    // layout, and on this model, which has no labels, -1000 must replace it in every preset.
    modelCode = 1089;
    state.speaker_config = { 0, 0, 0, 0x5, 0xA, 0, 0, 0, 0 };
    delegate.applyLoudspeakerLayout(state);
    for (int p = 0; p < kAuralizationPresets; ++p)
        EXPECT_EQ(state.noise.spk_azi[0][p], -1000.0f);
}
