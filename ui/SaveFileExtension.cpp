#include "ui/SaveFileExtension.h"

#include "ui/Dialogs.h"

juce::File withSaveExtension(const juce::File& chosen, const juce::String& extension)
{
    if (chosen == juce::File() || chosen.getFileExtension().isNotEmpty())
        return chosen;
    const juce::File named = chosen.withFileExtension(extension);
    if (named.exists()) {
        AlertRequest request;
        request.icon = juce::MessageBoxIconType::WarningIcon;
        request.title = "File already exists";
        request.message = "There's already a file called: " + named.getFullPathName()
                          + "\n\nAre you sure you want to overwrite it?";
        request.buttons = { { "Overwrite", 1, {} }, { "Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey) } };
        if (Dialogs::get().alert(request) != 1)
            return {};
    }
    return named;
}
