// The "Reset Mixer" box's content, built directly and run by the controller's
// command with scripted answers, against the offline controller.
#include "roomwright/tuning/ResetMixerDialog.h"

#include "roomwright/controller/mixer_support.h"
#include "roomwright/controller/CommandIDs.h"
#include "support/RecordingListener.h"
#include "support/ScriptedDialogs.h"

#include <vector>

using mixertest::MixerFixture;
using mixertest::sameBytes;

namespace
{
// The results the scripted box returns for its two buttons.
constexpr int kResetContinue = 1, kResetCancel = 0;

// Matches on type as well as name, so a child of another class with the same name is passed over;
// nullptr when there is none.
juce::ToggleButton* toggleNamed(juce::Component& parent, const juce::String& name)
{
    for (juce::Component* child : parent.getChildren())
        if (auto* toggle = dynamic_cast<juce::ToggleButton*>(child); toggle != nullptr && toggle->getName() == name)
            return toggle;
    return nullptr;
}

// A mixer with a trim, a delay, a polarity and an equaliser cell in a link
// group on every channel, all told apart by `mark`.
MixerState tuned(float mark)
{
    MixerState m;
    // The loop below leaves many fields alone, so they need defined values first; otherwise two
    // mixers made with the same mark could differ when compared byte for byte.
    initMixerState(m);
    for (int i = 0; i < kMixerChannels; ++i) {
        m.gain_trim[i] = -mark - i;
        m.delay_trim[i] = mark + 0.5f * i;
        m.polarity[i] = i % 2;
        // Fills slots 0, 5, 10 and so on, leaving the others at their initial values. The
        // frequency shows both slot and mark: slot 5 with mark 3 gives 100 * 6 + 3 = 603.
        for (int j = 0; j < kMixerEqSlots; j += 5) {
            m.eq[i][j] = {5, 100.0f * (j + 1) + mark, -3.0f, 2.0f};
            // Groups run from 1 to 4 and are never 0, the value a reset writes, so a group that
            // was not cleared shows up.
            m.grps[i][j] = 1 + j % 4;
        }
    }
    return m;
}

class ResetMixerDialogTest : public MixerFixture
{
protected:
    // "Reset Mixer" as the menu runs it, answered with these ticks.
    void reset(int answer, bool gainDelay, bool equalizer)
    {
        // The answer is queued before the command runs, since the box is opened and answered
        // inside perform().
        dialogs.expectAlert("Reset Mixer", answer, [=](const ScriptedDialogs::Request& r) {
            ASSERT_NE(dynamic_cast<ResetMixerDialog*>(r.custom), nullptr);
            // Both toggles are set explicitly because the box opens with both ticked; a false has
            // to be applied, not assumed.
            toggleNamed(*r.custom, "Gain/Delay")->setToggleState(gainDelay, juce::sendNotificationSync);
            toggleNamed(*r.custom, "Equalizer")->setToggleState(equalizer, juce::sendNotificationSync);
        });
        delegate.perform(juce::ApplicationCommandTarget::InvocationInfo(CommandIDs::resetMixer));
        // Nothing left pending proves that the command really opened the box and used the scripted
        // answer.
        EXPECT_EQ(dialogs.pending(), 0);
    }

    ScriptedDialogs dialogs;
};
} // namespace

