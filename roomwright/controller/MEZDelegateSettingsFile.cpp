// Replacing the mixer or the device records as a whole: revert to the device
// records or to the saved project, reset, and the .zeq settings file.
#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/controller/ErrorBox.h"

#include "common/ov_eq_type.h"
#include "device/zeq_file.h"
#include "device/zeq_file_report.h"
#include "device/zeq_safe_file.h"
#include "device/zeq_settings_read.h"
#include "device/zeq_status.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/DataFileChooser.h"
#include "roomwright/controller/FirstPreset.h"
#include "roomwright/controller/MEZPreferences.h"
#include "roomwright/project/MixerValueRanges.h"
#include "roomwright/project/ProjectFile.h"
#include "roomwright/controller/RoomwrightApplication.h"
#include "roomwright/tuning/ResetMixerDialog.h"
#include "ui/Dialogs.h"
#include "ui/ExternalText.h"
#include "ui/ReplacedValuesBox.h"
#include "ui/SaveLock.h"
#include "ui/UnsyncedSave.h"

#include <algorithm>
#include <memory>
#include <string>

namespace
{
constexpr int kSubOutput = 15;
constexpr int kResetResultContinue = 1;
const EqSlot kResetSlot {0, 2000.0f, 0.0f, 1.0f};

void copyCrossover(CrossoverSettings& mixer, const zeq_xover& device)
{
    mixer.order = device.order;
    mixer.f_Hz = device.cutoff_Hz;
    mixer.lp_inv = device.lp_inv;
    mixer.f_overlap = device.f_overlap;
    mixer.lp_off = device.lp_off;
    mixer.hp_off = device.hp_off;
}

// Everything an export writes, gathered before the file is opened.
struct ExportSections
{
    int model;
    bool withDeviceRecords; // control, inputs and presets hold read or loaded data
    zeq_control control;
    zeq_setup setup;
    zeq_inputs inputs;
    zeq_presets presets;
    zeq_calibration calibration;
};

int writeExportSections(FILE* file, void* context)
{
    const auto& s = *static_cast<const ExportSections*>(context);
    int status = zeq_version_save(file, s.model);
    if (status == 0 && s.withDeviceRecords)
        status = zeq_control_save(&s.control, file);
    if (status == 0)
        status = zeq_setup_save(&s.setup, file, s.model);
    if (status == 0 && s.withDeviceRecords)
        status = zeq_inputs_save(&s.inputs, file, s.model);
    if (status == 0 && s.withDeviceRecords)
        status = zeq_presets_save(&s.presets, file);
    if (status == 0)
        status = zeq_calibration_save(&s.calibration, file);
    return status;
}

void showError(const juce::String& message)
{
    showErrorBox(message);
}
} // namespace

void MEZDelegate::revertToZEQ(bool send)
{
    // Records that still hold the library's defaults say nothing of the first preset.
    rebuildMixerFromRecords({true, deviceSettingsSource != 0}, send);
}

