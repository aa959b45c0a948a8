/*
 * Lays out a fixed panel from a table of control descriptions and leaves every callback empty. The
 * constructor hands the table to PanelBuilder::build(), which returns the finished controls, and
 * registers the panel as listener for each kind of control it uses. Nothing runs after that except
 * paint(), which fills the background. A change to the panel is therefore a change to a table row,
 * and a control that is to do something needs code in the matching callback.
 */
#include "roomwright/testing/LimiterComponent.h"

namespace
{
using Row = PanelControl;

constexpr int kWidth = 1200;
constexpr int kHeight = 400;
constexpr float kFontHeight = 13.0f;
constexpr int kTextBoxWidth = 60, kTextBoxHeight = 20;
constexpr float kLoudspeakersFontHeight = 15.0f;

// Captions, then their controls, row by row of the panel.
std::vector<PanelControl> table()
{
    // Several rows share a name: "limiter toggle button" stands for both Limiter and Sidechain,
    // and plain "slider" for the whole last column. A control can be told apart by its place in
    // this order, not by its name. Each control starts where its caption ends: the compressor
    // captions at x 95 are 88 wide, so their sliders start at 183, and rows follow every 24
    // pixels. The Strength slider is marked at both ends, with "Full" at -21 and "Off" at 0.
    return {
        Row::toggle("limiter on toggle button", "On", {25, 21, 48, 24}),
        Row::combo("modules combo box", {49, 54, 200, 24}),
        Row::toggle("bypass toggle button", "Bypass", {261, 53, 72, 20}),
        Row::label("label", "Level: -120 dB", {340, 52, 96, 24}).left(),
        Row::label("spks label", "Loudspeakers", {61, 90, 96, 24}).font(kLoudspeakersFontHeight),
        Row::multiselect("spk select combo box", {161, 90, 300, 24}),
        Row::label(" on gain label", "On Gain", {101, 123, 60, 24}),
        Row::slider("on gain slider", {160, 124, 296, 24}, 0, 10, 0.1, " dB"),
        Row::label("thr trim label", "Thr Trim", {100, 147, 60, 24}),
        Row::slider("thr trim slider", {161, 148, 295, 24}, 0, 20, 1, " dB"),
        Row::toggle("toggle button", "Use Peak instead of Rms", {468, 150, 184, 20}),

        // Compressor
        Row::toggle("compressor toggle button", "Compressor", {87, 186, 105, 20}),
        Row::label("label", "Gain: 0 dB", {195, 185, 96, 24}).left(),
        Row::label("comp gain label", "Gain", {95, 210, 88, 24}),
        Row::slider("comp gain slider", {183, 210, 200, 24}, 0, 10, 0.1, " dB"),
        Row::label("comp thr label", "Thr", {95, 234, 88, 24}),
        Row::slider("comp thr slider", {183, 234, 200, 24}, -30, 0, 0.1, " dB"),
        Row::label("comp ratio label", "Ratio", {95, 258, 88, 24}),
        Row::slider("comp ratio slider", {183, 258, 200, 24}, 1, 10, 0.1),
        Row::label("comp attack label", "Attack", {95, 282, 88, 24}),
        Row::slider("comp attack slider", {183, 282, 200, 24}, 1, 200, 0.1, " ms"),
        Row::label("comp release label", "Release", {95, 306, 88, 24}),
        Row::slider("comp release slider", {183, 306, 200, 24}, 1, 200, 0.1, " ms"),
        Row::label("comp max att label", "Max Attack", {95, 330, 88, 24}),
        Row::slider("comp max attack slider", {183, 330, 200, 24}, 0, 20, 0.1, " dB"),

        // Limiter
        Row::toggle("limiter toggle button", "Limiter", {411, 186, 73, 20}),
        Row::label("label", "Gain: 0 dB", {496, 185, 96, 24}).left(),
        Row::label("lim thr label", "Thr", {395, 210, 88, 24}),
        Row::slider("lim thr slider", {483, 210, 200, 24}, -30, 0, 0.1, " dB"),
        Row::label("lim attack label", "Attack", {395, 234, 88, 24}),
        Row::slider("lim attack slider", {483, 234, 200, 24}, 0, 100, 0.1, " ms"),
        Row::label("lim release label", "Release", {395, 258, 88, 24}),
        Row::slider("lim release slider", {483, 258, 200, 24}, 1, 200, 0.1, " ms"),

        // Side-chain, look-ahead, hold and excursion
        Row::toggle("limiter toggle button", "Sidechain", {720, 186, 88, 20}),
        Row::label("label", "Lookahead", {719, 210, 88, 24}),
        Row::slider("slider", {807, 210, 200, 24}, 0, 30, 1, " ms"),
        Row::label("label", "Hold", {719, 234, 88, 24}),
        Row::slider("slider", {807, 234, 200, 24}, 0, 30, 1, " ms"),
        Row::toggle("toggle button", "Excursion Control", {740, 258, 148, 20}),
        Row::label("label", "Strength", {743, 282, 88, 24}),
        Row::endSlider("slider", {831, 282, 200, 24}, -21, 0, 1, " dB").ends("Full", "Off"),
        Row::label("label", "Spk Rolloff", {743, 306, 88, 24}),
        Row::slider("slider", {831, 306, 200, 24}, 20, 200, 1, " Hz"),
        Row::label("label", "Thr Trim", {743, 330, 88, 24}),
        Row::slider("slider", {831, 330, 200, 24}, -20, 0, 1, " dB"),
    };
}
} // namespace

LimiterComponent::LimiterComponent(MEZDelegate* d) : delegate(d)
{
    // The panel implements all four listener interfaces the table calls for: toggles, sliders,
    // combo boxes and the multiselect box. The controls keep pointers to this object, so it must
    // outlive them.
    children = PanelBuilder::build(*this, table(), {kFontHeight, kTextBoxWidth, kTextBoxHeight, true},
                                   {this, this, this, this});
    // The rightmost sliders end at 831 + 200 = 1031 and the lowest row at 330 + 24 = 354, so 1200
    // by 400 holds the whole table. JUCE calls resized() from here, which has nothing to do
    // because the rectangles are fixed.
    setSize(kWidth, kHeight);
}

// The children are members, so they are destroyed before the juce::Component base and leave while
// their parent still exists. The controller is a plain pointer and is not deleted.
LimiterComponent::~LimiterComponent() = default;

void LimiterComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(PanelBuilder::backgroundArgb));
}

void LimiterComponent::resized() {}

// juce::Timer declares this pure virtual, so it needs a body even when empty; the same holds for
// the JUCE listener callbacks below.
void LimiterComponent::timerCallback() {}

void LimiterComponent::multiselectComboBoxChanged(MultiselectComboBox*) {}

void LimiterComponent::comboBoxChanged(juce::ComboBox*) {}

void LimiterComponent::sliderValueChanged(juce::Slider*) {}

void LimiterComponent::buttonClicked(juce::Button*) {}
