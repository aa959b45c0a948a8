#include "roomwright/controller/MEZDelegate.h"

#include "common/ov_iir.h"
#include "common/playrec.h"
#include "device/zeq_direction.h"
#include "device/zeq_formats.h"
#include "roomwright/audio/AudioDeviceNames.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/MEZPreferences.h"
#include "roomwright/controller/RoomwrightApplication.h"
#include "roomwright/measurement/MeasurementComponent.h"
#include "ui/ExternalText.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// The engine's device tables as last listed; list positions index them.
playrec_device_list audioInputs {};
playrec_device_list audioOutputs {};

constexpr float kLowCutMin_Hz = 20.0f; // at or below: the section is a pure gain
constexpr float kSubOverheadUnset_dB = 1000.0f;
constexpr float kSubOverheadMax_dB = 96.0f;
constexpr float kNoCalibrator_dB = -120.0f;
constexpr float kCalibratorMin_dB = -30.0f;

struct MicPositionPreset
{
    int count;
    const char* names[11];
};

// Presets 1..6.
const MicPositionPreset kMicPositionPresets[] = {
    { 9, { "S", "SL", "SR", "L", "R", "FL", "FR", "RL", "RR" } },
    { 9, { "S", "SL", "SR", "L", "R", "FL", "FR", "FL 2", "FR 2" } },
    { 11, { "S", "SL", "SR", "L", "R", "FL", "FR", "RL", "RR", "O1", "O2" } },
    { 11, { "S", "SL", "SR", "L", "R", "FL", "FR", "RL", "RR", "O1", "O2" } },
    { 11, { "S", "SL", "SR", "L", "R", "FL", "FR", "FL 2", "FR 2", "O1", "O2" } },
    { 11, { "S", "SL", "SR", "L", "R", "FL", "FR", "FL 2", "FR 2", "O1", "O2" } },
};

// Connector groups FL, FR, FC, RL, RR: the map of each and its own output.
int32_t groupMap(const zeq_speaker_config& config, int group)
{
    const int32_t maps[kCopyGroups] = { config.fl_map, config.fr_map, config.fc_map, config.rl_map,
                                        config.rr_map };
    return maps[group];
}

// Models on which only FL and FR form copy groups, none, or all five.
int copyGroupCount(int model)
{
    if (model == 577)
        return 0;
    if (model == 2113 || model == 4096 || model == 4161)
        return kCopyGroups;
    return 2;
}

bool differs(float a, float b)
{
    return !(a == b); // unordered counts as different
}

int lowestBit(uint64_t mask)
{
    for (int i = 0; i < 64; ++i)
        if ((mask >> i) & 1)
            return i;
    return 0;
}

// The device at list position `position`, remembered under its name; false
// when the position is not in the table.
bool applyDevice(const playrec_device_list& list, int32_t position, int32_t& deviceId,
                 void (MEZPreferences::*remember)(const juce::String&))
{
    if (position < 0 || position >= list.count)
        return false;
    const playrec_device& device = list.devices[position];
    deviceId = device.index;
    char name[kDeviceNameSize] {};
    std::strncpy(name, device.info != nullptr ? device.info->name : "", kDeviceNameSize - 1);
    (RoomwrightApplication::getPreferences().*remember)(externalText(name, sizeof name));
    return true;
}

// Step 1 of applying settings: microphone levels as the position mode needs them.
void normaliseMicLevels(MeasurementSettings& m)
{
    const int each = m.mic_each_position;
    if (each == 0 || m.nchan_mic == 1) {
        for (float& gain : m.gain_mic_dB)
            gain = 0.0f;
        for (int k = 1; k < kMaxMicPositions; ++k)
            m.mic_calibrator[k] = kNoCalibrator_dB;
        m.gain_mic_idx = 0;
    } else if (each > 1) {
        for (int k = each; k < std::min<int>(m.nchan_mic, kMaxMicPositions); ++k)
            m.gain_mic_dB[k] = m.gain_mic_dB[k % each];
        if (m.gain_mic_idx >= each)
            m.gain_mic_idx = 0;
        for (int k = each; k < kMaxMicPositions; ++k)
            m.mic_calibrator[k] = kNoCalibrator_dB;
    }
}

