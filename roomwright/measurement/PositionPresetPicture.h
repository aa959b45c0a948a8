// The pictures of the six microphone-position presets, drawn in code: on the
// left the listening room seen from above (blue floor, the two front
// loudspeakers at the top, the positions as numbered squares), on the right
// the table of the positions' numbers, labels and descriptions.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PositionPresetPicture
{
public:
    // Full-size proportions: presets 1 and 2, and their open variants 3..6.
    static constexpr int kClosedWidth = 3006, kClosedHeight = 1928;
    static constexpr int kOpenWidth = 4018, kOpenHeight = 1962;
    // The pictures are drawn at this fraction of full size.
    static constexpr float kScale = 0.25f;

    // The picture of preset 1..6; an invalid image for any other preset.
    static juce::Image render(int preset);
};
