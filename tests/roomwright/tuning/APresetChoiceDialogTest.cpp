// The auralization preset copy chooser, built directly and run by the
// controller's "Copy Auralization Presets:" runner with scripted answers,
// against the offline controller.
#include "roomwright/tuning/APresetChoiceDialog.h"

#include "roomwright/controller/mixer_support.h"
#include "support/ScriptedDialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using mixertest::MixerFixture;

namespace
{
// Covers the chooser at two levels. The first tests build the dialog alone and read its lists and
// its zero-based getters, which give -1 when nothing is selected. The last one lets the controller
// open it, changes the combo boxes from inside the scripted alert, answers with the value defined
// here, and compares the applied and working settings with copies taken before. The fixture's
// prepare must run before a dialog is built, because it sets up the presets that the dialog lists.
constexpr int kAPresetContinue = 1;

// Matches the component's name, not the text on screen, since the dialog also has labels that read
// "Source" and "Destination". The first child with the name decides: the result is null if it is
// not a combo box, or if no child has the name.
juce::ComboBox* aPresetComboNamed(juce::Component& parent, const juce::String& name)
{
    for (juce::Component* child : parent.getChildren())
        if (child->getName() == name)
            return dynamic_cast<juce::ComboBox*>(child);
    return nullptr;
}

class APresetChoiceDialogTest : public MixerFixture
{
protected:
    // Presets named "Seat n", on where `on` says, each with its own angles.
    void prepare(const std::vector<int>& on, int unnamed = -1)
    {
        startOffline(delegate);
        NoiseSettings& n = currentProject.noise;
        // The angle tells which preset a value came from: for one speaker, neighbouring presets
        // differ by 10. Speaker index 1 has 31 in preset index 3 and 51 in preset index 5.
        for (int p = 0; p < kAuralizationPresets; ++p) {
            n.auralization_on[p] = std::find(on.begin(), on.end(), p) != on.end();
            std::snprintf(n.auralization_name[p], kNameSize, "Seat %d", p + 1);
            for (int c = 0; c < kMaxSpeakers; ++c)
                n.spk_azi[c][p] = float(10 * p + c);
        }
        // Runs after the loop, which would otherwise write the name back. The preset stays on, so
        // only its missing name can keep it off the list; -1 leaves all names in place.
        if (unnamed >= 0)
            n.auralization_name[unnamed][0] = 0;
        // Applied and working settings start out equal, so a later difference in either comes from
        // the code under test.
        delegate.project.noise = n;
    }

    ScriptedDialogs dialogs;
};
} // namespace

