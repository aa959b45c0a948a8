// Which measured loudspeakers feed the headphone simulation's left and right
// input, and the renderer flags of each rendering pass of its filters.
#pragma once

#include "roomwright/controller/ProjectState.h"

// One source of a filter rendering: the loudspeaker and the position of its
// response in the time-domain curve list of the selected loudspeakers.
struct AuralizationSource
{
    int curve;
    int speaker;
};

struct AuralizationLists
{
    AuralizationSource left[kMaxSpeakers];
    int leftCount = 0;
    AuralizationSource right[kMaxSpeakers];
    int rightCount = 0;
};

// The selected loudspeakers (include) below nchan_spk, in order. With bass
// management on, subwoofers and channel-copy members that are not their
// group's source stay out, and a source goes to the left input when the left
// signal plays on it, else to the right one; otherwise a loudspeaker goes to
// every input whose signal plays on it.
AuralizationLists auralizationLists(const MeasurementSettings& measurement, const MixerState& mixer,
                                    uint64_t include);

// The passes of one input: the only one when both ears use one microphone
// position, else one per ear microphone.
enum AuralizationPass { PassBothEars = 0, PassLeftEar = 1, PassRightEar = 2 };

// The renderer flags of a filter rendering pass with preset p.
int auralizationFilterFlags(const NoiseSettings& noise, int preset, AuralizationPass pass);
