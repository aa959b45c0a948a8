// Whole mixer records side by side: copying between the main configuration
// and the DSP presets, and whether the project differs from its last save.
//
// While preset p is active, currentMixer holds it and the main configuration
// waits in mainConfigBackup; every record is "at home" once currentMixer is
// stored back into its own place.
#include "roomwright/controller/MEZDelegate.h"

#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/tuning/EQPaneComponent.h"
#include "roomwright/tuning/EQPaneComponentSmall.h"

namespace
{
constexpr int kDestinationMainAndPresets = 2000;
constexpr int kWhatWhole = 0, kWhatTrimsAndEqs = 1, kWhatSelectedTrimsAndEqs = 2;

MixerState& homeOfActive(int active)
{
    return active < 0 ? mainConfigBackup : dspPresets[active];
}

// The trims and equalisers of the loudspeakers in mask.
void copyTrimsAndEqs(MixerState& to, const MixerState& from, uint64_t mask)
{
    to.apply_trim = from.apply_trim;
    to.apply_eq = from.apply_eq;
    to.apply_eq_gain = from.apply_eq_gain;
    if ((mask & 3) != 0)
        to.ch2_uses_ch1_del = from.ch2_uses_ch1_del;
    for (int i = 0; i < kMixerChannels; ++i) {
        if (((mask >> i) & 1) == 0)
            continue;
        to.gain_trim[i] = from.gain_trim[i];
        to.delay_trim[i] = from.delay_trim[i];
        to.polarity[i] = from.polarity[i];
        for (int j = 0; j < kMixerEqSlots; ++j) {
            to.eq[i][j] = from.eq[i][j];
            to.grps[i][j] = from.grps[i][j];
        }
    }
}

// The saved and the compared state hold the main configuration in `mixer`:
// the edited preset goes home and the main configuration takes its place.
struct MainConfigurationInMixer
{
    explicit MainConfigurationInMixer(int activePreset) : active(activePreset)
    {
        if (active < 0)
            return;
        dspPresets[active] = currentMixer;
        currentMixer = mainConfigBackup;
    }
    ~MainConfigurationInMixer()
    {
        if (active < 0)
            return;
        mainConfigBackup = currentMixer;
        currentMixer = dspPresets[active];
    }
    MainConfigurationInMixer(const MainConfigurationInMixer&) = delete;
    MainConfigurationInMixer& operator=(const MainConfigurationInMixer&) = delete;

    const int active;
};
} // namespace

int MEZDelegate::activeDspPreset()
{
    const int preset = currentProject.display.preset;
    return preset >= 0 && preset < kDspPresets ? preset : -1;
}

void MEZDelegate::copyDspPreset(int source, int destination, int what)
{
    if (source >= kDspPresets)
        return;
    const int active = activeDspPreset();
    homeOfActive(active) = currentMixer;

    const MixerState from = source < 0 ? mainConfigBackup : dspPresets[source];
    const uint64_t mask = what == kWhatSelectedTrimsAndEqs ? currentProject.display.spk_include : kAllBits;
    auto write = [&](MixerState& to) {
        if (what == kWhatWhole)
            to = from;
        else if (what == kWhatTrimsAndEqs || what == kWhatSelectedTrimsAndEqs)
            copyTrimsAndEqs(to, from, mask);
    };

    if (destination == -1 || destination == kDestinationMainAndPresets)
        write(mainConfigBackup);
    for (int p = 0; p < kDspPresets; ++p) {
        const bool chosen = destination >= kDspPresets || destination == p;
        if (chosen && currentProject.display.preset_on[p])
            write(dspPresets[p]);
    }

    currentMixer = homeOfActive(active);
    project.mixer = currentMixer;
    setMixerState(currentMixer, true);
}

bool MEZDelegate::hasUnsavedChanges()
{
    // The store is reused by every run, so its identity would miss a new measurement.
    if (measurementGeneration != savedMeasurementGeneration)
        return true;
    MainConfigurationInMixer arrangement(activeDspPreset());
    return !unsavedChangeSpansEqual(currentProject, savedProject);
}

void MEZDelegate::markProjectSaved()
{
    {
        MainConfigurationInMixer arrangement(activeDspPreset());
        savedProject = currentProject;
        savedMeasurementGeneration = measurementGeneration;
    }
    if (!currentProject.display.lock && mixerLocked) {
        mixerLocked = false;
        if (eqPaneComponent != nullptr)
            eqPaneComponent->refreshPanels();
        if (eqPaneComponentSmall != nullptr)
            eqPaneComponentSmall->refresh();
    }
}
