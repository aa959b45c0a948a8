// Applying a mixer: the applied copy, the device write, the calibration
// library's processing model, the clarity band levels, the live renderers and
// the switch between the main configuration and the DSP presets.
#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/controller/MaskBits.h"

#include "common/calib_api.h"
#include "common/roomfit.h"
#include "render/head_tracker.h"
#include "render/m2n_api.h"
#include "render/ov_hrtf.h"
#include "roomwright/audio/AudioState.h"
#include "roomwright/audio/HeadphoneSettings.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/FatalExit.h"
#include "roomwright/controller/MixerEqSections.h"
#include "roomwright/project/MixerValueRanges.h"
#include "roomwright/tuning/CalibrateComponent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr int kClarityModelBlock = ROOMFIT_BLOCK;
constexpr float kToneControlQ = 2.0f;

// The calibration library's accepted ranges; values leave the mixer clamped
// into them, the mixer keeps its own.
constexpr int kLibraryEqTypes = 37;
constexpr float kLibraryMinHz = 20.0f, kLibraryMaxHz = 24000.0f;
constexpr float kLibraryMaxGainDb = 20.0f;
constexpr float kLibraryMinQ = 0.1f, kLibraryMaxQ = 100.0f;
constexpr float kLibraryMaxTrimDb = 12.0f;
constexpr float kLibraryMaxDelayMs = 50.0f;

constexpr int kXoverNone = 0, kXoverButterworth = 1, kXoverLinkwitzRiley = 2;
constexpr float kXoverNoneHz = 100.0f;

// Clamps into lo..hi; a value that is not a number becomes fallback.
float clampValue(float v, float lo, float hi, float fallback)
{
    if (std::isnan(v))
        return fallback;
    return std::min(std::max(v, lo), hi);
}

mez_eq_cell libraryCell(int type, float freq, float gain, float q)
{
    mez_eq_cell cell;
    cell.type = type >= 0 && type < kLibraryEqTypes ? type : 0;
    cell.freq = clampValue(freq, kLibraryMinHz, kLibraryMaxHz, 1000.0f);
    cell.gain = clampValue(gain, -kLibraryMaxGainDb, kLibraryMaxGainDb, 0.0f);
    cell.q = clampValue(q, kLibraryMinQ, kLibraryMaxQ, 1.0f);
    return cell;
}

// The mixer's crossover choice (null: none) as the library's record.
mez_xover libraryXover(const CrossoverSettings* chosen, bool lowPassOn)
{
    struct Kind { int type, order; };
    // The tuning page's orders 1..5.
    static const Kind kKinds[] = {
        {kXoverButterworth, 2},   // "Order 2 BW"
        {kXoverButterworth, 3},   // "Order 3 BW"
        {kXoverButterworth, 4},   // "Order 4 BW"
        {kXoverLinkwitzRiley, 2}, // "Order 2 LR"
        {kXoverLinkwitzRiley, 4}, // "Order 4 LR"
    };
    mez_xover x {};
    x.type = kXoverNone;
    x.order = 2;
    x.freq = kXoverNoneHz;
    if (chosen == nullptr)
        return x;
    if (chosen->order >= 1 && chosen->order <= 5) {
        const Kind& kind = kKinds[chosen->order - 1];
        x.type = kind.type;
        x.order = kind.order;
        x.freq = clampValue(chosen->f_Hz, kLibraryMinHz, kLibraryMaxHz, kXoverNoneHz);
    }
    x.lp_polarity = chosen->lp_inv != 0;
    x.spread = chosen->f_overlap != 0;
    x.skip_lp = lowPassOn ? 0 : chosen->lp_off != 0;
    x.skip_hp = chosen->hp_off != 0;
    return x;
}

int speakerCount(const MeasurementSettings& measurement)
{
    return std::clamp((int)measurement.nchan_spk, 0, kMaxSpeakers);
}

