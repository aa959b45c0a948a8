// Copying between the main configuration and the DSP presets, and the
// unsaved-change check with its snapshot.
#include "mixer_support.h"

#include "roomwright/tuning/EQPaneComponent.h"
#include "roomwright/tuning/EQPaneComponentSmall.h"
#include "support/RecordingListener.h"

#include <algorithm>
#include <vector>

using mixertest::MixerFixture;
using mixertest::sameBytes;

namespace
{
// Stands for the main configuration wherever a record index is expected, so a loop from kMain up
// to kDspPresets visits it first and then the presets.
constexpr int kMain = -1;

// A record that tells where each of its parts came from: trims and
// equalisers carry `mark`, the rest (tone control) carries `rest`.
MixerState marked(float mark, float rest, int sync)
{
    MixerState m;
    initMixerState(m);
    for (int i = 0; i < kMixerChannels; ++i) {
        m.gain_trim[i] = mark;
        m.delay_trim[i] = mark;
        m.eq[i][0] = {5, 100.0f * mark, 1.0f, 1.0f};
        m.grps[i][0] = int(mark);
    }
    m.apply_eq_gain = mark;
    m.ch2_uses_ch1_del = sync;
    m.bass_freq = rest;
    return m;
}

// Gives each record values of its own before a copy: the main configuration has mark 100 and
// bass_freq 1000, preset p has mark p + 1 and bass_freq p + 1001. A field read after a copy then
// tells which record it came from; 1005 in preset 8, for example, can only be preset 4's.
class PresetCopy : public MixerFixture
{
protected:
    void SetUp() override
    {
        MixerFixture::SetUp();
        currentMixer = marked(100, 1000, 0); // the main configuration
        delegate.project.mixer = currentMixer;
        for (int p = 0; p < kDspPresets; ++p) {
            dspPresets[p] = marked(float(p + 1), float(p + 1001), 0);
            currentProject.display.preset_on[p] = 1;
        }
    }

    // The record whose home is `which`, as it is at home after the copy.
    static const MixerState& home(int which)
    {
        // The active preset lives in currentMixer, and the main configuration then waits in
        // mainConfigBackup. With preset 4 active, home(4) is currentMixer and home(-1) is the
        // backup; with none active, home(-1) is currentMixer.
        const int active = MEZDelegate::activeDspPreset();
        if (which == active || (which < 0 && active < 0))
            return currentMixer;
        return which < 0 ? mainConfigBackup : dspPresets[which];
    }
};
} // namespace

