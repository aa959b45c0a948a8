#include "ui/UnsyncedSave.h"

juce::String unsyncedSaveText(const juce::String& done, const juce::String& what)
{
    return done + ", but its folder could not be written to disk, so " + what
           + " may not outlast a power cut or the removal of the medium.";
}
