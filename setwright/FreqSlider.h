// The equaliser's frequency slider: values snap to steps that grow with the
// frequency, so a drag moves in musically even steps.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class FreqSlider : public juce::Slider
{
public:
    FreqSlider() = default;

    // The nearest multiple of the step for f, halves away from zero.
    static double snapFrequency(double f);
    double snapValue(double attemptedValue, DragMode dragMode) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FreqSlider)
};