void MEZDelegate::rebuildMixerFromRecords(RecordsTaken taken, bool send)
{
    if (mixerLocked)
        return;

    const MeasurementSettings& measurement = currentProject.measurement;
    const int nchan = std::clamp((int)measurement.nchan_spk, 0, kMixerChannels);
    // The device holds six cells per output; slots beyond keep their values.
    const int cells = std::clamp((int)currentMixer.neq, 0, (int)ZEQ_NUM_EQ);
    auto outputOf = [&](int i) { return std::clamp((int)measurement.chmap_spk[i], 0, ZEQ_NUM_CHANNELS - 1); };

    currentMixer.ch2_uses_ch1_del = 0;
    for (int i = 0; i < nchan; ++i) {
        const zeq_channel& channel = deviceCalibration.channel[outputOf(i)];
        // The device's off is the strip's muted channel.
        currentMixer.gain_trim[i] =
            channel.gain_dB == mixer_range::gainTrimOffDb ? mixer_range::mutedGainTrimDb : channel.gain_dB;
        currentMixer.delay_trim[i] = channel.delay_ms;
        currentMixer.polarity[i] = channel.polarity;
        for (int j = 0; j < cells; ++j) {
            const zeq_eq_cell& cell = channel.eq[j];
            currentMixer.eq[i][j] = {mez_eq_type_from_ov(cell.type), cell.freq_Hz, cell.gain_dB, cell.Q};
        }
    }
    currentMixer.apply_eq_gain = deviceCalibration.eq_on_gain_dB;
    detectEqLinks(0);
    project.mixer = currentMixer;

    for (int i = 0; i < kMixerChannels; ++i) {
        const int output = measurement.chmap_spk[i];
        currentMixer.spk_size[i] =
            output >= kSubOutput || output < 0 ? 0 : deviceCalibration.channel[output].spk_size;
    }
    copyCrossover(currentMixer.cross_over_1, deviceCalibration.xover[0]);
    copyCrossover(currentMixer.cross_over_2, deviceCalibration.xover[1]);
    currentMixer.bass_gain_dB = deviceCalibration.bass_trim_dB;
    currentMixer.bass_hp_Hz = deviceCalibration.subsonic_freq_Hz;
    currentMixer.sub_overhead_dB = deviceCalibration.sub_overhead_dB;
    currentMixer.limiter = deviceCalibration.limiter;
    // The switches, tone and upmix levels live in the device's first preset.
    if (taken.firstPreset)
        setMixerFromFirstPreset(currentMixer, devicePresets.preset[kFirstPreset]);
    project.mixer = currentMixer;

    // The working mixer keeps its clarity values: the next page edit applies them again.
    if (taken.setup) {
        currentMixer.clarity_tuning = deviceSetup.clarity_tuning;
        for (int b = 0; b < kClarityBands; ++b) {
            currentMixer.er_ms[b] = deviceSetup.clarity_er_ms[b];
            currentMixer.r_gain_dB[b] = deviceSetup.clarity_r_gain_dB[b];
            currentMixer.r_rt60_ms[b] = deviceSetup.clarity_rt60_ms[b];
        }
    }
    project.clarity = currentProject.clarity;

    recomputeOverview = recomputeWaterfall = recomputeDetail = recomputeTimeDomain = recomputeClarity = true;
    if (connectedDevice != nullptr && send)
        sendToZEQ(true);
    if (noiseRunning)
        updateCalibrationParams(false);
}

void MEZDelegate::revertToSaved()
{
    if (mixerLocked)
        return;
    if (noiseRunning)
        stopNoise(false);
    currentProject = savedProject;
    const int preset = currentProject.display.preset;
    if (preset >= 0 && preset < kDspPresets) {
        mainConfigBackup = currentMixer;
        currentMixer = dspPresets[preset];
    }
    project = currentProject;
    recomputeOverview = recomputeWaterfall = recomputeDetail = recomputeDistortion = recomputeTimeDomain =
        recomputeClarity = true;
    sendToZEQ(true);
}

void MEZDelegate::revertMixerToSaved()
{
    if (mixerLocked)
        return;
    const int preset = currentProject.display.preset;
    if (preset >= 0 && preset < kDspPresets) {
        dspPresets[preset] = currentMixer;
        currentMixer = mainConfigBackup;
        dspPresets[preset] = savedProject.dsp_presets[preset];
        project.dsp_presets[preset] = savedProject.dsp_presets[preset];
        mainConfigBackup = currentMixer;
        currentMixer = dspPresets[preset];
    } else {
        currentMixer = savedProject.mixer;
    }
    project.mixer = currentMixer;
    setMixerState(project.mixer, true);
}

