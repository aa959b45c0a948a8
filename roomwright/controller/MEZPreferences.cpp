/*
 * Stores each setting as text under a fixed key of a JUCE properties file and offers it through
 * typed getters and setters. The constructor builds a set of defaults and hands it to the base
 * class, which consults it whenever the file lacks a key; the destructor takes it away again.
 * Folder getters share one helper that checks the stored path before it is used, while the other
 * getters return the stored value as it is.
 */
#include "roomwright/controller/MEZPreferences.h"

namespace
{
// Fixed names that say nothing about the program.
const char* const kStoreName = "q7mwr4";
// Relative: on Linux JUCE resolves it against the home folder, so the leading ".config/" has to be
// part of it.
const char* const kStoreFolder = ".config/x3kd9p";

// These strings are the keys in the saved file. Changing one, even in upper or lower case, leaves
// the value stored under the old spelling unread.
const char* const kLastDataFileDirectory = "lastDataFileDirectory";
const char* const kLastAudioFileDirectory = "lastAudioFileDirectory";
const char* const kLastAuralizationFileDirectory = "lastAuralizationFileDirectory";
const char* const kLastDEMOdirectory = "lastDEMOdirectory";
const char* const kLastZOKAdirectory = "lastZOKAdirectory";
const char* const kLastWindowWidth = "lastWindowWidth";
const char* const kLastWindowHeight = "lastWindowHeight";
const char* const kLastWindowX = "lastWindowX";
const char* const kLastWindowY = "lastWindowY";
const char* const kLastIPAddress = "lastIPAddress";
const char* const kLastSendPort = "lastSendPort";
const char* const kLastReceivePort = "lastReceivePort";
const char* const kLastIPAddress2 = "lastIPAddress2";
const char* const kLastSendPort2 = "lastSendPort2";
const char* const kLastReceivePort2 = "lastReceivePort2";
// The three sound keys get no entry in makeDefaults, so for them the getter's own default answers.
const char* const kSoundInputKey = "soundInputKey";
const char* const kSoundOutputKey = "soundOutputKey";
const char* const kSoundOutputHpKey = "soundOutputHpKey";

// Nothing leaves the machine until the user gives an address.
const char* const kLocalAddress = "127.0.0.1";

std::unique_ptr<juce::PropertySet> makeDefaults()
{
    // False makes the keys case-sensitive, as in getStorageOptions, so both sets match a key the
    // same way.
    auto defaults = std::make_unique<juce::PropertySet>(false);
    // "~" passes the path test in getFolder and is expanded to the home folder there.
    for (const char* key : {kLastDataFileDirectory, kLastAudioFileDirectory, kLastAuralizationFileDirectory,
                            kLastDEMOdirectory, kLastZOKAdirectory})
        defaults->setValue(key, "~");
    // The same -1 as the getters' default, so "never stored" looks alike whichever of the two
    // answers.
    for (const char* key : {kLastWindowWidth, kLastWindowHeight, kLastWindowX, kLastWindowY})
        defaults->setValue(key, "-1");
    defaults->setValue(kLastIPAddress, kLocalAddress);
    // The number is kept as text, so getLastSendPort returns "8001".
    defaults->setValue(kLastSendPort, 8001);
    defaults->setValue(kLastReceivePort, 9001);
    defaults->setValue(kLastIPAddress2, kLocalAddress);
    defaults->setValue(kLastSendPort2, 8002);
    defaults->setValue(kLastReceivePort2, 9002);
    return defaults;
}
} // namespace

juce::PropertiesFile::Options MEZPreferences::getStorageOptions()
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    options.filenameSuffix = "bin";
    options.applicationName = kStoreName;
    options.folderName = kStoreFolder;
    // Read by JUCE on macOS only, where it names the folder below Library.
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    // Zero makes JUCE save inside the call that changed a value; a positive number would start a
    // timer, and a negative one would leave saving to explicit calls.
    options.millisecondsBeforeSaving = 0;
    // No lock is shared with other processes while the file is read or written.
    options.processLock = nullptr;
    return options;
}

MEZPreferences::MEZPreferences(const juce::PropertiesFile::Options& options)
    : SafePropertiesFile(options)
{
    const juce::ScopedLock lock(getLock());
    fallback = makeDefaults();
    // The base keeps a plain pointer and does not own the set, so the fallback member must stay
    // alive and unreplaced until the destructor detaches it.
    setFallbackPropertySet(fallback.get());
}

MEZPreferences::~MEZPreferences()
{
    // Writes out what is still pending while the object is whole.
    saveIfNeeded();
    const juce::ScopedLock lock(getLock());
    // Members are destroyed before the base class. Without this the base would still point at the
    // deleted set.
    setFallbackPropertySet(nullptr);
}

