// The controller's device records, model code, selection repair, equaliser
// links and tab state, the last against the real main component, and the
// head tracker's connection against the simulated tracker.
#include "roomwright/controller/CalibrateLayoutComponent.h"
#include "roomwright/controller/MainComponent.h"
#include "roomwright/testing/AudioComponent.h"
#include "roomwright/tuning/CalibrateComponent.h"
#include "OfflineController.h"
#include "SimulatedMidiTracker.h"
#include "render/midi/TrackerDriver.h"
#include "support/AppServices.h"
#include "support/FatalExitTrap.h"
#include "support/Screens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Checks what the delegate derives from state kept outside it: each test writes globals such as
// softwareType, currentProject and currentMixer, calls one delegate method, then compares the
// returned record or the globals it changed. The constructor puts the delegate in the offline
// state first, so a test that needs a device or a tracker sets that up itself. Some results must
// land both in currentProject and in delegate.project, and those tests check the two copies alike.
// The services are declared before the delegate, so they exist before it is built and outlive it.
class DeviceRecordsTest : public ::testing::Test
{
protected:
    DeviceRecordsTest() { startOffline(delegate); }

    AppServices services;
    MEZDelegate delegate;
};

EqSlot slot(int type, float freq, float gain, float q)
{
    return EqSlot {type, freq, gain, q};
}

// Looks only at direct children and stops at the first one with the name. The result is null both
// when no child matches and when the match is not a tabbed component, so callers assert on it
// before use.
juce::TabbedComponent* tabHolder(juce::Component* page)
{
    for (juce::Component* child : page->getChildren())
        if (child->getName() == "display component")
            return dynamic_cast<juce::TabbedComponent*>(child);
    return nullptr;
}
} // namespace

TEST_F(DeviceRecordsTest, ModelCodeOfflineFromTheSoftwareTypeOnlineFromTheDevice)
{
    // The four known software types give a model code; zero, an unlisted 3000 and a negative type
    // all give 0.
    struct Case
    {
        int softwareType, model;
    };
    for (const Case& c : {Case{2000, 577}, Case{4000, 1089}, Case{8000, 2113}, Case{16000, 4096}, Case{0, 0},
                          Case{3000, 0}, Case{-4000, 0}}) {
        softwareType = c.softwareType;
        EXPECT_EQ(delegate.getModelCode(), c.model) << c.softwareType;
    }
    // Offline, type 4000 would give 1089, so the 4096 expected below can only come from the device
    // record.
    softwareType = 4000;
    deviceRecord.model = 4096;
    // A named local, so it lasts until the end of the test and covers the call below; an unnamed
    // temporary would be gone before it.
    PretendOnline online;
    EXPECT_EQ(delegate.getModelCode(), 4096);
}

