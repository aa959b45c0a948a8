// Setwright's one holder of the device connection and its command target.
// It owns the device mirror, opens and closes the link, reads every setting
// at start-up, sends the pages' edits and performs the menu commands. Pages
// reach the device only through it.
//
// Member definitions live one file per concern: ZEQDelegate.cpp (life cycle
// and accessors), ZEQDelegateConnection.cpp, ZEQDelegateChannels.cpp,
// ZEQDelegateSends.cpp, ZEQDelegateCommands.cpp, ZEQDelegateFiles.cpp and
// ZEQDelegateFirmware.cpp.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <initializer_list>

#include "setwright/ZEQDeviceMirror.h"

class FirmwareImages;
class ZEQMainComponent;
class ZEQOpenSettingsDialog;
class ZEQPreferences;

namespace ZEQCommandIDs {
enum
{
    openSettings = 0x200010,
    saveSettings = 0x200020,
    saveSettingsAs = 0x200021,
    revertToSaved = 0x200022,
    showAbout = 0x200030,
    showSoundSettings = 0x200040,
    showInputs = 0x200050,
    showOutputs = 0x200060,
    showMisc = 0x200070,
    changeLoudspeakerSetup = 0x200080,
    revertZEQ = 0x200081
};
} // namespace ZEQCommandIDs

class ZEQDelegate : public juce::ApplicationCommandTarget
{
public:
    // The settings groups a settings file or the start-up read gives.
    struct Snapshot
    {
        zeq_control control {};
        zeq_presets presets {};
        zeq_inputs inputs {};
        zeq_calibration calibration {};
        zeq_setup setup {};
        zeq_adhoc adhoc {}; // the initial snapshot only
    };
    struct SavedFlags
    {
        bool control = false, presets = false, inputs = false, calibration = false, setup = false;
        bool any() const { return control || presets || inputs || calibration || setup; }
    };

    ZEQDelegate();
    ~ZEQDelegate() override;

    // Called with whether a device is open whenever the window title must show it.
    void setTitleHandler(std::function<void(bool online)> handler) { titleHandler = std::move(handler); }
    // Called with the current settings file's name when the title must show it.
    void setFileTitleHandler(std::function<void(const juce::String&)> handler) { fileTitleHandler = std::move(handler); }
    // Where the settings-file choosers start; none: the home folder.
    void setPreferences(ZEQPreferences* p) { preferences = p; }

    // ---- Connection (ZEQDelegateConnection.cpp) ----
    bool openDevice();
    void closeDevice();
    // The communication-error loop: Retry reopens, "Go to Offline Mode" stays offline.
    void handleCommError();
    // The start-up connection with its version and power checks; true in every case.
    bool connect();
    // Reads every group from the device (a task), or fills the offline defaults.
    void readZEQdata();
    bool isOnline() const { return mirror.handle != nullptr; }

    // ---- Pages (ZEQDelegateChannels.cpp) ----
    // The Outputs page's channels: one label and one flag word per listed output
    // (2 not a main output, bit 0 a sub output); rebuilds the channel list.
    void getOutputChannelLists(juce::StringArray& names, juce::Array<int>& flags);
    // The mirror's calibration with its outputs in page order.
    void getCalibrationView(zeq_calibration& view) const;
    void refreshPages(ZEQMainComponent* mainComponent);
    // The same for any configuration and model: returns the channel count and
    // fills `channels` (16 entries) with the listed outputs in page order.
    static int listOutputChannels(const zeq_speaker_config& config, int model, juce::StringArray& names,
                                  juce::Array<int>& flags, int* channels);
    // `calibration` with output k taken from output channels[k], the rest blank.
    static void arrangeCalibrationView(const zeq_calibration& calibration, const int* channels, int count,
                                       zeq_calibration& view);
    int getChannelCount() const { return channelCount; }
    int getChannel(int k) const { return channelList[k]; }

    // ---- Accessors (ZEQDelegate.cpp) ----
    void getControl(zeq_control& out) const { out = mirror.control; }
    void getSetup(zeq_setup& out) const { out = mirror.setup; }
    void getAdhoc(zeq_adhoc& out) const { out = mirror.adhoc; }
    void getVersion(zeq_device& out) const { out = mirror.version; }
    void getPresets(zeq_presets& out) const { out = mirror.presets; }
    void getInputs(zeq_inputs& out) const { out = mirror.inputs; }
    int getModelCode() const { return mirror.version.model; }
    // Four bytes of IP address, six of MAC address, one spare: not read from the device.
    void getNetwork(uint8_t out[11]) const;
    const ZEQDeviceMirror& getMirror() const { return mirror; }
    const Snapshot& getInitialSnapshot() const { return initial; }
    // What the device was last known to hold: after a read and after each send that got through.
    const Snapshot& getDeviceHeld() const { return deviceHeld; }
    const SavedFlags& getSavedFlags() const { return savedFlags; }

