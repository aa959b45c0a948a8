// The text a list shows for an input or a preset: its name, or "Input 3" /
// "Preset 2" when the name is blank, so an unnamed item can still be chosen.
// Only the lists show the fallback; the records (and so the device and the
// files) keep the name as it is.
#pragma once

#include <juce_core/juce_core.h>

#include "device/zeq_settings.h"

namespace itemlabel {

// `name` of at most `size` bytes (terminated or not), item `index` from 0.
juce::String of(const char* name, size_t size, const char* fallback, int index);

inline juce::String ofInput(const zeq_input& input, int index)
{
    return of(input.name, sizeof input.name, "Input ", index);
}

inline juce::String ofPreset(const zeq_preset& preset, int index)
{
    return of(preset.name, sizeof preset.name, "Preset ", index);
}

} // namespace itemlabel
