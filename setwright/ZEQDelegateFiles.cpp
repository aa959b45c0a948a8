// Settings files: open with the choice of groups, save, save as, revert to
// the groups last opened or saved, revert to the start-up settings, and the
// question before quitting with unsaved offline edits.
#include "setwright/ZEQDelegate.h"

#include <cstring>
#include <memory>

#include "device/zeq_file.h"
#include "device/zeq_file_report.h"
#include "device/zeq_formats.h"
#include "device/zeq_settings_read.h"
#include "device/zeq_status.h"
#include "setwright/ZEQAlert.h"
#include "setwright/ZEQOpenSettingsDialog.h"
#include "setwright/ZEQPreferences.h"
#include "ui/ReplacedValuesBox.h"
#include "ui/SaveFileExtension.h"
#include "ui/SaveLock.h"
#include "ui/ExternalText.h"
#include "ui/UnsyncedSave.h"

namespace {

const char* const openTitle = "Please select Setwright settings...";
const char* const saveTitle = "Save Setwright settings as...";
const char* const filePattern = "*.zeq";
const char* const fileExtension = ".zeq";
constexpr int modelNameSize = 32;

juce::String modelName(int model)
{
    char name[modelNameSize] = {};
    zeq_model_name(name, sizeof name, model);
    return juce::String::fromUTF8(name);
}

void errorBox(const juce::String& message)
{
    ZEQAlert::warn("Error", message, { "OK" });
}

// The reason the reader gives for a failed load (line, key, what is wrong);
// nothing when it gives none. It may quote a piece of the file's bytes.
juce::String describeFailure(const zeq_file_report& report)
{
    char text[ZEQ_FILE_REASON_SIZE + ZEQ_FILE_KEY_SIZE + 32];
    if (zeq_file_report_describe(&report, text, sizeof text) != 0)
        return {};
    return externalText(text, sizeof text);
}

// The reason the reader gives, after an empty line; nothing when it gives none.
juce::String reasonOf(const zeq_file_report& report)
{
    const juce::String reason = describeFailure(report);
    return reason.isEmpty() ? reason : "\n" + reason;
}

} // namespace

juce::File ZEQDelegate::chooseSettingsFile(bool forSaving)
{
    FileRequest request;
    request.title = forSaving ? saveTitle : openTitle;
    request.pattern = filePattern;
    request.kind = forSaving ? FileRequest::Kind::save : FileRequest::Kind::open;
    request.warnAboutOverwriting = true;
    request.start = preferences != nullptr ? preferences->getLastRootDirectory()
                                           : juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    const juce::File chosen = Dialogs::get().chooseFile(request);
    return forSaving ? withSaveExtension(chosen, fileExtension) : chosen;
}

void ZEQDelegate::rememberFolder(const juce::File& file)
{
    if (preferences != nullptr)
        preferences->setLastRootDirectory(file.getParentDirectory().getFullPathName());
}

void ZEQDelegate::makeFileCurrent(const juce::File& file)
{
    filePath = file.getFullPathName();
    fileName = file.getFileName();
    rememberFolder(file);
}

void ZEQDelegate::takeSavedSnapshot()
{
    saved.control = mirror.control;
    saved.presets = mirror.presets;
    saved.inputs = mirror.inputs;
    saved.calibration = mirror.calibration;
    saved.setup = mirror.setup;
}

