/*
 * Stateless helpers that give the mixer pane's panels one look and one rounding rule. Panels call
 * the set-up functions while they are being built, and the two numeric ones when they store values
 * or lay out their controls.
 */
#include "roomwright/tuning/MixerPanelStyle.h"

#include <cmath>

void MixerPanelStyle::setUpCaption(juce::Label& label, const juce::String& name, const juce::String& text)
{
    label.setName(name);
    label.setText(text, juce::dontSendNotification);
    label.setFont(juce::Font(captionFontHeight, juce::Font::plain).withTypefaceStyle("Regular"));
    label.setJustificationType(juce::Justification::centredRight);
    label.setEditable(false, false, false);
}

void MixerPanelStyle::setUpSlider(juce::Slider& slider, const juce::String& name, double minimum, double maximum,
                                  double step, const juce::String& suffix, int textBoxWidth)
{
    slider.setName(name);
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle(juce::Slider::TextBoxRight, false, textBoxWidth, textBoxHeight);
    slider.setRange(minimum, maximum, step);
    slider.setTextValueSuffix(suffix);
}

void MixerPanelStyle::setUpFrame(juce::GroupComponent& frame)
{
    frame.setName("frame");
    frame.setText({});
}

// Adding +0 turns -0 into +0 and leaves other results alone, so the addition is not redundant:
// -0.4 rounds to -0 and comes back as 0.
float MixerPanelStyle::roundWhole(double value)
{
    // std::round keeps the sign of -0.4; the stored mixer must not.
    return (float)std::round(value) + 0.0f;
}

// At width 600 a factor of 0.449 gives 269.4, so 269 pixels.
int MixerPanelStyle::proportion(int width, float factor)
{
    return (int)std::lround((float)width * factor);
}