// Subwoofers follow the small loudspeakers: 1 only "Small 1", 2 only
// "Small 2", 0 both or neither.
int subwooferCrossoverMode(const MixerState& mixer, const MeasurementSettings& measurement,
                           uint64_t considered, int count)
{
    bool small1 = false, small2 = false;
    for (int i = 0; i < count; ++i) {
        if (!hasBit(considered, i) || copyTargetGroup(measurement, i) >= 0)
            continue;
        small1 = small1 || mixer.spk_size[i] == 1;
        small2 = small2 || mixer.spk_size[i] == 2;
    }
    return small1 && !small2 ? 1 : small2 && !small1 ? 2 : 0;
}

// A mixer change leaves the distortion view as it is: it takes the
// loudspeakers' trims anew at its next recomputation.
void markViewsForRecompute(MEZDelegate& d, bool distortionToo)
{
    d.recomputeOverview = true;
    d.recomputeWaterfall = true;
    d.recomputeDetail = true;
    d.recomputeDistortion = d.recomputeDistortion || distortionToo;
    d.recomputeTimeDomain = true;
    d.recomputeClarity = true;
}

void setFlag(int& flags, int bit, bool on)
{
    flags = on ? flags | bit : flags & ~bit;
}
} // namespace

void MEZDelegate::setMixerState(const MixerState& mixer, bool full)
{
    currentMixer = mixer;
    sendToZEQ(false);
    if (full) {
        storeTabSelection();
        if (noiseRunning && currentProject.selected_tab_1 != 1)
            updateCalibrationParams(false);
        markViewsForRecompute(*this, false);
        callListeners(ChangeDisplay);
        callListeners(ChangeMixer);
    }
    applyMixerState(currentMixer, false);
    if (noiseRunning && currentProject.noise.mode == 1) {
        updateCalibrationParams(false);
        updateAuralizationFilters();
    }
    updateHeadTrackerSettings();
}

void MEZDelegate::applyMixerState(const MixerState& mixer, bool markClarity)
{
    if (&mixer != &currentMixer)
        currentMixer = mixer;
    sendToZEQ(false);

    for (int b = 0; b < kClarityBands; ++b) {
        float model[ROOMFIT_MODEL_LEN];
        roomfit_model_curve(currentProject.measurement.sfreq_Hz, kClarityModelBlock, currentMixer.er_ms[b],
                            currentMixer.r_gain_dB[b], currentMixer.r_rt60_ms[b], model);
        float sum = 0.0f;
        for (float value : model)
            sum += value;
        clarityBandLevels[b] = 10.0f * std::log10(sum);
    }

    {
        m2n_config config;
        m2n_params params;
        m2n_default_params(&config, &params);
        params.enable = currentMixer.apply_corvastic;
        params.depth = currentMixer.depth;
        params.immersion = currentMixer.immersion;
        params.immersion_high = currentMixer.immersion_high;
        params.immersion_size = currentMixer.immersion_size;
        params.clarity = currentMixer.clarity;
        params.stereo_upmix = currentMixer.mono_upmix == 0 ? 1 : 0;
        params.clarity_tuning = currentMixer.clarity_tuning;
        for (int b = 0; b < kClarityBands; ++b) {
            params.er_ms[b] = currentMixer.er_ms[b];
            params.r_gain_dB[b] = currentMixer.r_gain_dB[b];
            params.rt60_ms[b] = currentMixer.r_rt60_ms[b];
        }
        params.hp_immersive_on_gain = currentMixer.hp_immersive_on_gain;
        params.trm_on = currentMixer.trm_on;
        // A running stream's callback hands them over between its frames.
        publishUpmixParams(params);
        M2nHandle* upmix = m2nRenderer.load();
        if (upmix != nullptr && !noiseRunning)
            m2n_set_params(upmix, &params);
    }

    if (binauralRendererReady.load()) {
        const MeasurementSettings& measurement = currentProject.measurement;
        const NoiseSettings& noise = currentProject.noise;
        OvHrtfConfig& config = auralizationRendererConfig;
        for (int i = 0; i < speakerCount(measurement); ++i)
            config.mute[i] =
                hasBit(currentProject.display.spk_include, i) && currentMixer.gain_trim[i] > mixer_range::gainTrimOffDb
                    ? 0
                    : 1;

        const int p = std::clamp((int)noise.auralization_select, 0, kAuralizationPresets - 1);
        config.reference_ear_distance = noise.mic_LR_dist[p];
        config.flags &= ~(OV_HRTF_REFERENCE_DELAY | OV_HRTF_NO_STATIC_SHADOW | OV_HRTF_ENERGY_WEIGHT);
        if (noise.mic_L[p] != noise.mic_R[p]) {
            config.flags |= OV_HRTF_REFERENCE_DELAY;
            if (noise.bypass_hrtf)
                config.flags |= OV_HRTF_NO_STATIC_SHADOW;
            if (noise.brir[p]) {
                config.flags |= OV_HRTF_NO_STATIC_SHADOW;
                config.reference_ear_distance = 0.0f;
                if (noise.brir_nrm)
                    config.flags |= OV_HRTF_ENERGY_WEIGHT;
            }
        }

        applyHeadphoneEq(noise, config);
        setFlag(config.flags, OV_HRTF_BYPASS, noise.bypass_hrtf != 0);
        setFlag(config.flags, OV_HRTF_NO_COLOURATION, noise.hrtf_eq == 0);
        setFlag(config.flags, OV_HRTF_HEADPHONE_EQ, noise.hp_eq != 0);

        applyBinauralSettings();
        // The thread that renders takes it with its next block.
        publishAuralizationConfig();
    }

    if (markClarity)
        recomputeClarity = true;
    if (calibrateComponent != nullptr)
        calibrateComponent->refreshSelection();
}

