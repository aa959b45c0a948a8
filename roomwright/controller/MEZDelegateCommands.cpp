/*
 * Describes the controller's commands to JUCE's command manager and carries them out when a menu
 * item or key fires. Fixed text and shortcuts come from one table, while getCommandInfo works out
 * the enabled and ticked state from the project, the measurement, the device and the playing
 * signal. perform switches on the same ids, calls the matching delegate operation and, where the
 * mixer may have changed, tells the listeners. Ids that belong to the application, such as quit,
 * are handed on to it. The mixerLocked flag links the two halves: compareBeforeAfter sets it, and
 * getCommandInfo uses it to disable commands.
 */
#include "roomwright/controller/MEZDelegate.h"

#include "roomwright/controller/CommandIDs.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/MainComponent.h"
#include "roomwright/measurement/MeasurementComponent.h"
#include "roomwright/remote/DemoComponent.h"
#include "roomwright/remote/ZOKAComponent.h"
#include "roomwright/testing/AudioComponent.h"
#include "roomwright/tuning/CalibrateComponent.h"

#include <iterator>

namespace
{
// JUCE maps commandModifier to the Command key on macOS and to Ctrl elsewhere, so one table row
// serves each platform.
constexpr int kCtrl = juce::ModifierKeys::commandModifier;
constexpr int kCtrlShift = juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier;
constexpr int kNoKey = 0;
// Main tab indices: the Measurement tab, where no test signal plays (entering
// it stops one), and the pages the main component builds but never shows.
constexpr int kMeasurementTab = 0;
constexpr int kDemoTab = 3;
constexpr int kRemoteTab = 4;

// The fixed part of a command. A new one also needs an entry in kRegistered to reach the command
// manager and a case in perform to have an effect.
struct CommandRow
{
    juce::CommandID id;
    const char* name;
    const char* description;
    const char* category;
    int key; // kNoKey for none
    // Not read when key is kNoKey.
    int modifiers;
};

// Every command the controller describes, by id.
const CommandRow kCommandTable[] = {
    { CommandIDs::openMeasurement, "Open Measurement ...", "Open measurement data", "General", 'o', kCtrl },
    { CommandIDs::saveMeasurement, "Save Measurement ...", "Save measurement data", "General", 's', kCtrl },
    { CommandIDs::saveMeasurementAs, "Save Measurement As ...",
      "Save measurement data. Always create a new measurement file.", "General", 's', kCtrlShift },
    { CommandIDs::saveReport, "Save Report ...", "Save report data", "General", 'r', kCtrl },
    { CommandIDs::revertToSaved, "Revert to Saved", "Revert to saved state.", "Editing", kNoKey, 0 },
    { CommandIDs::exportZeq, "Export .zeq", "Export calibration parameters as .zeq file", "Editing", kNoKey, 0 },
    { CommandIDs::importZeq, "Import .zeq", "Import tuning parameters of a .zeq file", "Editing", kNoKey, 0 },
    { CommandIDs::showAbout, "About ...", "", "General", kNoKey, 0 },
    { CommandIDs::resetMixer, "Reset", "Reset mixer.", "Editing", kNoKey, 0 },
    { CommandIDs::revertMixer, "Revert to Saved", "Revert mixer to saved state.", "Editing", kNoKey, 0 },
    { CommandIDs::revertMixerToZeq, "Revert to ZEQ", "Revert mixer to ZEQ state.", "Editing", kNoKey, 0 },
    { CommandIDs::computeGainsDelays, "Compute Gains & Delays",
      "Compute gain and delays for a given microphone position.", "Editing", kNoKey, 0 },
    { CommandIDs::showMeasurementTab, "Measurement", "Measurement Tab", "Windows", 'm', kCtrl },
    { CommandIDs::showCalibrationTab, "Calibration", "Calibration Tab", "Windows", 'k', kCtrl },
    { CommandIDs::showTestingTab, "Testing", "Testing Tab", "Windows", 'a', kCtrl },
    { CommandIDs::showDemoTab, "Demo", "Demo Tab", "Windows", 'd', kCtrl },
    { CommandIDs::showZokaTab, "ZOKA", "ZOKA Tab", "Windows", 'f', kCtrl },
    { CommandIDs::testSweep, "Test Sweep", "Test Sweep", "General", 't', kCtrl },
    // Ctrl+M is the Measurement tab's: "Measure" has no key of its own, so its
    // menu item shows none.
    { CommandIDs::measure, "Measure", "Measure", "General", kNoKey, 0 },
    { CommandIDs::verification, "Verification", "Verification Measurement", "General", 'm', kCtrlShift },
    { CommandIDs::beforeAfter, "Before", "Before / After comparison", "General", '\\', 0 },
    { CommandIDs::startStop, "Start / Stop", "Start and stop audio playback", "General", juce::KeyPress::spaceKey, 0 },
};

// What the command manager is told, after the application's own quit. The
// demo and remote commands are described but left out, so no menu item or
// key reaches them.
const juce::CommandID kRegistered[] = {
    CommandIDs::openMeasurement, CommandIDs::saveMeasurement, CommandIDs::saveMeasurementAs,
    CommandIDs::saveReport, CommandIDs::showAbout, CommandIDs::resetMixer, CommandIDs::revertMixer,
    CommandIDs::revertToSaved, CommandIDs::exportZeq, CommandIDs::importZeq,
    CommandIDs::revertMixerToZeq, CommandIDs::computeGainsDelays, CommandIDs::showMeasurementTab,
    CommandIDs::showCalibrationTab, CommandIDs::showTestingTab, CommandIDs::testSweep,
    CommandIDs::measure, CommandIDs::verification, CommandIDs::beforeAfter,
    CommandIDs::startStop,
};

// The first row with the id wins. A null result tells getCommandInfo that the id is not the
// controller's own, so the application is asked instead.
const CommandRow* findCommand(juce::CommandID id)
{
    for (const CommandRow& row : kCommandTable)
        if (row.id == id)
            return &row;
    return nullptr;
}

// After a command that may have changed every mixer value.
void announceMixerChange(MEZDelegate& delegate)
{
    delegate.callListeners(MEZDelegate::ChangeMixer);
    delegate.callListeners(MEZDelegate::ChangeDisplay);
}

// Bit `index` of a 64-bit mask; false outside 0..63.
bool maskHas(uint64_t mask, int index)
{
    // The range test must come before the shift, because shifting a 64-bit value by a negative
    // count or by 64 and more is undefined. With mask 8 (binary 1000), index 3 gives true and
    // index 2 false.
    return index >= 0 && index < 64 && ((mask >> index) & 1u) != 0;
}
} // namespace

