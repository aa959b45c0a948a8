// The DSP preset copy chooser, built directly and run by the controller's
// "Copy Presets:" runner with scripted answers, against the offline controller.
#include "roomwright/tuning/PresetChoiceDialog.h"

#include "roomwright/controller/mixer_support.h"
#include "support/RecordingListener.h"
#include "support/ScriptedDialogs.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using mixertest::MixerFixture;
using mixertest::markedMixer;
using mixertest::sameBytes;

namespace
{
// The button result with which the scripted box goes ahead with the copy.
constexpr int kContinue = 1;

// Looks at direct children only and returns the first match, or nullptr when the name is absent.
juce::Component* childNamed(juce::Component& parent, const juce::String& name)
{
    for (juce::Component* child : parent.getChildren())
        if (child->getName() == name)
            return child;
    return nullptr;
}

// A missing child and a child of another type both give nullptr, because dynamic_cast passes a
// null pointer through.
juce::ComboBox* comboNamed(juce::Component& parent, const juce::String& name)
{
    return dynamic_cast<juce::ComboBox*>(childNamed(parent, name));
}

std::vector<int> ids(const juce::ComboBox& combo)
{
    std::vector<int> out;
    for (int i = 0; i < combo.getNumItems(); ++i)
        out.push_back(combo.getItemId(i));
    return out;
}

class PresetChoiceDialogTest : public MixerFixture
{
protected:
    // The base fixture is set up first; prepare() is separate so that a test can return to the
    // same start between its cases.
    void SetUp() override
    {
        MixerFixture::SetUp();
        prepare();
    }

    // Only DSP presets 3 and 7 (indices 2 and 6) on; every record marked.
    void prepare()
    {
        startOffline(delegate);
        // The marks tell the records apart: the main configuration carries 100 and the preset at
        // index p carries p. After a copy, the mark found in a record names its source, so 6 means
        // preset 7.
        currentMixer = markedMixer(100);
        mainConfigBackup = currentMixer;
        for (int p = 0; p < kDspPresets; ++p) {
            dspPresets[p] = markedMixer(float(p));
            currentProject.display.preset_on[p] = p == 2 || p == 6;
            std::snprintf(currentProject.display.preset_name[p], kNameSize, "Preset %d", p + 1);
        }
        // Handed over after the loop, so that the delegate's project has the on flags and names
        // just written to currentProject.
        delegate.project = currentProject;
    }

    ScriptedDialogs dialogs;
};
} // namespace

