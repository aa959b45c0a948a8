// A plain slider whose text box shows a word instead of the number at its
// minimum and/or maximum (e.g. "OFF") and takes that word back, in any case.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

class SliderWithEndPoints : public juce::Slider
{
public:
    SliderWithEndPoints();
    explicit SliderWithEndPoints(const juce::String& componentName);

    // No text (std::nullopt) removes it; the text box shows the change at once.
    void setTextAtMinimum(std::optional<juce::String> text);
    void setTextAtMaximum(std::optional<juce::String> text);

    juce::String getTextFromValue(double value) override;
    double getValueFromText(const juce::String& text) override;

    std::optional<juce::String> textAtMinimum;
    std::optional<juce::String> textAtMaximum;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SliderWithEndPoints)
};
