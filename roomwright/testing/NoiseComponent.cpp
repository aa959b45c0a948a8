/*
 * Edits the project's NoiseSettings record and mirrors it in controls built from one table. A
 * callback finds the edited field through the field tables, writes it to delegate->project.noise
 * and calls apply(), then updates whatever else depends on it. Refreshing walks the same tables
 * the other way, without notifications. A new preset or ear microphone needs the renderer set up
 * again, so a playing stream is stopped around the change. Two timers share
 * projectTimerCallback(): one polls the readouts during play, the other spaces out repaints caused
 * by tracker reports.
 */
#include "roomwright/testing/NoiseComponent.h"

#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/ProjectState.h"
#include "ui/DoubleSlider.h"
#include "ui/LabelValue.h"
#include "ui/ExternalText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace
{
using Row = PanelControl;
using C = NoiseComponent;

constexpr int kWidth = 1200;
constexpr int kHeight = 500;
constexpr float kFontHeight = 15.0f;
constexpr float kSmallFontHeight = 13.0f;
constexpr int kTextBoxWidth = 60, kTextBoxHeight = 20;
constexpr int kRotationTextBoxWidth = 55;
const char* const kDegrees = "\xcb\x9a"; // U+02DA, UTF-8
// The meters' texts before playing and after it stops.
const char* const kPeakAtRest = "Peak: 0 dB";
const char* const kGainAtRest = "Gain: 0 dB";

// The impulse-response window: the lower thumb's limits, the upper thumb's
// lowest value, the step and the least gap between the thumbs (ms).
constexpr double kWindowStart = -20.0, kWindowStartMax = 300.0, kWindowStopMin = -19.0;
// The upper thumb's lowest value is the lowest start plus this gap: -20 + 1 = -19, so both thumbs
// fit at the far left.
constexpr double kWindowStep = 0.1, kWindowGap = 1.0;

// The tracker reports radians; the controller holds degrees.
constexpr float kDegreesPerRadian = 57.29578f;

// Level sliders at their "Off" minimum store this.
constexpr float kOffLevel = -120.0f;
// The comparison in sliderValueChanged() is a strict less-than, and these sliders move in whole
// dB. The subwoofer gains end at -21 and the road noise gains at -13, so just that last position
// is stored as off; -20 and -12 are kept as real levels.
constexpr float kSubOffBelow = -20.0f;
constexpr float kRoadOffBelow = -12.0f;

// One row per NoiseComponent::Child, in that order.
std::vector<PanelControl> table()
{
    // Position is what ties a row to its Child value, so a row added, removed or moved here needs
    // the same change in the enum, or every later child is taken for its neighbour. The kind of
    // row matters as well: other methods fetch the child as a Slider, LabelValue, ComboBox or
    // DoubleSlider. Names are no help, since the three rotation sliders share one. Texts such as
    // "-6.2 dB" are placeholders until refreshPresets() shows the project's values.
    return {
        Row::combo("mic L combo box", {155, 61, 80, 24}),
        Row::toggle("reference toggle button", "Stereo Reference", {31, 141, 140, 24}),
        Row::label("mic L label", "Ear Pos L", {71, 61, 80, 24}),
        Row::slider("reference gain slider", {183, 143, 225, 24}, -30, 10, 0.5, " dB"),
        Row::combo("mic R combo box", {275, 61, 80, 24}),
        Row::label("mic R label", "R", {243, 61, 20, 24}),
        Row::toggle("hrtf bypass toggle button", "Bypass", {477, 65, 68, 20}),
        Row::label("mic R delay label", "Mic R delay", {223, 93, 80, 24}),
        Row::combo("auralization combo box", {77, 21, 308, 24},
                   {"Auralization 1", "Auralization 2", "Auralization 3", "Auralization 4"}),
        Row::toggle("hrtf eq toggle button", "Front/Back/Top/Bottom EQ", {477, 85, 196, 20}),
        Row::label("mic LR distance label", "Mic LR dist", {55, 93, 96, 24}),
        Row::toggle("tracking toggle button", "Head Tracking", {33, 245, 123, 24}),
        Row::slider("range slider", {203, 245, 200, 24}, 0, 180, 1, " deg"),
        Row::label("preset label", "Preset", {25, 21, 50, 24}).left(),
        Row::label("hrtf label", "HRTF", {425, 62, 50, 24}).left(),
        Row::label("tuning label", "Tuning", {147, 273, 56, 23}).font(kSmallFontHeight),
        Row::slider("tuning slider", {203, 273, 200, 23}, 0, 1, 0.1),
        Row::label("com port", "COM port", {59, 303, 72, 19}).left(),
        Row::value("tracking port", "6", {135, 303, 32, 19}, 0, 65, 1),
        Row::label("text Tracker 1", "0", {195, 303, 40, 19}).left(),
        Row::label("text Tracker 2", "0", {243, 303, 40, 19}).left(),
        Row::label("text Tracker 3", "0", {291, 303, 40, 19}).left(),
        Row::doubleSlider("Min/Max Freq", {513, 20, 240, 24}),
        Row::label("rir window label", "RIR Window", {425, 20, 84, 24}).left(),
        Row::label("ls label", "LS", {167, 188, 30, 20}),
        Row::value("ls gain value", "-6.2 dB", {208, 188, 60, 20}, -12, 12, 0.1, " dB"),
        Row::value("ls freq value", "105 Hz", {272, 188, 60, 20}, 40, 500, 1, " Hz"),
        Row::label("hs label", "HS", {167, 212, 30, 20}),
        Row::value("hs gain value", "2.1 dB", {208, 212, 60, 20}, -12, 12, 0.1, " dB"),
        Row::value("hs freq value", "2500 Hz", {272, 212, 60, 20}, 1000, 10000, 10, " Hz"),
        Row::value("mic LR distance value", "200 mm", {155, 93, 60, 24}, 0, 400, 1, " mm").ends("?", nullptr),
        Row::value("mic R delay value", "-1.3 ms", {307, 93, 60, 24}, -10, 10, 0.1, " ms"),
        Row::toggle("hp eq toggle button", "Headphones EQ", {31, 186, 128, 24}),
        Row::label("range label", "Range", {155, 245, 48, 24}).font(kSmallFontHeight),
        Row::toggle("lr swap toggle button", "LR Swap", {477, 105, 80, 20}),
        Row::toggle("brir toggle button", "BRIR", {477, 125, 60, 20}),
        Row::toggle("brir nrm toggle button", "BRIR adv nrm", {477, 145, 116, 20}),

        Row::toggle("sub toggle button", "Subwoofer", {431, 174, 100, 24}),
        Row::endSlider("sub gain slider", {499, 197, 200, 24}, -21, 12, 1, " dB").ends("Off", nullptr),
        Row::label("sub gain label", "Gain", {439, 196, 60, 24}).font(kSmallFontHeight),
        Row::label("sub lowpass label", "Lowpass", {471, 245, 80, 24}).font(kSmallFontHeight),
        Row::label("sub ratio label", "Compr Ratio", {471, 297, 80, 20}).font(kSmallFontHeight),
        Row::value("sub ratio value", "3.0", {567, 297, 50, 20}, 1, 9, 0.1).font(kSmallFontHeight),
        Row::label("sub threshold label", "Compr Thr", {471, 273, 80, 20}).font(kSmallFontHeight),
        Row::value("sub threshold value", "-20 dB", {559, 273, 50, 20}, -80, 0, 1, " dB").font(kSmallFontHeight),
        Row::label("sub limiter label", "Limiter Thr", {470, 321, 80, 20}).font(kSmallFontHeight),
        Row::value("sub limiter value", "-20 dB", {558, 321, 60, 20}, -80, 0, 1, " dB").font(kSmallFontHeight),
        Row::value("sub lowpass value", "60 Hz", {563, 247, 50, 20}, 20, 200, 1, " Hz").font(kSmallFontHeight),

        Row::toggle("sub2 toggle button", "2nd Subwoofer", {728, 174, 145, 24}),
        Row::endSlider("sub2 gain slider", {795, 197, 200, 24}, -21, 12, 1, " dB").ends("Off", nullptr),
        Row::label("sub2 gain label", "Gain", {735, 196, 60, 24}).font(kSmallFontHeight),
        Row::label("sub2 lowpass label", "Lowpass", {767, 245, 80, 24}).font(kSmallFontHeight),
        Row::label("sub2 ratio label", "Compr Ratio", {767, 297, 80, 20}).font(kSmallFontHeight),
        Row::value("sub2 ratio value", "3.0", {863, 297, 50, 20}, 1, 9, 0.1).font(kSmallFontHeight),
        Row::label("sub2 threshold label", "Compr Thr", {767, 273, 80, 20}).font(kSmallFontHeight),
        Row::value("sub2 threshold value", "-20 dB", {855, 273, 50, 20}, -80, 0, 1, " dB").font(kSmallFontHeight),
        Row::label("sub2 limiter label", "Limiter Thr", {766, 321, 80, 20}).font(kSmallFontHeight),
        Row::value("sub2 limiter value", "-20 dB", {854, 321, 60, 20}, -80, 0, 1, " dB").font(kSmallFontHeight),
        Row::value("sub2 lowpass value", "60 Hz", {859, 247, 50, 20}, 20, 200, 1, " Hz").font(kSmallFontHeight),

        Row::endSlider("sub road gain slider", {499, 345, 200, 24}, -13, 12, 1, " dB").ends("Off", nullptr),
        Row::label("sub road label", "Roadnoise\nGain", {436, 344, 68, 28}).font(kSmallFontHeight),
        Row::endSlider("sub2 road gain slider", {799, 345, 200, 24}, -13, 12, 1, " dB").ends("Off", nullptr),
        Row::label("sub2 road label", "Roadnoise\nGain", {736, 342, 68, 28}).font(kSmallFontHeight),

        Row::label("pitch label", "pitch", {751, 108, 40, 20}),
        Row::label("yaw label", "yaw", {751, 87, 40, 20}),
        Row::label("roll label", "roll", {751, 128, 40, 20}),
        Row::slider("volume slider", {788, 90, 200, 20}, -180, 180, 1, kDegrees).box(kRotationTextBoxWidth),
        Row::slider("volume slider", {788, 110, 200, 20}, -180, 180, 1, kDegrees).box(kRotationTextBoxWidth),
        Row::slider("volume slider", {788, 130, 200, 20}, -180, 180, 1, kDegrees).box(kRotationTextBoxWidth),
        Row::toggle("rotation toggle button", "Rotation", {728, 62, 100, 24}),

        Row::label("sub peak meter", kPeakAtRest, {536, 174, 96, 24}).font(kSmallFontHeight).left(),
        Row::label("sub2 peak meter", kPeakAtRest, {861, 175, 96, 24}).font(kSmallFontHeight).left(),
        Row::label("sub compressor meter", kGainAtRest, {616, 270, 96, 24}).font(kSmallFontHeight).left(),
        Row::label("sub2 compressor meter", kGainAtRest, {916, 270, 96, 24}).font(kSmallFontHeight).left(),
        Row::label("sub limiter meter", kGainAtRest, {616, 294, 96, 24}).font(kSmallFontHeight).left(),
        Row::label("sub2 limiter meter", kGainAtRest, {916, 294, 96, 24}).font(kSmallFontHeight).left(),

        Row::endSlider("sub delay slider", {499, 221, 200, 24}, -400, 0, 1, " ms"),
        Row::label("sub delay label", "Delay", {439, 220, 60, 24}).font(kSmallFontHeight),
        Row::endSlider("sub2 delay slider", {795, 221, 200, 24}, -400, 0, 1, " ms"),
        Row::label("sub2 delay label", "Delay", {735, 220, 60, 24}).font(kSmallFontHeight),
        Row::label("text Tracker 4", "0", {336, 303, 40, 19}).left(),
        Row::label("tuning label", "yaw        pitch        roll        rate", {172, 320, 208, 23})
            .font(kSmallFontHeight)
            .centred(),
    };
}

// Built but never shown.
constexpr C::Child kNeverShown[] = {
    C::lrSwapToggle, C::brirToggle, C::brirNormToggle,
    C::subToggle, C::subGainSlider, C::subGainLabel, C::subLowpassLabel, C::subRatioLabel, C::subRatioValue,
    C::subThresholdLabel, C::subThresholdValue, C::subLimiterLabel, C::subLimiterValue, C::subLowpassValue,
    C::sub2Toggle, C::sub2GainSlider, C::sub2GainLabel, C::sub2LowpassLabel, C::sub2RatioLabel, C::sub2RatioValue,
    C::sub2ThresholdLabel, C::sub2ThresholdValue, C::sub2LimiterLabel, C::sub2LimiterValue, C::sub2LowpassValue,
    C::subRoadGainSlider, C::subRoadLabel, C::sub2RoadGainSlider, C::sub2RoadLabel,
    C::subDelaySlider, C::subDelayLabel, C::sub2DelaySlider, C::sub2DelayLabel,
};
// Shown only while playing: the serial tracker's readout.
constexpr C::Child kTrackerTexts[] = {C::trackerHeading, C::trackerText1, C::trackerText2, C::trackerText3,
                                      C::trackerText4};
// Shown while playing stereo through the binaural renderer.
constexpr C::Child kMeters[] = {C::subPeakMeter,    C::subCompressorMeter,  C::subLimiterMeter,
                                C::sub2PeakMeter,   C::sub2CompressorMeter, C::sub2LimiterMeter};
// Where each meter finds its value among the renderer's ten, its format, and
// the text it starts with and falls back to when playing stops.
struct MeterRow
{
    C::Child child;
    // Index into AuralizationMeters::values. The second subwoofer's entries lie five after the
    // first's: 0, 2 and 3 against 5, 7 and 8.
    int value;
    // Must take exactly one double, which is what showMeters() passes. The value is rounded to a
    // whole number and padded to two characters, so -12.4 shows as "Peak: -12 dB".
    const char* format;
    const char* rest;
};
const MeterRow kMeterRows[] = {
    {C::subPeakMeter, 0, "Peak: %2.0f dB", kPeakAtRest},
    {C::subCompressorMeter, 2, "Gain: %2.0f dB", kGainAtRest},
    {C::subLimiterMeter, 3, "Gain: %2.0f dB", kGainAtRest},
    {C::sub2PeakMeter, 5, "Peak: %2.0f dB", kPeakAtRest},
    {C::sub2CompressorMeter, 7, "Gain: %2.0f dB", kGainAtRest},
    {C::sub2LimiterMeter, 8, "Gain: %2.0f dB", kGainAtRest},
};

// A field of NoiseSettings that a control edits: a single value, or one per
// auralization preset.
template <typename T>
struct Field
{
    C::Child child;
    // One of these two pointers is set and the other null, depending on whether single() or
    // perPreset() made the entry.
    T NoiseSettings::*single;
    T (NoiseSettings::*perPreset)[kAuralizationPresets];

    // Returns a reference into the record, so the same call serves for reading and for writing.
    // For a single field the preset is ignored. The preset is not checked here: callers pass
    // currentPreset(), which is clamped. The record is taken as non-const, which is why
    // refreshPresets() passes delegate->project.noise and not its const reference.
    T& in(NoiseSettings& n, int preset) const { return single != nullptr ? n.*single : (n.*perPreset)[preset]; }
};

// T is deduced from the field, so an entry whose field type differs from its table's does not
// compile: a float field cannot end up among the int32_t toggles.
template <typename T>
constexpr Field<T> single(C::Child child, T NoiseSettings::*field)
{
    return {child, field, nullptr};
}
template <typename T>
constexpr Field<T> perPreset(C::Child child, T (NoiseSettings::*field)[kAuralizationPresets])
{
    return {child, nullptr, field};
}

// Used in both directions: refreshPresets() shows these fields and buttonClicked() stores them. A
// toggle left out would neither follow the project nor save its clicks. LR Swap and BRIR are kept
// for each preset; the others are shared by all presets.
const Field<int32_t> kToggleFields[] = {
    single(C::referenceToggle, &NoiseSettings::reference),
    single(C::hrtfBypassToggle, &NoiseSettings::bypass_hrtf),
    single(C::hrtfEqToggle, &NoiseSettings::hrtf_eq),
    single(C::trackingToggle, &NoiseSettings::tracking),
    single(C::headphonesEqToggle, &NoiseSettings::hp_eq),
    perPreset(C::lrSwapToggle, &NoiseSettings::bin_LR_swap),
    perPreset(C::brirToggle, &NoiseSettings::brir),
    single(C::brirNormToggle, &NoiseSettings::brir_nrm),
    single(C::subToggle, &NoiseSettings::binaural_sub_on),
    single(C::sub2Toggle, &NoiseSettings::binaural_sub2_on),
    single(C::rotationToggle, &NoiseSettings::rotation),
};

// The three rotation sliders are absent because they set the head orientation and do not edit the
// record. Range and tuning belong to the preset, the levels and delays to the whole record.
const Field<float> kSliderFields[] = {
    single(C::referenceGainSlider, &NoiseSettings::reference_gain_dB),
    perPreset(C::rangeSlider, &NoiseSettings::tracking_range_deg),
    perPreset(C::tuningSlider, &NoiseSettings::tracking_tuning),
    single(C::subGainSlider, &NoiseSettings::binaural_sub_dB),
    single(C::subDelaySlider, &NoiseSettings::binaural_sub_ms),
    single(C::subRoadGainSlider, &NoiseSettings::binaural_sub_ext_dB),
    single(C::sub2GainSlider, &NoiseSettings::binaural_sub2_dB),
    single(C::sub2DelaySlider, &NoiseSettings::binaural_sub2_ms),
    single(C::sub2RoadGainSlider, &NoiseSettings::binaural_sub2_ext_dB),
};

// The ear delay and distance belong to the preset, the rest to the whole record. The COM port is
// missing because its field is an integer; labelTextChanged() and refreshPresets() handle it on
// their own.
const Field<float> kValueFields[] = {
    perPreset(C::rightEarDelayValue, &NoiseSettings::mic_R_delay),
    perPreset(C::earDistanceValue, &NoiseSettings::mic_LR_dist),
    single(C::lsGainValue, &NoiseSettings::hp_eq_ls_dB),
    single(C::lsFreqValue, &NoiseSettings::hp_eq_ls_Hz),
    single(C::hsGainValue, &NoiseSettings::hp_eq_hs_dB),
    single(C::hsFreqValue, &NoiseSettings::hp_eq_hs_Hz),
    single(C::subLowpassValue, &NoiseSettings::binaural_sub_Hz),
    single(C::subThresholdValue, &NoiseSettings::binaural_sub_Cthr_dB),
    single(C::subRatioValue, &NoiseSettings::binaural_sub_Cratio),
    single(C::subLimiterValue, &NoiseSettings::binaural_sub_Lthr_dB),
    single(C::sub2LowpassValue, &NoiseSettings::binaural_sub2_Hz),
    single(C::sub2ThresholdValue, &NoiseSettings::binaural_sub2_Cthr_dB),
    single(C::sub2RatioValue, &NoiseSettings::binaural_sub2_Cratio),
    single(C::sub2LimiterValue, &NoiseSettings::binaural_sub2_Lthr_dB),
};

// The level at or below which a slider's value is stored as off.
float offBelow(C::Child child)
{
    // Other sliders get minus infinity, which no value lies below, so a delay of -400 ms is stored
    // as it is and not mistaken for off.
    switch (child)
    {
    case C::subGainSlider:
    case C::sub2GainSlider:
        return kSubOffBelow;
    case C::subRoadGainSlider:
    case C::sub2RoadGainSlider:
        return kRoadOffBelow;
    default:
        return -std::numeric_limits<float>::infinity();
    }
}

template <typename T, size_t N>
const Field<T>* fieldOf(const Field<T> (&fields)[N], const juce::Component& control, const NoiseComponent& panel)
{
    // Compares addresses, since names repeat. A control without an entry, such as the COM port
    // among the value fields, gives null, and callers must test for that before using the result.
    for (const auto& f : fields)
        if (&panel.getChild(f.child) == &control)
            return &f;
    return nullptr;
}

// Enable groups.
const std::vector<C::Child> kEar = {C::referenceToggle, C::micLCombo, C::micRCombo, C::micLLabel,
                                                  C::micRLabel};
// Kept apart from the ear group because these also require the two microphones to differ.
const std::vector<C::Child> kEarOffsets = {C::micRDelayLabel, C::rightEarDelayValue,
                                                         C::micLRDistanceLabel, C::earDistanceValue};
const std::vector<C::Child> kRendering = {
    C::referenceGainSlider, C::hrtfBypassToggle, C::hrtfLabel,    C::hrtfEqToggle,     C::lrSwapToggle,
    C::brirToggle,          C::brirNormToggle,   C::presetLabel,  C::auralizationCombo, C::headphonesEqToggle};
const std::vector<C::Child> kShelves = {C::lsLabel,     C::hsLabel,     C::lsGainValue,
                                                      C::lsFreqValue, C::hsGainValue, C::hsFreqValue};
const std::vector<C::Child> kWindow = {C::rirWindowLabel, C::rirWindowSlider};
const std::vector<C::Child> kTrackerGroup = {C::trackerHeading, C::trackerText1, C::trackerText2,
                                                           C::trackerText3, C::trackerText4};
const std::vector<C::Child> kRange = {C::rangeLabel, C::rangeSlider};
const std::vector<C::Child> kTuning = {C::tuningLabel, C::tuningSlider};
// Holds its own toggle, so head tracking locks out the whole manual rotation, switch included.
const std::vector<C::Child> kRotation = {C::rotationToggle, C::yawLabel,    C::pitchLabel, C::rollLabel,
                                                       C::yawSlider,      C::pitchSlider, C::rollSlider};
// The Subwoofer toggle is deliberately not a member: the group is disabled while the toggle is
// off, and with the toggle inside it could not be switched on again. The same goes for the second
// subwoofer's group.
const std::vector<C::Child> kSub1 = {
    C::subGainSlider,  C::subGainLabel,    C::subDelaySlider,     C::subDelayLabel,   C::subRoadGainSlider,
    C::subRoadLabel,   C::subLowpassValue, C::subLowpassLabel,    C::subThresholdValue, C::subThresholdLabel,
    C::subRatioValue,  C::subRatioLabel,   C::subLimiterValue,    C::subLimiterLabel, C::subPeakMeter,
    C::subCompressorMeter, C::subLimiterMeter};
const std::vector<C::Child> kSub2 = {
    C::sub2GainSlider,  C::sub2GainLabel,    C::sub2DelaySlider,     C::sub2DelayLabel,   C::sub2RoadGainSlider,
    C::sub2RoadLabel,   C::sub2LowpassValue, C::sub2LowpassLabel,    C::sub2ThresholdValue, C::sub2ThresholdLabel,
    C::sub2RatioValue,  C::sub2RatioLabel,   C::sub2LimiterValue,    C::sub2LimiterLabel, C::sub2PeakMeter,
    C::sub2CompressorMeter, C::sub2LimiterMeter};

// A name field as text; it need not be terminated.
juce::String nameText(const char (&name)[kNameSize])
{
    return externalText(name, kNameSize);
}

// A readout value truncated toward zero; a value no int holds shows 0.
juce::String truncatedText(float value)
{
    // Converting a float that int cannot hold is undefined behaviour, as is converting NaN, so
    // both are caught before the cast. The bound of 2.0e9 stays a little under the largest 32-bit
    // int, 2147483647. A value of -12.9 gives "-12".
    if (!std::isfinite(value) || std::fabs(value) >= 2.0e9f)
        return "0";
    return juce::String((int)value);
}
} // namespace

