// Commands, menus and the main component: the command table offline and
// online, the menus item by item, a tab key through the key mappings, the
// refresh hooks, and a screenshot of the window.
#include "SetwrightSimTest.h"

#include "setwright/ZEQMenuBar.h"
#include "support/Screens.h"

using namespace setwrighttest;

namespace {

namespace ids = ZEQCommandIDs;
// JUCE maps commandModifier to Ctrl on Windows and Linux and to Command on macOS, so the expected
// key presses follow the platform the tests run on.
constexpr int ctrl = juce::ModifierKeys::commandModifier;
constexpr int shift = juce::ModifierKeys::shiftModifier;

// One expected command. The two active flags are the opposite sense of JUCE's isDisabled bit, and
// checkCommandTable picks one of them by connection state.
struct CommandRow
{
    juce::CommandID id;
    const char* shortName;
    const char* description;
    const char* category;
    int key, modifiers; // key 0: none
    bool activeOffline, activeOnline;
};

// Row order matters: CommandTableOffline compares row i with command i + 1 of the delegate's list.
// The two active columns differ in revertZEQ alone, which needs a device; revertToSaved is off in
// both because the table is checked straight after start-up.
const CommandRow commandRows[] = {
    { ids::openSettings, "Open Settings ...", "Open settings for ZEQ", "General", 'O', ctrl, true, true },
    { ids::saveSettings, "Save Settings ...", "Save settings from ZEQ to file", "General", 'S', ctrl, true, true },
    { ids::saveSettingsAs, "Save Settings As ...", "Save settings from ZEQ to file. Always create a new settings file.",
      "General", 'S', ctrl | shift, true, true },
    { ids::revertToSaved, "Revert To Saved", "Revert all parameters to previously saved ones.", "General", 0, 0, false,
      false },
    { ids::showAbout, "About ...", "", "General", 0, 0, true, true },
    { ids::showSoundSettings, "Sound Settings", "Switch to Sound Settings", "Windows", '1', ctrl, true, true },
    { ids::showInputs, "Inputs", "Switch to Inputs", "Windows", '2', ctrl, true, true },
    { ids::showOutputs, "Outputs", "Switch to Outputs", "Windows", '3', ctrl, true, true },
    { ids::showMisc, "Misc", "Switch to Misc", "Windows", '4', ctrl, true, true },
    { ids::changeLoudspeakerSetup, "Loudspeaker Setup", "Change Loudspeaker Setup", "General", 0, 0, true, true },
    { ids::revertZEQ, "Revert", "Revert ZEQ to its initial parameters", "General", 0, 0, false, true },
};

class CommandsTest : public SetwrightSimTest
{
protected:
    // Registering fills the manager's key mappings from the default key presses, and the first
    // target receives the invoked commands. Tests that press keys or build menus call this after
    // start-up; checkCommandTable asks the delegate directly and does without it.
    void registerCommands()
    {
        commands.registerAllCommandsForTarget(&delegate());
        commands.setFirstCommandTarget(&delegate());
    }
    void checkCommandTable(bool online)
    {
        // A fresh info object for each row keeps flags and key presses from carrying over to the
        // next command.
        for (const CommandRow& row : commandRows) {
            juce::ApplicationCommandInfo info(row.id);
            delegate().getCommandInfo(row.id, info);
            EXPECT_EQ(info.shortName, row.shortName);
            EXPECT_EQ(info.description, row.description);
            EXPECT_EQ(info.categoryName, row.category);
            EXPECT_EQ((info.flags & juce::ApplicationCommandInfo::isDisabled) == 0,
                      online ? row.activeOnline : row.activeOffline)
                << row.shortName;
            if (row.key == 0) {
                EXPECT_TRUE(info.defaultKeypresses.isEmpty()) << row.shortName;
            } else {
                // The assertion guards the index on the next line. On failure it leaves this
                // helper, not the test that called it.
                ASSERT_EQ(info.defaultKeypresses.size(), 1) << row.shortName;
                EXPECT_EQ(info.defaultKeypresses[0], juce::KeyPress(row.key, row.modifiers, 0)) << row.shortName;
            }
        }
    }
    // The window hands out its content as a plain component, hence the cast. The result is
    // dereferenced at once, so the window must exist before this is called.
    ZEQMainComponent& main() { return *dynamic_cast<ZEQMainComponent*>(window->getContentComponent()); }

