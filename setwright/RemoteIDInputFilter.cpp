/*
 * Judges an edit of the remote-id field by the whole text it would leave, and drops the insertion
 * entirely when that text fails.
 */
#include "setwright/RemoteIDInputFilter.h"

bool RemoteIDInputFilter::accepts(const juce::String& current, juce::Range<int> replaced, const juce::String& newInput)
{
    if (!newInput.containsOnly("0123456789"))
        return false;
    const juce::String result = current.substring(0, replaced.getStart()) + newInput + current.substring(replaced.getEnd());
    // Leading zeros never make a number larger; anything longer than that is over.
    const juce::String digits = result.trimCharactersAtStart("0");
    // The length test comes first, so a long run of digits never reaches the integer conversion.
    // "0025" with "5" appended reads as 255 and passes; an empty result counts as 0.
    return digits.length() <= 3 && digits.getIntValue() <= maximum;
}

juce::String RemoteIDInputFilter::filterNewText(juce::TextEditor& editor, const juce::String& newInput)
{
    // Without a selection, the insertion replaces an empty range at the caret.
    juce::Range<int> replaced = editor.getHighlightedRegion();
    if (replaced.isEmpty())
        replaced = juce::Range<int>::emptyRange(editor.getCaretPosition());
    return accepts(editor.getText(), replaced, newInput) ? newInput : juce::String();
}
