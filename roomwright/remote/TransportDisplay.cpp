/*
 * Turns the controller's playback times into slider positions and minute:second texts. show
 * fetches the times, moves the thumbs without notification and writes what texts formats, so a
 * refresh never comes back as a user's drag.
 */
#include "roomwright/remote/TransportDisplay.h"

#include <algorithm>
#include <cmath>

namespace
{
const auto quiet = juce::dontSendNotification;

juce::String minutesSeconds(long seconds)
{
    return juce::String::formatted("%d:%02d", (int)(seconds / 60), (int)(seconds % 60));
}
} // namespace

TransportDisplay::Texts TransportDisplay::texts(float position, float loopStart, float loopEnd)
{
    // Each time is rounded before subtracting, so elapsed and remaining add up to the loop length
    // shown. Position 65.4 in a loop from 0 to 180.2 gives 65 and 115: "1:05   /   -1:55".
    const long p = std::lround(position);
    const long first = std::lround(loopStart);
    const long last = std::lround(loopEnd);
    const long elapsed = p - first;
    const long remaining = last - p;
    Texts t;
    t.centre = juce::String::formatted("%d:%02d   /   -%d:%02d", (int)(elapsed / 60), (int)(elapsed % 60),
                                       (int)(remaining / 60), (int)(remaining % 60));
    t.start = minutesSeconds(first);
    t.end = minutesSeconds(last);
    return t;
}

TransportDisplay::TransportDisplay(juce::Slider& s, juce::Label& t, juce::Label& first, juce::Label& last)
    : slider(s), time(t), loopStart(first), loopEnd(last)
{
}

TransportDisplay::Times TransportDisplay::show(const MEZDelegate& delegate, bool updateRange)
{
    Times t {};
    delegate.getPlaybackTimes(&t.length, &t.position, &t.loopStart, &t.loopEnd, nullptr);
    const long position = std::lround(t.position);
    if (updateRange) {
        // A file shorter than half a second still needs a range to move in.
        slider.setRange(0.0, (double)std::max(1L, std::lround(t.length)), 1.0);
        // Each thumb is held on its side of the middle one: open the range,
        // place the middle, then close in on it.
        slider.setMinValue(slider.getMinimum(), quiet, false);
        slider.setMaxValue(slider.getMaximum(), quiet, false);
        slider.setValue((double)position, quiet);
        slider.setMinValue((double)std::lround(t.loopStart), quiet, false);
        slider.setMaxValue((double)std::lround(t.loopEnd), quiet, false);
    }
    // Also the periodic path without updateRange: the loop thumbs stay put, and the slider holds
    // the middle one between them.
    slider.setValue((double)position, quiet);

    const Texts shown = texts(t.position, t.loopStart, t.loopEnd);
    time.setText(shown.centre, quiet);
    loopStart.setText(shown.start, quiet);
    loopEnd.setText(shown.end, quiet);
    return t;
}