    ZEQControllerApplication application; // the running application, for its quit command
};

} // namespace

TEST_F(CommandsTest, CommandTableOffline)
{
    dialogs.expectAlert("Can not connect to ZEQ", 0);
    startUp();
    checkCommandTable(false);

    // JUCE's quit first, then the eleven in table order.
    juce::Array<juce::CommandID> all;
    delegate().getAllCommands(all);
    ASSERT_EQ(all.size(), 12);
    EXPECT_EQ(all[0], juce::StandardApplicationCommandIDs::quit);
    // Quit takes slot 0, so all[1] is openSettings from row 0 and all[11] is revertZEQ from row
    // 10. A new command needs a row here and both counts raised.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(all[i + 1], commandRows[i].id);
    // Null ends JUCE's chain of targets: a command the delegate does not handle is passed to
    // nobody further through it.
    EXPECT_EQ(delegate().getNextCommandTarget(), nullptr);
}

TEST_F(CommandsTest, CommandTableOnline)
{
    startOnline();
    checkCommandTable(true);
}

TEST_F(CommandsTest, MenusItemByItem)
{
    dialogs.expectAlert("Can not connect to ZEQ", 0);
    startUp();
    registerCommands();
    ZEQMenuBar bar(commands);
    EXPECT_EQ(bar.getMenuBarNames(), juce::StringArray({ "File", "ZEQ", "Window", "Help" }));

    struct MenuRow
    {
        const char* name;
        std::vector<int> ids; // 0: a separator
    };
    // "Edit" is not one of the bar's four names. Asked for at index 4, it checks that an unknown
    // menu comes back empty.
    const MenuRow menus[] = {
        { "File", { ids::openSettings, ids::saveSettings, ids::saveSettingsAs, ids::revertToSaved, 0,
                    juce::StandardApplicationCommandIDs::quit } },
        { "ZEQ", { ids::changeLoudspeakerSetup, ids::revertZEQ } },
        { "Window", { ids::showSoundSettings, ids::showInputs, ids::showOutputs, ids::showMisc } },
        { "Help", { ids::showAbout } },
        { "Edit", {} },
    };
    for (int m = 0; m < (int)std::size(menus); ++m) {
        const auto items = ScriptedDialogs::itemsOf(bar.getMenuForIndex(m, menus[m].name));
        // Equal sizes are asserted first because the loop indexes both lists with the same i.
        ASSERT_EQ(items.size(), menus[m].ids.size()) << menus[m].name;
        for (size_t i = 0; i < items.size(); ++i) {
            // Zero can mark a separator because JUCE does not allow it as a command ID.
            if (menus[m].ids[i] == 0)
                EXPECT_TRUE(items[i].separator);
            else
                EXPECT_EQ(items[i].id, menus[m].ids[i]) << menus[m].name << " " << i;
        }
    }
    // Offline "Revert" is disabled in the "ZEQ" menu, and so is "Revert To Saved" before any save.
    const auto zeq = ScriptedDialogs::itemsOf(bar.getMenuForIndex(1, "ZEQ"));
    // Positions follow the table above: in "ZEQ" 0 is the loudspeaker setup and 1 the revert; in
    // "File" 3 is revertToSaved.
    EXPECT_TRUE(zeq[0].enabled);
    EXPECT_FALSE(zeq[1].enabled);
    EXPECT_EQ(zeq[0].text, "Loudspeaker Setup");
    const auto file = ScriptedDialogs::itemsOf(bar.getMenuForIndex(0, "File"));
    EXPECT_FALSE(file[3].enabled);
}

