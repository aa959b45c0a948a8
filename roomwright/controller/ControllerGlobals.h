// The controller's state that lives beside the controller object, one per
// process, none freed before the process ends; and the calibration library's
// context that the library's test-signal generators read (common/calib_signals.h).
#pragma once

#include "common/calib_signals.h"
#include "device/zeq_settings.h"
#include "roomwright/controller/ProjectState.h"

#include <atomic>
#include <memory>

// Known here by name only: the device link and the audio engine stay out of
// what the pages include.
struct zeq_device;
class DeviceLink;
struct playrec_context;
struct M2nHandle;
struct OvHrtf;
struct OvHrtfState;
struct OvHrtfConfig;

// The applied state: everything but the pages reads it.
extern ProjectState currentProject;
// Snapshot of currentProject after the last save or load and at the end of start-up.
extern ProjectState savedProject;
// The main configuration while a DSP preset is being edited.
extern MixerState mainConfigBackup;

// Parts of currentProject under their own names.
extern MixerState& currentMixer;
extern MixerState (&dspPresets)[kDspPresets];

// What the device holds as far as the controller knows; the status of the
// last send's last write.
extern MixerState sentMixer;
extern int sendStatus;

// The equaliser that "Copy" took, for "Paste"; lives for the whole run and
// survives project loads. count: 0 empty, 1, or 2 for a two-section type.
struct EqClipboard
{
    EqSlot slot;
    int count;
};
extern EqClipboard eqClipboard;

// The controller's one device record, and the open device's owner, through
// which every exchange with it passes (DeviceLink.h): null when offline.
// Only the two operations below set it, on the message thread. A task takes
// its own reference when it is built and uses nothing else for its whole run:
// the link it holds outlives a close, and fails from then on.
extern zeq_device deviceRecord;
extern std::shared_ptr<DeviceLink> connectedDevice;
// Makes the device that zeq_open opened in deviceRecord the connected device.
void attachConnectedDevice();
// Closes the connected device once everything asked of it is done; offline
// afterwards. Nothing when offline.
void closeConnectedDevice();
extern int32_t modelCode;            // 577, 1089, 2113, 4096; 4096 when offline
extern int32_t softwareType;         // variant key 2000, 4000, 8000 or 16000
extern int32_t deviceSettingsSource; // 0 defaults, 1 read from the device, 2 from a file or left

// The controller's copies of the device's setting records.
extern zeq_control deviceControl;
extern zeq_setup deviceSetup;
extern zeq_inputs deviceInputs;
extern zeq_presets devicePresets;
extern zeq_calibration deviceCalibration;

// Play/record contexts: measurements, test sweeps, test signals and the
// auralization; and file playback.
extern playrec_context noiseContext;
extern playrec_context playbackContext;

// The measurement: the excitation (one sweep block of mezState.buf_len
// samples) and the recording store [position][loudspeaker][sample] of
// nchan_mic x nchan_spk blocks. Both from std::calloc, null when absent; a
// measurement exists exactly while the store does.
extern float* measurementExcitation;
extern float* measurementRecording;
extern int32_t measurementLoaded;        // nonzero while the store exists
// Incremented at every change of the store: created, replaced, refilled or
// discarded; unsaved measurements are found by comparing it.
extern uint32_t measurementGeneration;

// One section per loudspeaker that shapes the excitation played through it:
// a second-order high pass at its low cut, times its sweep gain.
extern ov_biquad lowCutSections[kMaxSpeakers];
// Renderers of the test-signal stream, which its callback reads: the upmix
// renderer (null when none) and the second binaural renderer with its
// configuration (the message thread's, published to the callback), outputs
// and per-loudspeaker source buffers, which exist while
// binauralRendererReady is set.
extern std::atomic<M2nHandle*> m2nRenderer;
extern OvHrtf auralizationRenderer;
extern OvHrtfState auralizationRendererState;
extern OvHrtfConfig auralizationRendererConfig;
extern std::atomic<bool> binauralRendererReady;
extern float* renderScratch;                  // the renderer's 4 outputs (ears, subwoofers), 2048 floats each
extern float* renderSpeakerBuffers[kMaxSpeakers]; // 2048 floats each
