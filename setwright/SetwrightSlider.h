// The one slider look of Setwright's pages: linear horizontal, an editable
// 60 x 20 text box on the right, optionally the velocity drag.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace setwrightslider {

inline void setUp(juce::Slider& s, double minimum, double maximum, double step, const juce::String& suffix,
                  bool velocity)
{
    s.setSliderStyle(juce::Slider::LinearHorizontal);
    s.setTextBoxStyle(juce::Slider::TextBoxRight, false, 60, 20);
    s.setRange(minimum, maximum, step);
    s.setTextValueSuffix(suffix);
    if (velocity)
        s.setVelocityModeParameters(0.3, 1, 0.05, true);
}

// Sets a loaded value silently and makes it the double-click return value.
inline void load(juce::Slider& s, double value)
{
    s.setValue(value, juce::dontSendNotification);
    s.setDoubleClickReturnValue(true, s.getValue());
}

} // namespace setwrightslider
