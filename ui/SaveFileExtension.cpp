/*
 * Settles which file a save writes to. A chosen name that lacks the extension gets it appended,
 * and one that is empty or already has it passes through. The asking version builds on the silent
 * one, so both arrive at the same name.
 */
#include "ui/SaveFileExtension.h"

#include "ui/Dialogs.h"
#include "ui/NamedFile.h"

bool endsInExtension(const juce::File& file, const juce::String& extension)
{
    const juce::String name = file.getFileName();
    // The extension alone is no name: ".zeq" fails here for ".zeq" and so becomes ".zeq.zeq".
    if (name.length() <= extension.length())
        return false;
    return juce::File::areFileNamesCaseSensitive() ? name.endsWith(extension) : name.endsWithIgnoreCase(extension);
}

juce::File savedNameFor(const juce::File& chosen, const juce::String& extension)
{
    if (chosen == juce::File() || endsInExtension(chosen, extension))
        return chosen;
    // Appended, not put in place of what follows a dot: "measured.v2" is a
    // name, and its ".v2" no extension of ours.
    return siblingNamed(chosen, chosen.getFileName() + extension);
}

juce::File withSaveExtension(const juce::File& chosen, const juce::String& extension)
{
    const juce::File named = savedNameFor(chosen, extension);
    // An unchanged name raises no second question. Any answer but 1 yields the empty File.
    if (named != chosen && named.exists()) {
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