TEST_F(DeviceRecordsTest, CalibrationRecordFromTheMixer)
{
    softwareType = 16000;
    MeasurementSettings& m = currentProject.measurement;
    m.nchan_spk = 3;
    // The map is deliberately out of order and has gaps, so a record filled by loudspeaker index
    // instead of output number fails the comparison.
    m.chmap_spk[0] = 5;
    m.chmap_spk[1] = 2;
    m.chmap_spk[2] = 9;
    MixerState& x = currentMixer;
    x.neq = 8; // more slots than the device holds: the first six go
    // With this flag the 7.0 set for loudspeaker 1 below must not reach the record; its output
    // gets 0.25 instead.
    x.ch2_uses_ch1_del = 1;
    const float gains[] = {1.5f, -12.1f, 6.0f}, delays[] = {0.25f, 7.0f, -3.5f};
    // Any non-zero polarity counts as inverted: 7 and -1 both come out as 1, while 0 stays 0.
    const int polarity[] = {0, 7, -1}, sizes[] = {0, 2, 1};
    for (int i = 0; i < 3; ++i) {
        x.gain_trim[i] = gains[i];
        x.delay_trim[i] = delays[i];
        x.polarity[i] = polarity[i];
        x.spk_size[i] = sizes[i];
    }
    x.eq[0][0] = slot(5, 100.0f, 3.0f, 2.0f);   // bell
    x.eq[0][5] = slot(26, 60.0f, 0.0f, 0.7f);   // first-order high pass
    x.eq[0][6] = slot(5, 900.0f, -4.0f, 1.0f);  // beyond what the device holds
    x.eq[1][1] = slot(24, 80.0f, 0.0f, 0.71f);  // fourth-order low pass: the device's plain one
    x.eq[2][2] = slot(34, 40.0f, 0.0f, 0.5f);   // high pass with Q
    x.limiter = 2;
    x.apply_eq_gain = -2.5f;
    x.cross_over_1 = CrossoverSettings {3, 90.0f, 1, 0, 1, 0};
    x.cross_over_2 = CrossoverSettings {5, 120.0f, 0, 1, 0, 1};
    x.bass_hp_Hz = 25.0f;
    x.sub_overhead_dB = 4.5f;
    x.bass_gain_dB = -1.5f;
    x.lfe_gain_dB = -9.0f;                 // the mixer's is not the device's
    deviceCalibration.lfe_gain_dB = -5.0f;

    const zeq_calibration c = delegate.getCalibrationFromMixer();
    zeq_calibration expected;
    // Software type 16000 corresponds to model 4096. Starting from the initialised record means
    // that everything not set below, including the outputs no loudspeaker is mapped to, must keep
    // its initial value.
    zeq_calibration_init(&expected, 4096);
    expected.limiter = 2;
    expected.eq_on_gain_dB = -2.5f;
    expected.xover[0] = zeq_xover {3, 90.0f, 1, 0, 1, 0};
    expected.xover[1] = zeq_xover {5, 120.0f, 0, 1, 0, 1};
    expected.subsonic_freq_Hz = 25.0f;
    expected.sub_overhead_dB = 4.5f;
    expected.bass_trim_dB = -1.5f;
    expected.lfe_gain_dB = -5.0f;
    // Loudspeaker i on output chmap_spk[i]; loudspeaker 1 takes loudspeaker 0's delay.
    struct Output
    {
        int output;
        float gain, delay;
        int polarity, size;
    };
    // Output 5 is loudspeaker 0, output 2 is loudspeaker 1 and output 9 is loudspeaker 2. The gain
    // of -12.1 passes through unrounded and unlimited.
    for (const Output& o : {Output{5, 1.5f, 0.25f, 0, 0}, Output{2, -12.1f, 0.25f, 1, 2},
                            Output{9, 6.0f, -3.5f, 1, 1}}) {
        zeq_channel& ch = expected.channel[o.output];
        ch.gain_dB = o.gain;
        ch.delay_ms = o.delay;
        ch.polarity = o.polarity;
        ch.spk_size = o.size;
    }
    // The first six slots of each loudspeaker: off ones as the mixer starts
    // them, and in the device numbering bell 1, first-order high pass 24,
    // low pass 4, high pass with Q 30.
    for (int output : {5, 2, 9})
        for (int j = 0; j < ZEQ_NUM_EQ; ++j)
            expected.channel[output].eq[j] = zeq_eq_cell {0, 2000.0f, 0.0f, 1.0f};
    // Channels are indexed by output here, so loudspeaker 0's slots are looked for on output 5.
    // Its slot 6, the 900 Hz bell, has no counterpart.
    expected.channel[5].eq[0] = zeq_eq_cell {1, 100.0f, 3.0f, 2.0f};
    expected.channel[5].eq[5] = zeq_eq_cell {24, 60.0f, 0.0f, 0.7f};
    expected.channel[2].eq[1] = zeq_eq_cell {4, 80.0f, 0.0f, 0.71f};
    expected.channel[9].eq[2] = zeq_eq_cell {30, 40.0f, 0.0f, 0.5f};

    // A comparison of raw bytes covers every field, but also any padding, and it tells 0.0 from
    // -0.0. The loop below repeats it for each output so that a failure names the channel that
    // differs.
    EXPECT_EQ(std::memcmp(&c, &expected, sizeof c), 0);
    for (int o = 0; o < ZEQ_NUM_CHANNELS; ++o)
        EXPECT_EQ(std::memcmp(&c.channel[o], &expected.channel[o], sizeof(zeq_channel)), 0) << "output " << o;
}

