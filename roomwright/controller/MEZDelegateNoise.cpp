// The test-signal and auralization stream: start and stop, the device's
// measurement routing while it plays, the head tracker, the headphone
// convolvers and renderers, the fades, and the settings the pages apply while
// it runs. Everything here runs on the message thread.
#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/controller/ErrorBox.h"

#include "common/calib_signals.h"
#include "common/playrec.h"
#include "device/zeq_device.h"
#include "roomwright/audio/AudioState.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/DeviceLink.h"
#include "roomwright/controller/FatalExit.h"
#include "roomwright/audio/NoiseStreamWatch.h"
#include "roomwright/measurement/MeasurementComponent.h"
#include "ui/BackgroundTask.h"
#include "ui/Dialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Both ranges include their ends and adjoin without overlap: 16 is still a file type, 17 the first
// sound-card type.
constexpr int kFirstFileType = 13, kLastFileType = 16;
constexpr int kFirstSoundcardType = 17, kLastSoundcardType = 20;
// This length is also given to the head tracker as its block size, so the stream and the tracker
// record have to change together.
constexpr int kHeadphoneBlock = 2048;
constexpr int kLoudspeakerBlock = 512;
constexpr int kMeasurementModeOffset = 2; // device mode = output + 2

bool isFileType(int type)
{
    return type >= kFirstFileType && type <= kLastFileType;
}

bool isSoundcardType(int type)
{
    return type >= kFirstSoundcardType && type <= kLastSoundcardType;
}

// Pink noise, the filtered noises and the pulses run through the
// generators' pink filters, which exist for three rates only.
bool needsPinkFilters(int type)
{
    // Type 1 falls between the two tests and needs no filter, and neither does anything from 11
    // up, which covers the file and sound-card types.
    constexpr int kPinkNoise = 0, kFirstFiltered = 2, kLastPulse = 10;
    return type == kPinkNoise || (type >= kFirstFiltered && type <= kLastPulse);
}

void refuse(const juce::String& title, const juce::String& message)
{
    Dialogs::get().alert({juce::MessageBoxIconType::InfoIcon, title, message, {{"OK", 1, {}}}});
}

juce::String applicationName()
{
    auto* app = juce::JUCEApplicationBase::getInstance();
    return app != nullptr ? app->getApplicationName() : juce::String("Roomwright");
}

// The device output of the loudspeaker whose strip is current; without one
// (none selected, or out of range) the lowest selected loudspeaker, else the first.
int selectedSpeakerOutput()
{
    // The count is at least 1, so index 0 can be read even when no loudspeaker is configured. The
    // loop runs downwards so that the last write wins for the lowest set bit: with 4 loudspeakers,
    // no valid selection and spk_include 0b1100, speaker becomes 3, then 2, and chmap_spk[2] is
    // returned.
    const MeasurementSettings& m = currentProject.measurement;
    const DisplayState& d = currentProject.display;
    const int count = std::clamp((int)m.nchan_spk, 1, kMaxSpeakers);
    int speaker = d.spk_select;
    if (speaker < 0 || speaker >= count) {
        speaker = 0;
        for (int i = count - 1; i >= 0; --i)
            if ((d.spk_include >> i) & 1)
                speaker = i;
    }
    return m.chmap_spk[speaker];
}

// Repeated through the communication-error dialog while the link stays open.
void sendMeasurementMode(MEZDelegate& delegate, int mode)
{
    // The link is tested again on each round because the error handling may have closed it.
    // Callers get no result: on return either the device took the mode or there is no device left.
    while (connectedDevice != nullptr) {
        if (connectedDevice->exchange([mode](zeq_device& d) { return zeq_set_measurement_mode(&d, mode, 0); }) == 0)
            return;
        delegate.handleCommError();
    }
}

const PaDeviceInfo* deviceInfo(int device)
{
    // PortAudio reports a failed device count as a negative number, which no index passes, so that
    // case ends in nullptr as well.
    return device >= 0 && device < Pa_GetDeviceCount() ? Pa_GetDeviceInfo(device) : nullptr;
}

void closeSerialTracker()
{
    ImuTrackerState* tracker = serialHeadTracker.load();
    if (tracker == nullptr)
        return;
    if (!tracker->external)
        std::fprintf(stderr, "\nclose serial connection ...\n\n");
    ht_close();
    serialHeadTracker.store(nullptr);
}

