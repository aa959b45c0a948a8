/*
 * Builds the records sent to the ZEQ device from the controller's state, and keeps selections,
 * equaliser links and tabs consistent with the project. The calibration and setup records are
 * assembled from the current mixer, while presets and inputs come straight from cached device
 * records. Most project state exists twice, as the working copy in project and the applied copy in
 * currentProject; selection repair and tab storing write both so they don't drift apart. Storing
 * and restoring the tabs share one number coding, and both tolerate pages that don't exist.
 */
#include "roomwright/controller/MEZDelegate.h"

#include "common/ov_eq_type.h"
#include "device/zeq_device.h"
#include "roomwright/controller/CalibrateLayoutComponent.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/DeviceLink.h"
#include "roomwright/controller/FatalExit.h"
#include "roomwright/controller/MaskBits.h"
#include "roomwright/controller/MainComponent.h"
#include "roomwright/testing/AudioComponent.h"
#include "roomwright/testing/NoiseComponent.h"
#include "roomwright/tuning/CalibrateComponent.h"

#include <algorithm>
#include <cstdio>

namespace
{
constexpr int kMainTabs = 3;     // Measurement, Tuning, Testing
constexpr int kAnalysisTabs = 6; // Overview .. Distortion
constexpr int kTestingFirstTab = 5; // how the project stores "the testing page's first tab"
// The name under which the tuning and testing pages hold their tab holders.
const char* const kTabHolderName = "display component";

// Scans upwards from bit 0, so 0b1100 gives 2. An empty mask gives -1, which callers must rule out
// before using the result as an index or a shift.
int lowestBit(uint64_t mask)
{
    for (int i = 0; i < 64; ++i)
        if (hasBit(mask, i))
            return i;
    return -1;
}

// The page's tab holder, null without the page or the holder.
juce::TabbedComponent* tabHolderOf(juce::Component* page)
{
    if (page == nullptr)
        return nullptr;
    // Looks at direct children only. A child that bears the name but is not a TabbedComponent is
    // passed over and the search goes on.
    for (juce::Component* child : page->getChildren())
        if (child->getName() == kTabHolderName)
            if (auto* tabs = dynamic_cast<juce::TabbedComponent*>(child))
                return tabs;
    return nullptr;
}

// Whether two slots of one type are the same equaliser: each family of
// types compares only what it has.
bool sameEqualiser(const EqSlot& a, const EqSlot& b)
{
    // Reads the type from a alone, so the caller must have checked that both types are equal. The
    // comparisons are exact, without tolerance.
    const int type = a.type;
    if (type == 3 || type == 4 || (type >= 8 && type <= 17)) // shelving
        return a.freq == b.freq && a.gain == b.gain;
    if (type == 5 || type == 35 || type == 36) // bell, shelving with Q
        return a.freq == b.freq && a.gain == b.gain && a.qfct == b.qfct;
    if (type == 6 || type == 34) // all-pass second order, high pass with Q
        return a.freq == b.freq && a.qfct == b.qfct;
    // Types not listed above end here too. Gain and Q are ignored, so two such slots at 80 Hz with
    // gains 0 and 3 count as the same.
    return a.freq == b.freq; // passes, all-pass first order
}

// A view's microphone position that is neither selected nor the mean moves
// to the lowest selected position.
void repairMic(int32_t& mic, int32_t appliedMic, uint64_t include, int mean, int lowest)
{
    // The test uses the applied value but the write goes to mic, which may belong to the working
    // copy. Both copies thus get the same decision even if the working one held another position.
    if (appliedMic != mean && !hasBit(include, appliedMic))
        mic = lowest;
}
} // namespace