TEST_F(DeviceRecordsTest, CalibrationRecordRefusesMoreLoudspeakersThanOutputs)
{
    // Has to be in place before the call: the fatal exit then arrives as a FatalExitCalled
    // exception carrying the status, instead of ending the test program.
    FatalExitTrap trap;
    currentProject.measurement.nchan_spk = 17;
    try {
        delegate.getCalibrationFromMixer();
        // Reached only if the call returns normally, which would mean that the excessive count was
        // accepted.
        ADD_FAILURE() << "no exit";
    } catch (const FatalExitCalled& exit) {
        EXPECT_EQ(exit.status, -1);
    }
}

TEST_F(DeviceRecordsTest, SetupRecordKeepsTheClarityTuningAndCopiesTheLoudspeakerConfiguration)
{
    currentMixer.clarity_tuning = 1;
    for (int b = 0; b < kClarityBands; ++b) {
        // Each band gets its own value, for example 15, 20 and 25 ms for the first three, so that
        // swapped or repeated bands show up.
        currentMixer.er_ms[b] = 15.0f + 5.0f * b;
        currentMixer.r_gain_dB[b] = -2.0f - b;
        currentMixer.r_rt60_ms[b] = 500.0f + 100.0f * b;
    }
    zeq_setup_init(&deviceSetup, 4096);
    // A copy taken before the call, needed to show afterwards that the device's own loudspeaker
    // configuration was left alone.
    const zeq_speaker_config deviceSpeakers = deviceSetup.speaker;
    // Format and subwoofer flag are made to differ from the device's; with equal configurations
    // the checks below could not tell which one was returned.
    currentProject.speaker_config.speaker_fmt = deviceSpeakers.speaker_fmt + 1;
    currentProject.speaker_config.sub = !deviceSpeakers.sub;

    const zeq_setup setup = delegate.getSetupRecord();
    EXPECT_EQ(std::memcmp(&setup.speaker, &currentProject.speaker_config, sizeof setup.speaker), 0);
    EXPECT_EQ(std::memcmp(&deviceSetup.speaker, &deviceSpeakers, sizeof deviceSpeakers), 0);
    // The clarity tuning must be in the returned record and also written back to deviceSetup,
    // unlike the loudspeaker configuration, which changes only in the returned one. The cast gives
    // both pointers the same type, which the braced list needs.
    for (const zeq_setup* s : {&setup, static_cast<const zeq_setup*>(&deviceSetup)}) {
        EXPECT_EQ(s->clarity_tuning, 1);
        for (int b = 0; b < kClarityBands; ++b) {
            EXPECT_EQ(s->clarity_er_ms[b], currentMixer.er_ms[b]);
            EXPECT_EQ(s->clarity_r_gain_dB[b], currentMixer.r_gain_dB[b]);
            EXPECT_EQ(s->clarity_rt60_ms[b], currentMixer.r_rt60_ms[b]);
        }
    }

    // Presets and inputs are not assembled from the mixer: a value put into the device's record
    // has to come back as it is.
    devicePresets.preset[1].gain_dB = -7.0f;
    deviceInputs.input[3].delay_ms = 12.0f;
    EXPECT_EQ(delegate.getPresetsRecord().preset[1].gain_dB, -7.0f);
    EXPECT_EQ(delegate.getInputsRecord().input[3].delay_ms, 12.0f);
}

