// The editor of the 14 saved loudspeaker-microphone selections of the
// controller's working display state. Edits go into the working copy only,
// never applied here: the caller applies them after "OK", and "Cancel"
// discards them by re-synchronising the working copy.
#pragma once

#include "ui/MenuComboBox.h"
#include "ui/MultiselectComboBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class MEZDelegate;

class EditGroupsDialog2 : public juce::Component,
                          public MultiselectComboBox::Listener,
                          public juce::Button::Listener,
                          public juce::ComboBox::Listener,
                          private juce::TextEditor::Listener
{
public:
    static constexpr int kRows = 14;

    explicit EditGroupsDialog2(MEZDelegate* delegate);

    // Fills every row from the working display state. A reference position
    // outside the row's microphone group becomes -1 there.
    void loadSelections();
    // Writes every row into the working display state; applies nothing.
    void storeSelections();

    void buttonClicked(juce::Button* button) override;
    void multiselectComboBoxChanged(MultiselectComboBox* list) override;
    // A microphone group or reference: store, then reload, so the "Ref" list
    // follows the group just chosen.
    void comboBoxChanged(juce::ComboBox* combo) override;

    // The layout is fixed and nothing of its own is drawn.
    void paint(juce::Graphics&) override {}
    void resized() override {}

private:
    struct Row
    {
        juce::ToggleButton active;
        juce::TextEditor name;
        juce::Label spkLabel;
        MultiselectComboBox speakerGroups;
        juce::Label micLabel;
        MenuComboBox micGroup;
        juce::ToggleButton mean;
        juce::Label refLabel;
        MenuComboBox reference;
    };

    void textEditorTextChanged(juce::TextEditor& editor) override;
    void loadReference(int row);

    MEZDelegate* delegate;
    std::array<Row, kRows> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EditGroupsDialog2)
};
