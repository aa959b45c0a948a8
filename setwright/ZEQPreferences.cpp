/*
 * Sets the options of the properties file and turns its stored folder paths into usable juce::File
 * values. The setter stores its text unchecked, so the getters do the checking each time they
 * read. Where the text is unusable they return a default folder instead of reporting an error.
 */
#include "setwright/ZEQPreferences.h"

#include "setwright/FirmwareImages.h"

namespace {
const char* const lastRootDirectoryKey = "lastRootDirectory";
const char* const firmwareDirectoryKey = "firmwareDirectory";

juce::File home()
{
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory);
}
} // namespace

juce::PropertiesFile::Options ZEQPreferences::options(const juce::String& applicationName)
{
    juce::PropertiesFile::Options o;
    o.applicationName = applicationName;
    o.filenameSuffix = "settings";
    // JUCE puts the file at ~/<folderName>/ on Linux.
    o.folderName = ".config/Corvastic";
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    o.millisecondsBeforeSaving = 0;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = nullptr;
    return o;
}

ZEQPreferences::ZEQPreferences(const juce::String& applicationName)
    : SafePropertiesFile(options(applicationName))
{
    // A key missing from the file is looked up here, so getValue gives the home folder until one
    // is stored.
    fallback.setValue(lastRootDirectoryKey, home().getFullPathName());
    setFallbackPropertySet(&fallback);
}

juce::File ZEQPreferences::getLastRootDirectory() const
{
    const juce::String path = getValue(lastRootDirectoryKey);
    // juce::File expects an absolute path, so empty or relative text is turned away before a File
    // is built from it.
    if (!juce::File::isAbsolutePath(path))
        return home();
    const juce::File folder(path);
    return folder.isDirectory() ? folder : home();
}

void ZEQPreferences::setLastRootDirectory(const juce::String& path)
{
    setValue(lastRootDirectoryKey, path);
}

juce::File ZEQPreferences::getFirmwareDirectory() const
{
    // Only the form of the path is checked: an absolute path to a folder that does not exist is
    // returned as it is.
    const juce::String path = getValue(firmwareDirectoryKey);
    return juce::File::isAbsolutePath(path) ? juce::File(path) : FirmwareImages::defaultFolder();
}
