// Setwright's preferences: an XML properties file in the user's folder
// (~/.config/Corvastic/Setwright.settings), written at once on every change.
// Its keys: the start folder of the settings-file choosers and the folder
// the firmware images are read from. A hostile file is set aside unread
// (SafePropertiesFile).
#pragma once

#include "ui/SafePropertiesFile.h"

#include <juce_data_structures/juce_data_structures.h>

class ZEQPreferences : public SafePropertiesFile
{
public:
    explicit ZEQPreferences(const juce::String& applicationName);

    static juce::PropertiesFile::Options options(const juce::String& applicationName);

    // The stored folder, or the user's home folder when it no longer exists.
    juce::File getLastRootDirectory() const;
    void setLastRootDirectory(const juce::String& path);
    // The firmware folder (setwright/FirmwareImages.h); its default when unset.
    juce::File getFirmwareDirectory() const;

private:
    juce::PropertySet fallback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZEQPreferences)
};