TEST_F(DeviceRecordsTest, RepairSelections)
{
    struct Case
    {
        const char* name;
        int nchanMic, nchanSpk;
        // Bit i stands for position or loudspeaker i. Bits at or above the count do not count as
        // selected: with 3 loudspeakers, 0b11000 leaves nothing, and loudspeaker 0 is switched on
        // instead.
        uint64_t micInclude, spkInclude;
        // A value equal to nchanMic means the mean over the positions. With 4 positions, 4
        // therefore stays in three of the views, but the time domain falls back to the lowest
        // included position, 2 for the mask 0b0100.
        int overview, waterfall, clarity, timedomain; // microphone positions before
        // Positions that are no longer included drop out. If none remain and the mean is not
        // plotted, the lowest included one is used: 0b0101 against the included 0b1010 leaves 0,
        // which becomes 0b0010. With the mean plotted, 0 is allowed.
        uint64_t micPlot;
        // An edited loudspeaker that is not included, or is -1, moves to the lowest included one:
        // 1 with the mask 0b1100 becomes 2.
        int micMeanPlot, spkSelect;
        // after
        int overviewAfter, waterfallAfter, clarityAfter, timedomainAfter;
        uint64_t micPlotAfter, spkIncludeAfter;
        int spkSelectAfter;
    };
    const Case cases[] = {
        {"all fine", 4, 3, 0b1111, 0b111, 1, 2, 3, 0, 0b0110, 0, 2, 1, 2, 3, 0, 0b0110, 0b111, 2},
        {"overview position deselected", 4, 3, 0b1100, 0b111, 1, 2, 3, 3, 0b1100, 0, 0, 2, 2, 3, 3, 0b1100, 0b111, 0},
        {"the mean stays, except in the time domain", 4, 3, 0b0100, 0b111, 4, 4, 4, 4, 0b0011, 1, 0, 4, 4, 4, 2,
         0, 0b111, 0},
        {"detail without positions and mean", 4, 3, 0b1010, 0b111, 1, 1, 1, 1, 0b0101, 0, 0, 1, 1, 1, 1, 0b0010,
         0b111, 0},
        {"no loudspeaker left", 2, 3, 0b11, 0b11000, 0, 0, 0, 0, 0b01, 0, 4, 0, 0, 0, 0, 0b01, 0b1, 0},
        {"edited loudspeaker not selected", 2, 4, 0b11, 0b1100, 0, 0, 0, 0, 0b01, 0, 1, 0, 0, 0, 0, 0b01, 0b1100, 2},
        {"no edited loudspeaker", 2, 4, 0b11, 0b0110, 0, 0, 0, 0, 0b01, 0, -1, 0, 0, 0, 0, 0b01, 0b0110, 1},
        {"no position: the views stay", 2, 2, 0, 0b11, 5, 6, 7, 8, 0b01, 0, 1, 5, 6, 7, 8, 0b01, 0b11, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture did this only once; repeating it starts each case from the offline state
        // instead of from the previous case's repaired selections.
        startOffline(delegate);
        ProjectState& p = currentProject;
        p.measurement.nchan_mic = c.nchanMic;
        p.measurement.nchan_spk = c.nchanSpk;
        p.display.mic_include = c.micInclude;
        p.display.spk_include = c.spkInclude;
        p.overview.mic = c.overview;
        p.waterfall.mic = c.waterfall;
        p.clarity.mic = c.clarity;
        p.timedomain.mic = c.timedomain;
        p.detail.mic_plot = c.micPlot;
        p.detail.mic_mean_plot = c.micMeanPlot;
        p.display.spk_select = c.spkSelect;
        // Both copies start out equal and both are checked after the repair, so mending only one
        // of them fails.
        delegate.project = p;

        delegate.repairSelections();
        for (const ProjectState* q : {&currentProject, &delegate.project}) {
            EXPECT_EQ(q->overview.mic, c.overviewAfter);
            EXPECT_EQ(q->waterfall.mic, c.waterfallAfter);
            EXPECT_EQ(q->clarity.mic, c.clarityAfter);
            EXPECT_EQ(q->timedomain.mic, c.timedomainAfter);
            EXPECT_EQ(q->detail.mic_plot, c.micPlotAfter);
            EXPECT_EQ(q->display.spk_include, c.spkIncludeAfter);
            EXPECT_EQ(q->display.spk_select, c.spkSelectAfter);
        }
    }
}

TEST_F(DeviceRecordsTest, DetectEqLinks)
{
    struct Placed
    {
        int spk, slot;
        EqSlot eq;
        // Group 0 means not linked. Links join slots of different loudspeakers whatever their slot
        // numbers, and the groups are numbered from 1 in each case.
        int group; // expected
    };
    struct Case
    {
        const char* name;
        int nchanSpk;
        std::vector<Placed> slots;
    };
    // Bells have to agree in frequency, gain and Q to link, so the many copies of this one match
    // and the variant with Q 2.5 does not.
    const EqSlot bell = slot(5, 100.0f, 3.0f, 2.0f);
    const Case cases[] = {
        {"bells in slots 0, 4 and 1; Q 2.5 joins no group", 4,
         {{0, 0, bell, 1}, {1, 4, bell, 1}, {2, 1, bell, 1}, {3, 0, slot(5, 100.0f, 3.0f, 2.5f), 0}}},
        {"high passes link whatever their gain and Q", 2,
         {{0, 2, slot(2, 80.0f, 0.0f, 0.7f), 1}, {1, 5, slot(2, 80.0f, -6.0f, 3.0f), 1}}},
        {"shelves compare frequency and gain, not Q", 3,
         {{0, 0, slot(3, 200.0f, 2.0f, 0.7f), 1}, {1, 0, slot(3, 200.0f, 2.0f, 5.0f), 1},
          {2, 0, slot(3, 200.0f, 2.5f, 0.7f), 0}}},
        {"all-passes compare frequency and Q, not gain", 3,
         {{0, 1, slot(6, 300.0f, 0.0f, 1.0f), 1}, {1, 1, slot(6, 300.0f, 9.0f, 1.0f), 1},
          {2, 1, slot(6, 300.0f, 0.0f, 1.5f), 0}}},
        {"different types never link", 2, {{0, 0, slot(1, 80.0f, 0.0f, 0.7f), 0}, {1, 0, slot(2, 80.0f, 0.0f, 0.7f), 0}}},
        // The second bell of loudspeaker 1 finds no free partner later on.
        {"one slot per loudspeaker, groups counted up", 3,
         {{0, 0, bell, 1}, {1, 0, bell, 1}, {1, 1, bell, 0}, {2, 3, bell, 1},
          {0, 2, slot(7, 50.0f, 0.0f, 1.0f), 2}, {2, 0, slot(7, 50.0f, 1.0f, 2.0f), 2}}},
        {"the same equaliser twice in one loudspeaker does not link", 2, {{0, 0, bell, 0}, {0, 1, bell, 0}}},
        {"loudspeakers beyond the count are not looked at", 2, {{0, 0, bell, 0}, {2, 0, bell, 0}}},
    };
    // Index 0 selects the current mixer and index n the preset stored at n - 1, so 4 works on
    // dspPresets[3].
    for (int mixerIndex : {0, 4}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (mixerIndex == 0 ? ", current mixer" : ", preset 4"));
            startOffline(delegate);
            currentProject.measurement.nchan_spk = c.nchanSpk;
            MixerState& mixer = mixerIndex == 0 ? currentMixer : dspPresets[mixerIndex - 1];
            // Filling the groups with 9, a number no case expects for a link, shows which entries
            // the detection rewrites: those it looks at must become 0 or a new group, the rest
            // must still hold 9.
            for (int s = 0; s < kMixerChannels; ++s)
                for (int j = 0; j < mixer.neq; ++j)
                    mixer.grps[s][j] = 9; // stale groups
            for (const Placed& p : c.slots)
                mixer.eq[p.spk][p.slot] = p.eq;

            delegate.detectEqLinks(mixerIndex);
            // Slots of loudspeakers beyond the count are skipped, as their stale 9 is meant to
            // survive; the last check of the loop body covers that.
            for (const Placed& p : c.slots)
                if (p.spk < c.nchanSpk)
                    EXPECT_EQ(mixer.grps[p.spk][p.slot], p.group) << p.spk << "/" << p.slot;
            EXPECT_EQ(mixer.grps[0][5], 0); // an off slot
            EXPECT_EQ(mixer.grps[c.nchanSpk][0], 9); // beyond the loudspeakers: untouched
        }
    }
}

