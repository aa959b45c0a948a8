/*
 * Builds the popup from the combo box's own items, hands it to Dialogs and turns the answer, which
 * arrives later in a callback, into the selection.
 */
#include "ui/MenuComboBox.h"

#include "ui/Dialogs.h"

MenuComboBox::MenuComboBox(const juce::String& componentName) : juce::ComboBox(componentName) {}

juce::PopupMenu::Options MenuComboBox::popupOptions()
{
    // The look-and-feel places the menu against the box's text label.
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            return getLookAndFeel().getOptionsForComboBoxPopupMenu(*this, *label);
    return juce::PopupMenu::Options().withTargetComponent(this).withMinimumWidth(getWidth());
}

void MenuComboBox::showPopup()
{
    juce::PopupMenu menu(*getRootMenu());
    if (menu.getNumItems() > 0)
    {
        const int selected = getSelectedId();
        for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        {
            auto& item = it.getItem();
            // Entries without an id, such as separators, carry 0, which is also what
            // getSelectedId() returns with nothing selected; without this test they would be
            // ticked then.
            if (item.itemID != 0)
                item.isTicked = item.itemID == selected;
        }
    }
    else
    {
        menu.addItem(1, getTextWhenNoChoicesAvailable(), false, false);
    }
    menu.setLookAndFeel(&getLookAndFeel());

    Dialogs::get().showMenuAsync(menu, popupOptions(),
                                 [safe = juce::Component::SafePointer<MenuComboBox>(this)](int result) {
                                     // The box may have been deleted while its menu was open.
                                     if (safe == nullptr)
                                         return;
                                     // Runs for a dismissed menu (0) too, so that the base class
                                     // no longer counts its popup as open.
                                     safe->hidePopup();
                                     if (result != 0)
                                         safe->setSelectedId(result);
                                 });
}
