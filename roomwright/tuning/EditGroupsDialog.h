// The editor of the 28 loudspeaker groups (kind 0) or microphone-position
// groups (any other kind) of the controller's working display state. Every
// edit is stored and applied at once, so the controller's "Cancel" only
// re-synchronises the working copy.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MEZDelegate;

class EditGroupsDialog : public juce::Component
{
public:
    EditGroupsDialog(MEZDelegate* delegate, int kind);

    int getKind() const noexcept { return kind; }

private:
    [[maybe_unused]] MEZDelegate* delegate;
    int kind;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EditGroupsDialog)
};