TEST_F(DeviceRecordsTest, TabStateAgainstTheMainComponent)
{
    // Building the main component fills in the page pointers that the delegate uses below. As a
    // local it is destroyed before the fixture's delegate, to which it was given.
    MainComponent main(delegate);
    main.setSize(1402, 877);
    CalibrateLayoutComponent& layout = *delegate.calibrateLayoutComponent;
    // Null if the page has no such child, hence the assertions before the first use.
    juce::TabbedComponent* analysis = tabHolder(delegate.calibrateComponent);
    juce::TabbedComponent* testing = tabHolder(delegate.audioComponent);
    ASSERT_NE(analysis, nullptr);
    ASSERT_NE(testing, nullptr);
    ASSERT_EQ(analysis->getNumTabs(), 6);
    ASSERT_EQ(testing->getNumTabs(), 1);

    // Stored: what the pages show.
    main.setCurrentTabIndex(2);
    // The testing page's tabs are not touched here: its single tab, index 0, is what gets stored
    // as selected_tab_3 equal to 5.
    analysis->setCurrentTabIndex(4);
    layout.setMinimised(true);
    delegate.storeTabSelection();
    for (const ProjectState* p : {&currentProject, &delegate.project}) {
        EXPECT_EQ(p->selected_tab_1, 2);
        EXPECT_EQ(p->selected_tab_2, 4);
        EXPECT_EQ(p->selected_tab_3, 5);
        EXPECT_EQ(p->eq_pane_minimized, 1);
    }
    // A page without a current tab leaves its stored value alone.
    analysis->setCurrentTabIndex(-1);
    testing->setCurrentTabIndex(-1);
    // Set to something other than the 5 stored before, so that an unwanted write would be noticed.
    currentProject.selected_tab_3 = 0;
    layout.setMinimised(false);
    delegate.storeTabSelection();
    EXPECT_EQ(currentProject.selected_tab_2, 4);
    EXPECT_EQ(currentProject.selected_tab_3, 0);
    EXPECT_EQ(currentProject.eq_pane_minimized, 0);

    struct Select
    {
        int t1, t2, t3;
        int main, analysis, testing; // current tabs after
    };
    main.setCurrentTabIndex(0);
    analysis->setCurrentTabIndex(0);
    // The rows build on each other, since only the testing tabs are reset between them. The third
    // and fourth ask for values that are refused, so the main and analysis tabs stay at 2 and 5
    // from the second. For the testing page only 5 selects its tab; 4, 0 and -1 leave it without
    // one.
    const Select selects[] = {
        {1, 3, 5, 1, 3, 0},   {2, 5, -1, 2, 5, -1}, {3, 6, 4, 2, 5, -1}, {-1, -1, 0, 2, 5, -1},
        {0, 0, 5, 0, 0, 0},
    };
    for (const Select& s : selects) {
        testing->setCurrentTabIndex(-1);
        delegate.selectTabs(s.t1, s.t2, s.t3);
        EXPECT_EQ(main.getCurrentTabIndex(), s.main) << s.t1 << " " << s.t2 << " " << s.t3;
        EXPECT_EQ(analysis->getCurrentTabIndex(), s.analysis) << s.t1 << " " << s.t2 << " " << s.t3;
        EXPECT_EQ(testing->getCurrentTabIndex(), s.testing) << s.t1 << " " << s.t2 << " " << s.t3;
    }

    // Restored: the tabs and the compact pane, the splitter set quietly.
    struct ClickCounter : juce::Button::Listener
    {
        void buttonClicked(juce::Button*) override { ++clicks; }
        int clicks = 0;
    } counter;
    juce::Button* splitter = nullptr;
    for (juce::Component* child : layout.getChildren())
        if (child->getName() == "Splitter Bar")
            splitter = dynamic_cast<juce::Button*>(child);
    ASSERT_NE(splitter, nullptr);
    splitter->addListener(&counter);
    currentProject.selected_tab_1 = 1;
    currentProject.selected_tab_2 = 2;
    currentProject.selected_tab_3 = 5;
    currentProject.eq_pane_minimized = 1;
    // Without a current tab beforehand, the index 0 expected below can only come from the restore.
    testing->setCurrentTabIndex(-1);
    delegate.restoreGuiState();
    EXPECT_EQ(main.getCurrentTabIndex(), 1);
    EXPECT_EQ(analysis->getCurrentTabIndex(), 2);
    EXPECT_EQ(testing->getCurrentTabIndex(), 0);
    EXPECT_TRUE(layout.isMinimised());
    EXPECT_TRUE(splitter->getToggleState());
    EXPECT_EQ(counter.clicks, 0);
    EXPECT_TRUE(screens::save(main, "tuning-tab-restored-compact"));

    // The way back, from compact to full, has to reset the button as well as the pane, again
    // without a click.
    currentProject.eq_pane_minimized = 0;
    delegate.restoreGuiState();
    EXPECT_FALSE(layout.isMinimised());
    EXPECT_FALSE(splitter->getToggleState());
    EXPECT_EQ(counter.clicks, 0);
    // The counter is declared after the main component and so is destroyed first; left registered,
    // it would be a dangling pointer in the button.
    splitter->removeListener(&counter);
}