NoiseComponent::NoiseComponent(MEZDelegate* d, Midi::MidiPorts& ports)
    : ProjectTimer(d->projectGate), delegate(d), trackerDriver(ports)
{
    const auto rows = table();
    // Checks the number of rows against the enum in debug builds. It cannot notice two rows that
    // have changed places.
    jassert(rows.size() == (size_t)childCount);
    // The null is for multiselect boxes, of which the table has none; sliders, buttons, combo
    // boxes and labels report to this panel.
    children = PanelBuilder::build(*this, rows, {kFontHeight, kTextBoxWidth, kTextBoxHeight, false},
                                   {this, this, this, nullptr, this});
    as<juce::ComboBox>(auralizationCombo).setTooltip("Select auralization preset");

    auto& window = rirWindow();
    // Sets up the window for the project as it is now. refreshRirWindow() repeats the range and
    // limits later, because the longest response may have changed by then; the gap and the units
    // are set just here.
    window.setRange(kWindowStart, delegate->project.display.ir_len_max_ms);
    window.setLowerRange(kWindowStart, kWindowStartMax, kWindowStep, 1.0);
    window.setUpperRange(kWindowStopMin, delegate->project.display.ir_len_max_ms, kWindowStep, 1.0);
    window.setThumbGap(kWindowGap);
    window.setLowerUnit(" ms");
    window.setUpperUnit(" ms");

    for (Child c : kNeverShown)
        getChild(c).setVisible(false);
    for (Child c : kTrackerTexts)
        getChild(c).setVisible(false);

    trackerDriver.addListener(this);
    midiConnectionState = 0;
    repaintPending = false;

    setSize(kWidth, kHeight);
    // Comes last, when every child exists, because the refresh methods use the children without
    // checking for them.
    delegate->registerComponent(this);
}

