#include "roomwright/audio/HeadDirections.h"

#include "render/head_tracker.h"
#include "roomwright/audio/AudioState.h"

namespace
{
bool trackerDrives(const NoiseSettings& noise)
{
    return noise.tracking != 0 && serialHeadTracker.load(std::memory_order_acquire) != nullptr;
}
} // namespace

bool headTurnsSources(const NoiseSettings& noise)
{
    return trackerDrives(noise) || noise.rotation != 0;
}

bool turnByHead(const NoiseSettings& noise, const float* azimuth, const float* elevation, int count,
                float* outAzimuth, float* outElevation)
{
    if (trackerDrives(noise)) {
        ht_update();
        ht_rotate_directions(azimuth, elevation, count, outAzimuth, outElevation);
        return true;
    }
    if (noise.rotation == 0)
        return false;
    // The controls' orientation reaches the sources whether or not a tracker
    // is connected: a tracker takes over only with "Head Tracking".
    const HeadOrientation o = loadHeadOrientation();
    ht_turn_directions(o.yaw, o.pitch, o.roll, azimuth, elevation, count, outAzimuth, outElevation);
    return true;
}