TEST_F(DeviceRecordsTest, HeadTrackerConnectsAndStartsTracking)
{
    using Bytes = SimulatedMidiTracker::Bytes;
    // The tracker's own protocol: the driver's connection message, then set-up, mode and tracking.
    const Bytes connection {0xF0, 0x00, 0x21, 0x42, 0x02, 0x03, 0x04, 0x11, 0xF7};
    const Bytes setup {0xF0, 0x00, 0x21, 0x42, 0x00, 0x00, 0x08, 0x01, 0x01, 0x03, 0x40, 0xF7};
    const Bytes mode {0xF0, 0x00, 0x21, 0x42, 0x00, 0x04, 0x02, 0xF7};
    const Bytes tracking {0xF0, 0x00, 0x21, 0x42, 0x01, 0x00, 0x01, 0xF7};

    EXPECT_FALSE(delegate.connectHeadTracker()); // no auralization panel yet

    // Declared before the page that is given it, so it is still there when the page is destroyed.
    SimulatedMidiTracker tracker;
    AudioComponent testingPage(&delegate, tracker);
    ASSERT_NE(delegate.noiseComponent, nullptr);

    // The panel now exists but no port does: the attempt must fail without sending a single
    // message.
    EXPECT_FALSE(delegate.connectHeadTracker()); // unplugged
    EXPECT_TRUE(tracker.sent().empty());

    // The port has to carry the name the driver looks for. The same call that just failed now
    // succeeds, with no need to rebuild the page.
    tracker.plugIn(Midi::TrackerDriver::primaryPortName);
    EXPECT_TRUE(delegate.connectHeadTracker());
    // Compares the whole list, so a missing, additional or reordered message fails. Nothing is
    // left over from the two failed attempts.
    EXPECT_EQ(tracker.sent(), (std::vector<Bytes> {connection, setup, mode, tracking}));
    EXPECT_TRUE(tracker.inputListening());
}
