/*
 * Defines the controller's process-wide state and the two operations that replace or drop the
 * device link. The mixer and preset names are references into currentProject, so a write through
 * either changes the project itself. A link refers to deviceRecord instead of copying it, so the
 * record has to outlive the links made from it.
 */
#include "roomwright/controller/ControllerGlobals.h"

#include "common/playrec.h"
#include "device/zeq_device.h"
#include "roomwright/controller/DeviceLink.h"
#include "render/m2n_api.h"
#include "render/ov_hrtf.h"

#include <memory>

ProjectState currentProject;
ProjectState savedProject;
MixerState mainConfigBackup;

MixerState& currentMixer = currentProject.mixer;
MixerState (&dspPresets)[kDspPresets] = currentProject.dsp_presets;

MixerState sentMixer;
int sendStatus = 0;

EqClipboard eqClipboard {};

zeq_device deviceRecord;
std::shared_ptr<DeviceLink> connectedDevice;
int32_t modelCode = 0;
int32_t softwareType = 0;
int32_t deviceSettingsSource = 0;

zeq_control deviceControl;
zeq_setup deviceSetup;
zeq_inputs deviceInputs;
zeq_presets devicePresets;
zeq_calibration deviceCalibration;

playrec_context noiseContext;
playrec_context playbackContext;

// The calibration library's context, response store and test-signal block.
mez_state mezState;
mez_measurement mezMeasurement;
float noiseBlock[MEZ_MAX_SPKS * MEZ_SIGNAL_BLOCK_MAX];

float* measurementExcitation = nullptr;
float* measurementRecording = nullptr;
int32_t measurementLoaded = 0;
uint32_t measurementGeneration = 0;

ov_biquad lowCutSections[kMaxSpeakers];

std::atomic<M2nHandle*> m2nRenderer { nullptr };
OvHrtf auralizationRenderer;
OvHrtfState auralizationRendererState;
OvHrtfConfig auralizationRendererConfig;
std::atomic<bool> binauralRendererReady { false };
float* renderScratch = nullptr;
float* renderSpeakerBuffers[kMaxSpeakers] {};

void attachConnectedDevice()
{
    // A record already reopened stays open: the old link's close() calls zeq_close only while the
    // record still holds the link it took over.
    closeConnectedDevice();
    connectedDevice = std::make_shared<DeviceLink>(deviceRecord);
}

void closeConnectedDevice()
{
    // The global is already null while close() waits for the exchanges asked earlier.
    const std::shared_ptr<DeviceLink> closing = std::move(connectedDevice);
    connectedDevice = nullptr;
    if (closing != nullptr)
        closing->close();
}
