// Network-name input: each insertion is cut to 14 bytes of UTF-8 (at a whole
// character) and passed through the device's character set, upper case.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZEQTextInputFilter : public juce::TextEditor::InputFilter
{
public:
    static constexpr int bufferSize = 15; // with the terminator

    juce::String filterNewText(juce::TextEditor& editor, const juce::String& newInput) override;
};