void MEZDelegate::resetMixer()
{
    if (mixerLocked)
        return;

    ResetMixerDialog dialog;
    const int result = Dialogs::get().alert({juce::MessageBoxIconType::InfoIcon,
                                             "Reset Mixer",
                                             "\n\n",
                                             {{"Continue", kResetResultContinue, {}},
                                              {"Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey)}},
                                             &dialog});
    if (result != kResetResultContinue)
        return;

    const bool gainDelay = dialog.getResetGainDelay();
    const bool equalizer = dialog.getResetEqualizer();
    if (!gainDelay && !equalizer)
        return;
    if (gainDelay)
        for (int i = 0; i < kMixerChannels; ++i) {
            currentMixer.gain_trim[i] = 0.0f;
            currentMixer.delay_trim[i] = 0.0f;
            currentMixer.polarity[i] = 0;
        }
    if (equalizer)
        for (int i = 0; i < kMixerChannels; ++i)
            for (int j = 0; j < kMixerEqSlots; ++j) {
                currentMixer.eq[i][j] = kResetSlot;
                currentMixer.grps[i][j] = 0;
            }

    project.mixer = currentMixer;
    recomputeOverview = recomputeWaterfall = recomputeDetail = recomputeTimeDomain = recomputeClarity = true;
    sendToZEQ(true);
    if (noiseRunning)
        updateCalibrationParams(false);
}

void MEZDelegate::importZEQFile()
{
    if (noiseRunning)
        stopNoise(false);

    const juce::File chosen = chooseDataFile("Please select a .zeq settings file...", "*.zeq", FileRequest::Kind::open);
    if (chosen == juce::File())
        return;
    // The folder of the project file, not of the settings file.
    RoomwrightApplication::getPreferences().setLastDataFileDirectory(projectFile.isNotEmpty() ? juce::File(projectFile).getParentDirectory()
                                                                  : juce::File());

    // The library's one reading and verdict, which Setwright's Open shares.
    // The file holds what it holds of the five sections (an offline export
    // has no control, inputs or presets; another writer's file may hold the
    // calibration alone); the calibration is required.
    const int model = getModelCode();
    const auto read = std::make_unique<zeq_settings_read>();
    read->control = deviceControl;
    read->setup = deviceSetup;
    read->inputs = deviceInputs;
    read->presets = devicePresets;
    zeq_calibration_init(&read->calibration, model);
    const std::string pathText = chosen.getFullPathName().toStdString();
    zeq_settings_file_read(read.get(), pathText.c_str(), model);
    const zeq_file_report* reports = read->section;
    if (read->refused || read->state[ZEQ_SECTION_CALIBRATION] != ZEQ_SECTION_READ) {
        // The reader's reason: the line and key at fault, or the section the file lacks.
        const zeq_file_report& why = read->refused ? read->file : reports[ZEQ_SECTION_CALIBRATION];
        char reason[ZEQ_FILE_REASON_SIZE + ZEQ_FILE_KEY_SIZE + 32];
        zeq_file_report_describe(&why, reason, sizeof reason);
        showError("Could not read .zeq file.\n" + externalText(reason, sizeof reason));
        return;
    }
    // Nothing changes before the user has seen what the file held out of range.
    if (!acceptReplacedValues({&read->file, &reports[ZEQ_SECTION_CONTROL], &reports[ZEQ_SECTION_SETUP],
                               &reports[ZEQ_SECTION_INPUTS], &reports[ZEQ_SECTION_PRESETS],
                               &reports[ZEQ_SECTION_CALIBRATION]}))
        return;
    auto holds = [&read](int section) { return read->state[section] == ZEQ_SECTION_READ; };
    const zeq_control& control = read->control;
    const zeq_setup& setup = read->setup;
    const zeq_inputs& inputs = read->inputs;
    const zeq_presets& presets = read->presets;
    const zeq_calibration& calibration = read->calibration;

    // The device records count as loaded once the file held all of them.
    if (holds(ZEQ_SECTION_CONTROL) && holds(ZEQ_SECTION_INPUTS) && holds(ZEQ_SECTION_PRESETS))
        deviceSettingsSource = 2;
    deviceControl = control;
    deviceSetup = setup;
    deviceInputs = inputs;
    devicePresets = presets;
    deviceCalibration = calibration;
    // The mixer takes only what the file holds: what a lacking section would
    // give stays as the user set it and is not sent. The records keep what
    // was read, for Revert to ZEQ.
    rebuildMixerFromRecords({holds(ZEQ_SECTION_SETUP), holds(ZEQ_SECTION_PRESETS)}, true);
}

bool MEZDelegate::exportZEQFile()
{
    const juce::File chosen = chooseDataFileToSave("Export config data as...", ".zeq");
    if (chosen == juce::File())
        return false;
    RoomwrightApplication::getPreferences().setLastDataFileDirectory(chosen.getParentDirectory());

    ExportSections sections {};
    sections.model = getModelCode();
    sections.withDeviceRecords = deviceSettingsSource != 0;
    sections.control = deviceControl;
    sections.setup = getSetupRecord();
    sections.inputs = getInputsRecord();
    // The first preset as Roomwright sets it on the device, as the
    // calibration is: the records keep what was read.
    sections.presets = getPresetsRecord();
    setFirstPresetFromMixer(sections.presets.preset[kFirstPreset], currentMixer);
    sections.calibration = getCalibrationFromMixer();

    // A temporary file renamed over the chosen one: a failure keeps the old file.
    const std::string path = chosen.getFullPathName().toStdString();
    const int status =
        saveUnderLock(chosen, [&] { return zeq_safe_save(path.c_str(), writeExportSections, &sections); });
    if (status != 0)
        showError((status == ZEQ_ERR_SYNC ? "" : "Could not write .zeq file.\n")
                  + saveFailureText(chosen, status, "Please try again in a different directory."));
    return true;
}