// Takes things down from the outside in: first the sources of calls, then the timers, and the
// controls at the end. The readout callback writes to labels, so the timers have to stop before
// the children are released.
NoiseComponent::~NoiseComponent()
{
    // No tracker report may reach the panel while it goes away.
    trackerDriver.disconnect();
    delegate->unregisterComponent(this);
    stopTimer(readoutTimer);
    stopTimer(repaintTimer);
    for (auto& child : children)
        child.reset();
}

DoubleSlider& NoiseComponent::rirWindow() const
{
    return as<DoubleSlider>(rirWindowSlider);
}

// Limits what is read without correcting the record: a stored 12 reads as 9 and a stored -1 as 0.
int NoiseComponent::currentPreset() const
{
    // A record not applied yet may hold any index; the arrays take 0..9.
    return juce::jlimit(0, kAuralizationPresets - 1, (int)delegate->project.noise.auralization_select);
}

// Callers write their change into the project's own record first; this then hands that same record
// to the controller. A change made without it stays in the project but is not passed on.
void NoiseComponent::apply()
{
    delegate->setNoiseSettings(delegate->project.noise);
}

void NoiseComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(PanelBuilder::backgroundArgb));
}

void NoiseComponent::resized() {}

// Serves both timers. The repaint timer is handled first and returns; any other ID is taken as the
// readout timer.
void NoiseComponent::projectTimerCallback(int timerID)
{
    if (timerID == repaintTimer)
    {
        // Makes the timer fire once per request. It must stop before the flag is cleared: were the
        // flag cleared first, a report arriving in between would start the timer, this stop would
        // cancel it, and the flag would stay set, so that no later report could ask for a repaint.
        stopTimer(repaintTimer);
        // JUCE allows repaint() on the message thread or under this lock, and the lock makes the
        // call valid from another thread.
        const juce::MessageManagerLock lock;
        if (repaintPending.exchange(false))
            repaint();
        return;
    }
    showReadout();
    showMeters();
}