TEST_F(CommandsTest, CtrlThreeShowsTheOutputsTab)
{
    dialogs.expectAlert("Can not connect to ZEQ", 0);
    startUp();
    registerCommands();
    ASSERT_EQ(main().getCurrentTabIndex(), 0);
    // The key goes through the mapping set to the registered command and so to the delegate. No
    // message loop runs before the tab is read, so the switch must be complete when keyPressed
    // returns.
    EXPECT_TRUE(commands.getKeyMappings()->keyPressed(juce::KeyPress('3', ctrl, 0), window.get()));
    EXPECT_EQ(main().getCurrentTabIndex(), ZEQMainComponent::outputsTab);
    EXPECT_EQ(main().getCurrentTabName(), "Outputs");
    // Index 2 is the tab now showing and has the blue background; the other three must be white,
    // so a highlight left on the first tab would fail.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(main().getTabBackgroundColour(i), juce::Colour(i == 2 ? 0xff63a8ff : 0xffffffff)) << i;

    EXPECT_TRUE(commands.getKeyMappings()->keyPressed(juce::KeyPress('4', ctrl, 0), window.get()));
    EXPECT_EQ(main().getCurrentTabName(), "Misc");
}

TEST_F(CommandsTest, HooksGiveThePagesTheDelegatesRecords)
{
    dialogs.expectAlert("Can not connect to ZEQ", 0);
    startUp();
    auto& misc = main().getControlsPage();
    // Start-up may already have refreshed the page, so later checks count from this value.
    const int before = misc.getShown().controlRefreshes;

    // A preset change reaches the Inputs page and the Misc page with the stored records.
    zeq_preset preset = delegate().getMirror().presets.preset[1];
    // The edit is made on a copy. The mirror changes when sendPreset stores it, and the pages are
    // then compared with the mirror rather than with this copy.
    std::strcpy(preset.name, "SPORT");
    delegate().sendPreset(preset, 1);
    const ZEQDeviceMirror& m = delegate().getMirror();
    EXPECT_TRUE(sameRecord(main().getInputsPage().getPresetsShown(), m.presets));
    EXPECT_TRUE(sameRecord(main().getInputsPage().getInputsShown(), m.inputs));
    EXPECT_TRUE(sameRecord(misc.getShown().presets, m.presets));
    EXPECT_TRUE(sameRecord(misc.getShown().inputs, m.inputs));
    EXPECT_TRUE(sameRecord(misc.getShown().control, m.control));
    // Exactly one refresh per change: a hook that ran twice would fail here even though the
    // records matched.
    EXPECT_EQ(misc.getShown().controlRefreshes, before + 1);

    // Null arguments stand for the delegate's records.
    main().controlChanged(nullptr, nullptr, nullptr);
    EXPECT_TRUE(sameRecord(misc.getShown().presets, m.presets));
    EXPECT_EQ(misc.getShown().controlRefreshes, before + 2);
}

TEST_F(CommandsTest, WindowScreenshot)
{
    dialogs.expectAlert("Can not connect to ZEQ", 0);
    startUp();
    registerCommands();
    window->setSize(800, 600);
    // Gives pending resize and paint messages 50 ms to run before the snapshot is taken.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    auto& tabs = main();
    ASSERT_EQ(tabs.getNumTabs(), 4);
    EXPECT_EQ(tabs.getTabNames(), juce::StringArray({ "Sound Settings", "Inputs", "Outputs", "Misc" }));
    EXPECT_EQ(tabs.getTabBarDepth(), 30);

    const auto image = tabs.createComponentSnapshot(tabs.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE(screens::save(image, "setwright_main"));
    // Page background below the tabs; the wordmark's white right of the tabs.
    EXPECT_EQ(image.getPixelAt(tabs.getWidth() / 2, tabs.getHeight() / 2), juce::Colour(0xff222222));
    // The box is 160 wide and ends 4 pixels from the right edge. At a component width of 800 it
    // spans x 636 to 796 and y 4 to 25, inside the 30-pixel tab bar.
    const juce::Rectangle<int> logoArea(tabs.getWidth() - 4 - 160, 4, 160, 30 - 9);
    int white = 0;
    // Each bright pixel adds 1. More than 100 of the 160 * 21 = 3360 must be near white, which
    // shows that the wordmark was drawn without depending on exact glyph edges.
    for (int y = logoArea.getY(); y < logoArea.getBottom(); ++y)
        for (int x = logoArea.getX(); x < logoArea.getRight(); ++x)
            white += image.getPixelAt(x, y).getBrightness() > 0.9f;
    EXPECT_GT(white, 100);
}