bool MEZDelegate::onMeasurementTab() const
{
    return mainComponent != nullptr && mainComponent->getCurrentTabIndex() == kMeasurementTab;
}

// Null ends the chain of targets here; perform passes unknown ids to the application itself.
juce::ApplicationCommandTarget* MEZDelegate::getNextCommandTarget()
{
    return nullptr;
}

void MEZDelegate::getAllCommands(juce::Array<juce::CommandID>& commands)
{
    if (juce::JUCEApplication* app = juce::JUCEApplication::getInstance())
        app->getAllCommands(commands);
    commands.addArray(kRegistered, (int)std::size(kRegistered));
}

// Called again whenever the manager refreshes its state, so it should stay free of side effects
// and depend only on current values.
void MEZDelegate::getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    const CommandRow* row = findCommand(commandID);
    if (row == nullptr) {
        if (juce::JUCEApplication* app = juce::JUCEApplication::getInstance())
            app->getCommandInfo(commandID, result);
        return;
    }

    // The project's own lock is separate from mixerLocked, which marks a running before/after
    // comparison. Saving is blocked by the comparison alone: mixerLocked with lock 0 disables it,
    // while mixerLocked with lock 1 leaves it enabled.
    const bool projectLocked = currentProject.display.lock != 0;
    bool disabled = false;
    switch (commandID) {
    case CommandIDs::saveMeasurement:
        disabled = mixerLocked && !projectLocked;
        break;
    case CommandIDs::saveReport:
        // The report lists the tuning of a measured room.
        disabled = !hasMeasurement() || (mixerLocked && !projectLocked);
        break;
    case CommandIDs::saveMeasurementAs:
    case CommandIDs::resetMixer:
        disabled = mixerLocked;
        break;
    case CommandIDs::computeGainsDelays:
        // Gains and delays come from a measurement.
        disabled = !hasMeasurement() || mixerLocked;
        break;
    case CommandIDs::revertToSaved:
    case CommandIDs::revertMixer:
    case CommandIDs::beforeAfter:
        disabled = !hasSavedProject;
        break;
    case CommandIDs::revertMixerToZeq:
        disabled = mixerLocked || connectedDevice == nullptr;
        break;
    case CommandIDs::startStop:
        // A signal that is already running can still be stopped from the Measurement tab; just the
        // start is blocked there. perform repeats this test for the key.
        disabled = !noiseRunning && onMeasurementTab();
        break;
    case CommandIDs::verification:
        disabled = !(hasMeasurement() && currentProject.measurement.spk_each_position != 0
                     && currentProject.measurement.mic_each_position == 0);
        break;
    // Commands without a rule of their own stay enabled.
    default:
        break;
    }

    // setInfo overwrites the flags with 0, so it has to come before setActive and setTicked, which
    // change single bits in them.
    result.setInfo(row->name, row->description, row->category, 0);
    result.setActive(!disabled);
    // The tick shows that the saved "before" state is the one now in the mixer.
    result.setTicked(commandID == CommandIDs::beforeAfter && mixerLocked);
    if (row->key != kNoKey)
        result.addDefaultKeypress(row->key, juce::ModifierKeys(row->modifiers));
}