TEST_F(ResetMixerDialogTest, AsksWithBothTicked)
{
    ResetMixerDialog dialog;
    EXPECT_EQ(dialog.getBounds(), juce::Rectangle<int>(0, 0, 248, 48));
    // The label is fetched by position below, so the count and the child order are part of what is
    // checked.
    ASSERT_EQ(dialog.getNumChildComponents(), 3);
    auto* label = dynamic_cast<juce::Label*>(dialog.getChildComponent(0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getText(), "Reset the following:");
    EXPECT_EQ(label->getBounds(), juce::Rectangle<int>(0, 0, 150, 24));
    EXPECT_EQ(label->getJustificationType(), juce::Justification::centredRight);
    EXPECT_EQ(label->getFont().getHeight(), 15.0f);
    const struct
    {
        const char* name;
        juce::Rectangle<int> bounds;
    } toggles[] = {{"Gain/Delay", {152, 0, 96, 24}}, {"Equalizer", {152, 24, 96, 24}}};
    for (const auto& t : toggles) {
        juce::ToggleButton* toggle = toggleNamed(dialog, t.name);
        ASSERT_NE(toggle, nullptr) << t.name;
        EXPECT_EQ(toggle->getBounds(), t.bounds);
        EXPECT_EQ(toggle->getButtonText(), t.name);
        EXPECT_TRUE(toggle->getToggleState());
    }
    EXPECT_TRUE(dialog.getResetGainDelay());
    EXPECT_TRUE(dialog.getResetEqualizer());
    // Unticking one toggle must change its own getter and leave the other as it was.
    toggleNamed(dialog, "Equalizer")->setToggleState(false, juce::sendNotificationSync);
    EXPECT_TRUE(dialog.getResetGainDelay());
    EXPECT_FALSE(dialog.getResetEqualizer());
}

TEST_F(ResetMixerDialogTest, ResetsWhatIsTickedAndAlwaysAnnouncesTheMixer)
{
    const struct
    {
        int answer;
        bool gainDelay, equalizer;
        const char* why;
    } cases[] = {
        {kResetContinue, false, false, "nothing ticked"},
        {kResetCancel, true, true, "cancelled"},
        {kResetContinue, false, true, "equalisers only"},
        {kResetContinue, true, false, "gains and delays only"},
        {kResetContinue, true, true, "both"},
    };
    RecordingListener listener;
    delegate.addListener(&listener);
    const MixerState before = tuned(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Both copies of the mixer are put back, because the case before may have reset them.
        currentMixer = before;
        delegate.project.mixer = before;
        listener.changes.clear();
        reset(c.answer, c.gainDelay, c.equalizer);

        // Ticks count only together with the continue answer, so the cancelled case expects no
        // change although both are ticked.
        const bool gains = c.answer == kResetContinue && c.gainDelay;
        const bool eqs = c.answer == kResetContinue && c.equalizer;
        // Starts from the tuned mixer, not a fresh one, so any field the reset should not touch
        // must survive.
        MixerState expected = before;
        for (int i = 0; i < kMixerChannels; ++i) {
            if (gains) {
                expected.gain_trim[i] = expected.delay_trim[i] = 0.0f;
                expected.polarity[i] = 0;
            }
            // Covers each slot, not just the fifth ones that tuned() filled; with eqs false the
            // condition ends the loop at once.
            for (int j = 0; eqs && j < kMixerEqSlots; ++j) {
                expected.eq[i][j] = {0, 2000.0f, 0.0f, 1.0f};
                expected.grps[i][j] = 0;
            }
        }
        EXPECT_TRUE(sameBytes(currentMixer, expected));
        EXPECT_TRUE(sameBytes(delegate.project.mixer, expected));
        // Expected in each case, even when cancelled or with nothing ticked, and with the mixer
        // ahead of the display.
        EXPECT_EQ(listener.changes, (std::vector<int> {MEZDelegate::ChangeMixer, MEZDelegate::ChangeDisplay}));
    }
    delegate.removeListener(&listener);
}

TEST_F(ResetMixerDialogTest, ResetsOnlyTheCurrentPreset)
{
    currentMixer = tuned(100);
    delegate.project.mixer = currentMixer;
    for (int p = 0; p < kDspPresets; ++p)
        dspPresets[p] = tuned(float(p));
    // Index 3 is the preset shown as number 4; selecting it must load that record into
    // currentMixer before the reset.
    delegate.selectDspPreset(3);
    ASSERT_TRUE(sameBytes(currentMixer, tuned(3)));

    reset(kResetContinue, true, false);
    // This trim was -3 - 4 = -7 before the reset.
    EXPECT_EQ(currentMixer.gain_trim[4], 0.0f);
    EXPECT_EQ(currentMixer.eq[4][5].freq, 603.0f) << "equalisers kept";
    // The test does not fill mainConfigBackup itself; the main configuration must have been stored
    // there when preset 4 was selected.
    EXPECT_TRUE(sameBytes(mainConfigBackup, tuned(100)));
    // Index 3 is left out as the one that was reset; its result is checked through currentMixer
    // after coming back to it.
    for (int p = 0; p < kDspPresets; ++p)
        if (p != 3)
            EXPECT_TRUE(sameBytes(dspPresets[p], tuned(float(p)))) << p;

    // Another preset shows its own values; back on preset 4 the reset holds.
    delegate.selectDspPreset(5);
    EXPECT_TRUE(sameBytes(currentMixer, tuned(5)));
    // Index -1 goes back to the main configuration, which must return with its own mark.
    delegate.selectDspPreset(-1);
    EXPECT_TRUE(sameBytes(currentMixer, tuned(100)));
    delegate.selectDspPreset(3);
    EXPECT_EQ(currentMixer.gain_trim[4], 0.0f);
    // Channel 7 had a delay of 3 + 0.5 * 7 = 6.5, so zero here shows that the reset outlived two
    // switches away.
    EXPECT_EQ(currentMixer.delay_trim[7], 0.0f);
}