void NoiseComponent::showReadout()
{
    // Starts at zero, so the texts show 0 for anything the call leaves unfilled.
    MEZDelegate::HeadTrackerOrientation o {};
    delegate->getHeadTrackerOrientation(o);
    // This order must match the label order below and the "yaw pitch roll rate" caption under the
    // four numbers.
    const float values[] = {o.yaw, o.pitch, o.roll, o.rate};
    const Child texts[] = {trackerText1, trackerText2, trackerText3, trackerText4};
    for (int i = 0; i < 4; ++i)
        as<juce::Label>(texts[i]).setText(truncatedText(values[i]), juce::dontSendNotification);
}

void NoiseComponent::showMeters()
{
    // The meters have something to show when the stream runs and the renderer is ready; until then
    // the labels keep their present text.
    if (!delegate->noiseRunning || !binauralRendererReady.load())
        return;
    MEZDelegate::AuralizationMeters meters {};
    delegate->getAuralizationMeters(meters);
    for (const auto& m : kMeterRows)
    {
        char text[64];
        // Bounded by the buffer size. Even the largest finite float, 39 digits long, fits with its
        // caption and unit.
        std::snprintf(text, sizeof text, m.format, (double)meters.values[m.value]);
        as<juce::Label>(m.child).setText(text, juce::dontSendNotification);
    }
}

