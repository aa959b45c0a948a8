// A short note that explains what just happened (why a value differs from
// the one typed): shown on demand, it hides itself after a few seconds, so
// it is not read later as if about a later change.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TransientNote : public juce::Label, private juce::Timer
{
public:
    // How long the note stays after each show().
    static constexpr int shownMs = 5000;

    TransientNote(const juce::String& name, const juce::String& text);
    ~TransientNote() override;

    // Shows the note for shownMs from now.
    void show();
    // Hides it at once.
    void hide();

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TransientNote)
};