TEST_F(APresetChoiceDialogTest, ListsTheActiveNamedPresets)
{
    prepare({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    APresetChoiceDialog dialog(delegate);
    EXPECT_EQ(dialog.getBounds(), juce::Rectangle<int>(0, 0, 500, 60));
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> children;
    for (juce::Component* child : dialog.getChildren()) {
        // Labels are recorded by their text with a prefix, which keeps them apart from the combo
        // boxes of the same wording in the list below.
        auto* label = dynamic_cast<juce::Label*>(child);
        children.emplace_back(label != nullptr ? "label " + label->getText() : child->getName(), child->getBounds());
    }
    EXPECT_EQ(children, (std::vector<std::pair<juce::String, juce::Rectangle<int>>> {
                            {"Source", {56, 8, 176, 24}},
                            {"label Source", {0, 8, 56, 24}},
                            {"label Destination", {240, 8, 88, 24}},
                            {"Destination", {328, 8, 176, 24}}}));
    for (const char* name : {"Source", "Destination"}) {
        juce::ComboBox* combo = aPresetComboNamed(dialog, name);
        ASSERT_EQ(combo->getNumItems(), 10);
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(combo->getItemId(i), i + 1);
            EXPECT_EQ(combo->getItemText(i), "Seat " + juce::String(i + 1));
        }
        EXPECT_EQ(combo->getSelectedId(), 1);
    }
    // Ids count from 1 and the getters from 0, so id 10 gives destination 9, while the untouched
    // source stays at id 1 and gives 0.
    aPresetComboNamed(dialog, "Destination")->setSelectedId(10);
    EXPECT_EQ(dialog.getSource(), 0);
    EXPECT_EQ(dialog.getDestination(), 9);
}

TEST_F(APresetChoiceDialogTest, StartsOnTheFirstListedPreset)
{
    const struct
    {
        std::vector<int> on;
        int unnamed;
        // With presets 3 and 5 on, the lists start at "Seat 4", id 4, and the getters give 3. With
        // an empty list no id is selected and they give -1.
        int expected; // getter value of both combos
        const char* why;
    } cases[] = {
        {{0, 3, 5}, -1, 0, "preset 1 listed"},
        {{3, 5}, -1, 3, "preset 1 switched off"},
        {{0, 3, 5}, 0, 3, "preset 1 on without a name"},
        {{}, -1, -1, "none listed: nothing to show"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        prepare(c.on, c.unnamed);
        APresetChoiceDialog dialog(delegate);
        EXPECT_EQ(dialog.getSource(), c.expected);
        EXPECT_EQ(dialog.getDestination(), c.expected);
        if (c.expected < 0)
            EXPECT_EQ(aPresetComboNamed(dialog, "Source")->getTextWhenNoChoicesAvailable(), "(no choices)");
    }
}

TEST_F(APresetChoiceDialogTest, TheRunnerCopiesNothingWithoutTwoListedPresets)
{
    const struct
    {
        std::vector<int> on;
        int clearId; // 0: leave both combos alone; else the combo to empty (1 source, 2 destination)
        int destinationId;
        bool copies;
        const char* why;
    } cases[] = {
        {{3, 5}, 0, 0, false, "preset 1 off, untouched: the same preset twice"},
        {{3, 5}, 0, 6, true, "preset 1 off: from the preselected preset 4 onto preset 6"},
        {{3, 5}, 1, 6, false, "the source emptied: -1 is refused"},
        {{3, 5}, 2, 0, false, "the destination emptied: -1 is refused"},
        {{}, 0, 0, false, "no preset listed: both -1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        prepare(c.on);
        const NoiseSettings applied = currentProject.noise;
        const NoiseSettings working = delegate.project.noise;
        // The callback runs while the runner has the dialog open, so its changes are in place when
        // the continue answer is handled. It captures the case by reference, which holds because
        // the runner is called in the same pass of the loop.
        dialogs.expectAlert("Copy Auralization Presets:", kAPresetContinue, [&](const ScriptedDialogs::Request& r) {
            ASSERT_NE(dynamic_cast<APresetChoiceDialog*>(r.custom), nullptr);
            if (c.destinationId != 0)
                aPresetComboNamed(*r.custom, "Destination")->setSelectedId(c.destinationId, juce::sendNotificationSync);
            // Selecting id 0 clears a combo box, which is how its getter comes to return -1.
            if (c.clearId != 0)
                aPresetComboNamed(*r.custom, c.clearId == 1 ? "Source" : "Destination")
                    ->setSelectedId(0, juce::sendNotificationSync);
        });
        delegate.copyAuralizationPresets();
        if (c.copies) {
            // Destination id 6 is preset index 5, whose angles were 50 + s. After the copy they
            // are those of preset index 3, 30 + s, and the source keeps its own.
            for (int s = 0; s < kMaxSpeakers; ++s)
                EXPECT_EQ(currentProject.noise.spk_azi[s][5], float(30 + s));
            EXPECT_EQ(currentProject.noise.spk_azi[0][3], 30.0f);
        } else {
            // Both states are compared, since a refused copy may touch neither the applied
            // settings nor the working ones.
            EXPECT_EQ(std::memcmp(&applied, &currentProject.noise, sizeof applied), 0);
            EXPECT_EQ(std::memcmp(&working, &delegate.project.noise, sizeof working), 0) << "no setter ran";
        }
    }
}
