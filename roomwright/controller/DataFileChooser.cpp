#include "roomwright/controller/DataFileChooser.h"

#include "roomwright/controller/MEZPreferences.h"
#include "roomwright/controller/RoomwrightApplication.h"

juce::File chooseDataFile(const juce::String& title, const juce::String& pattern, FileRequest::Kind kind)
{
    FileRequest request;
    request.title = title;
    request.start = RoomwrightApplication::getPreferences().getLastDataFileDirectory();
    request.pattern = pattern;
    request.kind = kind;
    request.warnAboutOverwriting = true;
    return Dialogs::get().chooseFile(request);
}

juce::File chooseDataFileToSave(const juce::String& title, const juce::String& extension)
{
    const juce::File chosen = chooseDataFile(title, "*" + extension, FileRequest::Kind::save);
    if (chosen == juce::File() || chosen.getFileExtension().isNotEmpty())
        return chosen;
    const juce::File named = chosen.withFileExtension(extension);
    // The chooser warned about the name as typed, not about this one.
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
