// The verification box's content, filled from the working project.
#include "roomwright/tuning/VerificationMeasurementDialog.h"

#include "roomwright/controller/OfflineController.h"
#include "support/AppServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Looks at the direct children only, in their order, and gives the first whose name matches
// exactly, or null when none does.
juce::Component* child(juce::Component& parent, const juce::String& name)
{
    for (juce::Component* c : parent.getChildren())
        if (c->getName() == name)
            return c;
    return nullptr;
}

// A missing child and one that is not a toggle both read as unticked, so only an expected tick
// proves that the toggle is there.
bool ticked(juce::Component& dialog, const char* name)
{
    auto* toggle = dynamic_cast<juce::ToggleButton*>(child(dialog, name));
    return toggle != nullptr && toggle->getToggleState();
}

class VerificationMeasurementDialogTest : public ::testing::Test
{
protected:
    // Runs for each test on a new fixture, so project settings changed in one test's delegate do
    // not reach the next.
    void SetUp() override { startOffline(delegate); }

    // Declared before the delegate, so it is built first and destroyed last.
    AppServices services;
    MEZDelegate delegate;
};
} // namespace

TEST_F(VerificationMeasurementDialogTest, LaysOutTheChoicesAtTheirPlaces)
{
    VerificationMeasurementDialog dialog(delegate);
    // The lowest toggle ends at 132 + 24 = 156 and the right column at 296 + 224 = 520, so the
    // content just fits this size.
    EXPECT_EQ(dialog.getBounds(), juce::Rectangle<int>(0, 0, 520, 156));
    const struct
    {
        const char* name;
        juce::Rectangle<int> bounds;
        // Null skips the text check; a row with text must name a juce::Label, since the cast below
        // relies on it.
        const char* text; // of the labels
    } children[] = {
        {"Microphone position label", {40, 32, 144, 24}, "Microphone position"},
        {"Microphone position", {40, 60, 224, 24}, nullptr},
        {"ZEQ processing label", {296, 32, 224, 24}, "ZEQ processing"},
        {"Gains / Delays", {296, 60, 224, 24}, nullptr},
        {"Equalizer", {296, 84, 224, 24}, nullptr},
        {"Bass Management & Crossovers", {296, 108, 224, 24}, nullptr},
        {"Tone Control", {296, 132, 224, 24}, nullptr},
    };
    for (const auto& c : children) {
        juce::Component* found = child(dialog, c.name);
        ASSERT_NE(found, nullptr) << c.name;
        EXPECT_TRUE(found->isVisible()) << c.name;
        EXPECT_EQ(found->getBounds(), c.bounds) << c.name;
        if (c.text != nullptr)
            EXPECT_EQ(dynamic_cast<juce::Label*>(found)->getText(), c.text);
    }
}

TEST_F(VerificationMeasurementDialogTest, TogglesShowTheWorkingApplyFlags)
{
    // The first two rows alternate, so flags swapped between neighbours would show; the others
    // cover all off and all on.
    const int32_t rows[][4] = {{1, 0, 1, 0}, {0, 1, 0, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}};
    for (const auto& flags : rows) {
        MixerState& mixer = delegate.project.mixer;
        mixer.apply_trim = flags[0];
        mixer.apply_eq = flags[1];
        mixer.apply_bm = flags[2];
        mixer.apply_tc = flags[3];
        // The applied mixer differs: the dialog shows the working one.
        currentMixer.apply_trim = currentMixer.apply_eq = currentMixer.apply_bm = currentMixer.apply_tc = 7;
        // Built anew for each row, after the flags are set. If it read the applied mixer, the 7s
        // would tick every toggle and fail each row that holds a 0.
        VerificationMeasurementDialog dialog(delegate);
        EXPECT_EQ(ticked(dialog, "Gains / Delays"), flags[0] != 0);
        EXPECT_EQ(ticked(dialog, "Equalizer"), flags[1] != 0);
        EXPECT_EQ(ticked(dialog, "Bass Management & Crossovers"), flags[2] != 0);
        EXPECT_EQ(ticked(dialog, "Tone Control"), flags[3] != 0);
        VerificationMeasurementOptions options;
        // Nothing was clicked, so the options must repeat the flags the dialog was filled with.
        dialog.getOptions(options);
        EXPECT_EQ(options.applyGainDelay, flags[0] != 0);
        EXPECT_EQ(options.applyEqs, flags[1] != 0);
        EXPECT_EQ(options.applyBmgtCrossovers, flags[2] != 0);
        EXPECT_EQ(options.applyToneControl, flags[3] != 0);
    }
}

TEST_F(VerificationMeasurementDialogTest, StartsOnTheFirstNamedPosition)
{
    const struct
    {
        int positions;
        std::vector<const char*> names;
        // Item ids are the position plus one, as a ComboBox keeps 0 for no selection.
        std::vector<int> ids;
        // Counted from zero: in the second case the first listed id is 2, so 1 is reported. With
        // nothing listed it is -1.
        int reported; // position "Measure" untouched measures at
        const char* why;
    } cases[] = {
        {3, {"Sofa", "Desk", "Door"}, {1, 2, 3}, 0, "three positions, three items"},
        {3, {"", "Desk", "Door"}, {2, 3}, 1, "position 1 unnamed: the next listed one"},
        {3, {"Sofa", "", "Door"}, {1, 3}, 0, "a gap in the ids"},
        {2, {"Sofa", "Desk", "Door"}, {1, 2}, 0, "only the positions in use"},
        {2, {"", ""}, {}, -1, "none named: none to measure at"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        MeasurementSettings& m = delegate.project.measurement;
        m.nchan_mic = c.positions;
        // Goes by the names, not the positions in use: the fourth case stores "Door" in a third
        // slot that must stay unlisted, and it is still there in the last case.
        for (size_t p = 0; p < c.names.size(); ++p)
            std::strcpy(m.names_mic[p], c.names[p]);
        VerificationMeasurementDialog dialog(delegate);
        auto* combo = dynamic_cast<juce::ComboBox*>(child(dialog, "Microphone position"));
        ASSERT_NE(combo, nullptr);
        std::vector<int> ids;
        for (int i = 0; i < combo->getNumItems(); ++i) {
            ids.push_back(combo->getItemId(i));
            // The id, not the row, finds the name: after the gap, row 1 has id 3 and shows
            // names[2], "Door".
            EXPECT_EQ(combo->getItemText(i), c.names[(size_t)combo->getItemId(i) - 1]);
        }
        EXPECT_EQ(ids, c.ids);
        VerificationMeasurementOptions options;
        EXPECT_EQ(dialog.getOptions(options), c.reported);
        EXPECT_EQ(options.microphonePosition, c.reported);
        // With no items there is no last id to select.
        if (!c.ids.empty()) {
            // The synchronous notification reaches listeners before getOptions is called. In the
            // gap case id 3 is chosen and 2 must come back.
            combo->setSelectedId(c.ids.back(), juce::sendNotificationSync);
            EXPECT_EQ(dialog.getOptions(options), c.ids.back() - 1);
        }
    }
}