// The tracker records for a connection: the stream's rate and block, the
// current auralization preset's range and mirror.
void prepareTrackerRecords(const NoiseSettings& noise, float sampleRate)
{
    // The preset index comes from the stored settings and picks entries in per-preset arrays,
    // hence the clamp.
    const int p = std::clamp((int)noise.auralization_select, 0, kAuralizationPresets - 1);
    // The defaults are written first and overridden below; called later, they would wipe the
    // values set here.
    ht_default_settings(&trackerConnectParams, &trackerSettings);
    trackerSettings.enabled = 1;
    trackerSettings.invert = 1;
    trackerSettings.rate = 50;
    trackerSettings.gyro_scale = 1.0f;
    trackerSettings.max_rate = 1000.0f;
    trackerSettings.dead_zone = 1.5f;
    trackerSettings.max_angle = noise.tracking_range_deg[p];
    trackerSettings.centring_speed = 0.0f;
    trackerSettings.centring_low = 0.0f;
    trackerSettings.centring_high = 30.0f;
    trackerSettings.invert_yaw = noise.bin_LR_swap[p];
    trackerConnectParams.sample_rate = sampleRate;
    trackerConnectParams.block_size = kHeadphoneBlock;
    trackerConnectParams.external = noise.rotation;
    trackerConnectParams.port = noise.tracker_com_port;
}

// Connects the tracker a headphone stream starts with: the serial one for
// "Head Tracking" (or the MIDI one's outside orientation when the start asks
// for it), an outside orientation for "Rotation". False, after the box, when
// it cannot be connected.
bool connectStartTracker(NoiseSettings& noise, float sampleRate)
{
    // A tracker left connected by stopNoise(true) is used again as it is, with the records it was
    // connected with.
    if (serialHeadTracker.load() != nullptr || !(noise.tracking || noise.rotation))
        return true;
    // This has to precede the clearing of noise.rotation: with tracking and rotation both set, the
    // record keeps external = 1 while the settings go on with rotation 0.
    prepareTrackerRecords(noise, sampleRate);
    int status = 0;
    const bool tracking = noise.tracking != 0;
    if (tracking) {
        noise.rotation = 0;
        struct MyTask : BackgroundTask
        {
            int status = 0;
            void run(TaskContext& context) override
            {
                context.setProgress(-1.0);
                status = ht_connect(&trackerConnectParams, &trackerSettings);
            }
        } task;
        // The task lives on this stack frame and its status is read on the next line, so run()
        // must not return before the task has finished.
        TaskRunner::get().run({"Setting up head-tracker...", true, false}, task);
        status = task.status;
    } else {
        status = ht_connect(&trackerConnectParams, &trackerSettings);
    }
    if (status == 0)
        return true;
    // With the pointer null the next start tries to connect again instead of passing the test at
    // the top.
    serialHeadTracker.store(nullptr);
    showErrorBox(tracking ? "Head-tracker not found." : "Rotation init error.");
    return false;
}
} // namespace

