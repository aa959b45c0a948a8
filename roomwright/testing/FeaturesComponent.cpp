/*
 * Describes a wide panel of loudness, bass, tone and dynamics controls as one table, which
 * PanelBuilder turns into child components when the panel is constructed. Column constants and
 * small rectangle helpers supply the positions, so a table row often needs just its y. After
 * construction the panel only paints its background: the slider, button, combo box and timer
 * callbacks are empty, and the controller pointer is stored without being used here.
 */
#include "roomwright/testing/FeaturesComponent.h"

namespace
{
using Row = PanelControl;

constexpr int kWidth = 1200;
constexpr int kHeight = 400;
constexpr float kFontHeight = 13.0f;
// Default text box size for the panel's sliders, passed to PanelBuilder in the style; a row can
// override the width with box(), as the loudness "Strength" slider does.
constexpr int kTextBoxWidth = 70, kTextBoxHeight = 20;
constexpr int kStrengthBoxWidth = 60; // the loudness "Strength" slider
// The tightest rows are 18 pixels apart, for example the bass boost sliders at y 271, 289 and 307,
// so 17 leaves a single pixel between them. Any height above 18 would make those sliders overlap.
constexpr int kSliderHeight = 17;
// Also the height of the shelving headings, their combo boxes and the "0" readouts, so that they
// line up with the toggles beside them.
constexpr int kToggleHeight = 20;

// Loudness: left half captions and sliders, right half headings and sliders;
// these and the two groups below them use 250-wide sliders.
constexpr int kWideSlider = 250;
// The captions end at 24 + 76 = 100 and the sliders start 2 pixels later. The same 2-pixel gap
// separates captions from sliders in the bass and dynamics columns below, so a wider caption means
// moving its slider too.
constexpr int kLoudCaptionX = 24, kLoudCaptionWidth = 76, kLoudSliderX = 102;
// Sliders are indented 12 pixels from their heading and end at 384 + 250 = 634, 14 pixels short of
// the loudness group's right edge at 16 + 632 = 648.
constexpr int kShelfHeadingX = 372, kShelfSliderX = 384;
// Bass Emphasis and Tone Control.
constexpr int kBassCaptionX = 20, kBassCaptionWidth = 50, kBassSliderX = 72;
// Equal to kShelfSliderX, so the tone sliders line up with the shelving sliders above them. The
// two constants are independent; moving one column alone breaks that alignment.
constexpr int kToneSliderX = 384;
// Dynamic Input Gain and Bass Compressor: a caption column, then the sliders.
constexpr int kDynCaptionX = 664, kDynCaptionWidth = 100, kDynSliderX = 766, kDynSliderWidth = 190;
// This column's sliders are 150 wide and end at 1036 + 150 = 1186.
constexpr int kBassCompCaptionX = 984, kBassCompCaptionWidth = 50, kBassCompSliderX = 1036, kBassCompSliderWidth = 150;

// Shared by the low and high shelving combo boxes, so an edit here changes both. The vector is
// filled during static initialisation, which means a panel must not be constructed from another
// source file's static initialiser: the list might still be empty then.
const std::vector<const char*> kSlopes = {"6d B/oct", "12 dB/oct"};

// For the three groups that use 250-pixel sliders; x stays a parameter because their columns
// differ. wide(102, 58) gives {102, 58, 250, 17}.
juce::Rectangle<int> wide(int x, int y) { return {x, y, kWideSlider, kSliderHeight}; }
// Takes the same y as dynSlider(), which keeps a caption level with its slider: for y = 53 the
// pair is {664, 53, 100, 17} and {766, 53, 190, 17}.
juce::Rectangle<int> dynCaption(int y) { return {kDynCaptionX, y, kDynCaptionWidth, kSliderHeight}; }
juce::Rectangle<int> dynSlider(int y) { return {kDynSliderX, y, kDynSliderWidth, kSliderHeight}; }
// Pairs with bcSlider() in the same way. Rows in this column are 23 pixels apart, from 53 to 191,
// which leaves 6 pixels between 17-pixel controls.
juce::Rectangle<int> bcCaption(int y) { return {kBassCompCaptionX, y, kBassCompCaptionWidth, kSliderHeight}; }
juce::Rectangle<int> bcSlider(int y) { return {kBassCompSliderX, y, kBassCompSliderWidth, kSliderHeight}; }

// Returns the rows in creation order, which matters in two ways. The group boxes lead so that the
// controls are drawn over them, and the two "bass compressor readout" labels share a name, so only
// their order and position tell them apart. The loudness rows switch between the left and right
// halves as they go down, so a row's place in the list does not show its column; its x does.
std::vector<PanelControl> table()
{
    // Where a slider has an "off" position, the range is extended by one step to make room for it:
    // the sidechain lowcut runs from 19 to 200 Hz in steps of 1, so 19 lies just below 20 and
    // "Off" labels that end. The dynamic gain rows are 23 pixels apart within each block, with 25
    // pixels before and 23 after the "Compressor" and "Limiter" toggles, for example 76, 101, 124.
    // Inserting a row means shifting the y of every later row in that group by hand.
    return {
        Row::group("loudness group", "Loudness", {16, 12, 632, 200}),
        Row::group("bass emphasis group", "Bass Emphasis", {16, 219, 340, 145}),
        Row::group("tone group", "Tone Control", {364, 220, 284, 144}),
        Row::group("dynamic gain group", "Dynamic Input Gain", {656, 12, 312, 352}),
        Row::group("bass compressor group", "Bass Compressor", {976, 12, 272, 216}),

        // Loudness, left half
        Row::toggle("loudness toggle button", "On", {22, 30, 48, kToggleHeight}),
        Row::label("loudness strength label", "Strength", {70, 32, 52, kSliderHeight}).left(),
        Row::slider("loudness strength slider", {122, 32, 230, kSliderHeight}, 0, 1, 0.1).box(kStrengthBoxWidth),
        Row::label("loudness vol min label", "Vol Min", {kLoudCaptionX, 58, kLoudCaptionWidth, kSliderHeight}),
        Row::slider("loudness vol min slider", wide(kLoudSliderX, 58), -100, 0, 0.1, " dB"),
        Row::label("loudness vol max label", "Vol Max", {kLoudCaptionX, 80, kLoudCaptionWidth, kSliderHeight}),
        Row::slider("loudness vol max slider", wide(kLoudSliderX, 80), -100, 0, 0.1, " dB"),
        // Loudness, right half
        Row::label("low shelving label", "Max Low Shelving", {kShelfHeadingX, 30, 130, kToggleHeight}).left(),
        Row::combo("low shelving combo box", {506, 30, 128, kToggleHeight}, kSlopes),
        Row::slider("low shelving gain slider", wide(kShelfSliderX, 54), -12, 12, 0.1, " dB"),
        Row::slider("low shelving freq slider", wide(kShelfSliderX, 74), 20, 500, 1, " Hz"),
        Row::label("high shelving label", "Max High Shelving", {kShelfHeadingX, 96, 130, kToggleHeight}).left(),
        Row::combo("high shelving combo box", {506, 96, 128, kToggleHeight}, kSlopes),
        Row::slider("high shelving gain slider", wide(kShelfSliderX, 120), -12, 12, 0.1, " dB"),
        Row::slider("high shelving freq slider", wide(kShelfSliderX, 140), 500, 8000, 1, " Hz"),
        // Loudness, left half below
        Row::toggle("speed toggle button", "Speed Control", {22, 108, 140, kToggleHeight}),
        Row::label("speed min label", "Speed Min", {kLoudCaptionX, 136, kLoudCaptionWidth, kSliderHeight}),
        Row::slider("speed min slider", wide(kLoudSliderX, 136), 0, 150, 10),
        Row::label("speed max label", "Speed Max", {kLoudCaptionX, 158, kLoudCaptionWidth, kSliderHeight}),
        Row::slider("speed max slider", wide(kLoudSliderX, 158), 0, 240, 10),
        // Loudness, right half below
        Row::label("speed gain label", "Speed Gain", {kShelfHeadingX, 164, 130, kToggleHeight}).left(),
        Row::slider("speed gain slider", wide(kShelfSliderX, 186), 0, 20, 1, " dB"),

        // Bass Emphasis
        Row::toggle("bass emphasis toggle button", "On", {24, 234, 60, kToggleHeight}),
        Row::label("bass boost label", "Max Bass Boost", {28, 254, 316, 16}).centred(),
        Row::slider("bass boost gain slider", wide(kBassSliderX, 271), 0, 20, 0.1, " dB"),
        Row::slider("bass boost freq slider", wide(kBassSliderX, 289), 20, 500, 1, " Hz"),
        Row::slider("bass boost q slider", wide(kBassSliderX, 307), 1, 10, 0.1, " Q"),
        Row::label("bass vol min label", "Vol Min", {kBassCaptionX, 326, kBassCaptionWidth, kSliderHeight}),
        Row::slider("bass vol min slider", wide(kBassSliderX, 326), -100, 0, 0.1, " dB"),
        Row::label("bass vol max label", "Vol Max", {kBassCaptionX, 344, kBassCaptionWidth, kSliderHeight}),
        Row::slider("bass vol max slider", wide(kBassSliderX, 344), -100, 0, 0.1, " dB"),

        // Tone Control
        Row::toggle("tone toggle button", "On", {376, 236, 60, kToggleHeight}),
        Row::label("tone bass label", "Bass", {376, 256, 260, 16}).centred(),
        Row::slider("tone bass gain slider", wide(kToneSliderX, 273), -12, 12, 0.1, " dB"),
        Row::slider("tone bass freq slider", wide(kToneSliderX, 291), 20, 500, 1, " Hz"),
        Row::label("tone treble label", "Treble", {376, 310, 260, 16}).centred(),
        Row::slider("tone treble gain slider", wide(kToneSliderX, 327), -12, 12, 0.1, " dB"),
        Row::slider("tone treble freq slider", wide(kToneSliderX, 345), 500, 8000, 1, " Hz"),

        // Dynamic Input Gain
        Row::toggle("dynamic gain toggle button", "On", {668, 30, 60, kToggleHeight}),
        Row::label("dynamic gain readout", "0", {780, 30, 60, kToggleHeight}).left(),
        Row::label("dynamic strength label", "Strength", dynCaption(53)),
        Row::slider("dynamic strength slider", dynSlider(53), 0, 1, 0.1),
        Row::label("sidechain lowcut label", "Sidechain Lowcut", dynCaption(76)),
        Row::endSlider("sidechain lowcut slider", dynSlider(76), 19, 200, 1, " Hz").ends("Off", nullptr),
        Row::toggle("dynamic compressor toggle button", "Compressor", {668, 101, 110, kToggleHeight}),
        Row::label("dynamic compressor readout", "0", {780, 101, 60, kToggleHeight}).left(),
        Row::label("dyn comp thr label", "Thr", dynCaption(124)),
        Row::slider("dyn comp thr slider", dynSlider(124), -40, 10, 0.1, " dB"),
        Row::label("dyn comp gain label", "Gain", dynCaption(147)),
        Row::slider("dyn comp gain slider", dynSlider(147), 0, 20, 1, " dB"),
        Row::label("dyn comp ratio label", "Ratio", dynCaption(170)),
        Row::slider("dyn comp ratio slider", dynSlider(170), 1, 10, 0.1),
        Row::label("dyn comp att label", "Att", dynCaption(193)),
        Row::slider("dyn comp att slider", dynSlider(193), 0, 100, 0.1, " ms"),
        Row::label("dyn comp rel label", "Rel", dynCaption(216)),
        Row::slider("dyn comp rel slider", dynSlider(216), 0, 1000, 0.1, " ms"),
        Row::label("dyn comp mx att label", "Mx Att", dynCaption(239)),
        Row::slider("dyn comp mx att slider", dynSlider(239), 0, 20, 0.1, " dB"),
        Row::toggle("dynamic limiter toggle button", "Limiter", {668, 264, 110, kToggleHeight}),
        Row::label("dynamic limiter readout", "0", {780, 264, 60, kToggleHeight}).left(),
        Row::label("dyn lim thr label", "Thr", dynCaption(287)),
        Row::slider("dyn lim thr slider", dynSlider(287), -40, 10, 0.1, " dB"),
        Row::label("dyn lim att label", "Att", dynCaption(310)),
        Row::slider("dyn lim att slider", dynSlider(310), 0, 100, 0.1, " ms"),
        Row::label("dyn lim rel label", "Rel", dynCaption(333)),
        Row::slider("dyn lim rel slider", dynSlider(333), 0, 100, 0.1, " ms"),

        // Bass Compressor
        Row::toggle("bass compressor toggle button", "On", {988, 30, 60, kToggleHeight}),
        Row::label("bass compressor readout", "0", {1050, 30, 60, kToggleHeight}).left(),
        Row::label("bass compressor readout", "0", {1112, 30, 60, kToggleHeight}).left(),
        Row::label("bc xo label", "XO", bcCaption(53)),
        Row::slider("bc xo slider", bcSlider(53), 20, 400, 1, " Hz"),
        Row::label("bc thr label", "Thr", bcCaption(76)),
        Row::slider("bc thr slider", bcSlider(76), -40, 10, 0.1, " dB"),
        Row::label("bc gain label", "Gain", bcCaption(99)),
        Row::slider("bc gain slider", bcSlider(99), 0, 20, 0.1, " dB"),
        Row::label("bc ratio label", "Ratio", bcCaption(122)),
        Row::slider("bc ratio slider", bcSlider(122), 1, 10, 0.1),
        Row::label("bc att label", "Att", bcCaption(145)),
        Row::slider("bc att slider", bcSlider(145), 0, 100, 0.1, " ms"),
        Row::label("bc rel label", "Rel", bcCaption(168)),
        Row::slider("bc rel slider", bcSlider(168), 0, 1000, 0.1, " ms"),
        Row::label("bc mx att label", "Mx Att", bcCaption(191)),
        Row::slider("bc mx att slider", bcSlider(191), 0, 20, 0.1, " dB"),
    };
}
} // namespace

