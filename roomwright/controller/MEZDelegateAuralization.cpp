#include "roomwright/controller/MEZDelegate.h"

#include "render/head_tracker.h"
#include "roomwright/controller/AudioState.h"

#include <algorithm>

void MEZDelegate::updateAuralizationFilters() {}

void MEZDelegate::initUpmixRenderer() {}

void MEZDelegate::updateHeadTrackerSettings()
{
    const NoiseSettings& noise = currentProject.noise;
    const int p = std::clamp((int)noise.auralization_select, 0, kAuralizationPresets - 1);
    bool changed = false;
    if (trackerSettings.max_angle != noise.tracking_range_deg[p]) {
        trackerSettings.max_angle = noise.tracking_range_deg[p];
        changed = true;
    }
    if (trackerSettings.invert_yaw != noise.bin_LR_swap[p]) {
        trackerSettings.invert_yaw = noise.bin_LR_swap[p];
        changed = true;
    }
    ImuTrackerState* tracker = serialHeadTracker.load();
    if (!changed || !noiseRunning || tracker == nullptr)
        return;
    // The rate stays the one the tracker was connected with; the tracker
    // sends a changed one to the IMU itself.
    ht_apply_settings(tracker, &trackerSettings);
}
