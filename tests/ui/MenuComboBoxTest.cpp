// The combo box's popup goes through the dialog seam: the scripted dialogs see
// its items and their answer becomes the selection, notified as a user's choice.
#include "support/ScriptedDialogs.h"
#include "ui/MenuComboBox.h"

#include <gtest/gtest.h>

namespace {

struct Changes : juce::ComboBox::Listener
{
    int count = 0;
    void comboBoxChanged(juce::ComboBox*) override { ++count; }
};

// A combo box tells its listeners through a posted message, so the message loop must run before
// the count is checked.
void deliver()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

} // namespace

TEST(MenuComboBox, PopupThroughSeamSelectsAndNotifies)
{
    ScriptedDialogs dialogs;
    MenuComboBox box("box");
    box.addItem("Stereo", 1);
    box.addItem("5.1", 2);
    box.addItem("7.1", 3);
    box.setItemEnabled(3, false);
    box.setSelectedId(1, juce::dontSendNotification);
    Changes changes;
    box.addListener(&changes);

    // The answer is scripted before the popup opens. It is an item id, not an index: 2 picks
    // "5.1", which is items[1] in the request.
    dialogs.expectMenu(2);
    box.showPopup();
    deliver();

    const auto request = dialogs.last();
    ASSERT_EQ(request.kind, ScriptedDialogs::Kind::menu);
    // Asserted, because the checks below index three rows.
    ASSERT_EQ(request.items.size(), 3u);
    EXPECT_TRUE(request.items[0].ticked);
    EXPECT_FALSE(request.items[1].ticked);
    EXPECT_FALSE(request.items[2].enabled);
    EXPECT_EQ(request.items[1].text, "5.1");
    EXPECT_EQ(box.getSelectedId(), 2);
    EXPECT_EQ(changes.count, 1);
    // While the box counts its popup as open, a click would not open it again.
    EXPECT_FALSE(box.isPopupActive());
}

TEST(MenuComboBox, DismissedOrEmptyChangesNothing)
{
    ScriptedDialogs dialogs;
    MenuComboBox box;
    box.setTextWhenNoChoicesAvailable("(none)");
    Changes changes;
    box.addListener(&changes);

    // 0 is the result of a menu closed without a choice, and also the id of no selection.
    dialogs.expectMenu(0);
    box.showPopup();
    deliver();

    const auto request = dialogs.last();
    ASSERT_EQ(request.items.size(), 1u);
    EXPECT_EQ(request.items[0].text, "(none)");
    EXPECT_FALSE(request.items[0].enabled);
    EXPECT_EQ(box.getSelectedId(), 0);
    EXPECT_EQ(changes.count, 0);
}
