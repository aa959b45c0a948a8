/*
 * Builds a fixed panel of loudspeaker crossover, equaliser, compressor, limiter, reference level
 * and excursion controls from one table. The constructor hands the table to PanelBuilder, which
 * creates the controls, places them and registers the panel for slider, button and combo box
 * events. Values live in the controls themselves; the handlers here write none of them to the
 * project. A combo box change makes the panel read the project's noise mode and the mixer lock
 * through the delegate, and enable or disable itself as a whole.
 */
#include "roomwright/testing/SpkOptComponent.h"

namespace
{
using Row = PanelControl;

// The size has to enclose the table by hand, as nothing computes it. The rightmost row ends at x =
// 1018 + 150 = 1168 and the lowest at y = 358 + 22 = 380, so a row beyond 1200 by 400 would be
// clipped.
constexpr int kWidth = 1200;
constexpr int kHeight = 400;
constexpr float kFontHeight = 13.0f;
constexpr int kTextBoxWidth = 60, kTextBoxHeight = 20;
constexpr float kHeadingFontHeight = 15.0f;
constexpr int kStereoPlaybackMode = 2; // the working test mode that enables the panel

// Rows 22 high, 24 apart. Left column: captions 88 wide, sliders 200.
constexpr int kRowHeight = 22;
// A caption ends exactly where its slider begins: 8 + 88 = 96 here, 340 + 60 = 400 in the middle
// and 730 + 88 = 818 on the right. Changing a caption width means moving the slider x too, and
// kCaptionWidth serves both outer columns.
constexpr int kLeftCaptionX = 8, kLeftSliderX = 96, kCaptionWidth = 88, kLeftSliderWidth = 200;
// Middle column: captions 60 wide, sliders 224.
constexpr int kMidCaptionX = 340, kMidSliderX = 400, kMidCaptionWidth = 60, kMidSliderWidth = 224;
// The slider's total width stays 224, so a text box of 55 instead of 60 leaves 5 more pixels for
// the track.
constexpr int kEqFreqBoxWidth = 55;
// Right column: captions 88 wide, sliders 200.
constexpr int kRightCaptionX = 730, kRightSliderX = 818, kRightSliderWidth = 200;

// The helpers fix everything but y, so a caption and its slider line up when both get the same y.
// With 58, the caption is at {8, 58, 88, 22} and the slider at {96, 58, 200, 22}; they end at 80,
// two pixels above the next row at 82.
juce::Rectangle<int> leftCaption(int y) { return {kLeftCaptionX, y, kCaptionWidth, kRowHeight}; }
juce::Rectangle<int> leftSlider(int y) { return {kLeftSliderX, y, kLeftSliderWidth, kRowHeight}; }
juce::Rectangle<int> midCaption(int y) { return {kMidCaptionX, y, kMidCaptionWidth, kRowHeight}; }
juce::Rectangle<int> midSlider(int y) { return {kMidSliderX, y, kMidSliderWidth, kRowHeight}; }
juce::Rectangle<int> rightCaption(int y) { return {kRightCaptionX, y, kCaptionWidth, kRowHeight}; }
juce::Rectangle<int> rightSlider(int y) { return {kRightSliderX, y, kRightSliderWidth, kRowHeight}; }

// PanelBuilder numbers the items from 1 in this order: "Off" is 1, "Bell" is 2 and the last entry
// is 33. Inserting or moving an entry shifts the ids of those after it, so add new types at the
// end if the existing ids must hold.
const std::vector<const char*> kBandTypes = {
    "Off", "Bell", "Low Shelving (12dB/oct)", "High Shelving (12dB/oct)", "Low Pass (12dB/oct)",
    "High Pass (12dB/oct)", "All Pass 2 (invert band)", "All Pass 1 (invert high)", "Low Shelving (6dB/oct)",
    "Low Shelving (18dB/oct) A", "Low Shelving (18dB/oct) B", "Low Shelving (24dB/oct) A",
    "Low Shelving (24dB/oct) B", "High Shelving (6dB/oct)", "High Shelving (18dB/oct) A",
    "High Shelving (18dB/oct) B", "High Shelving (24dB/oct) A", "High Shelving (24dB/oct) B",
    "Low Pass (6dB/oct)", "Low Pass Lw-R (12dB/oct)", "Low Pass (18dB/oct) A", "Low Pass (18dB/oct) B",
    "Low Pass (24dB/oct) A", "Low Pass (24dB/oct) B", "High Pass (6dB/oct)", "High Pass Lw-R (12dB/oct)",
    "High Pass (18dB/oct) A", "High Pass (18dB/oct) B", "High Pass (24dB/oct) A", "High Pass (24dB/oct) B",
    "High Pass with Q (12dB/oct)", "Low Shelving with Q (12dB/oct)", "High Shelving with Q (12dB/oct)",
};

// Each call makes a fresh table, needed only while the controls are being built. The rows hold
// bare char pointers, which is fine for string literals; text composed at run time would have to
// outlive the build.
std::vector<PanelControl> table()
{
    // Captions keep the default right alignment and so sit against their sliders, while headings
    // and gain readouts use left(). With no value in a row, a slider starts at the point of its
    // range nearest 0: "low mid slider" at 20 Hz, "comp ratio slider" at 1, "comp thr slider" at 0
    // dB. For "limit slider" that is its maximum, the end labelled "Off".
    return {
        // Left column
        Row::toggle("optimizer toggle button", "Loudspeaker Optimizer", {16, 8, 200, kRowHeight}),
        Row::label("crossovers label", "Crossovers", {16, 34, 150, kRowHeight}).font(kHeadingFontHeight).left(),
        Row::label("low mid label", "Low/Mid", leftCaption(58)),
        Row::slider("low mid slider", leftSlider(58), 20, 1000, 1, " Hz"),
        Row::label("mid high label", "Mid/High", leftCaption(82)),
        Row::slider("mid high slider", leftSlider(82), 100, 6000, 1, " Hz"),

        // Middle column: equaliser
        Row::toggle("eq toggle button", "EQ", {350, 8, 60, kRowHeight}),
        Row::toggle("eq always on toggle button", "Always On", {416, 8, 100, kRowHeight}),
        Row::toggle("eq side chain toggle button", "Only Side Chain", {522, 8, 140, kRowHeight}),
        Row::combo("eq band combo box", {350, 34, 110, kRowHeight}, {"EQ 1", "EQ 2", "EQ 3", "EQ 4", "EQ 5", "EQ 6"}),
        Row::combo("eq type combo box", {466, 34, 224, kRowHeight}, kBandTypes).separated(),
        Row::label("eq freq label", "Freq", midCaption(62)),
        Row::slider("eq freq slider", midSlider(62), 20, 1000, 1, " Hz").box(kEqFreqBoxWidth),
        Row::label("eq gain label", "Gain", midCaption(86)),
        Row::slider("eq gain slider", midSlider(86), -20, 20, 0.1, " dB"),
        Row::label("eq q label", "Q", midCaption(110)),
        Row::slider("eq q slider", midSlider(110), 0.1, 10, 0.1),

        // Left column: dynamics
        Row::toggle("dynamics toggle button", "Compressor / Limiter", {16, 112, 180, kRowHeight}),
        Row::label("dynamics gain label", "Gain: 0 dB", {200, 112, 96, kRowHeight}).left(),
        Row::label("off gain label", "Off Gain", leftCaption(136)),
        Row::slider("off gain slider", leftSlider(136), -12, 0, 0.1, " dB"),
        Row::label("level trim label", "Level Trim", leftCaption(160)),
        Row::slider("level trim slider", leftSlider(160), -10, 20, 1, " dB"),
        Row::label("band label", "Band", leftCaption(184)),
        Row::combo("band combo box", {kLeftSliderX, 184, 110, kRowHeight}, {"Low Input", "Low", "Mid", "High"}),
        Row::label("level label", "Level: -120 dB", {208, 184, 110, kRowHeight}),

        // Middle column: switches
        Row::toggle("bypass toggle button", "Bypass", {350, 142, 110, kRowHeight}),
        Row::toggle("peak toggle button", "Peak", {470, 142, 110, kRowHeight}),
        Row::toggle("use ref lev toggle button", "Use Ref Lev", {350, 166, 110, kRowHeight}),
        Row::toggle("mute toggle button", "Mute", {470, 166, 110, kRowHeight}),

        // Left column: compressor
        Row::toggle("compressor toggle button", "Compressor", {16, 214, 110, kRowHeight}),
        Row::label("compressor gain label", "Gain: 0 dB", {130, 214, 96, kRowHeight}).left(),
        Row::label("comp thr label", "Thr", leftCaption(238)),
        Row::slider("comp thr slider", leftSlider(238), -30, 0, 0.1, " dB"),
        Row::label("comp ratio label", "Ratio", leftCaption(262)),
        Row::slider("comp ratio slider", leftSlider(262), 1, 10, 0.1),
        Row::label("comp attack label", "Attack", leftCaption(286)),
        Row::slider("comp attack slider", leftSlider(286), 1, 200, 0.1, " ms"),
        Row::label("comp release label", "Release", leftCaption(310)),
        Row::slider("comp release slider", leftSlider(310), 1, 4000, 1, " ms"),
        Row::label("comp max attack label", "Max Attack", leftCaption(334)),
        Row::slider("comp max attack slider", leftSlider(334), 0, 20, 0.1, " dB"),
        Row::label("comp makeup label", "Low In Makeup", leftCaption(358)),
        Row::slider("comp makeup slider", leftSlider(358), 0, 20, 0.1, " dB"),

        // Middle column: limiter
        Row::toggle("limiter toggle button", "Limiter", {350, 200, 90, kRowHeight}),
        Row::label("limiter gain label", "Gain: 0 dB", {444, 200, 96, kRowHeight}).left(),
        Row::label("lim thr label", "Thr", midCaption(226)),
        Row::slider("lim thr slider", midSlider(226), -30, 0, 0.1, " dB"),
        Row::label("lim attack label", "Attack", midCaption(250)),
        Row::slider("lim attack slider", midSlider(250), 1, 100, 0.1, " ms"),
        Row::label("lim release label", "Release", midCaption(274)),
        Row::slider("lim release slider", midSlider(274), 1, 200, 0.1, " ms"),

        // Right column: reference level
        Row::label("reference label", "Reference Level", {730, 8, 130, kRowHeight}).font(kHeadingFontHeight).left(),
        Row::label("band level label", "Band Level: -120 dB", {860, 8, 150, kRowHeight}),
        Row::label("ref level label", "Ref Level: -120 dB", {1018, 8, 150, kRowHeight}),
        Row::label("ref attack label", "Attack", rightCaption(36)),
        Row::slider("ref attack slider", rightSlider(36), 100, 2000, 10),
        Row::label("ref release label", "Release", rightCaption(60)),
        Row::slider("ref release slider", rightSlider(60), 100, 2000, 10),
        Row::label("ref max attack label", "Max Attack", rightCaption(84)),
        Row::slider("ref max attack slider", rightSlider(84), 1, 20, 1),
        Row::toggle("low toggle button", "Low", {740, 112, 78, kRowHeight}),
        Row::slider("low slider", rightSlider(112), -10, 10, 1, " dB"),
        Row::toggle("full toggle button", "Full", {740, 136, 78, kRowHeight}),
        Row::slider("full slider", rightSlider(136), -10, 10, 1, " dB"),
        Row::label("hp label", "HP", rightCaption(160)),
        Row::slider("hp slider", rightSlider(160), 0, 1000, 10, " Hz"),

        // Right column: excursion
        Row::toggle("look ahead toggle button", "Look Ahead", {718, 200, 100, kRowHeight}),
        Row::slider("look ahead slider", rightSlider(200), 0, 20, 1, " ms"),
        Row::toggle("excursion toggle button", "Membrane Excursion", {740, 230, 180, kRowHeight}),
        Row::label("rolloff label", "Rolloff", rightCaption(256)),
        Row::slider("rolloff slider", rightSlider(256), 20, 400, 1, " Hz"),
        Row::label("limit label", "Limit", rightCaption(280)),
        Row::endSlider("limit slider", rightSlider(280), -21, 0, 1, " dB").ends("Full", "Off"),
    };
}
} // namespace

