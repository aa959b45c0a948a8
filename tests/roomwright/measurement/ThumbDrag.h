// Drags a thumb of a two-value slider with the mouse events a user's drag
// sends: press on the thumb, move, and (later) let go.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ThumbDrag
{
public:
    // Presses on the thumb that stands at `from` and drags it to `to`.
    ThumbDrag(juce::Slider& s, double from, double to) : slider(s)
    {
        slider.mouseDown(event(from, true));
        at = to;
        slider.mouseDrag(event(to, true));
    }
    void release() { slider.mouseUp(event(at, false)); }

private:
    juce::MouseEvent event(double value, bool down)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::Point<float> p((float)slider.getPositionOfValue(value), slider.getHeight() / 2.0f);
        const auto now = juce::Time::getCurrentTime();
        const auto mods = down ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
        return juce::MouseEvent(source, p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &slider, &slider, now, p, now, 1,
                                down);
    }

    juce::Slider& slider;
    double at = 0.0;
};
