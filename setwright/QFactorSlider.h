// The equaliser's Q slider: coarser steps for the higher Q values.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QFactorSlider : public juce::Slider
{
public:
    QFactorSlider() = default;

    // The nearest multiple of the step for q, halves away from zero.
    static double snapQ(double q);
    double snapValue(double attemptedValue, DragMode dragMode) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QFactorSlider)
};
