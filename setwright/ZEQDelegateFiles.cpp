// Settings files: open with the choice of groups, save, save as, revert to
// the groups last opened or saved, and revert to the start-up settings.
#include "setwright/ZEQDelegate.h"

#include <cstring>

#include "device/zeq_file.h"
#include "device/zeq_file_report.h"
#include "device/zeq_formats.h"
#include "setwright/ZEQAlert.h"
#include "setwright/ZEQOpenSettingsDialog.h"
#include "setwright/ZEQPreferences.h"
#include "ui/SaveFileExtension.h"
#include "ui/ExternalText.h"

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

// Lists what the file held out of range or not as a number, and what is used
// instead; true when the user goes on with the file (or nothing was replaced).
bool acceptReplacements(std::initializer_list<const zeq_file_report*> reports)
{
    juce::String list;
    int more = 0;
    for (const zeq_file_report* report : reports) {
        for (int i = 0; i < report->replaced_count; ++i) {
            const zeq_file_replacement& r = report->replaced[i];
            const juce::String inFile = r.file_value[0] != '\0'
                                            ? "\"" + externalText(r.file_value, sizeof r.file_value, kExternalTextQuoteChars) + "\""
                                            : juce::String("(missing)");
            list << externalText(r.key, sizeof r.key) << ": " << inFile << " -> "
                 << externalText(r.used_value, sizeof r.used_value) << "\n";
        }
        more += report->replaced_total - report->replaced_count;
    }
    if (list.isEmpty())
        return true;
    if (more > 0)
        list << "... and " << more << " more\n";
    return ZEQAlert::warn("Invalid settings found",
                         "These values of the file are out of range or no numbers; valid values are used "
                         "instead (setting: in the file -> used):\n\n"
                             + list + "\nCancel leaves ZEQ and the open file as they are.",
                         { "Continue", "Cancel" })
           == 1;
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

    int format = 0;
    int model = 0;
    zeq_file_report report;
    zeq_file_report_init(&report);
    if (zeq_read_file_version_report(&format, &model, path.c_str(), &report) != 0) {
        errorBox("Unable to load the file.\n" + reasonOf(report));
        return;
    }
    if (model != ZEQ_MODEL_4096) {
        errorBox("This file is for an ZEQ model not supported by this software.\n\nModel: " + modelName(model));
        return;
    }
    const int ownModel = getModelCode();
    if (ownModel != model)
        ZEQAlert::warn("Warning",
                      "This file is from an " + modelName(model) + ", but you are using an \n" + modelName(ownModel)
                          + ".\n\nDOUBLE CHECK OUTPUT SETTINGS!",
                      { "OK" });

    Snapshot fromFile {};
    SavedFlags present;
    // A report per group: each group that fails is offered greyed out with its own reason.
    zeq_file_report controlReport, setupReport, inputsReport, presetsReport, calibrationReport;
    for (zeq_file_report* r : { &controlReport, &setupReport, &inputsReport, &presetsReport, &calibrationReport })
        zeq_file_report_init(r);
    present.control = zeq_control_load_report(&fromFile.control, path.c_str(), &controlReport) == 0;
    present.setup = zeq_setup_load_report(&fromFile.setup, path.c_str(), ownModel, &setupReport) == 0;
    present.inputs = zeq_inputs_load_report(&fromFile.inputs, path.c_str(), ownModel, &inputsReport) == 0;
    present.presets = zeq_presets_load_report(&fromFile.presets, path.c_str(), &presetsReport) == 0;
    present.calibration =
        zeq_calibration_load_report(&fromFile.calibration, path.c_str(), ownModel, &calibrationReport) == 0;

    if (!present.setup) {
        // A section that is there but damaged: the line at fault.
        errorBox("File does not specify a loudspeaker format.\n"
                 + (setupReport.line > 0 ? reasonOf(setupReport) : juce::String()));
        return;
    }
    if (!zeq_speaker_fmt_valid(fromFile.setup.speaker.speaker_fmt, ownModel)) {
        errorBox("The loudspeaker format in this file is not supported by this model !\n" + juce::String("Format: ")
                 + juce::String::fromUTF8(zeq_speaker_fmt_name(fromFile.setup.speaker.speaker_fmt)));
        return;
    }

    // Nothing is sent before the user has seen what the file held out of range.
    if (!acceptReplacements({ &report, &controlReport, &setupReport, &inputsReport, &presetsReport, &calibrationReport }))
        return;

    const bool controls = present.control && present.setup;
    ZEQOpenSettingsDialog dialog;
    dialog.setToggleStates(present.presets, present.inputs, present.calibration, controls);
    dialog.setEnabledStates(present.presets, present.inputs, present.calibration, controls);
    // The setup is present here, so "Misc" is greyed for the control's reason.
    dialog.setReasons(describeFailure(presetsReport), describeFailure(inputsReport),
                      describeFailure(calibrationReport), describeFailure(controlReport));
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
    makeFileCurrent(file);
    if (fileTitleHandler)
        fileTitleHandler(fileName);

    if (zeq_read_file_version(&format, &model, path.c_str()) == 0 && format != ZEQ_FILE_FORMAT) {
        ZEQAlert::ask("Settings from older ZEQ firmware:", "The settings were converted to the latest version.",
                      { "OK" });
        filePath.clear();
    }
}

void ZEQDelegate::saveSettings()
{
    if (filePath.isEmpty()) {
        const juce::File file = chooseSettingsFile(true);
        if (file == juce::File())
            return;
        makeFileCurrent(file);
    }

    // Written beside the file and renamed over it, so a failed save keeps the old file.
    const std::string path = filePath.toStdString();
    const int status = zeq_settings_file_save(path.c_str(), getModelCode(), &mirror.control, &mirror.setup,
                                              &mirror.inputs, &mirror.presets, &mirror.calibration);
    if (status != 0) {
        errorBox("Could not save Setwright settings.");
        filePath.clear();
        savedFlags = SavedFlags();
        return;
    }
    savedFlags.control = savedFlags.setup = savedFlags.inputs = savedFlags.presets = savedFlags.calibration = true;
    takeSavedSnapshot();
    if (fileTitleHandler)
        fileTitleHandler(fileName);
}

void ZEQDelegate::saveSettingsAs()
{
    const juce::File file = chooseSettingsFile(true);
    if (file == juce::File())
        return;
    makeFileCurrent(file);
    saveSettings();
    rememberFolder(file);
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