zeq_calibration MEZDelegate::getCalibrationFromMixer()
{
    zeq_calibration calibration;
    zeq_calibration_init(&calibration, getModelCode());

    const MeasurementSettings& measurement = currentProject.measurement;
    const MixerState& mixer = currentMixer;
    // Checked before the loop below, which runs over nchan_spk loudspeakers and fills one device
    // channel for each.
    if (measurement.nchan_spk > ZEQ_NUM_CHANNELS) {
        std::fprintf(stderr, "ERROR: invalid number of channels (%u)\n", (unsigned)measurement.nchan_spk);
        fatalExit(-1);
    }
    // The mixer may use more slots than the device holds: the device gets the
    // first of them, as a send does.
    const int cells = std::min((int)mixer.neq, (int)ZEQ_NUM_EQ);

    calibration.limiter = mixer.limiter;
    calibration.eq_on_gain_dB = mixer.apply_eq_gain;
    const CrossoverSettings* crossovers[ZEQ_NUM_XOVER] = { &mixer.cross_over_1, &mixer.cross_over_2 };
    for (int x = 0; x < ZEQ_NUM_XOVER; ++x) {
        zeq_xover& out = calibration.xover[x];
        out.order = crossovers[x]->order;
        out.cutoff_Hz = crossovers[x]->f_Hz;
        out.lp_inv = crossovers[x]->lp_inv;
        out.f_overlap = crossovers[x]->f_overlap;
        out.lp_off = crossovers[x]->lp_off;
        out.hp_off = crossovers[x]->hp_off;
    }
    calibration.subsonic_freq_Hz = mixer.bass_hp_Hz;
    calibration.sub_overhead_dB = mixer.sub_overhead_dB;
    calibration.bass_trim_dB = mixer.bass_gain_dB;
    calibration.lfe_gain_dB = deviceCalibration.lfe_gain_dB; // the mixer has no LFE gain of its own

    for (int i = 0; i < measurement.nchan_spk; ++i) {
        // The mixer is indexed by loudspeaker, the device by channel, and chmap_spk translates.
        // Device channels that no loudspeaker maps to keep what zeq_calibration_init gave them.
        zeq_channel& channel = calibration.channel[measurement.chmap_spk[i]];
        channel.gain_dB = mixer.gain_trim[i];
        // With ch2_uses_ch1_del set, delays of 2.5 and 4.0 are sent as 2.5 for both of the first
        // two loudspeakers; the mixer's own second value stays untouched.
        channel.delay_ms = (i == 1 && mixer.ch2_uses_ch1_del) ? mixer.delay_trim[0] : mixer.delay_trim[i];
        channel.polarity = mixer.polarity[i] != 0 ? 1 : 0;
        channel.spk_size = mixer.spk_size[i];
        for (int j = 0; j < cells; ++j) {
            const EqSlot& slot = mixer.eq[i][j];
            // The mixer numbers its equaliser types differently from the device record, so the
            // type is translated while the other values are copied as they are.
            channel.eq[j].type = ov_eq_type_from_mez(slot.type);
            channel.eq[j].freq_Hz = slot.freq;
            channel.eq[j].gain_dB = slot.gain;
            channel.eq[j].Q = slot.qfct;
        }
    }
    return calibration;
}

zeq_presets MEZDelegate::getPresetsRecord()
{
    return devicePresets;
}

zeq_inputs MEZDelegate::getInputsRecord()
{
    return deviceInputs;
}

// Not a plain getter: the mixer's clarity values are written into the cached deviceSetup as well
// as returned.
zeq_setup MEZDelegate::getSetupRecord()
{
    deviceSetup.clarity_tuning = currentMixer.clarity_tuning;
    for (int b = 0; b < ZEQ_NUM_CLARITY_BANDS; ++b) {
        deviceSetup.clarity_er_ms[b] = currentMixer.er_ms[b];
        deviceSetup.clarity_r_gain_dB[b] = currentMixer.r_gain_dB[b];
        deviceSetup.clarity_rt60_ms[b] = currentMixer.r_rt60_ms[b];
    }
    // The speaker configuration goes into this copy only, so the cached record keeps the speaker
    // value it had.
    zeq_setup setup = deviceSetup;
    setup.speaker = currentProject.speaker_config;
    return setup;
}

