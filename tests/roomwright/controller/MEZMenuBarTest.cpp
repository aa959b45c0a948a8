// The menu bar's five menus, walked item by item with the controller's
// commands registered as the start-up registers them.
#include "roomwright/controller/MEZMenuBar.h"

#include "roomwright/controller/CommandIDs.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "OfflineController.h"
#include "support/AppServices.h"
#include "support/Screens.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

// One line per item: "---" for a separator, else
// "<id in hex> <text>[ (disabled)][ (ticked)][ [keys]]".
juce::StringArray describe(const juce::PopupMenu& menu)
{
    juce::StringArray lines;
    // The iterator starts before the first item, so next() has to succeed before getItem() is
    // read; an empty menu gives an empty list.
    juce::PopupMenu::MenuItemIterator it(menu);
    while (it.next()) {
        const juce::PopupMenu::Item& item = it.getItem();
        if (item.isSeparator) {
            lines.add("---");
            continue;
        }
        // The id is printed in hex without prefix or padding: 0x200010 reads "200010" and 0x1001
        // reads "1001". The suffixes follow in a fixed order (disabled, ticked, keys), which the
        // expected strings below have to keep.
        juce::String line = juce::String::toHexString(item.itemID) + " " + item.text;
        if (!item.isEnabled)
            line << " (disabled)";
        if (item.isTicked)
            line << " (ticked)";
        // The menu shows the keys the command manager maps to the item's command.
        juce::StringArray keys;
        if (item.commandManager != nullptr)
            for (const juce::KeyPress& key : item.commandManager->getKeyMappings()->getKeyPressesAssignedToCommand(item.itemID))
                keys.add(key.getTextDescription());
        if (!keys.isEmpty())
            line << " [" << keys.joinIntoString(", ") << "]";
        lines.add(line);
    }
    return lines;
}

class MenuBarTest : public ::testing::Test
{
protected:
    // This body runs after the members below are built, so the commands are already registered
    // when the delegate goes offline.
    MenuBarTest() { startOffline(delegate); }

    // The index passed is 0 whichever menu is asked for, so the name alone has to pick the menu.
    juce::StringArray menu(const juce::String& name) { return describe(bar.getMenuForIndex(0, name)); }

    // The declaration order matters: commands is built from the services' command manager and the
    // delegate, so both must come before it and are destroyed after it.
    AppServices services;
    MEZDelegate delegate;
    RegisteredCommands commands { services.getCommandManager(), delegate };
    MEZMenuBar bar;
};

// Expected keys go through the same getTextDescription() as those in describe(), so both sides
// spell a modifier alike; commandModifier is Cmd on macOS and Ctrl elsewhere.
juce::String shortcut(char key, int modifiers)
{
    return juce::KeyPress(key, modifiers, 0).getTextDescription();
}
} // namespace

TEST_F(MenuBarTest, FiveMenusOfCommandItems)
{
    EXPECT_EQ(bar.getMenuBarNames(), juce::StringArray({"File", "Measure", "Mixer", "Window", "Help"}));
    const int ctrl = juce::ModifierKeys::commandModifier;
    const int ctrlShift = ctrl | juce::ModifierKeys::shiftModifier;

    struct Case
    {
        const char* menu;
        juce::StringArray items;
    };
    // The states are those of an offline delegate with nothing saved or measured. "Edit" is not
    // one of the bar's names, and such a name must give an empty menu.
    const Case cases[] = {
        // Seven above the separator; the report waits for a measurement.
        {"File",
         {"200010 Open Measurement ... [" + shortcut('o', ctrl) + "]",
          "200020 Save Measurement ... [" + shortcut('s', ctrl) + "]",
          "200021 Save Measurement As ... [" + shortcut('s', ctrlShift) + "]",
          "200022 Save Report ... (disabled) [" + shortcut('r', ctrl) + "]", "200024 Export .zeq",
          "200025 Import .zeq", "200023 Revert to Saved (disabled)", "---",
          "1001 Quit [" + shortcut('q', ctrl) + "]"}},
        {"Measure",
         {"2000c0 Test Sweep [" + shortcut('t', ctrl) + "]", "2000c1 Measure",
          "2000c2 Verification (disabled) [" + shortcut('m', ctrlShift) + "]"}},
        {"Mixer",
         {"200060 Compute Gains & Delays (disabled)", "---", "200050 Reset", "200051 Revert to Saved (disabled)",
          "200052 Revert to ZEQ (disabled)", "---", "2000c3 Before (disabled) [" + shortcut('\\', 0) + "]"}},
        // No items for the demo and remote pages.
        {"Window",
         {"200070 Measurement [" + shortcut('m', ctrl) + "]", "200080 Calibration [" + shortcut('k', ctrl) + "]",
          "200090 Testing [" + shortcut('a', ctrl) + "]"}},
        {"Help", {"200030 About ..."}},
        {"Edit", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(menu(c.menu), c.items) << c.menu;
}

TEST_F(MenuBarTest, ItemsFollowTheCommandsState)
{
    // The flags are written straight to the delegate; menu() asks the bar for a new menu on every
    // call, so no notification is needed. The saved project enables Revert to Saved, while the
    // lock disables Reset and Save Measurement and ticks Before.
    delegate.hasSavedProject = true;
    delegate.mixerLocked = true; // "Before" shown
    EXPECT_EQ(menu("Mixer").joinIntoString("|"),
              "200060 Compute Gains & Delays (disabled)|---|200050 Reset (disabled)|200051 Revert to Saved|"
              "200052 Revert to ZEQ (disabled)|---|2000c3 Before (ticked) [" + shortcut('\\', 0) + "]");
    EXPECT_EQ(menu("File")[1], "200020 Save Measurement ... (disabled) ["
                                   + shortcut('s', juce::ModifierKeys::commandModifier) + "]");

    delegate.mixerLocked = false;
    // With a measurement the report can be saved.
    measurementRecording = static_cast<float*>(std::calloc(16, sizeof(float)));
    EXPECT_EQ(menu("File")[3], "200022 Save Report ... [" + shortcut('r', juce::ModifierKeys::commandModifier) + "]");
    // ... and gains and delays computed.
    EXPECT_EQ(menu("Mixer").joinIntoString("|"),
              "200060 Compute Gains & Delays|---|200050 Reset|200051 Revert to Saved|"
              "200052 Revert to ZEQ (disabled)|---|2000c3 Before [" + shortcut('\\', 0) + "]");
    // The pointer is a global that outlives the fixture, so it must be null again for later tests.
    // The checks above are EXPECTs, so a mismatch still gets here.
    std::free(measurementRecording);
    measurementRecording = nullptr;
}

TEST_F(MenuBarTest, ChoosingAnItemLeavesItToTheCommandManager)
{
    // The menu is kept in a variable because the iterator points into it and would dangle on a
    // temporary.
    juce::PopupMenu file = bar.getMenuForIndex(0, "File");
    juce::PopupMenu::MenuItemIterator it(file);
    ASSERT_TRUE(it.next());
    EXPECT_EQ(it.getItem().commandManager, &services.getCommandManager());
    // JUCE invokes an item that has a command manager through that manager, so acting here as well
    // would run the command twice.
    bar.menuItemSelected(CommandIDs::openMeasurement, 0); // does nothing itself

    juce::MenuBarComponent shown(&bar);
    shown.setSize(480, 24);
    EXPECT_TRUE(screens::save(shown, "menu-bar"));
}
