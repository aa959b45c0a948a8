// Remote-id input: digits only, and the text the insertion would leave (the
// selection replaced at the caret) must read as at most 255.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class RemoteIDInputFilter : public juce::TextEditor::InputFilter
{
public:
    static constexpr int maximum = 255;

    juce::String filterNewText(juce::TextEditor& editor, const juce::String& newInput) override;

    // The check on the text an insertion would give.
    static bool accepts(const juce::String& current, juce::Range<int> replaced, const juce::String& newInput);
};