// True means the command was dealt with, even if it had nothing to do, as with a start on the
// Measurement tab. Unknown ids return the application's answer, or false without an application.
bool MEZDelegate::perform(const InvocationInfo& info)
{
    switch (info.commandID) {
    case CommandIDs::openMeasurement:
        // The pages follow the load's ChangeProjectLoaded.
        openMeasurement();
        break;
    case CommandIDs::saveMeasurement:
        saveMeasurement();
        break;
    case CommandIDs::saveMeasurementAs:
        saveMeasurementAs();
        break;
    case CommandIDs::saveReport:
        saveReport();
        break;
    case CommandIDs::revertToSaved:
        revertToSaved();
        if (measurementComponent != nullptr)
            measurementComponent->refresh();
        announceMixerChange(*this);
        break;
    case CommandIDs::exportZeq:
        exportZEQFile();
        break;
    case CommandIDs::importZeq:
        // No result is checked here, so the listeners are told of a mixer change however the
        // import ended.
        importZEQFile();
        announceMixerChange(*this);
        break;
    case CommandIDs::showAbout:
        showAboutBox();
        break;
    case CommandIDs::resetMixer:
        resetMixer();
        announceMixerChange(*this);
        break;
    case CommandIDs::revertMixer:
        revertMixerToSaved();
        announceMixerChange(*this);
        break;
    case CommandIDs::revertMixerToZeq:
        revertToZEQ(true);
        announceMixerChange(*this);
        break;
    case CommandIDs::computeGainsDelays:
        estimateGainDelay();
        announceMixerChange(*this);
        break;
    case CommandIDs::showMeasurementTab:
        selectTabs(0, -1, -1);
        break;
    case CommandIDs::showCalibrationTab:
        selectTabs(1, -1, -1);
        break;
    case CommandIDs::showTestingTab:
        selectTabs(2, -1, -1);
        break;
    // Accepted without any action, so the id does not fall through to the application.
    case CommandIDs::showDemoTab:
        break;
    case CommandIDs::showZokaTab:
        selectTabs(4, -1, -1); // no such main tab: nothing changes
        break;
    case CommandIDs::testSweep: {
        const float level = testSweep(-1);
        // subs holds one bit per loudspeaker and spk_test_sweep is the index of the swept one:
        // subs 8 with index 3 passes 1 to showPeakLevel, index 2 passes 0.
        const MeasurementSettings& measurement = project.measurement;
        const bool subwoofer = maskHas(measurement.subs, measurement.spk_test_sweep);
        if (measurementComponent != nullptr)
            measurementComponent->showPeakLevel(level, subwoofer ? 1 : 0);
        break;
    }
    case CommandIDs::measure:
        // The project's settings are applied first, so that the new measurement runs with them.
        setMeasurementSettings(project.measurement);
        newMeasurement();
        if (measurementComponent != nullptr)
            measurementComponent->refresh();
        callListeners(ChangeChannelLayout);
        announceMixerChange(*this);
        break;
    case CommandIDs::verification:
        // A test that returns false leaves showVerification and the calibration page as they were.
        if (testMeasurement()) {
            showVerification = true;
            if (calibrateComponent != nullptr)
                calibrateComponent->refreshSelection();
        }
        break;
    case CommandIDs::beforeAfter:
        compareBeforeAfter();
        announceMixerChange(*this);
        break;
    case CommandIDs::startStop: {
        // Main tab 4, the remote-tuning page, plays through its own controls;
        // on tab 3, the demo page, a start plays the page's current song.
        const int mainTab = mainComponent != nullptr ? mainComponent->getCurrentTabIndex() : -1;
        if (!noiseRunning && mainTab == kMeasurementTab)
            break;
        // On the remote page the signal is left alone, but the audio page is still refreshed
        // below.
        if (mainTab != kRemoteTab) {
            if (noiseRunning) {
                stopNoise(false);
            } else {
                if (mainTab == kDemoTab && demoComponent != nullptr)
                    demoComponent->ensureCurrentSong();
                startNoise();
            }
        }
        if (audioComponent != nullptr)
            audioComponent->refresh();
        // The demo page's view update turns any other signal into its file
        // and stops it: only while that page is the one in use.
        if (mainTab == kDemoTab && demoComponent != nullptr)
            demoComponent->updateView();
        break;
    }
    default:
        if (juce::JUCEApplication* app = juce::JUCEApplication::getInstance())
            return app->perform(info);
        return false;
    }
    return true;
}

