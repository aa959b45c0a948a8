// Roomwright's controller: one object embedded in the main window. It holds
// the working project state that the pages edit, executes the commands, runs
// the long operations, owns the device connection and the audio streams, and
// tells the registered pages what changed.
//
// One class whose member definitions are split one file per concern; the
// declarations below are grouped the same way, one section per file, so a
// reader finds an operation from its concern's name.
#pragma once

#include "roomwright/project/ProjectGate.h"
#include "roomwright/controller/ProjectState.h"
#include "roomwright/project/FileStamp.h"
#include "roomwright/project/ProjectCompanions.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

class AudioComponent;
class CalibrateComponent;
class CalibrateLayoutComponent;
class DemoComponent;
class DeviceLink;
class DeviceOpener;
class EQPaneComponent;
class EQPaneComponentSmall;
class MainComponent;
class MeasurementComponent;
class NoiseComponent;
class NoiseStreamWatch;
class ZOKAComponent;
struct PaStreamCallbackTimeInfo;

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
        ChangeNoiseStopped = 9,        // that playback stopped
        ChangeProjectLoaded = 10       // a loaded project replaced the applied one (after 6, 3 and 2)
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
    bool mixerLocked = false;         // locked project or "Before" shown: no mixer edits
    bool hasSavedProject = false;     // the project has a file to save into without asking
    float clarityBandLevels[kClarityBands] {}; // modelled level of each clarity band, dB
    int32_t sendPort = 0;             // first OSC endpoint
    int32_t receivePort = 0;
    juce::String ipAddress;
    int32_t sendPort2 = 0;            // second OSC endpoint
    int32_t receivePort2 = 0;
    juce::String ipAddress2;
    // Set when a view's curves must be recomputed; its producer clears it.
    bool recomputeOverview = false;
    bool recomputeWaterfall = false;
    bool recomputeDetail = false;
    bool recomputeDistortion = false;
    bool recomputeTimeDomain = false;
    bool recomputeClarity = false;
    bool recordingSaved = false;      // both WAV files of the recording are written or read
    RecordingFacts recordingFacts;    // what this program last wrote or read at projectFile's recording
                                      // names (not stated: nothing); the recording while recordingSaved is set
    FileStamp recordingStamps[2]; // how they stood on disk then (excitation, measurement)
    AbsentRecordings absentRecordings; // what the opened file had of recordings the open could not read
    juce::String projectFile;         // full path of the current project file
    FileStamp projectFileStamp;       // how it stood when this program last opened or saved it
    uint64_t projectFileDigest = 0;   // what it held then (contentDigestOf)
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

    // Initialises the audio engine and ends with a device open in calibration
    // mode, or offline after the user chose so or the firmware did not fit.
    // Ends the process when the audio engine or the power state fails.
    void connect();
    // Fills the working project state at start-up (audio devices, defaults,
    // loudspeaker setup, the device's settings) and applies it.
    void initStartupState(ProjectState& state);
    // Switches the calibration mode off and closes the device; nothing offline.
    // A failed switch-off goes through the communication-error dialog.
    void closeDevice();
    // After a failed device call: closes the link and asks "Retry" (reopen,
    // behind a progress window that may be cancelled) or "Go to Offline Mode".
    // The caller looks at connectedDevice afterwards.
    // status is the failed call's when known: a device that did not answer at
    // all is not asked to leave its calibration mode first, which would only
    // hold the report back by another time-out of the link.
    void handleCommError(int status = 0);

    // ==== Background tasks ====
    // A long operation declares its task as a local MyTask (a BackgroundTask,
    // ui/BackgroundTask.h) and runs it with TaskRunner::get().run. The task's
    // thread leaves its status in the controller's state; device errors are
    // handled after the run, on the message thread.

    // ==== Commands (MEZDelegateCommands.cpp, CommandIDs.h) ====

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands(juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform(const InvocationInfo& info) override;
    // True while the main window shows the Measurement tab.
    bool onMeasurementTab() const;

    // "Before" and back: shows the saved mixer with editing locked, then the
    // edited one again; a locked project stays on the saved mixer.
    void compareBeforeAfter();
    // The edited mixer while "Before" shows the saved one.
    MixerState comparisonBackup {};

    // ==== Mixer-state serialisation, parameter exchange (MEZDelegateDspParams.cpp) ====

    // Writes the applied mixer into the parameter-exchange send file
    // (DspParamsExchange.h), which the remote-tuning page then sends.
    // 0 on success, else the section writer's result or 1.
    int writeDspParamsFile();

    // ==== Mixer application (MEZDelegateMixer.cpp) ====

    // Applies a mixer that a page edited: it becomes the applied mixer, its
    // changes go to the device, and the models and renderers follow. full is
    // false while a control is dragged: then the tab state, the views'
    // recompute flags and the broadcasts are left alone.
    void setMixerState(const MixerState& mixer, bool full);
    // What every mixer change runs: the applied mixer, the device write, the
    // clarity band levels, the live renderers' parameters and the selection
    // controls; markClarity also marks the clarity view for recomputing.
    void applyMixerState(const MixerState& mixer, bool markClarity);
    // Pushes the applied mixer into the calibration library; selectedOnly
    // limits the subwoofer crossover choice to the selected loudspeakers.
    // While the test signals play, the headphone filters are rebuilt first.
    void updateCalibrationParams(bool selectedOnly);
    // The push alone, which every curve producer makes before it computes:
    // its curves never depend on what was computed before them.
    void pushCalibrationParams(bool selectedOnly);
    // Makes DSP preset index (0..9) or the main configuration (-1) the active mixer.
    void selectDspPreset(int index);
    // Some copy group has members and some loudspeaker uses a low or high
    // pass in one of the device's six slots.
    bool hasPassFilterEQs() const;
    // Some loudspeaker that is not a subwoofer is set to a small size.
    bool hasSmallSpeakers() const;
    // Copies the headphone sub channels of the applied noise settings into
    // the binaural renderer's configuration.
    void applyBinauralSettings();
    // Frees the upmix and the binaural renderer of the test-signal stream.
    void releaseRenderers();
    // Frees the binaural renderer alone, with its buffers.
    void releaseAuralizationRenderer();
    // dst[i] = 10 log10(max(1e-20, src[i])), i < n.
    static void powerToDecibels(const float* src, float* dst, int n);
    // Shows or hides the verification measurement; without one the flag is
    // cleared and nothing else happens.
    void setShowVerification(bool show);

    // ==== EQ editing (MEZDelegateEq.cpp) ====
    // Loudspeaker c, slot s; negative values mean none. Only slots below neq
    // and loudspeakers below nchan_spk take part. Slots of different
    // loudspeakers with one non-zero link group id are edited together; a
    // two-section type occupies a second slot of its loudspeaker with the
    // same frequency and gain, and is added, removed and moved as one.

    // -- Queries (the applied mixer) --

    // The companion type of a first section, else 0; and the other way round.
    static int getSecondSectionType(int type);
    static int getFirstSectionType(int type);
    // The slot holding the other section of slot s, else -1.
    int findSecondSection(int c, int s) const;
    int findFirstSection(int c, int s) const;
    // Slots of loudspeaker c whose type is 0.
    int countFreeEQSlots(int c) const;
    // The first free slot (-1 none); *second (when given) the next free one after it.
    int findFreeEQSlots(int c, int* second) const;
    // Free or a second section: the plots draw no marker for it.
    bool isFreeOrSecondSection(int c, int s) const;
    // Loudspeaker c has room for a copy of slot s (two slots for a two-section type).
    bool canCopyEQ(int c, int s) const;
    // -1 when other is c; 1 when loudspeaker other holds a slot of s's link group; else 0.
    int isEQLinkedToChannel(int c, int s, int other) const;
    // Every other loudspeaker holds a slot of s's group; without a group,
    // true only when there is a single loudspeaker.
    bool isEQLinkedToAllChannels(int c, int s) const;
    // No other loudspeaker holds a slot of s's group.
    bool isEQUnlinked(int c, int s) const;
    // The Q of the types that have one (5, 6, 34, 35, 36), else 0.
    float getEQQ(int c, int s) const;
    // Plot kind 0 overview, 1 detail, 2 decay shows the equaliser curve; any other kind true.
    bool isEQShownInPlot(int kind) const;

    // -- Hit tests of the plots on the summed equaliser curve of the edited
    // loudspeaker (spk_select), in dB; frequencies below 20 Hz count as 20 Hz --

    // The slot (index + 1) nearest in frequency within 10 % whose curve
    // lies within 0.3 dB of the level at the pointer; 0 none. outFreqKHz:
    // the slot's frequency, outLevel: the curve at the pointer (each when given).
    int findEQAtPoint(int kind, float freqKHz, float levelDb, float* outFreqKHz = nullptr,
                      float* outLevel = nullptr);
    // The curve at the pointer lies within 0.3 dB of the level; false while locked.
    bool isOnEQCurve(int kind, float freqKHz, float levelDb);
    // The gain that moves loudspeaker c's curve at slot s's frequency to the
    // level, in 0.1 dB steps; 0 while locked.
    float getEQGainForLevel(int c, float levelDb, int s);
    // Type name and values of slot s of the edited loudspeaker; *out null when none.
    void getEQTooltip(int kind, int s, char** out);

    // -- Texts, each in a buffer of the controller that the next call of the
    // same operation overwrites; *out null when the slot is off --

    // Type name (the report's padded table with reportNames), frequency and
    // the type's values; withLinks appends the names of a group's loudspeakers.
    void formatEQText(int c, int s, bool withLinks, bool reportNames, char** out);
    // Type name and the names of the loudspeakers of s's group (its own alone without one).
    void getEQLinkText(int c, int s, char** out);
    // The slot's section at 48 kHz: "1.0, a1, a2" and "b0, b1, b2", two indented lines.
    void formatEQCoefficients(int c, int s, char** out);

    // -- Edits: the working mixer, then applied and sent; nothing while
    // there is no room (no free slot, two needed and one free) --

    // Selects slot s of the edited loudspeaker.
    void selectEQ(int s);
    // A new equaliser of type at max(20 Hz, freqKHz), 0 dB, Q 2; with a link
    // preset on, also in every loudspeaker of c's group there, all linked.
    void addEQ(int c, int type, float freqKHz);
    // Frees the slot, its group and their second sections; selects none.
    void deleteEQ(int c, int s);
    // Retypes the slot and its group; a new second section needs a free slot
    // in every loudspeaker of the group, else nothing changes.
    void changeEQType(int c, int newType, int s);
    // Frequency (20..24000 Hz) and gain (-18..+6 dB) of the slot, its group
    // and their second sections. final is false during a drag: then the views
    // are not told.
    void setEQFreqGain(int c, float freqHz, float gainDb, int s, bool final);
    // Q (0.1..100) of the slot and its group; second sections keep theirs.
    void setEQQ(int c, float q, int s, bool final);
    // eqClipboard takes the slot; pasting writes it (and its second section)
    // into free slots without a link group.
    void copyEQ(int c, int s);
    void pasteEQ(int c);
    // Copies slot s into loudspeaker target and links both (the lowest free
    // group id when s has none).
    void linkEQToChannel(int c, int s, int target);
    // Takes the slot out of its group; a group left with one slot dissolves.
    // Link groups are not device settings: nothing is sent.
    void unlinkEQ(int c, int s);
    // Dissolves the slot's whole group.
    void unlinkEQGroup(int c, int s);
    // Frees the halves of two-section equalisers of the applied mixer whose
    // other half is missing; the number of freed slots.
    int removeOrphanSections();

    // -- The channel link menu of a channel strip, by spk_auto_link_on --

    // The menu for loudspeaker c in the active link preset: one item per
    // loudspeaker (200 + j link, 300 + j unlink, 500 + j not available), then
    // "Unlink Group" 400, "Unlink All" 410, "Link All Unlinked Channels" 420,
    // "Link All Channels" 430 and "Cancel" 500. Empty outside a link preset.
    juce::PopupMenu buildChannelLinkMenu(int c) const;
    // Link preset: shows that menu through the dialog seam and edits the
    // preset's groups by the choice; mode 11 toggles loudspeaker c in the
    // selection, 12 selects it alone; 0 nothing. The display state is applied.
    void showChannelLinkMenu(int c);

private:
    // Common steps of the edits.
    void selectEqSlot(int c, int s);
    // Applies the working mixer and sends it; final also marks the views and
    // broadcasts ChangeEQ.
    void commitEqEdit(bool final);
    void markEqViewsForRecompute();
    // The smallest link group id 1..99 no slot uses; 100 when all are used.
    int lowestFreeEqGroup() const;
    // Loudspeaker c's summed equaliser curve at freqHz, in dB.
    float eqCurveDb(int c, float freqHz) const;
    // Loudspeakers below nchan_spk.
    int eqLoudspeakers() const;
    bool validEqSlot(int c, int s) const;

    char eqText[1024] {};         // formatEQText
    char eqLinkText[1024] {};     // getEQLinkText
    char eqTooltip[256] {};       // getEQTooltip
    char eqCoefficients[256] {};  // formatEQCoefficients

public:

    // ==== Device transfer (MEZDelegateTransfer.cpp) ====

    // Writes what the applied mixer changed to the device; offline nothing.
    // withProgress runs the writes as a task behind the progress window.
    // During a drag the no-progress form hands the writes over to the link
    // (DeviceLink::post) and returns at once.
    void sendToZEQ(bool withProgress);

    // A control's drag, from its first step to its last: meanwhile its steps
    // never wait on the link. The drag lasts while its token does; a control
    // that goes away in the middle of a drag (a rebuilt strip) ends it.
    class MixerDrag
    {
    public:
        explicit MixerDrag(MEZDelegate& delegate);
        ~MixerDrag();

    private:
        juce::WeakReference<MEZDelegate> delegate;
        JUCE_DECLARE_NON_COPYABLE(MixerDrag)
    };
    std::unique_ptr<MixerDrag> beginMixerDrag();
    // Ends the drag and writes what is left, after the drag's own writes.
    void endMixerDrag(std::unique_ptr<MixerDrag> drag);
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

private:
    // What a rebuild of the mixer takes besides the calibration: the clarity
    // values of the setup record and the switches, tone and upmix of the
    // first preset. Nothing of the mixer comes from control or inputs.
    struct RecordsTaken
    {
        bool setup;
        bool firstPreset;
    };
    // The rebuild of revertToZEQ from the records `taken` names and the
    // calibration; what comes from the others stays as it is in the mixer.
    void rebuildMixerFromRecords(RecordsTaken taken, bool send);

public:
    // ==== Audio devices and measurement settings (MEZDelegateMeasurementSettings.cpp) ====

    // Refreshes the sound card's device lists into names (the engine is
    // re-initialised); nothing while a test-signal or playback stream runs.
    void getAudioDeviceNames(DeviceNameLists& names);
    // Applies the record's three device choices (list positions, -1 none) and
    // remembers the chosen names in the preferences.
    void setAudioDevices(const MeasurementSettings& measurement);
    // Applies the edited record, which is the working copy's own; a change of
    // the sweep, counts, levels or low cuts re-initialises the library and
    // discards the recording, a change of mic_cal_on alone processes it again.
    void setMeasurementSettings(MeasurementSettings& measurement);
    // Rebuilds the per-loudspeaker low-cut sections from the applied settings.
    void updateLowCutSections();
    // Sets the microphone positions of a preset: their count and first names.
    void applyMicPositionPreset(MeasurementSettings& measurement, int preset);
    // Derives the measured loudspeakers from the project's loudspeaker configuration.
    void applyLoudspeakerLayout(ProjectState& state);

    // ==== Measurement run (MEZDelegateMeasurement.cpp) ====

    // Measures every loudspeaker at every position; reports problems itself.
    void newMeasurement();

    // ==== Test sweep and verification measurement (MEZDelegateVerification.cpp) ====

    // Peak level in dBFS of one sweep through loudspeaker spk_test_sweep
    // (microphone below 0), or of silence while that microphone records a
    // calibrator; 100 when nothing was measured (a sound card that delivered
    // no input is reported). The device is restored.
    float testSweep(int microphone);
    // Measures the tuned system at one position with the processing chosen in
    // the verification dialog, into the verification curves; true when a
    // verification was made.
    bool testMeasurement();

    // What the test sweep's callback shares with the message thread: the
    // running peak (absolute sample value) and the microphone whose channel
    // counts (-1: every recorded channel).
    struct TestSweepLevel
    {
        std::atomic<float> peak { 0.0f };
        std::atomic<int> microphone { -1 };
    };
    static TestSweepLevel testSweepLevel;
    // The test sweep's stream callback (user data: its playrec_context):
    // pre-roll silence, the peak of the recorded block, the playback with the
    // output channel offset, done once both are complete. A missing input
    // buffer while recording gives silence, sets the context's error
    // (PLAYREC_ERR_INPUT) and done and returns paAbort; the test sweep reports
    // it. Otherwise returns 0.
    static int testSweepCallback(const void* input, void* output, unsigned long frames,
                                 const PaStreamCallbackTimeInfo* timeInfo, unsigned long statusFlags,
                                 void* userData);

    // ==== Measurement processing and library set-up (MEZDelegateProcessing.cpp) ====

    // Sets the calibration library up for the measurement settings; with no
    // excitation the library makes one; discard drops the recording.
    void initCalibrationLibrary(const float* excitation, int length, bool discard);
    // Turns the recording (without one, the excitation itself) into impulse
    // responses, delays and gains in a task. One mask: only its loudspeakers;
    // more: every loudspeaker, truncated once per mask.
    void mezlibSubmitMeasurement(int count, const uint64_t* masks);
    // Processes again with the rooms' masks, or all loudspeakers.
    void resubmitMeasurement();
    // "Compute Gains & Delays": the measured delays and gains of one chosen
    // position become the mixer's trims, which are then sent to the device.
    void estimateGainDelay();
    // A measurement exists exactly while the recording store does.
    bool hasMeasurement() const noexcept;

    // ==== Microphone calibration file (MEZDelegateMicCalibration.cpp) ====

    // Reads a microphone calibration file into the applied curve and copies
    // the measurement settings to the working copy; an unreadable file
    // changes nothing. Diagnostics go to standard output.
    void readMicCalibrationFile(const char* path);

    // ==== Device records, selection repair, EQ links, tab state (MEZDelegateDeviceRecords.cpp) ====

    // The device calibration record of the applied mixer, as an export writes it.
    zeq_calibration getCalibrationFromMixer();
    // Copies of the device records.
    zeq_presets getPresetsRecord();
    zeq_inputs getInputsRecord();
    // The setup record with the mixer's clarity tuning (kept in deviceSetup)
    // and the project's loudspeaker configuration (in the copy only).
    zeq_setup getSetupRecord();
    // The open device's model code; offline the one of softwareType (0 unknown).
    int getModelCode() const;
    // Points the views and the edited loudspeaker at selected positions and
    // loudspeakers again, in both project copies.
    void repairSelections();
    // Gives equal equalisers of different loudspeakers a common link group;
    // mixerIndex 0 the current mixer, 1..10 a DSP preset.
    void detectEqLinks(int mixerIndex);
    // Reads the pages' tabs and the mixer pane's compact form into the project.
    void storeTabSelection();
    // Main tab 0..2, analysis tab 0..5, testing value 5 (its first tab); other
    // values leave that tab alone.
    void selectTabs(int mainTab, int analysisTab, int testingTab);
    // Applies the tab selections and the mixer pane's compact form of the project.
    void restoreGuiState();
    // Opens the head tracker's MIDI ports and starts it tracking; false when
    // the ports cannot be opened.
    bool connectHeadTracker();

    // ==== Analysis curves (MEZDelegateCurves.cpp) ====
    // Each view asks its producer for its curves; the producer computes them
    // from the applied project through the calibration library into banks the
    // controller owns, valid until that producer's next computation. Count 0:
    // nothing was marked for recomputation, the view keeps what it has. The
    // caller provides the curve pointer and name arrays (the view's maximum
    // below); axes, point counts and kinds are the controller's.

    // What a curve shows; the views choose colour, width and opacity by it.
    enum CurveKind
    {
        CurveMeasured = 0,   // one loudspeaker, group, sum, slice or harmonic
        CurveEq = 1,         // a loudspeaker's equaliser; the audibility threshold
        CurveEqHandles = 2,  // one point per visible slot: y at i, x (kHz) at kEqHandleX + i
        CurveAverage = 3,    // over loudspeakers or positions; total harmonic distortion
        CurveNoise = 4,
        CurveSecondGrid = 5  // on the second band grid (no producer emits one)
    };
    static constexpr int kEqHandleX = 100;

    // The most curves each producer returns.
    static constexpr int kMaxOverviewCurves = 21;
    static constexpr int kMaxDetailCurves = 35;
    static constexpr int kMaxWaterfallCurves = 10;
    static constexpr int kMaxDistortionCurves = 10;
    static constexpr int kMaxTimeDomainCurves = 19;
    static constexpr int kClarityCurves = 5;
    // The most points of a curve.
    static constexpr int kMaxCurveBands = 2048;        // a spectrum: one per smoothing band
    static constexpr int kMaxTimeCurvePoints = 192000; // a time curve: samples
    static constexpr int kMaxClarityBlocks = 375;      // a clarity curve: 512-sample blocks

    // The plots whose equaliser can be edited, as the plots number them.
    enum EqPlot { EqPlotOverview = 0, EqPlotDetail = 1, EqPlotDecay = 2 };
    // dB by which each plot's equaliser curve was raised for display; its
    // mouse editing subtracts it.
    float eqDisplayOffset[3] {};
    bool clarityFitRequested = false; // the next clarity computation fits the room model

    // The last verification measurement, written by it: loudspeaker count (0
    // none), whether bass management was on, the display offset the tuning
    // page sets, and per loudspeaker name, kind and spectrum point count, with
    // one point count for all time curves. The buffers: verificationSpectrum
    // (kMaxCurveBands floats) on the band centres of verificationAxis (kHz,
    // the grid the verification was measured on), and verificationTimeCurve
    // (kMaxTimeCurvePoints).
    int32_t verificationChannelCount = 0;
    bool verificationBassManaged = false;
    float verificationLevelOffset = 0.0f;
    const char* verificationNames[kMaxSpeakers] {};
    int verificationKinds[kMaxSpeakers] {};
    int verificationPoints[kMaxSpeakers] {};
    int verificationTimePoints = 0;
    static float* verificationSpectrum(int speaker);
    static float* verificationAxis();
    static float* verificationTimeCurve(int speaker);

    // Each copies the record into the applied project, marks its view for
    // recomputation and broadcasts ChangeDisplay.
    void setOverviewView(const OverviewSettings& overview);
    void setDetailView(const DetailSettings& detail);
    void setWaterfallView(const WaterfallSettings& waterfall);
    void setDistortionView(const DistortionSettings& distortion);
    // Also holds the window start at the library's lead-in (irStartMin in
    // both copies) and hands the applied start back to the record.
    void setTimeDomainView(TimeDomainSettings& timedomain);
    // Also sends the mixer to the device; fit asks the next computation to
    // fit the band's room model.
    void setClarityView(const ClaritySettings& clarity, bool fit);

    // Spectra over the band centres in kHz (axis); levels in dB.
    void getOverviewCurves(const float*& axis, const float*& secondAxis, const float** curves, int& count,
                           const int*& points, const int*& kinds, const char** names, float& maxDb);
    void getDetailCurves(const float*& axis, const float** curves, int& count, const int*& points,
                         const int*& kinds, const char** names, float& rangeDb, float& maxDb);
    // The "Decay" plot: direct sound and seven later slices.
    void getWaterfallCurves(const float*& axis, const float** curves, int& count, const int*& points,
                            const int*& kinds, const char** names, float& rangeDb, float& maxDb);
    // Nothing at all while no measurement exists.
    void getDistortionCurves(const float*& axis, const float** curves, int& count, const int*& points,
                             const int*& kinds, const char** names, float& rangeDb, float& maxDb);
    // Linear amplitudes, points shared by all curves. mode 0 the Time Domain
    // view; 1 its window without the long-window mode; 2/3 the auralization
    // preset's left/right microphone; 4/5 the same without any processing.
    void getTimeDomainCurves(const float** curves, int& count, int& points, const char** names, int mode,
                             float& yRangeDb);
    // Room response, its Schroeder integral, room model, response with the
    // clarity model and its negation; one point per 512-sample block, in dB.
    void getClarityCurves(const float** curves, int& count, int& points, const char** names);
    // Single loudspeakers' spectra are kept between computations, so that a
    // gain step only scales them; forgotten whenever the stored responses
    // change (the library cannot see that happen).
    static void forgetKeptCurves();

    // ==== Saving and loading measurement projects (MEZDelegateProjects.cpp) ====

    // Closed while a project is read: remote messages, the pages' timers and
    // other handlers that would act on the project wait until it is read.
    ProjectGate projectGate;

    // Offers to save unsaved changes, then asks for a project and loads it.
    // False when the user cancelled or the project was rejected.
    bool openMeasurement();
    // Replaces the applied project by the file's; false when it was rejected,
    // with everything the load touched put back.
    bool loadMeasurement(const juce::String& path);
    // False only when the user cancelled (the file chooser, a question, the
    // check of the recordings); true also after a failure the user was told
    // of. The project's file changes only once the project is written to the
    // new one.
    bool saveMeasurement();
    bool saveMeasurementAs();

    // ==== Text report (MEZDelegateReport.cpp) ====

    // Asks for a file and writes the report into it; false when the user
    // cancelled. A file that cannot be written is reported to the user and
    // leaves an older file of that name as it was.
    bool saveReport();
    // The processing of every loudspeaker of the applied mixer in words, then
    // its equalisers as biquad coefficients at 48 kHz.
    void writeReport(FILE* file);

    // ==== Controller dialogs (MEZDelegateDialogs.cpp) ====
    // Each editor runs in a modal alert window: the accepting button returns
    // 1, "Cancel" (also Escape) 0.

    // Stops playback and offers to save unsaved changes; true to go on
    // quitting. After "Save" only a project that is saved now may quit.
    bool askToSaveChanges();
    // The same question before another project replaces the open one, with
    // playback left alone: true to go on, false ("Cancel", or a save that was
    // cancelled or failed) keeps everything as it is.
    bool offerToSaveChanges();
    // Group and selection editors; "Cancel" puts the applied display state
    // back into the working copy.
    void editSpkMicSelections();
    void editMicPositionGroups();
    void editLoudspeakerGroups();
    // Preset editor: mode 0 auralization, 1 link, 2 DSP presets; stores on "OK" only.
    void editPresets(int mode);
    // Copies one auralization preset's directions and ear set-up onto another.
    void copyAuralizationPresets();
    // Copies the main configuration or a DSP preset (copyDspPreset).
    void copyPresets();
    void showAboutBox();

private:
    // hasUnsavedChanges, with the edited mixer in place while "Before" shows the saved one.
    bool editsUnsaved();

public:

    // ==== Test-signal and auralization stream (MEZDelegateNoise.cpp) ====

    // Starts the stream with the applied noise settings: one loudspeaker
    // through the device (mode 0), the headphone simulation (1) or stereo
    // playback (2). True when it runs, also when it already ran; a refusal
    // tells the user why (a file type without a file says nothing).
    bool startNoise();
    // Stops the stream, if it runs, and releases what its start built; the
    // serial head tracker stays connected when keepHeadTracker is set.
    void stopNoise(bool keepHeadTracker = false);
    // Ramps the running stream to silence and returns once it is silent, or
    // once the ramp stood still for a second (a stalled stream).
    void fadeOutNoise();
    // Makes the stream ramp up from silence.
    void startNoiseFadeIn();
    // Applies the record; the corrected auralization preset choice is
    // written back into it.
    void setNoiseSettings(NoiseSettings& noise);
    // Applies the selection and display record.
    void setDisplayState(const DisplayState& display);
    // The stream's callback met a fault (AudioState.h) and ended the stream:
    // stops it and tells the user. Message thread; the stream's watch calls it.
    void noiseStreamFailed(int fault, int code);

    // ==== Auralization filters and renderer set-up (MEZDelegateAuralization.cpp) ====

    // Renders the four filters of set 1 or 2 from the measured responses of
    // the selected loudspeakers at the current preset's ear microphones;
    // headphone simulation (mode 1) only. Without a measurement they stay zero.
    void computeAuralizationFilter(int set);
    // Rebuilds both sets; without tracking set 2 is folded into set 1.
    void updateAuralizationFilters();
    // Hands changed tracker settings of the current auralization preset to the serial tracker.
    void updateHeadTrackerSettings();
    // Mode 1: creates the upmix renderer of the headphone path (stereo in and
    // out); mode 2 with save_binaural: the auralization renderer. Then the
    // applied mixer reaches them.
    void initUpmixRenderer();
    // Mode 2 with save_binaural: builds or re-aims the auralization renderer
    // from every loudspeaker's unprocessed responses; without responses it
    // stays unbuilt.
    void initAuralizationRenderer();
    // Stores the orientation (degrees) and hands it to the head tracker; it
    // turns the sources while "Rotation" is on and no tracker drives them.
    // Message or MIDI thread.
    void setHeadOrientation(float yaw, float pitch, float roll);
    struct HeadTrackerOrientation
    {
        float yaw, pitch, roll; // degrees
        float rate;             // the tracker's packets per second
    };
    // The serial tracker's orientation; all zero without one.
    void getHeadTrackerOrientation(HeadTrackerOrientation& out) const;
    // Peak, level, compressor, limiter and total gain (dB) of the first
    // binaural subwoofer's compressor/limiter, then of the second.
    struct AuralizationMeters
    {
        float values[10];
    };
    // While the auralization renderer exists: what it measured in the last
    // block it rendered (peaks at the meters' floor and no gain reduction
    // before the first); else left unchanged.
    void getAuralizationMeters(AuralizationMeters& out) const;
    // The source of the channel-copy group holding the loudspeaker, else itself.
    int channelCopySource(int speaker) const;
    // 0 in no channel-copy group, 2 its group's source, 1 another member.
    int channelCopyRole(int speaker) const;
    // Adds to the counters, over the measured loudspeakers without copy
    // members: large ones (and of them loudspeakers 0 and 1 to frontLarge),
    // small ones and subwoofers.
    void countLoudspeakerKinds(int& large, int& small, int& subwoofers, int& frontLarge) const;
    // The orientation last set by hand or by the MIDI tracker (degrees),
    // written from the MIDI input thread.
    std::atomic<float> headYaw { 0.0f };
    std::atomic<float> headPitch { 0.0f };
    std::atomic<float> headRoll { 0.0f };

    // ==== File playback (MEZDelegatePlayback.cpp) ====

    // Starts the road file's stream on the headphone device (mode 1, or 2
    // with save_binaural) or the output device, with a channel per binaural
    // subwoofer; true also when it runs already. Refusals tell the user.
    bool startPlayback();
    // Stops it and releases its renderer.
    void stopPlayback();
    // Ramps the running playback to silence; returns when silent plus 400 ms,
    // or once the ramp stood still for a second.
    void fadeOutPlayback();
    void startPlaybackFadeIn();
    // Plays pair (1-based) of the road file at level_dB, crossfading from the
    // pair before while playing.
    void setPlaybackSource(int pair, float level_dB);
    // The WAV file's play position and loop (seconds); the loop keeps at
    // least one frame in the file, and a call that moves it keeps the
    // position inside rather than setting it.
    void setPlaybackRange(float position, float loopStart, float loopEnd);
    // Length, position, loop and remaining time of the WAV file in seconds
    // (each may be null); without a file a 10-second stand-in.
    void getPlaybackTimes(float* length, float* position, float* loopStart, float* loopEnd,
                          float* remaining) const;
    bool isWavLoaded() const;
    // Takes volume_dB of the record into the applied one.
    void setNoiseVolume(const NoiseSettings& noise);
    // The playback stream's callback (user data: its playrec_context).
    static int playbackStreamCallback(const void* input, void* output, unsigned long frames,
                                      const PaStreamCallbackTimeInfo* timeInfo, unsigned long statusFlags,
                                      void* userData);

    // ==== WAV loading and auralization export (MEZDelegateWavFiles.cpp) ====

    // Loads the test-signal stream's file; the loop becomes the whole file.
    // Refusals (unreadable, wrong sample rate, a short read) tell the user
    // and leave no file loaded.
    bool wavLoad(const juce::File& file);
    // Loads the playback's road file; its channel count, 0 on failure. The
    // playback sees the new file only once it is read whole.
    int wavRoadLoad(const juce::File& file);
    // Asks for a file and loads it; false when cancelled or refused.
    bool chooseAudioInputFile();
    // The stream is stopped, a file is loaded, mode 1 or 2 and a file type.
    bool canSaveAuralization() const;
    // Renders the loaded file's loop through the test-signal path into a WAV
    // file the user chooses. A failed write leaves any file there as it was.
    void wavSave();

    // ==== Test-signal generator callback (NoiseStreamCallback.cpp) ====

    // The test-signal stream's callback (user data: its playrec_context):
    // one block of the applied signal type, conditioned and played through
    // one loudspeaker, the headphone simulation or stereo playback (through
    // the auralization renderer with "Binauralize Playback"), then gain, fade
    // and output channel offset. Allocates nothing and never prints; returns
    // 0, or paAbort after a block it could not make (silent; the fault is
    // recorded for the message thread, AudioState.h).
    static int noiseStreamCallback(const void* input, void* output, unsigned long frames,
                                   const PaStreamCallbackTimeInfo* timeInfo, unsigned long statusFlags,
                                   void* userData);
    // Clears the generators' and the callback's filter memories; before every
    // start of the stream and every export.
    static void resetNoiseStream();

    // ==== DSP preset copy and unsaved-change check (MEZDelegatePresets.cpp) ====

    // Copies the main configuration (source below 0) or a preset into the
    // main configuration (-1), one preset (0..9), all presets (10 and above)
    // or both (2000); presets that are switched off are not written. what:
    // 0 the whole record, 1 trims and equalisers, 2 those of the selected
    // loudspeakers. The active mixer is then applied in full.
    void copyDspPreset(int source, int destination, int what);
    // The applied DSP preset 0..9, or -1 for the main configuration (also
    // for any value out of range).
    static int activeDspPreset();
    // The project differs from its last save or load: a new recording, or
    // the mixer, presets, selections or views changed.
    bool hasUnsavedChanges();
    // Takes the snapshot of the applied state that unsaved changes are measured against.
    void markProjectSaved();

private:
    // What the link's thread calls when a write handed over to `link` fails:
    // the message thread then reports it (reportLinkFailure).
    std::function<void()> linkFailureListener(const std::shared_ptr<DeviceLink>& link);
    // A write handed over to the link failed: the gains and delays show what
    // the device holds and the communication-error dialog follows, once, as
    // for a lost link; while another operation's box or progress window is
    // up, once it closes, and while a project is read, once it is read.
    // Nothing when the link was closed meanwhile: whoever closed it told the user.
    void reportLinkFailure(const std::weak_ptr<DeviceLink>& failed);

    // "Retry": opens the device again behind a progress window that the user
    // may cancel, and makes it the connected device; false when it did not
    // open or the user cancelled.
    bool reopenDevice();

    juce::Array<Listener*> listeners; // in registration order
    std::unique_ptr<DeviceOpener> deviceOpener; // the opens after "Retry"
    std::unique_ptr<NoiseStreamWatch> noiseWatch; // while the test-signal stream runs
    int mixerDrags = 0; // drags under way (MixerDrag tokens)
    uint32_t savedMeasurementGeneration = 0; // measurementGeneration at the last snapshot

    JUCE_DECLARE_WEAK_REFERENCEABLE(MEZDelegate)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MEZDelegate)
};