TEST_F(PresetChoiceDialogTest, ListsTheMainConfigurationAndTheActivePresets)
{
    PresetChoiceDialog dialog(delegate);
    EXPECT_EQ(dialog.getBounds(), juce::Rectangle<int>(0, 0, 560, 80));
    const struct
    {
        const char* name;
        juce::Rectangle<int> bounds;
    } children[] = {
        {"Source", {104, 8, 176, 24}},
        {"Destination", {376, 8, 176, 24}},
        {"Copy Mode", {104, 40, 448, 24}},
    };
    for (const auto& c : children) {
        juce::Component* child = childNamed(dialog, c.name);
        ASSERT_NE(child, nullptr) << c.name;
        EXPECT_EQ(child->getBounds(), c.bounds) << c.name;
    }
    // Labels are gathered in child order, so the comparison below fixes their order as well as
    // their text and place.
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> labels;
    for (juce::Component* child : dialog.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            labels.emplace_back(label->getText(), label->getBounds());
    // Each label ends where its combo box starts: 48 + 56 = 104 for the source and 288 + 88 = 376
    // for the destination.
    EXPECT_EQ(labels, (std::vector<std::pair<juce::String, juce::Rectangle<int>>> {
                          {"Source", {48, 8, 56, 24}}, {"Destination", {288, 8, 88, 24}}}));

    juce::ComboBox& source = *comboNamed(dialog, "Source");
    juce::ComboBox& destination = *comboNamed(dialog, "Destination");
    juce::ComboBox& mode = *comboNamed(dialog, "Copy Mode");
    // A preset's item id is its index plus 2, so indices 2 and 6 become 4 and 8, and id 1 is the
    // main configuration. A combo box reserves id 0 for no selection, so the ids cannot start
    // there.
    EXPECT_EQ(ids(source), (std::vector<int> {1, 4, 8}));
    EXPECT_EQ(ids(destination), (std::vector<int> {1, 4, 8, 1002, 2002}));
    const juce::StringArray destinations {"Default DSP Config", "Preset 3", "Preset 7", "All Presets",
                                          "Default DSP Config & All Presets"};
    for (int i = 0; i < destinations.size(); ++i)
        EXPECT_EQ(destination.getItemText(i), destinations[i]);
    EXPECT_EQ(ids(mode), (std::vector<int> {1, 2, 3}));
    EXPECT_EQ(mode.getItemText(1), "Copy only calibration (gain, delay, polarity, eqs)");
    for (juce::ComboBox* combo : {&source, &destination, &mode}) {
        EXPECT_EQ(combo->getSelectedId(), 1);
        EXPECT_FALSE(combo->isTextEditable());
        EXPECT_EQ(combo->getTextWhenNoChoicesAvailable(), "(no choices)");
    }
    // The getters return the id less 2, which turns the main configuration's 1 into -1; the copy
    // mode is its id less 1.
    EXPECT_EQ(dialog.getSource(), -1);
    EXPECT_EQ(dialog.getDestination(), -1);
    EXPECT_EQ(dialog.getCopyMode(), 0);

    destination.setSelectedId(2002);
    source.setSelectedId(8);
    mode.setSelectedId(3);
    // The same offset holds at the far end: 8 gives preset index 6, and 2002 gives 2000, well
    // clear of the preset indices.
    EXPECT_EQ(dialog.getSource(), 6);
    EXPECT_EQ(dialog.getDestination(), 2000);
    EXPECT_EQ(dialog.getCopyMode(), 2);
}

TEST_F(PresetChoiceDialogTest, CopiesThroughTheRunner)
{
    const MixerState main = markedMixer(100);
    // Builds a check that the presets not listed still carry their own marks. The inner lambda
    // copies the list, since the parameter is gone by the time the check runs.
    auto unchangedBut = [](std::vector<int> written) {
        return [written] {
            for (int p = 0; p < kDspPresets; ++p)
                if (std::find(written.begin(), written.end(), p) == written.end())
                    EXPECT_TRUE(sameBytes(dspPresets[p], markedMixer(float(p)))) << "preset index " << p;
        };
    };
    const struct
    {
        // Zero means the combo box is left as the dialog opened it; no item has that id.
        int sourceId, destinationId;
        std::function<void()> check;
        const char* why;
    } cases[] = {
        {0, 0, [&] { unchangedBut({})(); EXPECT_TRUE(sameBytes(currentMixer, main)); },
         "untouched: the main configuration onto itself changes nothing"},
        {1, 1002,
         [&] {
             unchangedBut({2, 6})();
             EXPECT_TRUE(sameBytes(dspPresets[2], main) && sameBytes(dspPresets[6], main));
         },
         "all presets: only the active ones, inactive ones byte for byte as they were"},
        {8, 2002,
         [&] {
             // Index 6 is the source and also among the destinations. Copied onto itself it keeps
             // mark 6, so it is checked here with the unchanged presets and only index 2 is listed
             // as written.
             unchangedBut({2})();
             EXPECT_TRUE(sameBytes(dspPresets[2], markedMixer(6)));
             EXPECT_TRUE(sameBytes(currentMixer, markedMixer(6)));
         },
         "preset 7 onto the main configuration and all presets"},
        {4, 4, [&] { unchangedBut({})(); EXPECT_TRUE(sameBytes(currentMixer, main)); },
         "a preset onto itself keeps its values"},
    };
    RecordingListener listener;
    delegate.addListener(&listener);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case starts from fresh marks, because the previous copy overwrote the global
        // records. The change list is cleared afterwards so that nothing announced during this
        // set-up enters the comparison.
        prepare();
        listener.changes.clear();
        // The answer is scripted before copyPresets() is called, because the box is opened and
        // answered inside that call.
        dialogs.expectAlert("Copy Presets:", kContinue, [&](const ScriptedDialogs::Request& r) {
            // Inside a lambda a failed ASSERT leaves only the lambda; the checks after
            // copyPresets() still run.
            ASSERT_NE(dynamic_cast<PresetChoiceDialog*>(r.custom), nullptr);
            if (c.sourceId != 0)
                comboNamed(*r.custom, "Source")->setSelectedId(c.sourceId, juce::sendNotificationSync);
            if (c.destinationId != 0)
                comboNamed(*r.custom, "Destination")->setSelectedId(c.destinationId, juce::sendNotificationSync);
        });
        delegate.copyPresets();
        c.check();
        // The current slot is applied again, whatever was copied.
        EXPECT_EQ(listener.changes, (std::vector<int> {MEZDelegate::ChangeDisplay, MEZDelegate::ChangeMixer}));
        EXPECT_TRUE(sameBytes(delegate.project.mixer, currentMixer));
    }
    // The listener is a local that dies before the fixture's delegate, so it has to be taken off
    // the list first.
    delegate.removeListener(&listener);
}
