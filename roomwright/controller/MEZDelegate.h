// Roomwright's controller: one object embedded in the main window. It holds
// the working project state that the pages edit, executes the commands, runs
// the long operations, owns the device connection and the audio streams, and
// tells the registered pages what changed.
//
// One class whose member definitions are split one file per concern; the
// declarations below are grouped the same way, one section per file, so a
// reader finds an operation from its concern's name.
#pragma once

#include "roomwright/controller/ProjectState.h"

#include <juce_gui_basics/juce_gui_basics.h>

class AudioComponent;
class CalibrateComponent;
class CalibrateLayoutComponent;
class DemoComponent;
class EQPaneComponent;
class EQPaneComponentSmall;
class MainComponent;
class MeasurementComponent;
class NoiseComponent;
class ZOKAComponent;

class MEZDelegate : public juce::ApplicationCommandTarget
{
public:
    // ==== Object, change broadcasting, component registry (MEZDelegate.cpp) ====

    // Told what changed, with one of the DelegateChange codes.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void delegateChanged(int change) = 0;
    };

    enum DelegateChange
    {
        ChangePresetList = 1,          // the DSP preset names changed
        ChangeDisplay = 2,             // selection, display, view settings or mixer values
        ChangeMixer = 3,               // every mixer value may have changed
        ChangeEQ = 4,                  // an equaliser was added, deleted, changed, linked or selected
        ChangeMeasurementSettings = 5, // the measurement set-up was applied
        ChangeChannelLayout = 6,       // loudspeaker or position count, or the measurement data
        ChangeDisplayTab = 7,          // the analysis view tab changed
        ChangeNoiseStarted = 8,        // test-signal or auralization playback started
        ChangeNoiseStopped = 9         // that playback stopped
    };

    // Reads the OSC endpoints from the preferences; the window set-up fills
    // the project state before any page exists.
    MEZDelegate();
    // Closes the device and both audio contexts.
    ~MEZDelegate() override;

    // Appends a listener; null and duplicates are ignored.
    void addListener(Listener* listener);
    // Pages are deleted before the controller: each removes itself.
    void removeListener(Listener* listener);
    // Calls every listener with the code, the last registered first. A
    // listener added during the broadcast is not called by it; one removed
    // during it is not called after its removal.
    void callListeners(int change);

    // Stores a page in the slot of its kind (the first kind it is an
    // instance of); other components are ignored.
    void registerComponent(juce::Component* component);
    // Clears a slot only while it still holds this component.
    void unregisterComponent(juce::Component* component);

    ProjectState project {};          // the working state the pages read and edit
    bool showVerification = false;    // the verification measurement is shown
    int verificationSpeakers = 0;     // loudspeakers of the verification curves, 0 none
    bool verificationBassManaged = false;
    bool mixerLocked = false;         // locked project or "Before" shown: no mixer edits
    bool hasSavedProject = false;     // the project has a file to save into without asking
    float clarityBandLevels[kClarityBands] {}; // modelled level of each clarity band, dB
    int32_t sendPort = 0;             // first OSC endpoint
    int32_t receivePort = 0;
    juce::String ipAddress;
    int32_t sendPort2 = 0;            // second OSC endpoint
    int32_t receivePort2 = 0;
    juce::String ipAddress2;
    // Set when a view's curves must be recomputed.
    bool recomputeOverview = false;
    bool recomputeWaterfall = false;
    bool recomputeDetail = false;
    bool recomputeDistortion = false;
    bool recomputeTimeDomain = false;
    bool recomputeClarity = false;
    bool recordingSaved = false;      // both WAV files of the recording are written or read
    juce::String projectFile;         // full path of the current project file
    bool noiseRunning = false;        // the test-signal or auralization stream runs
    bool playbackRunning = false;     // the file-playback stream runs

    // Component registry, one slot per page kind; not owned.
    CalibrateComponent* calibrateComponent = nullptr;
    AudioComponent* audioComponent = nullptr;
    MeasurementComponent* measurementComponent = nullptr;
    DemoComponent* demoComponent = nullptr;
    ZOKAComponent* zokaComponent = nullptr;
    EQPaneComponent* eqPaneComponent = nullptr;
    EQPaneComponentSmall* eqPaneComponentSmall = nullptr;
    MainComponent* mainComponent = nullptr;
    CalibrateLayoutComponent* calibrateLayoutComponent = nullptr;
    NoiseComponent* noiseComponent = nullptr;

    // ==== Device connection and start-up state (MEZDelegateConnection.cpp) ====

    // Ends with a device open in calibration mode, or offline.
    void connect();
    // Fills the working project state at start-up and applies it.
    void initStartupState(ProjectState& state);
    // Switches the calibration mode off and closes the device; nothing offline.
    void closeDevice();

    // ==== Background tasks ====

    // ==== Commands (MEZDelegateCommands.cpp, CommandIDs.h) ====

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands(juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform(const InvocationInfo& info) override;

    // ==== Mixer-state serialisation, parameter exchange (MEZDelegateDspParams.cpp) ====

    // Writes the applied mixer into the parameter-exchange send file
    // (DspParamsExchange.h), which the remote-tuning page then sends.
    // 0 on success, else the section writer's result or 1.
    int writeDspParamsFile();

    // ==== Mixer application (MEZDelegateMixer.cpp) ====

    // Makes DSP preset index (0..9) or the main configuration (-1) the active mixer.
    void selectDspPreset(int index);
    // Pushes the applied mixer into the calibration library; selectedOnly
    // limits the subwoofer crossover choice to the selected loudspeakers.
    void updateCalibrationParams(bool selectedOnly);

    // ==== EQ editing (MEZDelegateEq.cpp) ====

    // Frees the halves of two-section equalisers of the applied mixer whose
    // other half is missing; the number of freed slots.
    int removeOrphanSections();

    // ==== Device transfer (MEZDelegateTransfer.cpp) ====

    // Writes what the applied mixer changed to the device; offline nothing.
    // withProgress runs the writes as a task behind the progress window.
    void sendToZEQ(bool withProgress);
    // Reads the device's setting records and rebuilds the mixer from them.
    void readFromZEQ();
    // The processing switches of the device's first preset: all off, or the
    // applied mixer's. Needs an open device; the status is not looked at.
    void sendProcessingSwitches(bool allOff);

    // ==== Settings-file import and export, revert and reset (MEZDelegateSettingsFile.cpp) ====

    // Rebuilds the mixer from the device records; send writes it to the device.
    void revertToZEQ(bool send);
    void revertToSaved();
    void revertMixerToSaved();
    void resetMixer();
    void importZEQFile();
    // False when the user cancelled.
    bool exportZEQFile();

    // ==== Audio devices and measurement settings (MEZDelegateMeasurementSettings.cpp) ====

    // ==== Measurement run (MEZDelegateMeasurement.cpp) ====

    // ==== Test sweep and verification measurement (MEZDelegateVerification.cpp) ====

    // ==== Measurement processing and library set-up (MEZDelegateProcessing.cpp) ====

    // Sets the calibration library up for the measurement settings; with no
    // excitation the library makes one; discard drops the recording.
    void initCalibrationLibrary(const float* excitation, int length, bool discard);

    // ==== Microphone calibration file (MEZDelegateMicCalibration.cpp) ====

    // ==== Device records, selection repair, EQ links, tab state (MEZDelegateDeviceRecords.cpp) ====

    // Applies the tab selections and the mixer pane's compact form of the project.
    void restoreGuiState();

    // ==== Analysis curves (MEZDelegateCurves.cpp) ====

    // ==== Saving and loading measurement projects (MEZDelegateProjects.cpp) ====

    // ==== Text report (MEZDelegateReport.cpp) ====

    // ==== Controller dialogs (MEZDelegateDialogs.cpp) ====

    // Stops playback and offers to save unsaved changes; true to go on quitting.
    bool askToSaveChanges();
    // Preset editor: mode 0 auralization, 1 link, 2 DSP presets.
    void editPresets(int mode);
    void copyPresets();

    // ==== Test-signal and auralization stream (MEZDelegateNoise.cpp) ====

    // Stops the test-signal or auralization stream, if it runs.
    void stopNoise(bool keepHeadTracker);

    // ==== Auralization filters and renderer set-up (MEZDelegateAuralization.cpp) ====

    // ==== File playback (MEZDelegatePlayback.cpp) ====

    // ==== WAV loading and auralization export (MEZDelegateWavFiles.cpp) ====

    // ==== Test-signal generator callback (NoiseStreamCallback.cpp) ====

    // ==== DSP preset copy and unsaved-change check ====

private:
    juce::Array<Listener*> listeners; // in registration order

    JUCE_DECLARE_WEAK_REFERENCEABLE(MEZDelegate)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MEZDelegate)
};
