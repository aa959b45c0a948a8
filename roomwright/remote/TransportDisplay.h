// The transport of a page that plays the controller's WAV file: a three-value
// slider (position between loop start and loop end, in whole seconds) and the
// elapsed / remaining, loop start and loop end texts. The slider and the
// labels belong to the page; this only writes them. The Testing tab, the
// demo page and the remote-tuning page all show their transport through it.
#pragma once

#include "roomwright/controller/MEZDelegate.h"

#include <juce_gui_basics/juce_gui_basics.h>

class TransportDisplay
{
public:
    // The playback times shown, in seconds (a 10-second stand-in without a file).
    struct Times
    {
        float length, position, loopStart, loopEnd;
    };

    // The three texts, from the times each rounded to the nearest second.
    struct Texts
    {
        juce::String centre; // elapsed and remaining time of the loop
        juce::String start;  // loop start
        juce::String end;    // loop end
    };
    static Texts texts(float position, float loopStart, float loopEnd);

    TransportDisplay(juce::Slider& slider, juce::Label& time, juce::Label& loopStart, juce::Label& loopEnd);

    // Shows the controller's playback times without notifying anyone;
    // updateRange also sets the slider's range and both loop thumbs.
    Times show(const MEZDelegate& delegate, bool updateRange);

private:
    juce::Slider& slider;
    juce::Label& time;
    juce::Label& loopStart;
    juce::Label& loopEnd;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TransportDisplay)
};
