// The modal windows the controller opens for the pages and commands: the
// group, selection and preset editors, the preset copies, the question about
// unsaved changes and the about box. Each goes through the dialog seam.
#include "roomwright/controller/MEZDelegate.h"

#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/Wordmark.h"
#include "roomwright/tuning/APresetChoiceDialog.h"
#include "roomwright/tuning/AuralizationDialog.h"
#include "roomwright/tuning/EditGroupsDialog.h"
#include "roomwright/tuning/EditGroupsDialog2.h"
#include "roomwright/tuning/PresetChoiceDialog.h"
#include "ui/Dialogs.h"

namespace
{
constexpr int kAccepted = 1, kCancelled = 0;
constexpr int kSave = 1, kDontSave = 2;
constexpr int kGroupKindLoudspeakers = 0, kGroupKindMicPositions = 1;
const juce::String kChoiceMessage = "\n\n"; // room above the chooser

AlertButton cancelButton()
{
    return {"Cancel", kCancelled, juce::KeyPress(juce::KeyPress::escapeKey)};
}

// The framed editor: the editor inside an information box with an accepting
// button (no key) and "Cancel" (Escape). Returns the button's result.
int runFramedEditor(const juce::String& title, const juce::String& message, juce::Component& editor,
                    const juce::String& accept)
{
    editor.setVisible(true);
    return Dialogs::get().alert(
        {juce::MessageBoxIconType::InfoIcon, title, message, {{accept, kAccepted, {}}, cancelButton()}, &editor});
}

bool inPresetRange(int index)
{
    return index >= 0 && index < kAuralizationPresets;
}

juce::String applicationText(bool version)
{
    auto* app = juce::JUCEApplicationBase::getInstance();
    if (app != nullptr)
        return version ? app->getApplicationVersion() : app->getApplicationName();
    return version ? "9.1.0" : "Roomwright";
}
} // namespace

void MEZDelegate::editSpkMicSelections()
{
    EditGroupsDialog2 editor(this);
    if (runFramedEditor("Edit Spk-Mic Selections", {}, editor, "OK") == kCancelled)
        project.display = currentProject.display;
}

void MEZDelegate::editMicPositionGroups()
{
    EditGroupsDialog editor(this, kGroupKindMicPositions);
    if (runFramedEditor("Edit Mic Positions Groups", {}, editor, "OK") == kCancelled)
        project.display = currentProject.display;
}

void MEZDelegate::editLoudspeakerGroups()
{
    EditGroupsDialog editor(this, kGroupKindLoudspeakers);
    if (runFramedEditor("Edit Loudspeaker Groups", {}, editor, "OK") == kCancelled)
        project.display = currentProject.display;
}

void MEZDelegate::editPresets(int mode)
{
    AuralizationDialog editor(*this, mode);
    if (runFramedEditor("Edit Presets", {}, editor, "OK") == kAccepted)
        editor.storePresets();
}

void MEZDelegate::copyAuralizationPresets()
{
    APresetChoiceDialog chooser(*this);
    if (runFramedEditor("Copy Auralization Presets:", kChoiceMessage, chooser, "Continue") != kAccepted)
        return;
    const int from = chooser.getSource();
    const int to = chooser.getDestination();
    // A combo that shows no preset reports -1: nothing to copy from or onto.
    if (from == to || !inPresetRange(from) || !inPresetRange(to))
        return;

    NoiseSettings& noise = currentProject.noise;
    for (int c = 0; c < kMaxSpeakers; ++c) {
        noise.spk_azi[c][to] = noise.spk_azi[c][from];
        noise.spk_ele[c][to] = noise.spk_ele[c][from];
    }
    noise.mic_L[to] = noise.mic_L[from];
    noise.mic_R[to] = noise.mic_R[from];
    noise.mic_R_delay[to] = noise.mic_R_delay[from];
    noise.mic_LR_dist[to] = noise.mic_LR_dist[from];
    noise.bin_LR_swap[to] = noise.bin_LR_swap[from];
    noise.brir[to] = noise.brir[from];
    // Applied through the working copy, which so receives the setter's repairs too.
    project.noise = noise;
    setNoiseSettings(project.noise);
}

void MEZDelegate::copyPresets()
{
    PresetChoiceDialog chooser(*this);
    if (runFramedEditor("Copy Presets:", kChoiceMessage, chooser, "Continue") == kAccepted)
        copyDspPreset(chooser.getSource(), chooser.getDestination(), chooser.getCopyMode());
}

bool MEZDelegate::askToSaveChanges()
{
    stopNoise(false);
    return offerToSaveChanges();
}

bool MEZDelegate::offerToSaveChanges()
{
    if (currentProject.display.lock != 0 || !editsUnsaved())
        return true;

    const int answer = Dialogs::get().alert({juce::MessageBoxIconType::QuestionIcon,
                                             "Do you want to save the changes you made?",
                                             "Your changes will be lost if you don't save them.",
                                             {{"Save", kSave, {}}, {"Don't Save", kDontSave, {}}, cancelButton()}});
    if (answer == kDontSave)
        return true;
    if (answer != kSave)
        return false;

    if (mixerLocked) {
        // "Before" is shown: the edited mixer is what gets saved.
        currentMixer = comparisonBackup;
        project.mixer = currentMixer;
        mixerLocked = false;
        sendToZEQ(false);
        applyMixerState(currentMixer, false);
        updateHeadTrackerSettings();
    }
    if (!saveMeasurement())
        return false;
    // A save that failed has told the user so; the changes are still unsaved
    // and must not be lost by quitting.
    return !hasUnsavedChanges();
}

bool MEZDelegate::editsUnsaved()
{
    if (!mixerLocked)
        return hasUnsavedChanges();
    // "Before" shows the saved mixer; the edits wait in the comparison backup.
    const MixerState shown = currentMixer;
    currentMixer = comparisonBackup;
    const bool unsaved = hasUnsavedChanges();
    currentMixer = shown;
    return unsaved;
}

void MEZDelegate::showAboutBox()
{
    Wordmark wordmark;
    const juce::String name = applicationText(false);
    const juce::String notice = name + "\nRoom measurement and tuning for the ZEQ processor\n\n";
    Dialogs::get().alert({juce::MessageBoxIconType::NoIcon, name, notice + "Version " + applicationText(true),
                          {{"Close", kAccepted, juce::KeyPress(juce::KeyPress::escapeKey)}}, &wordmark});
}
