// A label that holds a value the user may type. An edit whose text does not
// read as a value is dropped as Escape drops it: the old text stays and no
// listener hears of the edit, so nothing is sent. A decimal comma is taken as
// a point. Slider text boxes (made by the look-and-feel) and the editable
// value labels (LabelValue) are of it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ValueEntryLabel : public juce::Label
{
public:
    using juce::Label::Label;

    // Whether typed text reads wholly as a number: after leading blanks and
    // '+' signs (each maybe followed by blanks), an optional '-', digits with
    // at most one decimal point or comma, then nothing but blanks and the
    // field's unit (any case, blanks around it ignored). With the unit " ms":
    // "12 ms", "12", "+3", "-.5", "1,5" read; "abc", "-", "- 3", "nan", "1e1",
    // "12abc", "2k", "12 dB" do not.
    static bool readsAsNumber(const juce::String& text, const juce::String& unit = {});
    // The text without the leading blanks and '+' signs a number may carry.
    static juce::String withoutLeadingSigns(const juce::String& text);
    // The text with a decimal comma made a point, as the number readers want it.
    static juce::String withDecimalPoint(const juce::String& text);

protected:
    // Whether the typed text gives the field a value; by default when it
    // reads as a number followed at most by the field's unit.
    virtual bool readsAsValue(const juce::String& text) const;
    // The unit the field shows after its number; none by default.
    virtual juce::String valueUnit() const;

    // Return, and the focus leaving the editor, end the edit here.
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    // Any other end of the edit (hideEditor) passes here first.
    void editorAboutToBeHidden(juce::TextEditor* editor) override;

private:
    // Puts the shown text back into the editor when its text gives no value,
    // and turns a decimal comma into a point when it does.
    void settleTyped(juce::TextEditor& editor);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ValueEntryLabel)
};