void MEZDelegate::compareBeforeAfter()
{
    // With the project lock at 0 the calls alternate: mixerLocked false shows the saved state, and
    // the next call, finding it true, brings the backup back. With the lock set, each call takes
    // the "before" branch.
    const bool showBefore = currentProject.display.lock != 0 || !mixerLocked;
    if (showBefore) {
        // Must be copied before setMixerState replaces the mixer, since the other branch restores
        // from it.
        comparisonBackup = currentMixer;
        const int preset = currentProject.display.preset;
        // A preset index from 0 to kDspPresets - 1 picks that saved preset; anything else, such as
        // -1, would index outside the array and falls back to the saved mixer.
        const bool presetSelected = preset >= 0 && preset < kDspPresets;
        setMixerState(presetSelected ? savedProject.dsp_presets[preset] : savedProject.mixer, false);
    } else {
        setMixerState(comparisonBackup, false);
    }

    // From here until the next toggle getCommandInfo ticks the command and disables the mixer
    // operations that test this flag.
    mixerLocked = showBefore;
    project.mixer = currentMixer;
    // The distortion view does not show the mixer.
    recomputeOverview = true;
    recomputeWaterfall = true;
    recomputeDetail = true;
    recomputeTimeDomain = true;
    recomputeClarity = true;
}