// ---- Head tracker ----

void NoiseComponent::onOrientation(float yaw, float pitch, float roll)
{
    // Turns radians into degrees and reverses the sign of yaw, while pitch and roll keep theirs. A
    // reported yaw of 0.5 is passed on as about -28.6 degrees.
    delegate->setHeadOrientation(-yaw * kDegreesPerRadian, pitch * kDegreesPerRadian, roll * kDegreesPerRadian);
    requestRepaint();
}

// The quaternion's numbers are not used; the orientation is taken from onOrientation(). The report
// still asks for a repaint.
void NoiseComponent::onQuaternion(float, float, float, float)
{
    requestRepaint();
}

void NoiseComponent::onConnectionState(int state)
{
    if (state != midiConnectionState)
        midiConnectionState = state;
}

// The exchange sets the flag and tells whether it was set already. The first report starts the
// timer, and those that follow before it fires find the flag up and do nothing, so ten reports
// within one delay cost a single repaint. Because it is one atomic step, two reports at the same
// moment cannot both start the timer.
void NoiseComponent::requestRepaint()
{
    // Reports come far faster than the panel needs drawing: one repaint per 20 ms at most.
    if (!repaintPending.exchange(true))
        startTimer(repaintTimer, repaintDelayMs);
}

// The sliders already hold degrees from -180 to 180, so the values go through unscaled and, unlike
// the tracker's yaw, with their sign unchanged. All three are sent together, whichever one moved.
void NoiseComponent::orientFromSliders()
{
    delegate->setHeadOrientation((float)as<juce::Slider>(yawSlider).getValue(),
                                 (float)as<juce::Slider>(pitchSlider).getValue(),
                                 (float)as<juce::Slider>(rollSlider).getValue());
}