void MEZDelegate::applyBinauralSettings()
{
    applyBinauralSubs(currentProject.noise, auralizationRendererConfig);
}

void MEZDelegate::updateCalibrationParams(bool selectedOnly)
{
    // The filters push the processing they take themselves; the library is
    // then left with this one.
    if (noiseRunning)
        updateAuralizationFilters();
    pushCalibrationParams(selectedOnly);
}

void MEZDelegate::pushCalibrationParams(bool selectedOnly)
{
    const MeasurementSettings& measurement = currentProject.measurement;
    const int count = std::clamp((int)mezState.num_spks, 0, kMaxSpeakers);
    const int sections = std::clamp((int)mezState.num_eqs, 0, MEZ_MAX_EQS);

    const uint64_t considered = selectedOnly ? currentProject.display.spk_include : kAllBits;
    const int mode = subwooferCrossoverMode(currentMixer, measurement, considered, count);

    // The bypass acts on the library only: the applied mixer comes back after.
    const MixerState kept = currentMixer;
    bypassSelectedEq(currentMixer, currentProject.display, measurement.nchan_spk);

    const MixerState& m = currentMixer;
    const int slots = std::clamp((int)m.neq, 0, kMixerEqSlots);
    for (int i = 0; i < count; ++i) {
        const CrossoverSettings* chosen = nullptr;
        bool lowPassOn = false;
        float subLevelDb = 0.0f;
        if (hasBit(measurement.subs, i)) {
            // Only two chosen overheads make a difference to correct for.
            if (subOverheadChosen(m.sub_overhead_dB) && subOverheadChosen(measurement.sub_overhead_dB))
                subLevelDb = m.sub_overhead_dB - measurement.sub_overhead_dB;
            if (mode == 1) {
                chosen = &m.cross_over_1;
            } else if (mode == 2) {
                chosen = &m.cross_over_2;
            } else if (m.cross_over_2.lp_off == 0 && m.cross_over_1.lp_off * m.cross_over_1.f_Hz < m.cross_over_2.f_Hz) {
                chosen = &m.cross_over_2;
                lowPassOn = true;
            } else {
                chosen = &m.cross_over_1;
            }
        } else {
            const int group = copyTargetGroup(measurement, i);
            const int source = group >= 0 ? std::clamp((int)measurement.ch_cp_src[group], 0, kMaxSpeakers - 1) : i;
            if (m.spk_size[source] == 1)
                chosen = &m.cross_over_1;
            else if (m.spk_size[source] == 2)
                chosen = &m.cross_over_2;
        }
        const mez_xover xover = libraryXover(chosen, lowPassOn);

        const float gainDb = clampValue(m.gain_trim[i], -INFINITY, kLibraryMaxTrimDb, 0.0f);
        const float delayMs = clampValue(m.delay_trim[i], -kLibraryMaxDelayMs, kLibraryMaxDelayMs, 0.0f);
        const int polarity = m.polarity[i] != 0 ? 1 : 0;
        for (int j = 0; j < sections; ++j) {
            mez_eq_cell cell;
            if (j < slots)
                cell = libraryCell(m.eq[i][j].type, m.eq[i][j].freq, m.eq[i][j].gain, m.eq[i][j].qfct);
            else if (!m.apply_tc)
                cell = libraryCell(0, 2000.0f, 0.0f, kToneControlQ);
            else if (j == slots)
                cell = libraryCell(3, m.bass_freq, m.bass_gain, kToneControlQ);
            else
                cell = libraryCell(4, m.treble_freq, m.treble_gain, kToneControlQ);
            const int err = mez_updateparams(&mezState, i, j, cell, xover, gainDb, delayMs, polarity, subLevelDb,
                                             m.bass_hp_Hz, m.apply_eq_gain);
            if (err != 0) {
                std::fprintf(stderr, "%s: Error in mez_updateparams (err = %d)!\n", "", err);
                fatalExit(err);
            }
        }
    }

    currentMixer = kept;
}

