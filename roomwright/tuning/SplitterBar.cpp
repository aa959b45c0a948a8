/*
 * A toggle button that fills one of two prebuilt arrows, chosen by its toggle state; the arrows
 * depend on the size alone, so they are rebuilt on resizing and not on painting.
 */
#include "roomwright/tuning/SplitterBar.h"

namespace
{
constexpr int kInitialWidth = 20, kInitialHeight = 400;
constexpr int kArrowHalfHeight = 5;
const juce::Colour kBar(0xff808080);
const juce::Colour kArrow(0xffffffff);
} // namespace

SplitterBar::SplitterBar(const juce::String& name) : juce::Button(name)
{
    setClickingTogglesState(true);
    // Setting the size runs resized, which builds the arrows.
    setSize(kInitialWidth, kInitialHeight);
}

void SplitterBar::resized()
{
    const float w = (float)getWidth();
    const int m = getHeight() / 2;
    const float top = (float)(m - kArrowHalfHeight), middle = (float)m, bottom = (float)(m + kArrowHalfHeight);
    // addTriangle appends to a path, so without clearing, the arrows of earlier sizes would be
    // drawn too.
    rightArrow.clear();
    rightArrow.addTriangle(0.0f, top, w, middle, 0.0f, bottom);
    leftArrow.clear();
    leftArrow.addTriangle(w, top, 0.0f, middle, w, bottom);
}

void SplitterBar::paintButton(juce::Graphics& g, bool, bool)
{
    g.fillAll(kBar);
    g.setColour(kArrow);
    g.fillPath(getToggleState() ? leftArrow : rightArrow);
}
