// The last steps both stream callbacks take on an interleaved output block:
// the fade ramp and the output channel offset. Audio thread; no allocation.
#pragma once

#include "roomwright/audio/AudioState.h"

// Multiplies each frame by the ramp's gain while it is below 1 or the step
// goes down, and moves the gain by the step; the message thread sees the
// gain after every frame. A gain the message thread stored meanwhile is
// taken up at once, a step at the next block.
void applyFade(FadeRamp& ramp, float* out, int channels, int n);

// Spreads frames of c channels to c + m, the first m silent, from the back.
void applyChannelOffset(float* out, int c, int m, int n);
