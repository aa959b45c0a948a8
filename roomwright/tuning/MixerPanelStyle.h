// What the mixer pane's processing panels share: their background, the set-up
// of their caption labels, sliders and frames, and the rounding of the values
// they store.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MixerPanelStyle
{
public:
    static constexpr juce::uint32 backgroundArgb = 0xff222222;
    static constexpr float captionFontHeight = 15.0f;
    static constexpr int textBoxHeight = 20;

    // A caption: 15-pixel plain "Regular", right-aligned, vertically centred, not editable.
    static void setUpCaption(juce::Label& label, const juce::String& name, const juce::String& text);
    // A linear horizontal slider with an editable text box on its right.
    static void setUpSlider(juce::Slider& slider, const juce::String& name, double minimum, double maximum,
                            double step, const juce::String& suffix, int textBoxWidth);
    // The frame behind a panel's controls, without a title.
    static void setUpFrame(juce::GroupComponent& frame);

    // The nearest whole number, halves away from zero; a negative zero becomes 0.
    static float roundWhole(double value);
    // round(width × factor), the factor taken in single precision.
    static int proportion(int width, float factor);
};
