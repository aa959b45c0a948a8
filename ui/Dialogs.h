// The one seam for everything that asks the user: alert boxes, file choosers
// and popup menus. Both programs call Dialogs::get(); tests install a scripted
// implementation so nothing blocks on a person.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

struct AlertButton
{
    juce::String text;
    int result = 0;
    juce::KeyPress key; // e.g. Escape for "Cancel"; empty for none
};

struct AlertRequest
{
    std::optional<juce::MessageBoxIconType> icon; // none: no icon
    juce::String title;
    juce::String message;
    std::vector<AlertButton> buttons;
    juce::Component* custom = nullptr; // shown inside the box; owned by the caller
};

struct FileRequest
{
    enum class Kind { open, save, folder };
    juce::String title;
    juce::File start;
    juce::String pattern; // e.g. "*.zeqc"
    Kind kind = Kind::open;
    bool warnAboutOverwriting = true;
};

class Dialogs
{
public:
    virtual ~Dialogs() = default;

    // Shows a modal box; returns the result of the button pressed (0 when dismissed).
    virtual int alert(const AlertRequest& request) = 0;
    // Returns the chosen file or folder; an empty File when cancelled.
    virtual juce::File chooseFile(const FileRequest& request) = 0;
    // Shows a menu and returns the chosen item id, 0 when dismissed.
    virtual int showMenu(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) = 0;
    // Shows a menu and calls back with the chosen id (0 when dismissed).
    virtual void showMenuAsync(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                               std::function<void(int)> callback) = 0;

    // The installed implementation; the JUCE one unless set() installed another.
    static Dialogs& get();
    // Installs an implementation (not owned); nullptr restores the JUCE one.
    static void set(Dialogs* dialogs);
};