void MEZDelegate::selectDspPreset(int index)
{
    if (index < -1 || index >= kDspPresets)
        return;
    const int active = activeDspPreset();
    if (index == active)
        return;
    if (active >= 0) {
        dspPresets[active] = currentMixer;
        currentMixer = mainConfigBackup;
        project.mixer = mainConfigBackup;
    }
    if (index >= 0) {
        mainConfigBackup = currentMixer;
        currentMixer = dspPresets[index];
        project.mixer = currentMixer;
    }
    currentProject.display.preset = index;
    setMixerState(currentMixer, true);
}

bool MEZDelegate::hasPassFilterEQs() const
{
    const MeasurementSettings& measurement = currentProject.measurement;
    bool copies = false;
    for (int k = 0; k < kCopyGroups; ++k)
        copies = copies || measurement.ch_cp[k] != 0;
    if (!copies)
        return false;
    for (int i = 0; i < speakerCount(measurement); ++i)
        for (int j = 0; j < kMixerEqSlotsMin; ++j)
            if (isPassFilterEqType(currentMixer.eq[i][j].type))
                return true;
    return false;
}

bool MEZDelegate::hasSmallSpeakers() const
{
    const MeasurementSettings& measurement = currentProject.measurement;
    for (int i = 0; i < speakerCount(measurement); ++i)
        if (!hasBit(measurement.subs, i) && project.mixer.spk_size[i] != 0)
            return true;
    return false;
}

void MEZDelegate::releaseRenderers()
{
    if (M2nHandle* upmix = m2nRenderer.exchange(nullptr))
        m2n_destroy(upmix);
    releaseAuralizationRenderer();
}

void MEZDelegate::releaseAuralizationRenderer()
{
    if (binauralRendererReady.exchange(false)) {
        ov_hrtf_destroy(&auralizationRenderer, &auralizationRendererState);
        std::free(renderScratch);
        renderScratch = nullptr;
        for (float*& buffer : renderSpeakerBuffers) {
            std::free(buffer);
            buffer = nullptr;
        }
    }
}

void MEZDelegate::powerToDecibels(const float* src, float* dst, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = 10.0f * std::log10(std::max(1e-20f, src[i]));
}

void MEZDelegate::setShowVerification(bool show)
{
    if (verificationChannelCount < 1) {
        showVerification = false;
        return;
    }
    showVerification = show;
    markViewsForRecompute(*this, true);
    callListeners(ChangeMixer);
    callListeners(ChangeDisplay);
}
