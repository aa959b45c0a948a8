// The delegate as command target: the menu and key commands, their
// descriptions, enable rules and actions.
#include "setwright/ZEQDelegate.h"

#include "setwright/ZEQMainComponent.h"

namespace {

// The rows supply the list and the descriptions, while the actions sit in the switch in perform. A
// new command therefore needs both a row here and a case there.
struct CommandRow
{
    juce::CommandID id;
    const char* shortName;
    const char* description;
    const char* category;
    int key;          // 0: no default key
    int modifiers;
};

// JUCE's commandModifier is the Command key on macOS and Ctrl on other platforms.
constexpr int ctrl = juce::ModifierKeys::commandModifier;

// In the order getAllCommands gives them.
const CommandRow commandTable[] = {
    { ZEQCommandIDs::openSettings, "Open Settings ...", "Open settings for ZEQ", "General", 'O', ctrl },
    { ZEQCommandIDs::saveSettings, "Save Settings ...", "Save settings from ZEQ to file", "General", 'S', ctrl },
    { ZEQCommandIDs::saveSettingsAs, "Save Settings As ...",
      "Save settings from ZEQ to file. Always create a new settings file.", "General", 'S',
      ctrl | juce::ModifierKeys::shiftModifier },
    { ZEQCommandIDs::revertToSaved, "Revert To Saved", "Revert all parameters to previously saved ones.", "General",
      0, 0 },
    { ZEQCommandIDs::showAbout, "About ...", "", "General", 0, 0 },
    { ZEQCommandIDs::showSoundSettings, "Sound Settings", "Switch to Sound Settings", "Windows", '1', ctrl },
    { ZEQCommandIDs::showInputs, "Inputs", "Switch to Inputs", "Windows", '2', ctrl },
    { ZEQCommandIDs::showOutputs, "Outputs", "Switch to Outputs", "Windows", '3', ctrl },
    { ZEQCommandIDs::showMisc, "Misc", "Switch to Misc", "Windows", '4', ctrl },
    { ZEQCommandIDs::changeLoudspeakerSetup, "Loudspeaker Setup", "Change Loudspeaker Setup", "General", 0, 0 },
    { ZEQCommandIDs::revertZEQ, "Revert", "Revert ZEQ to its initial parameters", "General", 0, 0 },
};

// A null result means that the command is not in this table, and getCommandInfo then passes the
// question on to the application.
const CommandRow* findCommand(juce::CommandID id)
{
    for (const auto& row : commandTable)
        if (row.id == id)
            return &row;
    return nullptr;
}

} // namespace

void ZEQDelegate::getAllCommands(juce::Array<juce::CommandID>& ids)
{
    // The application's commands are appended first, so the table's rows follow them in the list.
    if (auto* app = juce::JUCEApplication::getInstance())
        app->getAllCommands(ids);
    for (const auto& row : commandTable)
        ids.add(row.id);
}

void ZEQDelegate::getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    const CommandRow* row = findCommand(id);
    if (row == nullptr) {
        if (auto* app = juce::JUCEApplication::getInstance())
            app->getCommandInfo(id, info);
        return;
    }
    // setInfo overwrites the flags with 0, and the active state is one of those flags, so
    // setActive has to come after it.
    info.setInfo(row->shortName, row->description, row->category, 0);
    if (row->key != 0)
        info.addDefaultKeypress(row->key, row->modifiers);
    bool active = true;
    // Reverting to a file needs at least one group marked in savedFlags, the loudspeaker setup
    // cannot be changed on ZEQ_MODEL_577, and the revert to initial parameters needs a connected
    // ZEQ. Commands not named here stay active.
    if (id == ZEQCommandIDs::revertToSaved)
        active = savedFlags.any();
    else if (id == ZEQCommandIDs::changeLoudspeakerSetup)
        active = getModelCode() != ZEQ_MODEL_577;
    else if (id == ZEQCommandIDs::revertZEQ)
        active = isOnline();
    info.setActive(active);
}

// True means that the command was handled here, not that it succeeded: a cancelled save, whose
// result is dropped, and a tab switch without a window also give true.
bool ZEQDelegate::perform(const InvocationInfo& info)
{
    auto selectTab = [this](int index) {
        if (mainComponent != nullptr)
            mainComponent->setCurrentTabIndex(index);
    };
    switch (info.commandID) {
        case ZEQCommandIDs::openSettings: openSettings(); break;
        case ZEQCommandIDs::saveSettings: saveSettings(); break;
        case ZEQCommandIDs::saveSettingsAs: saveSettingsAs(); break;
        case ZEQCommandIDs::revertToSaved: revertToSaved(); break;
        case ZEQCommandIDs::showAbout: showAbout(); break;
        case ZEQCommandIDs::showSoundSettings: selectTab(ZEQMainComponent::soundSettingsTab); break;
        case ZEQCommandIDs::showInputs: selectTab(ZEQMainComponent::inputsTab); break;
        case ZEQCommandIDs::showOutputs: selectTab(ZEQMainComponent::outputsTab); break;
        case ZEQCommandIDs::showMisc: selectTab(ZEQMainComponent::miscTab); break;
        case ZEQCommandIDs::changeLoudspeakerSetup: changeLoudspeakerSetup(mirror.setup.speaker); break;
        case ZEQCommandIDs::revertZEQ: revertToInitial(); break;
        default:
            // For ids outside the switch the application's own answer is returned, or false when
            // there is no application object to ask.
            if (auto* app = juce::JUCEApplication::getInstance())
                return app->perform(info);
            return false;
    }
    return true;
}
