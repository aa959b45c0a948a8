// The editor of the 28 loudspeaker groups (kind 0) or microphone-position
// groups (any other kind) of the controller's working display state, shown
// 14 at a time on two pages. Toggle clicks and member-list changes store the
// whole page and apply it at once, so the controller's "Cancel" only
// re-synchronises the working copy. Names are written as they are typed and
// applied with the next store or by the caller after the window closes.
#pragma once

#include "roomwright/controller/ProjectState.h"
#include "ui/MenuComboBox.h"
#include "ui/MultiselectComboBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>

class MEZDelegate;

class EditGroupsDialog : public juce::Component,
                         public MultiselectComboBox::Listener,
                         public juce::Button::Listener,
                         public juce::ComboBox::Listener,
                         private juce::TextEditor::Listener
{
public:
    static constexpr int kRows = 14;

    EditGroupsDialog(MEZDelegate* delegate, int kind);

    int getKind() const noexcept { return kind; }

    // Fills the rows of the current page from the working group table.
    void loadGroups();
    // Writes the rows of the current page into the working group table and
    // applies the working display state once.
    void storeGroups();

    void buttonClicked(juce::Button* button) override;
    void multiselectComboBoxChanged(MultiselectComboBox* list) override;
    // The page combo loads the other page; nothing is stored first.
    void comboBoxChanged(juce::ComboBox* combo) override;

    // The layout is fixed and nothing of its own is drawn.
    void paint(juce::Graphics&) override {}
    void resized() override {}

private:
    struct Row
    {
        juce::ToggleButton active;
        juce::TextEditor name;
        juce::Label label;
        MultiselectComboBox members;
    };

    void textEditorTextChanged(juce::TextEditor& editor) override;

    int firstGroup() const;
    int memberCount() const;
    int32_t* activeFlags();
    char (*groupNames())[kNameSize];
    uint64_t* masks();
    const char (*memberNames())[kNameSize];

    MEZDelegate* delegate;
    int kind;
    std::array<Row, kRows> rows;
    MenuComboBox page;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EditGroupsDialog)
};
