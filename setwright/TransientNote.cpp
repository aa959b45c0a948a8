/*
 * Ties the label's visibility to a timer: each show() restarts the full countdown, and the first
 * tick hides the note and stops the timer.
 */
#include "setwright/TransientNote.h"

TransientNote::TransientNote(const juce::String& name, const juce::String& text) : juce::Label(name, text)
{
    setVisible(false);
}

TransientNote::~TransientNote()
{
    stopTimer();
}

void TransientNote::show()
{
    setVisible(true);
    startTimer(shownMs);
}

void TransientNote::hide()
{
    stopTimer();
    setVisible(false);
}

void TransientNote::timerCallback()
{
    hide();
}