void ZEQDelegate::openSettings()
{
    const juce::File file = chooseSettingsFile(false);
    if (file == juce::File())
        return;
    // The file becomes current only once it was applied, so a save after a
    // refused file never writes over it.
    rememberFolder(file);
    const std::string path = file.getFullPathName().toStdString();

    // The library's one reading and verdict, which Roomwright's import shares.
    const int ownModel = getModelCode();
    const auto read = std::make_unique<zeq_settings_read>();
    Snapshot fromFile {};
    read->control = fromFile.control;
    read->setup = fromFile.setup;
    read->inputs = fromFile.inputs;
    read->presets = fromFile.presets;
    read->calibration = fromFile.calibration;
    zeq_settings_file_read(read.get(), path.c_str(), ownModel);
    if (read->model != 0 && read->model != ZEQ_MODEL_4096) {
        errorBox("This file is for an ZEQ model not supported by this software.\n\nModel: " + modelName(read->model));
        return;
    }
    const zeq_file_report* reports = read->section;
    if (read->state[ZEQ_SECTION_SETUP] != ZEQ_SECTION_READ && read->model != 0) {
        // A section that is there but damaged: the line at fault.
        const bool damaged = read->state[ZEQ_SECTION_SETUP] == ZEQ_SECTION_DAMAGED;
        errorBox("File does not specify a loudspeaker format.\n"
                 + (damaged ? reasonOf(reports[ZEQ_SECTION_SETUP]) : juce::String()));
        return;
    }
    if (read->refused) {
        errorBox("Unable to load the file.\n" + externalText(file.getFullPathName()) + "\n" + reasonOf(read->file));
        return;
    }
    const int model = read->model;
    if (ownModel != model)
        ZEQAlert::warn("Warning",
                      "This file is from an " + modelName(model) + ", but you are using an \n" + modelName(ownModel)
                          + ".\n\nDOUBLE CHECK OUTPUT SETTINGS!",
                      { "OK" });

    fromFile.control = read->control;
    fromFile.setup = read->setup;
    fromFile.inputs = read->inputs;
    fromFile.presets = read->presets;
    fromFile.calibration = read->calibration;
    SavedFlags present;
    present.control = read->state[ZEQ_SECTION_CONTROL] == ZEQ_SECTION_READ;
    present.setup = read->state[ZEQ_SECTION_SETUP] == ZEQ_SECTION_READ;
    present.inputs = read->state[ZEQ_SECTION_INPUTS] == ZEQ_SECTION_READ;
    present.presets = read->state[ZEQ_SECTION_PRESETS] == ZEQ_SECTION_READ;
    present.calibration = read->state[ZEQ_SECTION_CALIBRATION] == ZEQ_SECTION_READ;

    if (!zeq_speaker_fmt_valid(fromFile.setup.speaker.speaker_fmt, ownModel)) {
        errorBox("The loudspeaker format in this file is not supported by this model !\n" + juce::String("Format: ")
                 + juce::String::fromUTF8(zeq_speaker_fmt_name(fromFile.setup.speaker.speaker_fmt)));
        return;
    }

    // Nothing is sent before the user has seen what the file held out of range.
    if (!acceptReplacedValues({ &read->file, &reports[ZEQ_SECTION_CONTROL], &reports[ZEQ_SECTION_SETUP],
                                &reports[ZEQ_SECTION_INPUTS], &reports[ZEQ_SECTION_PRESETS],
                                &reports[ZEQ_SECTION_CALIBRATION] }))
        return;

    const bool controls = present.control && present.setup;
    ZEQOpenSettingsDialog dialog;
    dialog.setToggleStates(present.presets, present.inputs, present.calibration, controls);
    dialog.setEnabledStates(present.presets, present.inputs, present.calibration, controls);
    // The groups the file does not have, each with why.
    dialog.setReasons(describeFailure(reports[ZEQ_SECTION_PRESETS]), describeFailure(reports[ZEQ_SECTION_INPUTS]),
                      describeFailure(reports[ZEQ_SECTION_CALIBRATION]), describeFailure(reports[ZEQ_SECTION_CONTROL]));
    if (ZEQAlert::ask("Open Settings", "", { "Continue", "Cancel" }, &dialog) != 1)
        return;

    if (dialog.loudspeakerSetupOn())
        setSpeakerConfig(fromFile.setup.speaker);
    const bool applyControls = controls && dialog.controlsOn();
    if (applyControls) {
        zeq_control control = fromFile.control;
        if (fromFile.setup.save_off == 0)
            control.volume_dB = mirror.control.volume_dB;
        control.mute = mirror.control.mute;
        sendControl(control, false);
    }
    setPresetsInputsOutputs(present.presets && dialog.presetsOn() ? &fromFile.presets : nullptr,
                            present.inputs && dialog.inputsOn() ? &fromFile.inputs : nullptr,
                            present.calibration && dialog.outputsOn() ? &fromFile.calibration : nullptr);
    if (applyControls) {
        if (mirror.setup.save_off != 0 && fromFile.setup.save_off != 0) {
            zeq_setup own = mirror.setup;
            own.save_off = 0;
            setSetupNoSpkFmt(own);
        }
        setSetupNoSpkFmt(fromFile.setup);
    }

    savedFlags = present;
    takeSavedSnapshot();
    kept = snapshotOfMirror();
    makeFileCurrent(file);
    if (fileTitleHandler)
        fileTitleHandler(fileName);

    if (read->format != ZEQ_FILE_FORMAT) {
        ZEQAlert::ask("Settings from older ZEQ firmware:", "The settings were converted to the latest version.",
                      { "OK" });
        filePath.clear();
    }
}

