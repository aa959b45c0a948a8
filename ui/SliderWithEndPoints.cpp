/*
 * Swaps words for numbers at the ends of a slider's range, both when showing a value and when
 * reading typed text; everything between goes to the framework's own conversion.
 */
#include "ui/SliderWithEndPoints.h"

SliderWithEndPoints::SliderWithEndPoints() = default;

SliderWithEndPoints::SliderWithEndPoints(const juce::String& componentName)
    : juce::Slider(componentName)
{
}

void SliderWithEndPoints::setTextAtMinimum(std::optional<juce::String> text)
{
    textAtMinimum = std::move(text);
    // The value has not changed, so the box must be told to redraw its text.
    updateText();
}

void SliderWithEndPoints::setTextAtMaximum(std::optional<juce::String> text)
{
    textAtMaximum = std::move(text);
    updateText();
}

juce::String SliderWithEndPoints::getTextFromValue(double value)
{
    if (textAtMinimum && value <= getMinimum())
        return *textAtMinimum;
    if (textAtMaximum && value >= getMaximum())
        return *textAtMaximum;
    return juce::Slider::getTextFromValue(value);
}

double SliderWithEndPoints::getValueFromText(const juce::String& text)
{
    // If both ends share a word, it reads back as the minimum.
    if (textAtMinimum && text.equalsIgnoreCase(*textAtMinimum))
        return getMinimum();
    if (textAtMaximum && text.equalsIgnoreCase(*textAtMaximum))
        return getMaximum();
    return juce::Slider::getValueFromText(text);
}