TEST_F(PresetCopy, WholeRecordsGoWhereTheDestinationSays)
{
    // Bit p of switchedOff turns preset p off, and written lists the records that must end up with
    // the source's values. Destinations 10 and 77 reach every preset that is on, 2000 reaches the
    // main configuration as well, and a preset that is off is skipped even when it is named
    // directly.
    struct Row { int source, destination; uint32_t switchedOff; std::vector<int> written; };
    const Row rows[] = {
        {kMain, 3, 0, {3}},
        {kMain, 3, 1u << 3, {}},                   // a preset that is off
        {4, kMain, 0, {kMain}},
        {-7, 0, 0, {0}},                           // any negative source: the main configuration
        {2, 10, (1u << 5) | (1u << 9), {0, 1, 2, 3, 4, 6, 7, 8}},
        {2, 77, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {kMain, 2000, 1u << 1, {kMain, 0, 2, 3, 4, 5, 6, 7, 8, 9}},
        {kMain, -4, 0, {}},                        // no such destination
    };
    for (const Row& row : rows) {
        // Undoes the copies of the row before; it also switches every preset on, so the row's own
        // switches have to be set after it.
        SetUp();
        for (int p = 0; p < kDspPresets; ++p)
            currentProject.display.preset_on[p] = (row.switchedOff >> p) & 1 ? 0 : 1;
        const float sourceBass = row.source < 0 ? 1000.0f : float(row.source + 1001);

        delegate.copyDspPreset(row.source, row.destination, 0);

        for (int which = kMain; which < kDspPresets; ++which) {
            const bool written = std::find(row.written.begin(), row.written.end(), which) != row.written.end();
            const float ownBass = which < 0 ? 1000.0f : float(which + 1001);
            EXPECT_EQ(home(which).bass_freq, written ? sourceBass : ownBass)
                << "row " << int(&row - rows) << " record " << which;
        }
        EXPECT_TRUE(sameBytes(delegate.project.mixer, currentMixer));
    }
}

TEST_F(PresetCopy, TrimsAndEqualisersOfTheChosenLoudspeakers)
{
    // With what = 1 the include mask is ignored: the mask 0b1 names one loudspeaker, yet all 16
    // are copied. With what = 2 only loudspeakers whose bit is set are copied, and sync tells
    // whether the source's delay sync comes along, which needs loudspeaker 0 or 1 among them.
    struct Row { int what; uint64_t include; int sync; std::vector<int> copied; };
    const Row rows[] = {
        {1, 0b1, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {2, 1u << 5, 0, {5}},        // no loudspeaker 0 or 1: the delay sync stays
        {2, 0b10 | (1u << 9), 1, {1, 9}},
        {2, 0, 0, {}},
    };
    for (const Row& row : rows) {
        SetUp();
        // SetUp leaves the sync at 0 in every preset; a 1 in the source alone makes it visible
        // whether the flag was copied.
        dspPresets[6].ch2_uses_ch1_del = 1;
        currentProject.display.spk_include = row.include;

        delegate.copyDspPreset(6, 3, row.what);

        const MixerState& to = dspPresets[3];
        const int line = int(&row - rows);
        EXPECT_EQ(to.bass_freq, 1004.0f) << "row " << line;    // the rest stays
        EXPECT_EQ(to.apply_eq_gain, 7.0f) << "row " << line;   // the switches always come
        EXPECT_EQ(to.ch2_uses_ch1_del, row.sync) << "row " << line;
        for (int i = 0; i < kMixerChannels; ++i) {
            const bool copied = std::find(row.copied.begin(), row.copied.end(), i) != row.copied.end();
            // Preset 6 carries mark 7 and preset 3 carries mark 4, so a copied equaliser stands at
            // 700 Hz and an untouched one at 400 Hz.
            const float expected = copied ? 7.0f : 4.0f;
            EXPECT_EQ(to.gain_trim[i], expected) << "row " << line << " loudspeaker " << i;
            EXPECT_EQ(to.delay_trim[i], expected) << "row " << line << " loudspeaker " << i;
            EXPECT_EQ(to.eq[i][0].freq, 100.0f * expected) << "row " << line << " loudspeaker " << i;
            EXPECT_EQ(to.grps[i][0], int(expected)) << "row " << line << " loudspeaker " << i;
        }
    }
}

TEST_F(PresetCopy, TheActivePresetIsCopiedWithItsEditsAndReceivesInPlace)
{
    RecordingListener listener;
    delegate.selectDspPreset(4);
    MixerState edited = currentMixer;
    edited.bass_freq = 4321.0f; // an edit not yet stored into its slot
    delegate.project.mixer = edited;
    delegate.setMixerState(edited, false);
    // Registered only now, so that the list checked at the end holds the changes of the two copies
    // and none from selecting the preset or editing it.
    delegate.addListener(&listener);

    delegate.copyDspPreset(4, 8, 0); // from the active preset
    EXPECT_EQ(dspPresets[8].bass_freq, 4321.0f);

    delegate.copyDspPreset(kMain, 4, 0); // into the active preset
    EXPECT_EQ(currentProject.display.preset, 4);
    // The copy lands in the live mixer while preset 4 stays selected; the main configuration is
    // read from its backup and keeps its 1000.
    EXPECT_TRUE(sameBytes(currentMixer, mainConfigBackup));
    EXPECT_TRUE(sameBytes(delegate.project.mixer, currentMixer));
    EXPECT_EQ(mainConfigBackup.bass_freq, 1000.0f);
    // Each copy is applied in full.
    EXPECT_EQ(listener.changes, (std::vector<int> {MEZDelegate::ChangeDisplay, MEZDelegate::ChangeMixer,
                                                   MEZDelegate::ChangeDisplay, MEZDelegate::ChangeMixer}));
}

// ---- Unsaved changes ----

class UnsavedChanges : public MixerFixture
{
};

TEST_F(UnsavedChanges, MeasurementSettingsDoNotCountTheMixerAndANewRecordingDo)
{
    EXPECT_FALSE(delegate.hasUnsavedChanges());

    currentProject.measurement.gain_out_dB = -9.0f;
    currentProject.measurement.nchan_mic = 5;
    currentProject.selected_tab_2 = 3;
    EXPECT_FALSE(delegate.hasUnsavedChanges());

    MixerState m = currentMixer;
    m.delay_trim[2] = 1.5f;
    delegate.setMixerState(m, true);
    EXPECT_TRUE(delegate.hasUnsavedChanges());
    delegate.markProjectSaved();
    EXPECT_FALSE(delegate.hasUnsavedChanges());

    // A new measurement into the same store: only the generation tells.
    ++measurementGeneration;
    EXPECT_TRUE(delegate.hasUnsavedChanges());
    delegate.markProjectSaved();
    EXPECT_FALSE(delegate.hasUnsavedChanges());

    // Flipping the bit, whatever it was, guarantees a difference from the snapshot just taken.
    currentProject.display.spk_include ^= 1;
    EXPECT_TRUE(delegate.hasUnsavedChanges());
}

TEST_F(UnsavedChanges, WithAPresetCurrentTheMainConfigurationIsCompared)
{
    currentMixer.gain_trim[0] = -2.0f;
    delegate.project.mixer = currentMixer;
    // Taken before a preset is selected, as selecting puts the preset into currentMixer and moves
    // the main configuration to the backup.
    const MixerState mainConfig = currentMixer;
    delegate.selectDspPreset(3);
    MixerState edited = currentMixer;
    edited.gain_trim[0] = 4.0f;
    delegate.project.mixer = edited;
    delegate.setMixerState(edited, false);

    delegate.markProjectSaved();
    EXPECT_TRUE(sameBytes(savedProject.mixer, mainConfig));
    EXPECT_TRUE(sameBytes(savedProject.dsp_presets[3], edited));
    EXPECT_FALSE(delegate.hasUnsavedChanges());
    // The arrangement is as before.
    EXPECT_TRUE(sameBytes(currentMixer, edited));
    EXPECT_TRUE(sameBytes(mainConfigBackup, mainConfig));
    EXPECT_EQ(currentProject.display.preset, 3);

    edited.gain_trim[0] = 5.0f;
    delegate.setMixerState(edited, false);
    // The check stores the live preset into slot 3, where 5.0 then differs from the saved 4.0, and
    // leaves the live mixer and the backup as they were.
    EXPECT_TRUE(delegate.hasUnsavedChanges());
    EXPECT_TRUE(sameBytes(currentMixer, edited));
    EXPECT_TRUE(sameBytes(mainConfigBackup, mainConfig));
    EXPECT_TRUE(sameBytes(dspPresets[3], edited)); // stored into its slot by the check
}

TEST_F(UnsavedChanges, SavingUnlocksTheMixerOfAnUnlockedProject)
{
    delegate.mixerLocked = true;
    EQPaneComponent pane(&delegate);
    EQPaneComponentSmall small(&delegate);
    EXPECT_FALSE(pane.isEnabled());
    EXPECT_FALSE(small.isEnabled());

    currentProject.display.lock = 1;
    delegate.markProjectSaved();
    EXPECT_TRUE(delegate.mixerLocked);
    EXPECT_FALSE(pane.isEnabled());

    // The unlock refreshes both, which enables them.
    currentProject.display.lock = 0;
    delegate.markProjectSaved();
    EXPECT_FALSE(delegate.mixerLocked);
    EXPECT_TRUE(pane.isEnabled());
    EXPECT_TRUE(small.isEnabled());

    // Disabled by hand as a probe: a refresh would enable the pane again, so finding it still
    // disabled shows that saving with an unlocked mixer skips the refresh.
    pane.setEnabled(false);
    delegate.markProjectSaved(); // already unlocked: no refresh
    EXPECT_FALSE(pane.isEnabled());
}
