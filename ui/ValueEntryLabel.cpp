/*
 * Checks what was typed into a label before the framework takes it over. Text that does not read
 * as a number, with or without the unit, gives way to the label's present text; a decimal comma
 * becomes a point.
 */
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

bool ValueEntryLabel::readsAsNumber(const juce::String& text, const juce::String& unit)
{
    const juce::String t = withoutLeadingSigns(text);
    int i = t[0] == '-' ? 1 : 0;
    int digits = 0;
    bool separator = false;
    // With unit "dB", "+1,5 dB" gives two digits and one separator, leaving "dB", which passes.
    // "1,234.5" stops at the second separator and leaves ".5", which is refused.
    for (;; ++i) {
        if (isDigit(t[i]))
            ++digits;
        else if ((t[i] == '.' || t[i] == ',') && !separator)
            separator = true;
        else
            break;
    }
    // A lone "-" or "." is no number, nor is empty text.
    if (digits == 0)
        return false;
    const juce::String rest = t.substring(i).trim();
    return rest.isEmpty() || rest.equalsIgnoreCase(unit.trim());
}

juce::String ValueEntryLabel::withDecimalPoint(const juce::String& text)
{
    return text.replaceCharacter(',', '.');
}

bool ValueEntryLabel::readsAsValue(const juce::String& text) const
{
    return readsAsNumber(text, valueUnit());
}

juce::String ValueEntryLabel::valueUnit() const
{
    return {};
}

void ValueEntryLabel::settleTyped(juce::TextEditor& editor)
{
    const juce::String typed = editor.getText();
    // getText() is the label's stored text, not the editor's.
    if (!readsAsValue(typed))
        editor.setText(getText(), false);
    else if (typed.containsChar(','))
        editor.setText(withDecimalPoint(typed), false);
}

void ValueEntryLabel::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    // Must come before the base call, which reads the editor's text.
    settleTyped(editor);
    juce::Label::textEditorReturnKeyPressed(editor);
}

void ValueEntryLabel::editorAboutToBeHidden(juce::TextEditor* editor)
{
    if (editor != nullptr)
        settleTyped(*editor);
    juce::Label::editorAboutToBeHidden(editor);
}