// Cheap refusals come first, then whatever the mode needs (device routing, tracker, convolvers),
// then the engine context, and the stream last. The result is true when a stream runs afterwards,
// including one that already did; noiseRunning is set only once the engine has started.
bool MEZDelegate::startNoise()
{
    if (noiseRunning)
        return true;
    NoiseSettings& noise = currentProject.noise;
    const MeasurementSettings& m = currentProject.measurement;
    const int type = noise.type;
    const bool soundcard = isSoundcardType(type);
    // An empty file is refused without a box; the caller only sees false.
    if (isFileType(type) && playbackLength == 0)
        return false;
    if (needsPinkFilters(type) && mez_pink_filters_available(mezState.fs) == 0) {
        showErrorBox(juce::String::formatted("This test signal needs a sample rate of 44100, 48000 or 96000 Hz, "
                                             "not %.0f Hz.",
                                             (double)mezState.fs));
        return false;
    }

    getAudioDeviceNames(project.device_names);
    if (measurementComponent != nullptr)
        measurementComponent->refresh();
    // No test-signal stream runs at this point, so the callback cannot be reading these arrays
    // while they are zeroed.
    std::memset(auralizationFilters, 0, sizeof auralizationFilters);
    std::memset(liveFilters, 0, sizeof liveFilters);
    filterBusy.store(FilterFree);

    if (soundcard && deviceInfo(m.input_device_id) == nullptr) {
        showErrorBox("Audio input device error - Please choose another one.");
        return false;
    }
    // startPlayback chooses its device by the same condition; a change here belongs there too, or
    // the two streams would go to different devices.
    const bool headphoneDevice = noise.mode == 1 || (noise.mode == 2 && noise.save_binaural);
    const int outputDevice = headphoneDevice ? m.hp_output_device_id : m.output_device_id;
    const PaDeviceInfo* output = deviceInfo(outputDevice);
    if (output == nullptr) {
        showErrorBox("Audio output device error - Please choose another one.");
        return false;
    }

    int channels = 0;
    if (connectedDevice != nullptr && noise.mode != 1) {
        // A loudspeaker on output 3 gives mode 5. Mode 0, which stopNoise sends, ends the routing.
        sendMeasurementMode(*this, selectedSpeakerOutput() + kMeasurementModeOffset);
        // Stereo playback plays a pair; one loudspeaker a single channel.
        channels = noise.mode == 2 ? 2 : 1;
        if (noise.mode == 2 && noise.save_binaural) {
            if (!connectStartTracker(noise, m.sfreq_Hz))
                return false;
            // The renderer's binaural subwoofers play on the channels after the ears.
            initAuralizationRenderer();
            // The ready flag and room_mode are read only after the renderer has been initialised.
            // With room_mode 1 the stream opens 3 channels: two ears and one subwoofer.
            if (binauralRendererReady.load())
                channels += auralizationRenderer.room_mode;
        }
    } else if (noise.mode != 1) {
        refuse("Alert", "To play test signals (except with headphones simulation), restart " + applicationName()
                            + " with ZEQ connected");
        return false;
    } else {
        updateCalibrationParams(false);
        if (!connectStartTracker(noise, m.sfreq_Hz))
            return false;

        if (!createAuralizationConvolvers(m.sfreq_Hz))
            return false;
        updateAuralizationFilters();
        // Both arrays were zeroed above. Copying here gives the callback the current filters from
        // its first block, with no exchange between threads, since the stream has not started.
        std::memcpy(liveFilters, auralizationFilters, sizeof liveFilters);
        createTrackerRenderer(m.sfreq_Hz);
        channels = 2;
    }

    const PaDeviceInfo* input = soundcard ? deviceInfo(m.input_device_id) : nullptr;
    juce::String channelError;
    // Only the first mismatch is reported. A sound-card input is opened with as many channels as
    // the output, so a stream with 3 outputs also needs 3 inputs.
    if (output->maxOutputChannels < channels)
        channelError = "Soundcard does not support the required outputs.";
    else if (soundcard && input != nullptr && input->maxInputChannels < channels)
        channelError = "Soundcard does not support the required inputs.";
    else if (!soundcard && playbackLength > 0 && (wavChannels < 1 || wavChannels > 2))
        // The callback reads one or two channels (a mono file feeds both).
        channelError = "Number of channels in .wav file does not match input format.";
    if (channelError.isNotEmpty()) {
        // The headphone branch has built its convolvers and renderer by now, so they are released
        // before the box opens.
        releaseHeadphonePath();
        showErrorBox(channelError);
        return false;
    }

    // No sample buffer is passed because the callback produces the output. A failure in either
    // set-up call goes to fatalExit, while a device that merely will not start gets a box and a
    // false result.
    int err = playrec_setup_playback_from_buffer(&noiseContext, nullptr, 1, channels, m.sfreq_Hz, 0.0f);
    if (err != 0) {
        std::fprintf(stderr, "%s: Error in playrec_setup_playback_from_buffer (err = %d)!\n", "", err);
        fatalExit(err);
    }
    // A sound-card input records as long as the stream runs; the callback reads it.
    err = playrec_setup_recording(&noiseContext, soundcard ? -1 : 0, channels, m.input_offset, 0, m.sfreq_Hz);
    if (err != 0) {
        std::fprintf(stderr, "%s: Error in playrec_setup_recording (err = %d)!\n", "", err);
        fatalExit(err);
    }

    playrec_set_callback(&noiseContext, &MEZDelegate::noiseStreamCallback);
    // Without recording no input stream opens; the engine still wants a device
    // that exists, which the output device is.
    playrec_set_devices(&noiseContext, soundcard ? m.input_device_id : outputDevice, outputDevice);

    // The callback can run as soon as playrec_start is called, so the renderer, the stream state
    // and the published settings must all be in place before it.
    initUpmixRenderer();
    resetNoiseStream();
    publishNoiseStreamParams();

    // Plain loudspeaker output uses 512 frames, about 11 ms at 48000 Hz; anything with convolvers
    // or a binaural renderer uses 2048, about 43 ms.
    const bool shortBlocks = noise.mode == 0 || (noise.mode == 2 && !noise.save_binaural);
    // The watch starts before the stream so that the first blocks are covered, and it is stopped
    // again if the start fails.
    noiseWatch->start();
    err = playrec_start(&noiseContext, shortBlocks ? kLoudspeakerBlock : kHeadphoneBlock, 0);
    if (err != 0) {
        noiseWatch->stop();
        showErrorBox(juce::String("Failed to start soundcard:\n\n") + playrec_error_text(err));
        releaseRenderers();
        releaseHeadphonePath();
        return false;
    }

    // Set before the listeners are called, so they already see the stream as running.
    noiseRunning = true;
    callListeners(ChangeNoiseStarted);
    return true;
}

