// Roomwright's per-user settings: last used folders, chosen sound devices,
// the main window's bounds and the two OSC endpoints. Every value is saved
// the moment it is set. A key the file lacks is read from the store's own
// fallback set of defaults, and only then from the getter's default. A write
// that fails keeps the old file (SafePropertiesFile).
#pragma once

#include "ui/SafePropertiesFile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

class MEZPreferences : public SafePropertiesFile
{
public:
    // Compressed binary in ~/.config/<fixed folder>/<fixed name>.bin, saved at once.
    static juce::PropertiesFile::Options getStorageOptions();

    explicit MEZPreferences(const juce::PropertiesFile::Options& options = getStorageOptions());
    ~MEZPreferences() override;

    // Folders: the stored one when it exists, else the home folder.
    juce::File getLastDataFileDirectory();
    void setLastDataFileDirectory(const juce::File& folder);
    juce::File getLastAudioFileDirectory();
    void setLastAudioFileDirectory(const juce::File& folder);
    juce::File getLastAuralizationFileDirectory();
    void setLastAuralizationFileDirectory(const juce::File& folder);
    juce::File getLastDEMOdirectory();
    void setLastDEMOdirectory(const juce::File& folder);
    juce::File getLastZOKAdirectory();
    void setLastZOKAdirectory(const juce::File& folder);

    // Main window bounds; -1 when never stored.
    int getLastWindowWidth();
    void setLastWindowWidth(int width);
    int getLastWindowHeight();
    void setLastWindowHeight(int height);
    int getLastWindowX();
    void setLastWindowX(int x);
    int getLastWindowY();
    void setLastWindowY(int y);

    // OSC endpoints; ports as decimal text.
    juce::String getLastIPAddress();
    void setLastIPAddress(const juce::String& address);
    juce::String getLastSendPort();
    void setLastSendPort(const juce::String& port);
    juce::String getLastReceivePort();
    void setLastReceivePort(const juce::String& port);
    juce::String getLastIPAddress2();
    void setLastIPAddress2(const juce::String& address);
    juce::String getLastSendPort2();
    void setLastSendPort2(const juce::String& port);
    juce::String getLastReceivePort2();
    void setLastReceivePort2(const juce::String& port);

    // Names of the chosen sound devices; empty when none was chosen.
    juce::String getSoundInputKey();
    void setSoundInputKey(const juce::String& name);
    juce::String getSoundOutputKey();
    void setSoundOutputKey(const juce::String& name);
    juce::String getSoundOutputHpKey();
    void setSoundOutputHpKey(const juce::String& name);

private:
    juce::File getFolder(const juce::StringRef key);

    std::unique_ptr<juce::PropertySet> fallback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MEZPreferences)
};