// ---- Refresh ----

void NoiseComponent::refreshPresets()
{
    // Brings the whole panel into line with the project. The sliders, toggles, combo boxes and COM
    // port are set without notification; otherwise showing a value would run the edit callbacks
    // and store it again. That matters most for a level stored as -120: its slider can show no
    // less than -21 or -13, and nothing is written back.
    const NoiseSettings& n = delegate->project.noise;
    const int p = currentPreset();

    refreshMicrophoneBox(micLCombo, n.mic_L[p]);
    refreshMicrophoneBox(micRCombo, n.mic_R[p]);
    refreshPresetBox();

    refreshRirWindow();
    for (const auto& f : kValueFields)
        as<LabelValue>(f.child).setValue(f.in(delegate->project.noise, p));
    for (const auto& f : kToggleFields)
        as<juce::Button>(f.child).setToggleState(f.in(delegate->project.noise, p) != 0, juce::dontSendNotification);
    // A stored -120 (off) sits below a level slider's range and shows its minimum.
    for (const auto& f : kSliderFields)
        as<juce::Slider>(f.child).setValue(f.in(delegate->project.noise, p), juce::dontSendNotification);
    as<juce::Label>(comPortValue).setText(juce::String(n.tracker_com_port), juce::dontSendNotification);

    // These three come from the controller's current head angles and not from the noise settings,
    // so they follow whoever turned the head last.
    as<juce::Slider>(yawSlider).setValue(delegate->headYaw.load(), juce::dontSendNotification);
    as<juce::Slider>(pitchSlider).setValue(delegate->headPitch.load(), juce::dontSendNotification);
    as<juce::Slider>(rollSlider).setValue(delegate->headRoll.load(), juce::dontSendNotification);

    // Enabling depends on the record alone, and what is visible depends on whether the stream
    // plays, so each has its own method and both run on a full refresh.
    updateEnabled();
    refreshPlayingState();
}

// Rebuilds the list from the presets that are switched on and have a name. Item ids are the preset
// index plus one, because JUCE uses 0 for no selection. Skipped presets leave gaps: with 0 and 2
// usable the ids are 1 and 3, so an id still leads to its preset whatever its position in the
// list.
void NoiseComponent::refreshPresetBox()
{
    const NoiseSettings& n = delegate->project.noise;
    auto& box = as<juce::ComboBox>(auralizationCombo);
    box.clear(juce::dontSendNotification);
    for (int p = 0; p < kAuralizationPresets; ++p)
    {
        const auto name = nameText(n.auralization_name[p]);
        if (n.auralization_on[p] != 0 && name.isNotEmpty())
            box.addItem(name, p + 1);
    }
    box.addItem("Edit Presets...", editPresetsId);
    box.addItem("Copy Presets...", copyPresetsId);
    // If the current preset was skipped above, no item has this id and the box shows no name. The
    // preset itself stays selected in the project.
    box.setSelectedId(currentPreset() + 1, juce::dontSendNotification);
}

void NoiseComponent::refreshPlayingState()
{
    const NoiseSettings& n = delegate->project.noise;
    if (delegate->noiseRunning)
    {
        // Refreshes also happen during play, after an edit for instance. A running timer is left
        // alone so that they do not restart its interval.
        if (!isTimerRunning(readoutTimer))
            startTimer(readoutTimer, readoutIntervalMs);
        for (Child c : kTrackerTexts)
            getChild(c).setVisible(true);
        // Meter values exist for mode 2 with binaural rendering, so just that combination brings
        // the meters up.
        if (n.mode == 2 && n.save_binaural != 0)
            for (Child c : kMeters)
                getChild(c).setVisible(true);
    }
    else
    {
        stopTimer(readoutTimer);
        for (Child c : kTrackerTexts)
            getChild(c).setVisible(false);
        for (Child c : kMeters)
            getChild(c).setVisible(false);
        // Puts the starting texts back, so that the next start does not show the last levels of
        // the previous run.
        for (const auto& m : kMeterRows)
            as<juce::Label>(m.child).setText(m.rest, juce::dontSendNotification);
    }
}

// Fills one ear's box from the measurement microphones. The stored count is limited to the size of
// the name array before it is used as a loop bound. Unnamed microphones are skipped, yet ids stay
// index plus one: with the second of three unnamed the ids are 1 and 3. A selected index of -1
// becomes id 0, which clears the selection.
void NoiseComponent::refreshMicrophoneBox(Child child, int selected)
{
    const MeasurementSettings& m = delegate->project.measurement;
    auto& box = as<juce::ComboBox>(child);
    box.clear(juce::dontSendNotification);
    const int count = juce::jlimit(0, kMaxMicPositions, (int)m.nchan_mic);
    for (int i = 0; i < count; ++i)
    {
        const auto name = nameText(m.names_mic[i]);
        if (name.isNotEmpty())
            box.addItem(name, i + 1);
    }
    box.setSelectedId(selected + 1, juce::dontSendNotification);
}

