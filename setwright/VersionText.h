// The device's firmware versions as Setwright shows them, in one form
// wherever they appear (the Misc page's information, the boxes after an
// update).
#pragma once

#include <juce_core/juce_core.h>

#include "device/zeq_device.h"

namespace versiontext {

// "10.1.0": major, minor and patch.
juce::String microcontroller(const zeq_device& version);
// "6.2": major and minor.
juce::String dsp(const zeq_device& version);
// "46.52 (HDMI 2.0b)": major and minor, then the HDMI hardware when it is
// one Setwright knows; "46.52" when the hardware is not recognised (0).
juce::String hdmi(const zeq_device& version);

} // namespace versiontext