// The delegate is kept as a plain pointer and may be null, which comboBoxChanged() checks for.
SpkOptComponent::SpkOptComponent(MEZDelegate* d) : delegate(d)
{
    // Both braced lists are matched by position. The first gives font height 13, text boxes of 60
    // by 20 and dark editor text; the second gives the slider, button and combo listeners, then
    // none for multiselect boxes and, by default, none for value fields. The table has neither of
    // those two kinds; adding such a row means passing its listener here as well.
    children = PanelBuilder::build(*this, table(), {kFontHeight, kTextBoxWidth, kTextBoxHeight, true},
                                   {this, this, this, nullptr});
    setSize(kWidth, kHeight);
}

// Members are destroyed before the juce::Component base, so the controls are deleted while their
// parent still exists and can detach themselves from it.
SpkOptComponent::~SpkOptComponent() = default;

void SpkOptComponent::paint(juce::Graphics& g)
{
    // JUCE paints a parent before its children, so this opaque fill stays behind the controls.
    g.fillAll(juce::Colour(PanelBuilder::backgroundArgb));
}

// The controls keep their table bounds at any size; a larger panel just shows more background.
void SpkOptComponent::resized() {}

void SpkOptComponent::timerCallback() {}

void SpkOptComponent::buttonClicked(juce::Button*) {}

// The argument is not read, so a change in any of the three combo boxes has the same effect.
void SpkOptComponent::comboBoxChanged(juce::ComboBox*)
{
    // The null test must come first, as the other two conditions go through the delegate.
    // Disabling the panel also disables its children in JUCE, so no control needs its own call. In
    // mode 2 with the mixer unlocked the panel is enabled; with the mixer locked, or in another
    // mode, it is disabled.
    setEnabled(delegate != nullptr && delegate->project.noise.mode == kStereoPlaybackMode && !delegate->mixerLocked);
}

void SpkOptComponent::sliderValueChanged(juce::Slider*) {}