void NoiseComponent::refreshRirWindow()
{
    // Taken from the project each time, since the longest response sets both the overall range and
    // the upper thumb's limit.
    const double longest = delegate->project.display.ir_len_max_ms;
    auto& window = rirWindow();
    window.setRange(kWindowStart, longest);
    // The lower thumb's limits again: setRange only narrows them, and a
    // longer window than the last one must open them up.
    window.setLowerRange(kWindowStart, kWindowStartMax, kWindowStep, 1.0);
    window.setUpperRange(kWindowStopMin, longest, kWindowStep, 1.0);
    // The stored window goes in after the limits, so that it is shown against the current range
    // and not the previous one.
    window.setValues(delegate->project.noise.auralization_ir_start_ms, delegate->project.noise.auralization_ir_stop_ms);
}

// ---- Enable rules ----

void NoiseComponent::enableGroup(const std::vector<Child>& group, bool enabled)
{
    for (Child c : group)
        getChild(c).setEnabled(enabled);
}

// Works out the enabled state of the groups from the record. The order of the steps carries
// meaning: a mode first switches groups off, later steps switch some back on, and the playing and
// lock rules at the end override both. A new rule has to be placed with that in mind.
void NoiseComponent::updateEnabled()
{
    const NoiseSettings& n = delegate->project.noise;
    const int p = currentPreset();
    const bool binauralize = n.save_binaural != 0;

    // The COM port keeps its normal look in every mode. During play it is made read-only further
    // down and not greyed out.
    enableGroup({comPortLabel, comPortValue}, true);

    if (n.mode == 0)
    {
        for (const auto* group : {&kEar, &kEarOffsets, &kRendering, &kShelves, &kWindow, &kTrackerGroup, &kRange,
                                  &kTuning, &kRotation, &kSub1, &kSub2})
            enableGroup(*group, false);
        enableGroup({trackingToggle, subToggle, sub2Toggle}, false);
    }
    if (n.mode == 2)
    {
        // In mode 2 everything starts disabled, and binaural rendering decides what comes back.
        // The second subwoofer's toggle needs the first to be on, while its group follows its own
        // stored switch.
        for (const auto* group : {&kEar, &kEarOffsets, &kRendering, &kShelves, &kWindow, &kTrackerGroup, &kRange,
                                  &kTuning})
            enableGroup(*group, false);
        enableGroup({trackingToggle}, false);
        enableGroup(kRotation, binauralize);
        enableGroup({subToggle}, binauralize);
        enableGroup(kSub1, binauralize && n.binaural_sub_on != 0);
        enableGroup({sub2Toggle}, binauralize && n.binaural_sub_on != 0);
        enableGroup(kSub2, binauralize && n.binaural_sub2_on != 0);
    }
    // Shared by mode 1 and by mode 2 with binaural rendering, where it overrides the switching off
    // above. The subwoofer groups are not touched here and keep what the mode 2 step gave them.
    if (n.mode == 1 || (n.mode == 2 && binauralize))
    {
        enableGroup(kEar, true);
        // With one microphone serving both ears there is no distance or delay between them to set.
        // Left 0 and right 0 disable the offsets; left 0 and right 1 enable them.
        enableGroup(kEarOffsets, n.mic_R[p] != n.mic_L[p]);
        enableGroup(kRendering, true);
        enableGroup(kWindow, true);
        enableGroup(kShelves, n.hp_eq != 0);
        // Tracking and manual rotation exclude each other: rotation switched on blocks this
        // toggle, and tracking switched on disables the rotation group below. The user has to
        // switch one off before turning to the other.
        enableGroup({trackingToggle}, n.rotation == 0);
        const bool tracking = n.tracking != 0;
        enableGroup(kTrackerGroup, tracking);
        // In mode 2 range and tuning stay disabled even with tracking on, while the tracker
        // readout is enabled.
        enableGroup(kRange, tracking && n.mode != 2);
        enableGroup(kTuning, tracking && n.mode == 1);
        enableGroup(kRotation, !tracking);
    }

    const bool playing = delegate->noiseRunning;
    // Editable on a single click while stopped, and not at all during play.
    as<juce::Label>(comPortValue).setEditable(!playing, false, false);
    // Runs after the offsets were enabled above, so it takes the ear delay away again for as long
    // as the stream plays. The ear distance remains available.
    if (playing && n.mode == 2)
        enableGroup({micRDelayLabel, rightEarDelayValue}, false);

    // Comes last so that a locked mixer wins over every mode: the preset cannot be changed,
    // whatever was enabled before.
    if (delegate->mixerLocked)
        enableGroup({presetLabel, auralizationCombo}, false);
}

// ---- Edits ----

void NoiseComponent::buttonClicked(juce::Button* button)
{
    const auto* f = fieldOf(kToggleFields, *button, *this);
    if (f == nullptr)
        return;
    // The field is found through the table and the state stored as 1 or 0. For a toggle kept for
    // each preset, this changes the current preset alone.
    f->in(delegate->project.noise, currentPreset()) = button->getToggleState() ? 1 : 0;
    apply();
    // The driver sends it only while its output port is open.
    if (f->child == trackingToggle)
        trackerDriver.sendTrackingMessage();
    // Sends the angles the sliders show at once, so the head does not wait for the first slider
    // movement. This happens when rotation is switched off as well as on.
    if (f->child == rotationToggle)
        orientFromSliders();
    // Several toggles govern other controls: the headphone EQ its shelves, tracking and rotation
    // each other, and the subwoofer switches their groups.
    updateEnabled();
}

