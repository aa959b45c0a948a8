// The editor of the 14 saved loudspeaker-microphone selections of the
// controller's working display state. Edits go into the working copy only;
// the controller's "Cancel" discards them by re-synchronising it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MEZDelegate;

class EditGroupsDialog2 : public juce::Component
{
public:
    explicit EditGroupsDialog2(MEZDelegate* delegate);

private:
    [[maybe_unused]] MEZDelegate* delegate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EditGroupsDialog2)
};