// The two position modes are left out: every library set-up forces them to
// 0 and 1 in the applied copy, so comparing them would discard the recording
// at every application while the page holds other values.
bool needsReinitialisation(const MeasurementSettings& edited, const MeasurementSettings& applied)
{
    if (differs(edited.sweep_len_s, applied.sweep_len_s) || differs(edited.sweep_pad_s, applied.sweep_pad_s)
        || differs(edited.wait, applied.wait) || edited.nchan_mic != applied.nchan_mic
        || edited.nchan_spk != applied.nchan_spk || edited.mic_pos_preset != applied.mic_pos_preset
        || differs(edited.sub_overhead_dB, applied.sub_overhead_dB))
        return true;
    for (int i = 0; i < std::min<int>(applied.nchan_spk, kMaxSpeakers); ++i)
        if (differs(edited.low_cut_spk_Hz[i], applied.low_cut_spk_Hz[i])
            || differs(edited.gain_spk_dB[i], applied.gain_spk_dB[i]))
            return true;
    return differs(edited.gain_out_dB, applied.gain_out_dB) || differs(edited.gain_sweep_dB, applied.gain_sweep_dB);
}

// Step 4: all loudspeakers and positions selected, the views on the lowest.
void selectAll(ProjectState& state, int nchan_spk, int nchan_mic)
{
    state.display.spk_include = firstBits(nchan_spk);
    state.display.mic_include = firstBits(nchan_mic);
    const int mic = lowestBit(state.display.mic_include);
    state.overview.mic = mic;
    state.timedomain.mic = mic;
    state.detail.mic_plot = 1ULL << mic;
    state.display.spk_select = lowestBit(state.display.spk_include);
}
} // namespace

void MEZDelegate::getAudioDeviceNames(DeviceNameLists& names)
{
    // Re-initialising the engine would pull the device from under a stream.
    if (noiseRunning || playbackRunning)
        return;
    playrec_reinit();
    playrec_list_devices(&audioInputs, &audioOutputs);
    copyAudioDeviceNames(names.input_names, names.input_count, audioInputs);
    copyAudioDeviceNames(names.output_names, names.output_count, audioOutputs);
}

void MEZDelegate::setAudioDevices(const MeasurementSettings& measurement)
{
    // Start-up chose the devices from a listing of its own.
    if (audioInputs.count == 0 && audioOutputs.count == 0)
        playrec_list_devices(&audioInputs, &audioOutputs);

    MeasurementSettings& applied = currentProject.measurement;
    applied.input_device_index = measurement.input_device_index;
    applied.output_device_index = measurement.output_device_index;
    applied.hp_output_device_index = measurement.hp_output_device_index;
    applyDevice(audioInputs, applied.input_device_index, applied.input_device_id, &MEZPreferences::setSoundInputKey);
    applyDevice(audioOutputs, applied.output_device_index, applied.output_device_id,
                &MEZPreferences::setSoundOutputKey);
    applyDevice(audioOutputs, applied.hp_output_device_index, applied.hp_output_device_id,
                &MEZPreferences::setSoundOutputHpKey);

    MeasurementSettings& working = project.measurement;
    working.input_device_index = applied.input_device_index;
    working.output_device_index = applied.output_device_index;
    working.hp_output_device_index = applied.hp_output_device_index;
    working.input_device_id = applied.input_device_id;
    working.output_device_id = applied.output_device_id;
    working.hp_output_device_id = applied.hp_output_device_id;
    if (measurementComponent != nullptr)
        measurementComponent->refresh();
}

void MEZDelegate::setMeasurementSettings(MeasurementSettings& measurement)
{
    MeasurementSettings& applied = currentProject.measurement;
    normaliseMicLevels(measurement);
    if (measurement.mic_calibrator[0] < kCalibratorMin_dB)
        currentProject.display.spl = 0;

    const bool reinitialise = needsReinitialisation(measurement, applied);
    const bool micCalChanged = measurement.mic_cal_on != applied.mic_cal_on;

    if (measurement.nchan_spk != applied.nchan_spk || measurement.nchan_mic != applied.nchan_mic) {
        selectAll(currentProject, measurement.nchan_spk, measurement.nchan_mic);
        selectAll(project, measurement.nchan_spk, measurement.nchan_mic);
    }
    if (measurement.mic_pos_preset != applied.mic_pos_preset) {
        applyMicPositionPreset(measurement, measurement.mic_pos_preset);
        applyMicPositionPreset(project.measurement, measurement.mic_pos_preset);
    }

    const bool overheadUnset = applied.sub_overhead_dB > kSubOverheadMax_dB;
    if (&applied != &measurement)
        std::memcpy(&applied, &measurement, sizeof applied);
    if (overheadUnset) {
        applied.sub_overhead_dB = kSubOverheadUnset_dB;
        project.measurement.sub_overhead_dB = kSubOverheadUnset_dB;
    }

    if (reinitialise || (micCalChanged && measurementRecording == nullptr)) {
        updateLowCutSections();
        initCalibrationLibrary(nullptr, 0, true);
        hasSavedProject = false;
        recordingSaved = false;
        absentRecordings = {};
    } else if (micCalChanged) {
        initCalibrationLibrary(measurementExcitation, mezState.buf_len, false);
    }

    callListeners(ChangeMeasurementSettings);
    recomputeOverview = recomputeWaterfall = recomputeDetail = true;
    recomputeDistortion = recomputeTimeDomain = recomputeClarity = true;
}