// Turns a stored path into a folder that can be opened at once. For example, "~/Rooms" is expanded
// and returned if it exists, while "Rooms" gives the home folder. The stored text is not changed,
// so a folder that is missing now is found again once it is back.
juce::File MEZPreferences::getFolder(const juce::StringRef key)
{
    const juce::String path = getValue(key, "~");
    // Only an absolute or home-relative path names a place; anything else is not ours.
    if (path.startsWithChar('~') || juce::File::isAbsolutePath(path)) {
        // Built only after the test above: juce::File asserts on a relative path in debug builds
        // and otherwise resolves it against the current directory.
        const juce::File folder(path);
        if (folder.exists())
            return folder;
    }
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory);
}

juce::File MEZPreferences::getLastDataFileDirectory() { return getFolder(kLastDataFileDirectory); }
// An empty File stores an empty path, which getFolder later answers with the home folder.
void MEZPreferences::setLastDataFileDirectory(const juce::File& f) { setValue(kLastDataFileDirectory, f.getFullPathName()); }
juce::File MEZPreferences::getLastAudioFileDirectory() { return getFolder(kLastAudioFileDirectory); }
void MEZPreferences::setLastAudioFileDirectory(const juce::File& f) { setValue(kLastAudioFileDirectory, f.getFullPathName()); }
juce::File MEZPreferences::getLastAuralizationFileDirectory() { return getFolder(kLastAuralizationFileDirectory); }
void MEZPreferences::setLastAuralizationFileDirectory(const juce::File& f) { setValue(kLastAuralizationFileDirectory, f.getFullPathName()); }
juce::File MEZPreferences::getLastDEMOdirectory() { return getFolder(kLastDEMOdirectory); }
void MEZPreferences::setLastDEMOdirectory(const juce::File& f) { setValue(kLastDEMOdirectory, f.getFullPathName()); }
juce::File MEZPreferences::getLastZOKAdirectory() { return getFolder(kLastZOKAdirectory); }
void MEZPreferences::setLastZOKAdirectory(const juce::File& f) { setValue(kLastZOKAdirectory, f.getFullPathName()); }

int MEZPreferences::getLastWindowWidth() { return getIntValue(kLastWindowWidth, -1); }
// Setting the value already stored counts as no change, so JUCE does not save for it.
void MEZPreferences::setLastWindowWidth(int v) { setValue(kLastWindowWidth, v); }
int MEZPreferences::getLastWindowHeight() { return getIntValue(kLastWindowHeight, -1); }
void MEZPreferences::setLastWindowHeight(int v) { setValue(kLastWindowHeight, v); }
int MEZPreferences::getLastWindowX() { return getIntValue(kLastWindowX, -1); }
void MEZPreferences::setLastWindowX(int v) { setValue(kLastWindowX, v); }
int MEZPreferences::getLastWindowY() { return getIntValue(kLastWindowY, -1); }
void MEZPreferences::setLastWindowY(int v) { setValue(kLastWindowY, v); }

juce::String MEZPreferences::getLastIPAddress() { return getValue(kLastIPAddress, "~"); }
void MEZPreferences::setLastIPAddress(const juce::String& v) { setValue(kLastIPAddress, v); }
juce::String MEZPreferences::getLastSendPort() { return getValue(kLastSendPort, "8001"); }
// The text is stored as given, without a check that it is a number.
void MEZPreferences::setLastSendPort(const juce::String& v) { setValue(kLastSendPort, v); }
juce::String MEZPreferences::getLastReceivePort() { return getValue(kLastReceivePort, "9001"); }
void MEZPreferences::setLastReceivePort(const juce::String& v) { setValue(kLastReceivePort, v); }
// The second endpoint has its own three keys, so changing it leaves the first one alone.
juce::String MEZPreferences::getLastIPAddress2() { return getValue(kLastIPAddress2, "~"); }
void MEZPreferences::setLastIPAddress2(const juce::String& v) { setValue(kLastIPAddress2, v); }
juce::String MEZPreferences::getLastSendPort2() { return getValue(kLastSendPort2, "8002"); }
void MEZPreferences::setLastSendPort2(const juce::String& v) { setValue(kLastSendPort2, v); }
juce::String MEZPreferences::getLastReceivePort2() { return getValue(kLastReceivePort2, "9002"); }
void MEZPreferences::setLastReceivePort2(const juce::String& v) { setValue(kLastReceivePort2, v); }

juce::String MEZPreferences::getSoundInputKey() { return getValue(kSoundInputKey, ""); }
void MEZPreferences::setSoundInputKey(const juce::String& v) { setValue(kSoundInputKey, v); }
juce::String MEZPreferences::getSoundOutputKey() { return getValue(kSoundOutputKey, ""); }
void MEZPreferences::setSoundOutputKey(const juce::String& v) { setValue(kSoundOutputKey, v); }
juce::String MEZPreferences::getSoundOutputHpKey() { return getValue(kSoundOutputHpKey, ""); }
void MEZPreferences::setSoundOutputHpKey(const juce::String& v) { setValue(kSoundOutputHpKey, v); }
