/*
 * Formats the version fields of a device record as dotted numbers; the HDMI one also names the
 * hardware by looking its kind up in a small table.
 */
#include "setwright/VersionText.h"

namespace versiontext {

namespace {

// The HDMI hardware kinds the device reports.
struct HdmiHardware
{
    int kind;
    const char* name;
};
constexpr HdmiHardware hdmiHardware[] = { { 0x0B, "HDMI 1.4" }, { 0x2C, "HDMI 2.0" }, { 0x38, "HDMI 2.0b" } };

} // namespace

juce::String microcontroller(const zeq_device& v)
{
    return juce::String(v.fw_major) + "." + juce::String(v.fw_minor) + "." + juce::String(v.fw_patch);
}

juce::String dsp(const zeq_device& v)
{
    return juce::String(v.dsp_major) + "." + juce::String(v.dsp_minor);
}

juce::String hdmi(const zeq_device& v)
{
    const juce::String number = juce::String(v.hdmi_major) + "." + juce::String(v.hdmi_minor);
    if (v.hdmi_hw == 0)
        return number;
    // A kind missing from the table is still shown, as at least two upper-case hex digits: 0x3a
    // gives "(hardware 3A)" and 5 gives "(hardware 05)".
    for (const auto& h : hdmiHardware)
        if (h.kind == v.hdmi_hw)
            return number + " (" + h.name + ")";
    return number + " (hardware " + juce::String::toHexString((int)v.hdmi_hw).paddedLeft('0', 2).toUpperCase() + ")";
}

} // namespace versiontext
