// A label that holds a value the user may type. An edit whose text does not
// read as a value is dropped as Escape drops it: the old text stays and no
// listener hears of the edit, so nothing is sent. Slider text boxes (made by
// the look-and-feel) and the editable value labels (LabelValue) are of it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ValueEntryLabel : public juce::Label
{
public:
    using juce::Label::Label;

    // Whether typed text reads as a number: after leading blanks and '+'
    // signs (each maybe followed by blanks) it starts with a digit, or with
    // '-' or '.' and then a digit. "12 ms", "+3", "-.5" read; "abc", "-",
    // "- 3", "nan" do not. What follows the number (a unit) does not matter.
    static bool readsAsNumber(const juce::String& text);
    // The text without the leading blanks and '+' signs a number may carry.
    static juce::String withoutLeadingSigns(const juce::String& text);

protected:
    // Whether the typed text gives the field a value; by default when it
    // reads as a number.
    virtual bool readsAsValue(const juce::String& text) const;

    // Return, and the focus leaving the editor, end the edit here.
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    // Any other end of the edit (hideEditor) passes here first.
    void editorAboutToBeHidden(juce::TextEditor* editor) override;

private:
    // Puts the shown text back into the editor when its text gives no value.
    void dropUnreadable(juce::TextEditor& editor);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ValueEntryLabel)
};
