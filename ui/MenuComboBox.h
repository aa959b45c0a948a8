// A juce::ComboBox whose popup goes through the dialog seam, so every menu the
// programs show can be answered in tests. Pages use it wherever they would
// use a plain combo box.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MenuComboBox : public juce::ComboBox
{
public:
    explicit MenuComboBox(const juce::String& componentName = {});

    // Shows the items (the selected one ticked) through Dialogs::get();
    // a chosen item becomes the selection and notifies as a user's choice does.
    void showPopup() override;

private:
    juce::PopupMenu::Options popupOptions();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MenuComboBox)
};
