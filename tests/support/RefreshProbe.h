// Tells from a page's component tree whether the page read the working
// project again: a slider the page sets from the project on every refresh is
// first moved to the end of its range farthest from the project's value, so
// a refresh is seen as the slider leaving that end.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>

class RefreshProbe
{
public:
    // `slider` shows `projectValue()` after each refresh of its page.
    RefreshProbe(juce::Slider* slider, std::function<double()> projectValue)
        : slider(slider), projectValue(std::move(projectValue))
    {
    }

    bool valid() const { return slider != nullptr; }

    // Moves the slider away from the project's value, telling nobody.
    void arm()
    {
        const double value = projectValue();
        const double low = slider->getMinimum(), high = slider->getMaximum();
        armed = std::fabs(value - low) > std::fabs(value - high) ? low : high;
        slider->setValue(armed, juce::dontSendNotification);
    }

    // True once the page has set the slider from the project since arm().
    bool refreshed() const { return std::fabs(slider->getValue() - armed) > 1e-9; }

private:
    juce::Slider* slider;
    std::function<double()> projectValue;
    double armed = 0.0;
};