bool ZEQDelegate::saveSettings()
{
    juce::File target(filePath);
    if (filePath.isEmpty()) {
        target = chooseSettingsFile(true);
        if (target == juce::File())
            return false;
        rememberFolder(target);
    }
    return saveSettingsTo(target);
}

bool ZEQDelegate::saveSettingsTo(const juce::File& target)
{
    // Written beside the file and renamed over it, so a failed save keeps the old file;
    // under the file's lock, so another program saving it meanwhile waits.
    const std::string path = target.getFullPathName().toStdString();
    const int status = saveUnderLock(target, [&] {
        return zeq_settings_file_save(path.c_str(), getModelCode(), &mirror.control, &mirror.setup, &mirror.inputs,
                                      &mirror.presets, &mirror.calibration);
    });
    if (status == ZEQ_ERR_BUSY) {
        // Nothing was written: the current file, and what was saved to it,
        // stay as they were.
        errorBox("Another program is saving " + externalText(target.getFullPathName())
                 + ".\nPlease try to save again in a moment.");
        return false;
    }
    if (status == ZEQ_ERR_SYNC) {
        // The file took its name, but is not known to last: what was current
        // stays current, and the settings count as not yet saved.
        errorBox(unsyncedSaveText("The settings were saved to " + externalText(target.getFullPathName()), "the save")
                 + "\nPlease try to save again in a different directory.");
        return false;
    }
    if (status != 0) {
        const juce::String refused = saveLockRefusal(target, status);
        errorBox("Could not save Setwright settings." + (refused.isEmpty() ? juce::String() : "\n" + refused));
        // A name becomes current only once written: after a failed save to
        // another file, the file that was open stays current, with what was
        // saved to it. A failed save of the current file leaves none.
        const bool another = filePath.isNotEmpty() && target != juce::File(filePath);
        if (!another) {
            filePath.clear();
            savedFlags = SavedFlags();
        }
        return false;
    }
    makeFileCurrent(target);
    savedFlags.control = savedFlags.setup = savedFlags.inputs = savedFlags.presets = savedFlags.calibration = true;
    takeSavedSnapshot();
    kept = snapshotOfMirror();
    if (fileTitleHandler)
        fileTitleHandler(fileName);
    return true;
}

void ZEQDelegate::saveSettingsAs()
{
    const juce::File file = chooseSettingsFile(true);
    if (file == juce::File())
        return;
    rememberFolder(file);
    saveSettingsTo(file);
}

void ZEQDelegate::revertToSaved()
{
    // Copies: the sends below take the saved snapshot's groups while it stays as it is.
    const Snapshot s = saved;
    const SavedFlags flags = savedFlags;
    if (flags.setup)
        setSpeakerConfig(s.setup.speaker);
    setPresetsInputsOutputs(flags.presets ? &s.presets : nullptr, flags.inputs ? &s.inputs : nullptr,
                            flags.calibration ? &s.calibration : nullptr);
    if (flags.control)
        sendControl(s.control, true);
    if (flags.setup)
        setSetupNoSpkFmt(s.setup);
}

void ZEQDelegate::revertToInitial()
{
    ZEQOpenSettingsDialog dialog;
    dialog.setToggleStates(true, true, true, true);
    dialog.setEnabledStates(true, true, true, true);
    if (ZEQAlert::ask("Revert Settings", "", { "Continue", "Cancel" }, &dialog) != 1)
        return;

    const Snapshot s = initial;
    if (dialog.loudspeakerSetupOn())
        setSpeakerConfig(s.setup.speaker);
    if (dialog.controlsOn())
        sendControl(s.control, true);
    setPresetsInputsOutputs(dialog.presetsOn() ? &s.presets : nullptr, dialog.inputsOn() ? &s.inputs : nullptr,
                            dialog.outputsOn() ? &s.calibration : nullptr);
    sendAdhoc(s.adhoc);
    setSetupNoSpkFmt(s.setup);
}

bool ZEQDelegate::hasUnsavedEdits() const
{
    return !isOnline() && mirrorDiffersFrom(kept) && mirrorDiffersFrom(deviceHeld);
}

bool ZEQDelegate::askToSaveChanges()
{
    if (!hasUnsavedEdits())
        return true;
    const int answer = ZEQAlert::ask("Do you want to save the changes you made?",
                                     "Your changes will be lost if you don't save them.",
                                     { "Save", "Don't Save", "Cancel" });
    if (answer == 2)
        return true;
    // A save that failed or was cancelled keeps the program and its edits.
    return answer == 1 && saveSettings();
}