FeaturesComponent::FeaturesComponent(MEZDelegate* d) : delegate(d)
{
    // The braces fill the builder's style with this panel's font height and text box size, where
    // the upmix panel takes the defaults. The last listener is null: this panel handles buttons,
    // sliders and combo boxes, and its table has no multiselect row. Check that slot before adding
    // one.
    children = PanelBuilder::build(*this, table(), {kFontHeight, kTextBoxWidth, kTextBoxHeight, true},
                                   {this, this, this, nullptr});
    // setSize() triggers resized(), which is empty, so the controls keep the bounds given in the
    // table.
    setSize(kWidth, kHeight);
}

FeaturesComponent::~FeaturesComponent() = default;

// Runs before the children are painted, so the fill lies behind the group boxes and controls.
void FeaturesComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(PanelBuilder::backgroundArgb));
}

// Positions are absolute, so a change of size needs no layout work; the panel does not scale its
// contents.
void FeaturesComponent::resized() {}

// Does nothing, and the constructor starts no timer, so the "0" readouts get no updates from here.
void FeaturesComponent::timerCallback() {}

// This and the two callbacks below are empty, so operating a control changes neither the
// controller nor any other control; for instance, switching a group's "On" toggle does not enable
// or disable its sliders.
void FeaturesComponent::buttonClicked(juce::Button*) {}

void FeaturesComponent::sliderValueChanged(juce::Slider*) {}

void FeaturesComponent::comboBoxChanged(juce::ComboBox*) {}
