#include "roomwright/tuning/SplitterBar.h"

namespace
{
const juce::Colour kBackground(0xff222222);
const juce::Colour kArrow(0xffbbbbbb);
const juce::Colour kArrowHighlighted(0xff63a8ff);
constexpr float kArrowHeight = 12.0f;
}

SplitterBar::SplitterBar(const juce::String& name)
    : juce::Button(name)
{
}

void SplitterBar::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    g.fillAll(kBackground);
    const auto area = getLocalBounds().toFloat();
    const float w = std::min(area.getWidth() - 2.0f, kArrowHeight * 0.5f);
    const float cx = area.getCentreX(), cy = area.getCentreY(), h = kArrowHeight * 0.5f;
    juce::Path arrow;
    if (getToggleState())
        arrow.addTriangle(cx + w * 0.5f, cy - h, cx + w * 0.5f, cy + h, cx - w * 0.5f, cy);
    else
        arrow.addTriangle(cx - w * 0.5f, cy - h, cx - w * 0.5f, cy + h, cx + w * 0.5f, cy);
    g.setColour(highlighted || down ? kArrowHighlighted : kArrow);
    g.fillPath(arrow);
}
