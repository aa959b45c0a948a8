#include "roomwright/remote/TransportDisplay.h"

#include <algorithm>
#include <cmath>

namespace
{
const auto quiet = juce::dontSendNotification;

juce::String minutesSeconds(int seconds)
{
    return juce::String::formatted("%d:%02d", seconds / 60, seconds % 60);
}
} // namespace

TransportDisplay::TransportDisplay(juce::Slider& s, juce::Label& t, juce::Label& first, juce::Label& last)
    : slider(s), time(t), loopStart(first), loopEnd(last)
{
}

TransportDisplay::Times TransportDisplay::show(const MEZDelegate& delegate, bool updateRange)
{
    Times t {};
    delegate.getPlaybackTimes(&t.length, &t.position, &t.loopStart, &t.loopEnd, nullptr);
    const int position = (int)std::lround(t.position);
    const int first = (int)std::lround(t.loopStart);
    const int last = (int)std::lround(t.loopEnd);
    if (updateRange) {
        // A file shorter than half a second still needs a range to move in.
        slider.setRange(0.0, (double)std::max(1L, std::lround(t.length)), 1.0);
        // Each thumb is held on its side of the middle one: open the range,
        // place the middle, then close in on it.
        slider.setMinValue(slider.getMinimum(), quiet, false);
        slider.setMaxValue(slider.getMaximum(), quiet, false);
        slider.setValue(position, quiet);
        slider.setMinValue(first, quiet, false);
        slider.setMaxValue(last, quiet, false);
    }
    slider.setValue(position, quiet);

    const int elapsed = position - first;
    const int remaining = last - position;
    time.setText(juce::String::formatted("%d:%02d   /   -%d:%02d", elapsed / 60, elapsed % 60, remaining / 60,
                                         remaining % 60),
                 quiet);
    loopStart.setText(minutesSeconds(first), quiet);
    loopEnd.setText(minutesSeconds(last), quiet);
    return t;
}
