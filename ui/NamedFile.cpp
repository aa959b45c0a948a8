/*
 * Joins the folder's path, a separator and the name as text, without the toolkit's path parsing.
 */
#include "ui/NamedFile.h"

juce::File fileNamed(const juce::File& folder, const juce::String& name)
{
    return juce::File::createFileWithoutCheckingPath(juce::File::addTrailingSeparator(folder.getFullPathName()) + name);
}

juce::File siblingNamed(const juce::File& file, const juce::String& name)
{
    return fileNamed(file.getParentDirectory(), name);
}