// A connected device decides the model; softwareType counts only without one. An unlisted
// softwareType gives 0.
int MEZDelegate::getModelCode() const
{
    if (connectedDevice != nullptr)
        return connectedDevice->record().model;
    switch (softwareType) {
    case 2000: return ZEQ_MODEL_577;
    case 4000: return ZEQ_MODEL_1089;
    case 8000: return ZEQ_MODEL_2113;
    case 16000: return ZEQ_MODEL_4096;
    default: return 0;
    }
}

void MEZDelegate::repairSelections()
{
    // Decided on the applied copy, written into both.
    const ProjectState& applied = currentProject;
    const uint64_t micInclude = applied.display.mic_include;
    const int lowest = lowestBit(micInclude);
    // Without any selected position there is nothing to move the views to.
    if (lowest >= 0) {
        const int mean = applied.measurement.nchan_mic;
        // The order matters: applied refers to currentProject itself, so project must be repaired
        // first. The other way round, the applied positions would already look valid and project
        // would keep its stale ones.
        for (ProjectState* copy : { &project, &currentProject }) {
            repairMic(copy->overview.mic, applied.overview.mic, micInclude, mean, lowest);
            repairMic(copy->waterfall.mic, applied.waterfall.mic, micInclude, mean, lowest);
            repairMic(copy->clarity.mic, applied.clarity.mic, micInclude, mean, lowest);
            // Unlike the views above, this one gets no exception for the mean, so a mean index not
            // set in the mask is replaced too.
            if (!hasBit(micInclude, applied.timedomain.mic))
                copy->timedomain.mic = lowest;
        }
        // Deselected positions leave the plot. If that empties it and the mean isn't plotted
        // either, the lowest selected position is shown: include 0b0110 with plot 0b1001 gives
        // 0b0010.
        uint64_t micPlot = applied.detail.mic_plot & micInclude;
        if (micPlot == 0 && applied.detail.mic_mean_plot == 0)
            micPlot = uint64_t(1) << lowest;
        project.detail.mic_plot = micPlot;
        currentProject.detail.mic_plot = micPlot;
    }

    const int nchan = std::clamp((int)applied.measurement.nchan_spk, 0, 64);
    // One bit per existing loudspeaker, so 5 gives 0b11111. The case of 64 is separate because
    // shifting a 64-bit value by 64 is undefined.
    const uint64_t present = nchan >= 64 ? ~uint64_t(0) : (uint64_t(1) << nchan) - 1;
    uint64_t spkInclude = applied.display.spk_include;
    // If no existing loudspeaker is included, the first one is. The mask is therefore never zero
    // below, and lowestBit can't return -1 there.
    if ((spkInclude & present) == 0) {
        spkInclude = 1;
        project.display.spk_include = spkInclude;
        currentProject.display.spk_include = spkInclude;
    }
    if (!hasBit(spkInclude, applied.display.spk_select)) {
        const int selected = lowestBit(spkInclude);
        project.display.spk_select = selected;
        currentProject.display.spk_select = selected;
    }
}

