/*
 * Turns a title and a pattern into a FileRequest and hands it to the shared dialogs. The two save
 * choosers build the same request but differ in the overwrite warning and in the helper that
 * completes the name afterwards.
 */
#include "roomwright/controller/DataFileChooser.h"

#include "roomwright/controller/MEZPreferences.h"
#include "roomwright/controller/RoomwrightApplication.h"
#include "ui/SaveFileExtension.h"

namespace
{
juce::File chooseIn(const juce::String& title, const juce::String& pattern, FileRequest::Kind kind, bool warn)
{
    FileRequest request;
    request.title = title;
    request.start = RoomwrightApplication::getPreferences().getLastDataFileDirectory();
    request.pattern = pattern;
    request.kind = kind;
    request.warnAboutOverwriting = warn;
    return Dialogs::get().chooseFile(request);
}
} // namespace

juce::File chooseDataFile(const juce::String& title, const juce::String& pattern, FileRequest::Kind kind)
{
    return chooseIn(title, pattern, kind, true);
}

juce::File chooseDataFileToSave(const juce::String& title, const juce::String& extension)
{
    // For ".zeqc" the chooser filters by "*.zeqc"; the name is completed only once it has
    // returned.
    return withSaveExtension(chooseDataFile(title, "*" + extension, FileRequest::Kind::save), extension);
}

juce::File chooseDataFileToSaveUnasked(const juce::String& title, const juce::String& extension)
{
    return savedNameFor(chooseIn(title, "*" + extension, FileRequest::Kind::save, false), extension);
}
