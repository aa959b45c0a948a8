#include "roomwright/audio/BinauralPlayback.h"

#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/audio/HeadDirections.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The rendering thread's own: the configuration last taken, and the one the
// renderer's geometry was last set from (its sources turned by the head).
OvHrtfConfig taken {};
uint32_t takenGeneration = 0;
OvHrtfConfig placed {};
bool placedValid = false;
float turnedAzimuth[OV_HRTF_MAX_SOURCES];
float turnedElevation[OV_HRTF_MAX_SOURCES];

bool routed(uint64_t mask, int i)
{
    return ((mask >> i) & 1ULL) != 0;
}

// Sets the geometry when the configuration or the head's directions moved:
// geometry changes only move targets, which the renderer glides to.
void place(bool changed, bool turned, int count)
{
    const float* azimuth = turned ? turnedAzimuth : taken.azimuth;
    const float* elevation = turned ? turnedElevation : taken.elevation;
    bool moved = changed || !placedValid;
    for (int i = 0; i < count && !moved; ++i)
        moved = placed.azimuth[i] != azimuth[i] || placed.elevation[i] != elevation[i];
    if (!moved)
        return;
    placed = taken;
    std::copy(azimuth, azimuth + count, placed.azimuth);
    std::copy(elevation, elevation + count, placed.elevation);
    ov_hrtf_set_geometry(&placed, &auralizationRenderer);
    placedValid = true;
}
} // namespace

void resetBinauralPair()
{
    takenGeneration = 0;
    placedValid = false;
}

bool renderBinauralPair(const NoiseStreamParams& params, const float* left, const float* right, int n)
{
    if (!binauralRendererReady.load(std::memory_order_acquire) || renderScratch == nullptr
        || n != auralizationRenderer.block_size)
        return false;
    const bool changed = takeAuralizationConfig(taken, takenGeneration);
    if (takenGeneration == 0)
        return false;
    const int count = std::clamp(auralizationRenderer.num_sources, 0, (int)OV_HRTF_MAX_SOURCES);
    const bool turned = turnByHead(params.noise, taken.azimuth, taken.elevation, count, turnedAzimuth,
                                   turnedElevation);
    place(changed, turned, count);

    // Each loudspeaker's source: the channels routed to it, at its gain.
    for (int i = 0; i < count; ++i) {
        const float gain = std::pow(10.0f, params.spk_gain[std::min(i, kMixerChannels - 1)] / 20.0f);
        const float fromLeft = routed(params.spk_L, i) ? gain : 0.0f;
        const float fromRight = routed(params.spk_R, i) ? gain : 0.0f;
        float* source = renderSpeakerBuffers[i];
        for (int k = 0; k < n; ++k)
            source[k] = fromLeft * left[k] + fromRight * right[k];
    }
    float* outputs[kRenderOutputs];
    for (int k = 0; k < kRenderOutputs; ++k) {
        outputs[k] = renderScratch + (size_t)k * (size_t)n;
        std::memset(outputs[k], 0, sizeof(float) * (size_t)n);
    }
    ov_hrtf_process(&auralizationRenderer, &auralizationRendererState, renderSpeakerBuffers, outputs);

    float meters[kAuralizationMeterValues];
    ov_hrtf_read_meters(&auralizationRenderer, meters);
    publishAuralizationMeters(meters);
    return true;
}
