/*
 * Assembles the table of a fixed panel in three parts: the switch and trim at the top left, a
 * block of rows repeated for each loudspeaker pair, and the tone controls on the right. The
 * constructor has PanelBuilder make the controls, then hides them, so paint() leaves a plain
 * background. The callbacks are empty.
 */
#include "roomwright/testing/MidSideComponent.h"

namespace
{
using Row = PanelControl;

constexpr int kWidth = 900;
constexpr int kHeight = 400;
constexpr int kSliderWidth = 200, kSliderHeight = 15;
constexpr int kTrimBoxWidth = 55;

// A loudspeaker pair: its label, and its upper (-20.1 to 6) and lower (0 to
// 30) sliders one under the other.
struct Pair
{
    // The captions are shown as they stand; the line break that ends some of them is part of the
    // text.
    const char* text;
    juce::Rectangle<int> label;
    // The two sliders share one x. The lower one sits 24 pixels under the upper, as in 80 and 104.
    int sliderX, upperY, lowerY;
};

const Pair kPairs[] = {
    {"L/R\n", {57, 92, 48, 15}, 101, 80, 104},
    {"Ls/Rs", {57, 150, 48, 15}, 101, 138, 162},
    {"LsC/Rsc", {39, 207, 66, 19}, 101, 197, 221},
    {"LH/RH\n", {356, 92, 56, 15}, 408, 80, 104},
    {"LsH/RsH", {339, 150, 73, 15}, 408, 138, 162},
    {"LsCH/RsCH", {323, 207, 89, 19}, 408, 197, 221},
};

std::vector<PanelControl> table()
{
    // Gathered in a vector, since the pair rows are appended in a loop. The order here is the
    // order of the children.
    std::vector<PanelControl> rows = {
        Row::toggle("toggle button", "On", {25, 21, 70, 24}),
        Row::label("label", "Trim", {61, 53, 40, 15}).font(15),
        Row::slider("slider", {101, 53, 439, kSliderHeight}, -10, 10, 0.1).box(kTrimBoxWidth),
    };
    // Each pair adds three rows after the first three, so pair i has its label at index 3 + 3 * i
    // and its sliders right behind it. LH/RH, with i = 3, takes 12, 13 and 14.
    for (const auto& pair : kPairs)
    {
        rows.push_back(Row::label("label", pair.text, pair.label).font(14));
        rows.push_back(Row::endSlider("slider", {pair.sliderX, pair.upperY, kSliderWidth, kSliderHeight}, -20.1, 6, 0.1));
        rows.push_back(Row::endSlider("slider", {pair.sliderX, pair.lowerY, kSliderWidth, kSliderHeight}, 0, 30, 0.1));
    }
    const std::vector<PanelControl> right = {
        Row::label("label", "Treble", {633, 59, 52, 15}).font(15),
        Row::endSlider("slider", {685, 47, kSliderWidth, kSliderHeight}, 1000, 10000, 10),
        Row::endSlider("slider", {686, 71, kSliderWidth, kSliderHeight}, -12, 0, 0.1),
        Row::label("label", "Bass", {633, 117, 52, 16}).font(15),
        Row::endSlider("slider", {685, 106, kSliderWidth, kSliderHeight}, 20, 1000, 10),
        Row::endSlider("slider", {685, 130, kSliderWidth, kSliderHeight}, -12, 0, 0.1),
        Row::label("label", "Low Cut", {625, 161, 60, 16}).font(15),
        Row::endSlider("slider", {685, 163, kSliderWidth, kSliderHeight}, 20, 1000, 10),
        Row::toggle("toggle button", "Side = Amazing Corvastic Signal", {637, 194, 231, 24}),
        Row::label("label", "Direct Gain", {653, 217, 76, 15}).font(13),
        Row::slider("slider", {725, 219, kSliderWidth, kSliderHeight}, -20, 0, 1),
    };
    rows.insert(rows.end(), right.begin(), right.end());
    return rows;
}
} // namespace

MidSideComponent::MidSideComponent(MEZDelegate* d) : delegate(d)
{
    // The table holds no combo or multiselect boxes, so those listeners are null; sliders and
    // buttons report here.
    children = PanelBuilder::build(*this, table(), PanelBuilder::Style(), {this, this, nullptr, nullptr});
    // Even a shown panel shows only its background.
    for (auto& child : children)
        child->setVisible(false);
    // The right-hand column reaches 637 + 231 = 868, which fits the width of 900.
    setSize(kWidth, kHeight);
}

MidSideComponent::~MidSideComponent() = default;

void MidSideComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(PanelBuilder::backgroundArgb));
}

void MidSideComponent::resized() {}

void MidSideComponent::sliderValueChanged(juce::Slider*) {}

void MidSideComponent::buttonClicked(juce::Button*) {}
