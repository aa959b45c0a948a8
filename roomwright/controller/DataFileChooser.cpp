#include "roomwright/controller/DataFileChooser.h"

#include "roomwright/controller/MEZPreferences.h"
#include "roomwright/controller/RoomwrightApplication.h"
#include "ui/SaveFileExtension.h"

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
    return withSaveExtension(chooseDataFile(title, "*" + extension, FileRequest::Kind::save), extension);
}
