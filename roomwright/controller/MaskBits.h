// Loudspeaker and microphone selections are bit masks of up to 64 channels.
#pragma once

#include <cstdint>

// Whether bit i of the mask is set; false for an index outside the mask.
inline bool hasBit(uint64_t mask, int i)
{
    return i >= 0 && i < 64 && ((mask >> i) & 1) != 0;
}