void MEZDelegate::stopNoise(bool keepHeadTracker)
{
    if (!noiseRunning)
        return;
    // Cleared first, so a further call made while this one is still at work returns at once.
    noiseRunning = false;
    // The watch ends before the stream does, which keeps a deliberate stop out of what it
    // observes.
    noiseWatch->stop();
    playrec_stop(&noiseContext);
    restAuralizationMeters();
    callListeners(ChangeNoiseStopped);

    if (currentProject.noise.mode != 1 && connectedDevice != nullptr)
        sendMeasurementMode(*this, 0);
    // Every start builds them afresh, whatever the mode is now.
    releaseHeadphonePath();
    if (!keepHeadTracker)
        closeSerialTracker();
    releaseRenderers();
}

void MEZDelegate::noiseStreamFailed(int fault, int code)
{
    // The stream, the device routing and the tracker are taken down before the box appears, so
    // nothing keeps running while it waits for an answer.
    stopNoise(false);
    showErrorBox(NoiseStreamWatch::describe(fault, code));
}

void MEZDelegate::fadeOutNoise()
{
    fadeOutAndWait(noiseFade);
}

void MEZDelegate::startNoiseFadeIn()
{
    // The step goes in first: a block that runs between the two stores then already ramps upwards
    // instead of carrying on a fade-out. The gain restarts at one step, whatever level it had
    // reached.
    noiseFade.step.store(kFadeStep);
    noiseFade.gain.store(kFadeStep);
}

// The argument goes both ways: choosing the preset may alter the stored copy, which is written
// back so that the calling page shows what is in force.
void MEZDelegate::setNoiseSettings(NoiseSettings& noise)
{
    currentProject.noise = noise;
    chooseAuralizationPreset(currentProject.noise);
    noise = currentProject.noise;

    // The current loudspeaker may have changed, so a running stream is routed again. When idle
    // nothing is sent, as startNoise sends the mode itself.
    if (currentProject.noise.mode != 1 && noiseRunning && connectedDevice != nullptr)
        sendMeasurementMode(*this, selectedSpeakerOutput() + kMeasurementModeOffset);

    trackerConnectParams.port = currentProject.noise.tracker_com_port;
    updateHeadTrackerSettings();

    if (noiseRunning) {
        updateAuralizationFilters();
        if (binauralRendererReady.load())
            applyMixerState(currentMixer, false);
    }
    if (playbackRunning)
        applyBinauralSettings();
    // Published last, and even when no stream runs, so that the snapshot holds the settings after
    // all adjustments. The playback callback reads it too, for the left/right swap.
    publishNoiseStreamParams();
}

void MEZDelegate::setDisplayState(const DisplayState& display)
{
    DisplayState& applied = currentProject.display;
    // The bypass flag is applied ahead of the rest, so sendToZEQ runs with the new flag but still
    // with the old loudspeaker selection.
    if (display.bypass_selected_eq != applied.bypass_selected_eq) {
        applied.bypass_selected_eq = display.bypass_selected_eq;
        sendToZEQ(false);
    }

    const DisplayState previous = applied;
    applied = display;
    if (applied.spk_include != previous.spk_include || applied.mic_include != previous.mic_include)
        repairSelections();
    // Compared after the repair, so a selection changed there also clears the equalizer choice.
    // Both project copies are reset to keep them in step.
    if (applied.spk_select != previous.spk_select) {
        for (DisplayState* copy : {&applied, &project.display}) {
            copy->eq_select = -1;
            copy->bypass_selected_eq = 0;
        }
    }
    if (hasMeasurement() && applied.ir_len_max_ms != previous.ir_len_max_ms)
        initCalibrationLibrary(measurementExcitation, mezState.buf_len, false);

    storeTabSelection();
    if (noiseRunning && currentProject.selected_tab_1 != 1)
        updateCalibrationParams(false);

    recomputeOverview = recomputeWaterfall = recomputeDetail = true;
    recomputeDistortion = recomputeTimeDomain = recomputeClarity = true;
    // Setting the lock always locks the mixer, but unlocking needs the change from set to clear. A
    // mixer locked by other means stays locked when a display state without the lock arrives
    // twice.
    if (applied.lock)
        mixerLocked = true;
    else if (previous.lock)
        mixerLocked = false;

    callListeners(ChangeDisplay);
    callListeners(ChangeMixer);

    if (binauralRendererReady.load()) {
        const int count = std::clamp((int)currentProject.measurement.nchan_spk, 0, kMaxSpeakers);
        // The mask is inverted into mute flags: spk_include 0b101 with three loudspeakers gives
        // mute 0, 1, 0.
        for (int i = 0; i < count; ++i)
            auralizationRendererConfig.mute[i] = ((applied.spk_include >> i) & 1) ? 0 : 1;
        // The thread that renders takes it with its next block.
        publishAuralizationConfig();
    }
}
