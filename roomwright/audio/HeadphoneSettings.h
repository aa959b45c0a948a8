// Headphone settings of the noise record in a binaural renderer's
// configuration, shared by the renderers that play to headphones.
#pragma once

#include "render/ov_hrtf.h"
#include "roomwright/controller/ProjectState.h"

// The headphone subwoofer channels: the on switches as flags, the seven values of each.
void applyBinauralSubs(const NoiseSettings& noise, OvHrtfConfig& config);
// The headphone equaliser's shelving frequencies and gains (not its switch).
void applyHeadphoneEq(const NoiseSettings& noise, OvHrtfConfig& config);