// Index 0 means the current mixer, and 1 to kDspPresets mean the stored presets, shifted by one.
// Other indices are ignored.
void MEZDelegate::detectEqLinks(int mixerIndex)
{
    if (mixerIndex < 0 || mixerIndex > kDspPresets)
        return;
    MixerState& mixer = mixerIndex == 0 ? currentMixer : dspPresets[mixerIndex - 1];
    const int nchan = std::clamp((int)currentProject.measurement.nchan_spk, 0, kMixerChannels);
    const int neq = std::clamp((int)mixer.neq, 0, kMixerEqSlots);

    // Old numbers must go first, because a non-zero group marks a slot as already taken in the
    // search below.
    for (int c = 0; c < nchan; ++c)
        for (int j = 0; j < neq; ++j)
            mixer.grps[c][j] = 0;

    int group = 1;
    for (int c = 0; c < nchan; ++c) {
        for (int j = 0; j < neq; ++j) {
            const EqSlot& slot = mixer.eq[c][j];
            if (slot.type == 0 || mixer.grps[c][j] != 0)
                continue;
            bool found = false;
            // Only later loudspeakers are searched, so slots within one loudspeaker are never
            // linked to each other. Matches in earlier ones were already found when those were the
            // starting point.
            for (int d = c + 1; d < nchan; ++d) {
                for (int k = 0; k < neq; ++k) {
                    const EqSlot& other = mixer.eq[d][k];
                    if (mixer.grps[d][k] == 0 && other.type == slot.type && sameEqualiser(slot, other)) {
                        mixer.grps[d][k] = group;
                        found = true;
                        break; // one slot per loudspeaker
                    }
                }
            }
            // The number is used up only when a partner was found, so groups run 1, 2, 3 without
            // gaps and an unmatched slot keeps 0. If loudspeakers 0 and 2 share a bell, both get 1
            // and the next pair gets 2.
            if (found)
                mixer.grps[c][j] = group++;
        }
    }
}

void MEZDelegate::storeTabSelection()
{
    for (ProjectState* copy : { &project, &currentProject }) {
        if (mainComponent != nullptr) {
            const int tab = mainComponent->getCurrentTabIndex();
            // JUCE reports -1 when there are no tabs; such a value leaves the stored selection as
            // it was.
            if (tab >= 0 && tab < kMainTabs)
                copy->selected_tab_1 = tab;
        }
        if (juce::TabbedComponent* analysis = tabHolderOf(calibrateComponent)) {
            const int tab = analysis->getCurrentTabIndex();
            if (tab >= 0 && tab < kAnalysisTabs)
                copy->selected_tab_2 = tab;
        }
        if (juce::TabbedComponent* testing = tabHolderOf(audioComponent))
            if (testing->getCurrentTabIndex() == 0)
                copy->selected_tab_3 = kTestingFirstTab;
        if (calibrateLayoutComponent != nullptr)
            copy->eq_pane_minimized = calibrateLayoutComponent->isMinimised() ? 1 : 0;
    }
}

void MEZDelegate::selectTabs(int mainTab, int analysisTab, int testingTab)
{
    if (mainComponent != nullptr && mainTab >= 0 && mainTab < kMainTabs)
        mainComponent->setCurrentTabIndex(mainTab);
    // The tab count is checked as well as the fixed range, since the page may hold fewer tabs than
    // a stored project expects.
    if (juce::TabbedComponent* analysis = tabHolderOf(calibrateComponent))
        if (analysisTab >= 0 && analysisTab < kAnalysisTabs && analysis->getNumTabs() > analysisTab)
            analysis->setCurrentTabIndex(analysisTab);
    if (juce::TabbedComponent* testing = tabHolderOf(audioComponent))
        if (testingTab == kTestingFirstTab && testing->getNumTabs() > 0)
            testing->setCurrentTabIndex(0);
}

// Counterpart of storeTabSelection, reading the applied copy. Out-of-range tab numbers from a
// project are ignored by selectTabs, leaving the page where it is.
void MEZDelegate::restoreGuiState()
{
    selectTabs(currentProject.selected_tab_1, currentProject.selected_tab_2, currentProject.selected_tab_3);
    if (calibrateLayoutComponent != nullptr)
        calibrateLayoutComponent->setMinimised(currentProject.eq_pane_minimized != 0);
}

bool MEZDelegate::connectHeadTracker()
{
    if (noiseComponent == nullptr)
        return false;
    Midi::TrackerDriver& driver = noiseComponent->getTrackerDriver();
    if (!driver.connect())
        return false;
    // The messages go out only after connect has succeeded, with setup and mode ahead of tracking.
    // True means that they were handed to the driver; no reply is checked here.
    driver.sendSetupMessage();
    driver.sendModeMessage();
    driver.sendTrackingMessage();
    return true;
}