void MEZDelegate::updateLowCutSections()
{
    const MeasurementSettings& m = currentProject.measurement;
    for (int i = 0; i < kMaxSpeakers; ++i) {
        const float g = std::pow(10.0f, (m.gain_sweep_dB + m.gain_spk_dB[i]) * 0.05f);
        ov_biquad& section = lowCutSections[i];
        if (m.low_cut_spk_Hz[i] > kLowCutMin_Hz) {
            ov_iir_tf tf {};
            ov_iir_hpbutterworthf(&tf, 2, m.low_cut_spk_Hz[i], m.sfreq_Hz);
            float coefficients[5] {};
            ov_iir_tf_flattenf(coefficients, &tf);
            section = { coefficients[0] * g, coefficients[1] * g, coefficients[2] * g, coefficients[3],
                        coefficients[4] };
        } else {
            section = { g, 0.0f, 0.0f, 0.0f, 0.0f };
        }
    }
}

void MEZDelegate::applyMicPositionPreset(MeasurementSettings& measurement, int preset)
{
    if (preset < 1 || preset > 6)
        return;
    const MicPositionPreset& table = kMicPositionPresets[preset - 1];
    measurement.nchan_mic = table.count;
    for (int k = 0; k < table.count; ++k)
        std::snprintf(measurement.names_mic[k], kNameSize, "%s", table.names[k]);
}

void MEZDelegate::applyLoudspeakerLayout(ProjectState& state)
{
    const int model = modelCode;
    zeq_speaker_config source = state.speaker_config;
    source.sub = source.sub_map != 0 ? 1 : 0;
    zeq_speaker_config config {};
    zeq_check_speaker_config(&config, &source, model);

    MeasurementSettings& m = state.measurement;
    m.subs = 0;
    for (int g = 0; g < kCopyGroups; ++g) {
        m.ch_cp_src[g] = 0;
        m.ch_cp[g] = 0;
    }

    unsigned mainMask = 0, subMask = 0;
    const unsigned used = zeq_speaker_config_masks(&config, model, &mainMask, &subMask);
    const int groups = copyGroupCount(model);
    int f = 0;
    for (unsigned i = 0; i < kMaxSpeakers; ++i) {
        if (((used >> i) & 1) == 0)
            continue;
        char label[ZEQ_LABEL_SIZE] {};
        zeq_output_label(label, &config, model, i);
        std::snprintf(m.names_spk[f], kNameSize, "%s", label);
        m.chmap_spk[f] = static_cast<int32_t>(i);

        const float azimuth = static_cast<float>(zeq_output_azimuth(&config, model, i));
        const float elevation = static_cast<float>(zeq_output_elevation(&config, model, i));
        for (int p = 0; p < kAuralizationPresets; ++p) {
            state.noise.spk_azi[f][p] = azimuth;
            state.noise.spk_ele[f][p] = elevation;
        }

        bool inGroup = false;
        for (int g = 0; g < groups; ++g) {
            // A group exists when the connector's map holds more than its own output g.
            const uint32_t map = static_cast<uint32_t>(groupMap(config, g));
            if (map <= (1u << g))
                continue;
            if (i == static_cast<unsigned>(g))
                m.ch_cp_src[g] = f;
            if ((map >> i) & 1) {
                m.ch_cp[g] |= 1ULL << f;
                inGroup = true;
            }
        }
        if (((static_cast<uint32_t>(config.sub_map) >> i) & 1) && !inGroup)
            m.subs |= 1ULL << f;
        ++f;
    }
    m.nchan_spk = f;
    state.display.spk_include = firstBits(f);
}