    // ---- Sends (ZEQDelegateSends.cpp) ----
    void sendEQ(const zeq_eq_cell& cell, int k, unsigned c);
    void sendBassLevels(float subsonicHz, float subOverheadDb, float lfeGainDb, float bassTrimDb, int limiter);
    void sendInput(const zeq_input& input, unsigned index);
    void sendPreset(const zeq_preset& preset, unsigned index);
    // With limitRise, one call raises the volume by at most volumeRiseLimitDb.
    void sendControl(const zeq_control& control, bool limitRise);
    static constexpr float volumeRiseLimitDb = 1.0f;
    void setSetupNoSpkFmt(const zeq_setup& setup);
    void sendAdhoc(const zeq_adhoc& adhoc);
    void setSpeakerConfig(const zeq_speaker_config& config);
    void setPresetsInputsOutputs(const zeq_presets* presets, const zeq_inputs* inputs,
                                 const zeq_calibration* calibration);
    // The Outputs page's own writes (ZEQDelegateOutputs.cpp): store, then send until done.
    void sendEqOnGain(float gainDb);
    void sendXover(const zeq_xover& xover, unsigned x);
    // Gain, delay, polarity and size of the output shown by strip k; the SUB output keeps its size.
    void sendOutput(int k, float gainDb, float delayMs, int polarity, int spkSize);
    // The loudspeaker-setup dialog; false when cancelled.
    bool changeLoudspeakerSetup(const zeq_speaker_config& current);
    // Makes `call` until it succeeds or the user goes offline; false when it never
    // succeeded. A refused value is reported once and keeps the link. After a
    // reconnect the device is read again instead (resynchronise): true when it
    // then holds the window's settings.
    bool sendUntilDone(const std::function<int(zeq_device*)>& call);

    // ---- Settings files (ZEQDelegateFiles.cpp) ----
    void openSettings();
    // False when no file was written: the chooser was cancelled or the save failed.
    bool saveSettings();
    void saveSettingsAs();
    void revertToSaved();
    void revertToInitial();
    // The current settings file; empty when the next save must ask for a name.
    const juce::String& getFilePath() const { return filePath; }
    // Offline edits that neither the file last opened or saved nor the device
    // holds; online the device holds every edit.
    bool hasUnsavedEdits() const;
    // Before quitting: asks to save unsaved edits (Save, Don't Save, Cancel).
    // True when the program may quit: nothing unsaved, "Don't Save", or a
    // save that went through.
    bool askToSaveChanges();

    // ---- Firmware and about box (ZEQDelegateFirmware.cpp) ----
    // Images come from the firmware folder (setwright/FirmwareImages.h); a
    // missing or bad one is named in a box and nothing is sent. 0 when done.
    // Uploads the microcontroller and DSP images: mode 0 an update (standby
    // first, reset after), 1 and 2 the two passes of a reflash (reset after 2).
    int updateZEQ(int mode);
    // Sends every group when fullSend, stores the settings, powers the device on.
    int restoreZEQ(bool fullSend);
    // updateZEQ(0), restore and version read, with the retry box until done or "Continue".
    int updateFirmware();
    void updateHDMI();
    void showAbout();

    // ---- Commands (ZEQDelegateCommands.cpp) ----
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands(juce::Array<juce::CommandID>& ids) override;
    void getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& info) override;
    bool perform(const InvocationInfo& info) override;

private:
    void setOfflineDefaults();
    // Reads every group into `into` (a task) and validates it; the read's status.
    int readDevice(ZEQDeviceMirror& into);
    // After a reconnect: the device is read again; when the window holds changes
    // the device never received, the user chooses to send the window's settings
    // or take the device's. Every page is refreshed. True when the device holds
    // the window's settings; false when the window took the device's over
    // unsent changes or the user went offline.
    bool resynchronise();
    // The page names of the groups whose window settings differ from deviceHeld.
    juce::StringArray unsentGroups() const;
    Snapshot snapshotOfMirror() const;
    // Whether a group a settings file holds differs between the mirror and `s`.
    bool mirrorDiffersFrom(const Snapshot& s) const;
    // Setup, control, presets, inputs and calibration of `groups`, whatever the
    // earlier sends returned; their statuses combined by bitwise OR.
    static int sendEveryGroup(zeq_device* device, const ZEQDeviceMirror& groups);
    // Firmware (ZEQDelegateFirmware.cpp): the images from the firmware folder,
    // false after a box naming the bad one; the version read after an update.
    bool readFirmware(FirmwareImages& images, std::initializer_list<int> which);
    int rereadVersion();
    // The box that ends an update, naming the versions the device reports now.
    void reportUpdateFinished(const juce::String& title);
    void copyVersionIntoDevice();
    // Refresh hooks of the main component and the pages; nothing while none exists.
    void refreshOutputsPage();
    void refreshSetupPage();
    void refreshAdhocSliders();
    // The Misc page's versions, or that no device is open.
    void refreshInfoPage();
    void notifyPresetsChanged();
    void notifyInputsChanged();
    void notifyControlChanged();
    void refreshEveryPage();
    // A status the device or the library gave for a value, not for the link.
    static bool isValueRefusal(int status);
    void reportRefusedValue(int status);
    // Settings files (ZEQDelegateFiles.cpp).
    juce::File chooseSettingsFile(bool forSaving);
    void makeFileCurrent(const juce::File& file);
    // Saves the settings into `target`, which becomes the current file once
    // written; false when nothing was written (the user was told why).
    bool saveSettingsTo(const juce::File& target);
    void rememberFolder(const juce::File& file);
    void takeSavedSnapshot();

    ZEQDeviceMirror mirror;

    SavedFlags savedFlags;
    Snapshot saved;
    Snapshot initial;
    Snapshot deviceHeld;
    // What quitting would not lose: the groups as last read, opened or saved.
    Snapshot kept;
    int channelCount = 0;
    int channelList[ZEQ_NUM_CHANNELS] = {};
    juce::String filePath;
    juce::String fileName;
    ZEQMainComponent* mainComponent = nullptr;
    ZEQPreferences* preferences = nullptr;

    std::function<void(bool)> titleHandler;
    std::function<void(const juce::String&)> fileTitleHandler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZEQDelegate)
};
