#include "ui/ValueEntryLabel.h"

namespace {

bool isBlank(juce::juce_wchar c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

bool isDigit(juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

} // namespace

juce::String ValueEntryLabel::withoutLeadingSigns(const juce::String& text)
{
    int i = 0;
    while (i < text.length() && (isBlank(text[i]) || text[i] == '+'))
        ++i;
    return text.substring(i);
}

bool ValueEntryLabel::readsAsNumber(const juce::String& text)
{
    const juce::String t = withoutLeadingSigns(text);
    int i = t[0] == '-' ? 1 : 0;
    if (t[i] == '.')
        ++i;
    return isDigit(t[i]);
}

bool ValueEntryLabel::readsAsValue(const juce::String& text) const
{
    return readsAsNumber(text);
}

void ValueEntryLabel::dropUnreadable(juce::TextEditor& editor)
{
    if (!readsAsValue(editor.getText()))
        editor.setText(getText(), false);
}

void ValueEntryLabel::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    dropUnreadable(editor);
    juce::Label::textEditorReturnKeyPressed(editor);
}

void ValueEntryLabel::editorAboutToBeHidden(juce::TextEditor* editor)
{
    if (editor != nullptr)
        dropUnreadable(*editor);
    juce::Label::editorAboutToBeHidden(editor);
}