void NoiseComponent::sliderValueChanged(juce::Slider* slider)
{
    // The window slider is a compound control, and it is the slider inside it that reports. That
    // one is not a child from the table, so it has to be recognised before the field search, which
    // would not find it.
    if (rirWindow().isInnerSlider(slider))
    {
        editRirWindow();
        return;
    }
    // The rotation sliders only turn the head; nothing is applied.
    if (slider == &getChild(yawSlider) || slider == &getChild(pitchSlider) || slider == &getChild(rollSlider))
    {
        orientFromSliders();
        return;
    }
    const auto* f = fieldOf(kSliderFields, *slider, *this);
    if (f == nullptr)
        return;
    // A subwoofer gain at its end, -21, is below -20 and is stored as -120, which means off. One
    // step higher, -20 is stored as -20. Road noise does the same at -13 and -12.
    auto value = (float)slider->getValue();
    if (value < offBelow(f->child))
        value = kOffLevel;
    f->in(delegate->project.noise, currentPreset()) = value;
    apply();
}

void NoiseComponent::editRirWindow()
{
    NoiseSettings& n = delegate->project.noise;
    auto& window = rirWindow();
    const float longest = delegate->project.display.ir_len_max_ms;
    // Read before the record is overwritten, since comparing with it is how the moved thumb is
    // recognised.
    const float previousStart = n.auralization_ir_start_ms;
    auto start = (float)window.slider.getMinValue();
    auto stop = (float)window.slider.getMaxValue();
    // The window never grows beyond the longest response: the thumb not
    // being moved gives way.
    if (stop - start > longest)
    {
        // A changed start means the lower thumb moved. With a longest response of 300 ms and a
        // stop of 300, pulling the start from 0 to -10 makes 310, so the stop drops to 290. If the
        // start stays at -10 and the stop goes to 295, the window would be 305 long and the start
        // moves up to -5.
        if (start != previousStart)
            stop = start + longest;
        else
            start = stop - longest;
    }
    n.auralization_ir_start_ms = start;
    n.auralization_ir_stop_ms = stop;
    // Shows the pair as stored, so that the thumb that gave way moves on screen too.
    window.setValues(start, stop);
    apply();
}

void NoiseComponent::labelTextChanged(juce::Label* label)
{
    NoiseSettings& n = delegate->project.noise;
    if (label == &getChild(comPortValue))
    {
        // The port is stored as a whole number, cut toward zero and not rounded, so 6.9 would
        // become 6.
        n.tracker_com_port = (int32_t)std::trunc(as<LabelValue>(comPortValue).getValue());
    }
    else
    {
        const auto* f = fieldOf(kValueFields, *label, *this);
        if (f == nullptr)
            return;
        f->in(n, currentPreset()) = (float)as<LabelValue>(f->child).getValue();
    }
    apply();
    // A full refresh makes the label show the value as it was stored, along with everything that
    // depends on it.
    refreshPresets();
}

// ---- Preset and ear microphones ----

void NoiseComponent::comboBoxChanged(juce::ComboBox* box)
{
    // An id of 0 means that nothing is selected. Presets, microphones and the two commands all
    // have ids above it.
    const int id = box->getSelectedId();
    if (id <= 0)
        return;
    if (box == &getChild(auralizationCombo))
        choosePreset(id);
    else if (box == &getChild(micLCombo) || box == &getChild(micRCombo))
        chooseEarMicrophone(box == &getChild(micLCombo) ? micLCombo : micRCombo, id);
}

// The box mixes presets with two commands, and their ids are tested first because they do not
// stand for a preset index. For a preset, the stream is stopped before the index changes and
// started again after the renderer has been set up, so the old renderer does not run on with the
// new preset's settings.
void NoiseComponent::choosePreset(int id)
{
    if (id == editPresetsId || id == copyPresetsId)
    {
        // The dialogs edit presets in place: the stream keeps playing.
        if (id == editPresetsId)
            delegate->editPresets(0);
        else
            delegate->copyAuralizationPresets();
        // Also selects the current preset in the box again, which would otherwise go on showing
        // the chosen command.
        refreshPresets();
        apply();
        updateEnabled();
        return;
    }
    const int preset = id - 1;
    if (preset == delegate->project.noise.auralization_select)
        return;
    // Remembered before anything is stopped, because the restart at the end must know whether the
    // stream was playing at the start. A stopped stream stays stopped.
    const bool playing = delegate->noiseRunning;
    stopForChange(playing);
    delegate->project.noise.auralization_select = preset;
    apply();
    refreshPresets();
    delegate->initAuralizationRenderer();
    restartAfterChange(playing);
    delegate->callListeners(MEZDelegate::ChangeDisplay);
}

void NoiseComponent::chooseEarMicrophone(Child box, int id)
{
    NoiseSettings& n = delegate->project.noise;
    const int p = currentPreset();
    // A reference into the project's record, so the assignment further down is the actual edit.
    // Both ears go through the same steps.
    int32_t& mic = box == micLCombo ? n.mic_L[p] : n.mic_R[p];
    const int chosen = id - 1;
    // Tested before the stop, so picking the microphone already in use does not interrupt the
    // sound.
    if (chosen == mic)
        return;
    const bool playing = delegate->noiseRunning;
    stopForChange(playing);
    mic = chosen;
    apply();
    delegate->initAuralizationRenderer();
    // The ear offsets depend on whether the two microphones differ.
    updateEnabled();
    restartAfterChange(playing);
}

// Paired with restartAfterChange(): both get the same flag, taken before the change, and the edit
// goes between them. The fade comes before the stop, so that the sound is not cut off at full
// level.
void NoiseComponent::stopForChange(bool playing)
{
    if (!playing)
        return;
    delegate->fadeOutNoise();
    // The serial head tracker keeps its orientation across the restart.
    delegate->stopNoise(true);
}

void NoiseComponent::restartAfterChange(bool playing)
{
    if (!playing)
        return;
    delegate->startNoiseFadeIn();
    // A refusal has told the user; the change stays applied, the stream stopped.
    delegate->startNoise();
}
