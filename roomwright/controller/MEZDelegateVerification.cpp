// Test sweep and verification measurement: one sweep through one loudspeaker
// (or silence while a microphone records a calibrator) for its peak level;
// and a measurement of the tuned system at one position, processed in a
// calibration-library context of its own into the verification curves.
#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/controller/MaskBits.h"

#include "common/calib_api.h"
#include "common/ov_iir.h"
#include "common/playrec.h"
#include "roomwright/controller/CalibrationSetup.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/CurveShaping.h"
#include "roomwright/controller/DeviceLink.h"
#include "roomwright/controller/FatalExit.h"
#include "roomwright/controller/MeasurementDevice.h"
#include "roomwright/controller/MeasurementSupport.h"
#include "roomwright/controller/ResponseProcessing.h"
#include "roomwright/measurement/MeasurementComponent.h"
#include "roomwright/tuning/VerificationMeasurementDialog.h"
#include "ui/BackgroundTask.h"
#include "ui/Dialogs.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

// Plays sweeps through the shared noiseContext engine and turns what the microphone records into
// levels or curves. Both runs stop the noise stream, set up the engine, wait in a background task
// that polls it, and stop it before they read a result. The test sweep has its own audio callback,
// which keeps a running peak in the testSweepLevel atomics instead of storing samples. The
// verification plays one block per loudspeaker while its task switches the device routing, then
// cuts the recording at the same block offsets. verificationChannelCount stays 0 until the spectra
// are filled.
MEZDelegate::TestSweepLevel MEZDelegate::testSweepLevel;

namespace
{
using namespace measurementSupport;

// Marks a failed or cancelled run in the return value of testSweep. A full-scale peak of 1.0 gives
// 0 dB, so a real result would need a peak of 100000 to collide with it.
constexpr float kNothingMeasured_dB = 100.0f;
// Keeps log10 away from zero: a silent recording gives 20 * log10(1e-20) = -400 dB instead of
// minus infinity.
constexpr float kPeakFloor = 1e-20f;
constexpr int kPollMs = 10;
// The sweep task polls this often; a spinning poll would take a core from the audio threads.
constexpr int kSweepPollMs = 1;
// The routing moves on this long after a block's sweep has been played.
constexpr float kSwitchAfterSweep_s = 0.3f;
constexpr int kTruncateMode = 1;  // one common shift per position
constexpr int kCalibrateMode = 1; // against loudspeaker 0
// The verification context holds a single position, so its index is 0 whichever microphone
// position the user picked.
constexpr int kVerifiedPosition = 0;

// The values the dialog buttons return. kCancel is also the starting value of the answer, so a run
// goes ahead only on an explicit kMeasure.
enum Answer
{
    kCancel = 0,
    kMeasure = 1
};

// Release order: a thread that reads the counter with acquire also sees what the audio thread
// wrote before it.
void storeU32(uint32_t* p, uint32_t v)
{
    __atomic_store_n(p, v, __ATOMIC_RELEASE);
}

// Waits for the test sweep to finish, or for Cancel.
class SweepTask : public BackgroundTask
{
public:
    // Cancel only leaves this loop; the engine goes on until testSweep calls stopEngine.
    void run(TaskContext& context) override
    {
        while (engineRunning() && !context.threadShouldExit()) {
            publishEngineProgress(context);
            std::this_thread::sleep_for(std::chrono::milliseconds(kSweepPollMs));
        }
    }
};

// Polls the engine while the verification plays, and routes the device's
// measurement signal to the loudspeaker of each block as its turn comes.
class VerifyTask : public BackgroundTask
{
public:
    // firstSwitch is in frames: a 5 s sweep at 48000 Hz gives (5 + 0.3) * 48000 = 254400. The
    // settings are held by reference and must outlive the task.
    VerifyTask(const MeasurementSettings& m, int blockLength)
        : link(connectedDevice), m(m), blockLength(blockLength),
          firstSwitch((long)((m.sweep_len_s + kSwitchAfterSweep_s) * m.sfreq_Hz))
    {
    }

    void run(TaskContext& context) override
    {
        // Counts the switches already made; switch i takes the routing from block i to the next
        // one.
        int i = 0;
        const int speakers = std::clamp<int>(m.nchan_spk, 1, kMaxSpeakers);
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        while (engineRunning()) {
            // Compares a sample position with frame counts, which relies on setUpEngine playing a
            // single channel. With firstSwitch 254400 and blocks of 480000 frames, the switches
            // come after 254400, 734400, 1214400 and so on, each inside the silence that follows a
            // sweep.
            if (link != nullptr && (long)shared(noiseContext.play_pos) > firstSwitch + (long)i * blockLength) {
                // The last switch goes back to the first loudspeaker: with three, i = 0, 1, 2
                // selects entries 1, 2, 0 of the channel map.
                const int output = i < speakers - 1 ? m.chmap_spk[i + 1] : m.chmap_spk[0];
                if (MeasurementDevice::route(*link, output) != 0) {
                    playrec_stop(&noiseContext);
                    std::fprintf(stderr, "%s: Error when setting ZEQ measurement mode!\n", "");
                }
                ++i;
            }
            // Leaves the engine playing; testMeasurement stops it as soon as the task has
            // returned.
            if (context.threadShouldExit())
                return;
            publishEngineProgress(context);
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        }
    }

private:
    // Taken on the message thread: the task never reads connectedDevice. Null offline.
    const std::shared_ptr<DeviceLink> link;
    const MeasurementSettings& m;
    const int blockLength;
    const long firstSwitch;
};

// The verification's own library context, released on every way out.
struct VerificationContext
{
    // make_unique value-initialises both structures before mez_init receives them.
    VerificationContext() : state(std::make_unique<mez_state>()), meas(std::make_unique<mez_measurement>()) {}
    // The destructor body runs before the members are destroyed, so mez_free still gets live
    // objects.
    ~VerificationContext() { mez_free(state.get(), meas.get()); }

    std::unique_ptr<mez_state> state;
    std::unique_ptr<mez_measurement> meas;
};

// A loudspeaker that plays no sweep while bass management is verified: a
// subwoofer, or a copy target (a member of a copy group that is not its source).
bool silentUnderBassManagement(const MeasurementSettings& m, uint64_t lfeMask, int j)
{
    if (hasBit(lfeMask, j))
        return true;
    // For a group of loudspeakers 2 and 3 (mask 0b1100) with source 2, loudspeaker 3 is silent and
    // 2 still plays. One group in which it is a target is enough to silence a loudspeaker.
    for (int k = 0; k < kCopyGroups; ++k)
        if (hasBit(m.ch_cp[k], j) && m.ch_cp_src[k] != j)
            return true;
    return false;
}

// Reports the first problem found in an error box and returns false. A negative id counts as no
// device, and each null check comes before the channel count is read through the same pointer. One
// channel in each direction is enough.
bool soundCardReady()
{
    const MeasurementSettings& m = currentProject.measurement;
    const PaDeviceInfo* input = m.input_device_id >= 0 ? Pa_GetDeviceInfo(m.input_device_id) : nullptr;
    const PaDeviceInfo* output = m.output_device_id >= 0 ? Pa_GetDeviceInfo(m.output_device_id) : nullptr;
    const char* problem = nullptr;
    if (input == nullptr)
        problem = "Audio input device error - Please choose another one.";
    else if (input->maxInputChannels < 1)
        problem = "Soundcard does not support the required inputs.";
    else if (output == nullptr)
        problem = "Audio output device error - Please choose another one.";
    else if (output->maxOutputChannels < 1)
        problem = "Soundcard does not support the required outputs.";
    if (problem != nullptr)
        errorBox(problem);
    return problem == nullptr;
}

// Playback and recording of frames mono samples on the chosen sound card;
// false after an error box.
bool setUpEngine(const float* playback, int frames, float sampleRate, PaStreamCallback* callback)
{
    const MeasurementSettings& m = currentProject.measurement;
    // Playback and recording get the same number of frames, so a block is found at the same offset
    // in both buffers.
    if (playrec_setup_playback_from_buffer(&noiseContext, playback, frames, 1, sampleRate, m.gain_out_dB) != 0) {
        errorBox("playrec_setup_playback_from_buffer()");
        return false;
    }
    if (playrec_setup_recording(&noiseContext, frames, 1, m.input_offset, 0, sampleRate) != 0) {
        errorBox("playrec_setup_recording()");
        return false;
    }
    // noiseContext outlives the run, and so does the callback set here; testSweep clears its own
    // afterwards, and testMeasurement passes null.
    playrec_set_callback(&noiseContext, callback);
    playrec_set_devices(&noiseContext, m.input_device_id, m.output_device_id);
    return true;
}

// Converts the preroll to whole frames, for example 0.5 s at 48000 Hz to 24000. A failed start is
// shown to the user here, so callers only skip their run.
bool startEngine(float prerollSeconds, float sampleRate)
{
    const int started = playrec_start(&noiseContext, 0, (int)std::lround(prerollSeconds * sampleRate));
    if (started != 0)
        errorBox(juce::String("Failed to start soundcard:\n\n") + playrec_error_text(started));
    return started == 0;
}
} // namespace

// ---- Test sweep ----

int MEZDelegate::testSweepCallback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                                   unsigned long, void* userData)
{
    // Runs on the audio thread: no dialogs and no allocation, with results and errors passed on
    // through atomics.
    auto* ctx = static_cast<playrec_context*>(userData);
    auto* out = static_cast<float*>(output);
    const int played = ctx->output_channels;
    const int offset = ctx->first_output_channel;
    // Output frames include the unused channels in front of the first played one: with offset 2
    // and one played channel the stride is 3 and the sample goes into slot 2.
    const int outStride = offset + played;

    // The preroll is counted in whole buffers, so playback and recording start together at a
    // buffer boundary. With 24000 preroll frames and buffers of 512, 47 buffers pass, which is
    // 24064 frames.
    const uint32_t preroll = ctx->preroll_count;
    if (preroll < ctx->preroll_frames) {
        if (out != nullptr)
            std::memset(out, 0, frames * (size_t)outStride * sizeof(float));
        storeU32(&ctx->preroll_count, preroll + (uint32_t)frames);
        return 0;
    }

    const int channels = ctx->input_channels;
    // Record and play positions count samples over all channels, not frames.
    const uint32_t recordEnd = (uint32_t)ctx->record_frames * (uint32_t)channels;
    uint32_t recordPos = ctx->record_pos;
    if (channels > 0 && input == nullptr) {
        // Nothing to record: the sweep cannot complete. Silence, and the run
        // ends for testSweep to report on the message thread.
        if (out != nullptr)
            std::memset(out, 0, frames * (size_t)outStride * sizeof(float));
        // The error is stored before done, so a reader that sees done with acquire also sees the
        // cause.
        __atomic_store_n(&ctx->error, (int)PLAYREC_ERR_INPUT, __ATOMIC_RELEASE);
        __atomic_store_n(&ctx->done, 1, __ATOMIC_RELEASE);
        return paAbort;
    }
    if (input != nullptr && channels > 0 && recordPos < recordEnd) {
        const auto* in = static_cast<const float*>(input) + ctx->first_input_channel;
        const size_t inStride = (size_t)(ctx->first_input_channel + channels);
        // One recorded channel carries whichever microphone is plugged in.
        const int microphone = testSweepLevel.microphone.load(std::memory_order_relaxed);
        // -1 lets all recorded channels count. Otherwise the index is limited to the last one:
        // microphone 3 with a single recorded channel reads channel 0.
        const int only = microphone < 0 ? -1 : std::min(microphone, channels - 1);
        // Starts from the stored value, so the maximum spans all buffers since testSweep reset it.
        float peak = testSweepLevel.peak.load(std::memory_order_relaxed);
        uint32_t p = recordPos;
        // Stops at recordEnd, so samples in the tail of the last buffer do not raise the peak.
        for (unsigned long f = 0; f < frames && p < recordEnd; ++f, in += inStride)
            for (int c = 0; c < channels && p < recordEnd; ++c, ++p)
                if (only < 0 || c == only)
                    peak = std::max(peak, std::fabs(in[c]));
        testSweepLevel.peak.store(peak, std::memory_order_release);
        // May pass recordEnd: with an end of 1000 and buffers of 512 it goes from 512 to 1024. The
        // completion test therefore uses >=.
        recordPos += (uint32_t)frames * (uint32_t)channels;
        storeU32(&ctx->record_pos, recordPos);
    }

    const uint32_t playEnd = (uint32_t)ctx->play_frames * (uint32_t)played;
    uint32_t playPos = ctx->play_pos;
    if (out != nullptr)
        for (unsigned long f = 0; f < frames; ++f) {
            // Channels before the offset get silence, and so do the played ones once the sweep has
            // ended, since the output buffer must be filled completely.
            float* frame = out + f * (size_t)outStride;
            for (int c = 0; c < offset; ++c)
                frame[c] = 0.0f;
            for (int c = 0; c < played; ++c, ++playPos)
                frame[offset + c] = playPos < playEnd && ctx->play_buffer != nullptr ? ctx->play_buffer[playPos] : 0.0f;
        }
    else
        playPos += (uint32_t)frames * (uint32_t)played;
    // Clamped for the pollers, while the local playPos keeps its overshoot for the test below.
    storeU32(&ctx->play_pos, std::min(playPos, playEnd));

    // Both directions must have finished. Without input channels recordEnd is 0, so playback alone
    // decides. The callback goes on returning 0 and playing silence until the stream is stopped
    // from outside.
    if (recordPos >= recordEnd && playPos >= playEnd)
        __atomic_store_n(&ctx->done, 1, __ATOMIC_RELEASE);
    return 0;
}

// A negative microphone plays the sweep through the chosen loudspeaker; otherwise silence is
// played while that microphone records. Returns the peak relative to full scale, for example about
// -6 dB for 0.5, or kNothingMeasured_dB on failure or cancel.
float MEZDelegate::testSweep(int microphone)
{
    // Both atomics must be set before the engine starts, because the callback only ever raises the
    // peak.
    testSweepLevel.peak.store(0.0f);
    testSweepLevel.microphone.store(microphone < 0 ? -1 : microphone);
    const juce::String title = microphone < 0 ? "Test Sweep..." : "Microphone Calibration...";
    const char* const run = microphone < 0 ? "test sweep" : "microphone calibration";

    // The noise stream uses the same noiseContext, so it has to end before the engine is set up
    // again.
    if (noiseRunning)
        stopNoise(false);
    getAudioDeviceNames(project.device_names);
    if (measurementComponent != nullptr)
        measurementComponent->refresh();
    if (connectedDevice == nullptr) {
        showRestartAlert();
        return kNothingMeasured_dB;
    }

    const MeasurementSettings& m = currentProject.measurement;
    const int speaker = std::clamp<int>(m.spk_test_sweep, 0, kMaxSpeakers - 1);
    // The sweep without its trailing silence; silence for a microphone calibration.
    const int length = measurementExcitation != nullptr
                           ? std::max(0, (int)(mezState.buf_len - std::lround(m.sweep_pad_s * m.sfreq_Hz)))
                           : 0;
    // With a block of 480000 frames and 2 s of padding at 48000 Hz, length is 384000. The zeros
    // stay as they are for a microphone calibration, which thus lasts as long as a sweep.
    std::vector<float> playback((size_t)length, 0.0f);
    if (microphone < 0 && length > 0) {
        // A zeroed filter state starts the low cut from rest.
        ov_biquad_state section {};
        ov_iir_biquadf(&lowCutSections[speaker], &section, measurementExcitation, playback.data(), length);
    }
    // Checked before the device object exists, so this return has nothing to restore.
    if (!soundCardReady())
        return kNothingMeasured_dB;

    MeasurementDevice device(*this, m);
    float result = kNothingMeasured_dB;
    if (setUpEngine(playback.data(), length, m.sfreq_Hz, &MEZDelegate::testSweepCallback)) {
        device.prepare(m.chmap_spk[speaker]);
        if (startEngine(m.wait_test_sweep, m.sfreq_Hz)) {
            SweepTask task;
            const bool finished = TaskRunner::get().run({ title, true, true }, task);
            // Called after a cancel too, and before the peak is read, so the callback is no longer
            // updating it.
            const int stopped = stopEngine(run);
            if (stopped == PLAYREC_ERR_INPUT)
                errorBox("The sound card delivered no input: the sweep was stopped.");
            else if (finished && stopped == 0)
                result = 20.0f * std::log10(testSweepLevel.peak.load() + kPeakFloor);
        }
        playrec_set_callback(&noiseContext, nullptr);
    }
    // Reached whether or not setup and start succeeded, so the device is restored after any
    // failure above.
    device.restore();
    return result;
}

// ---- Verification measurement ----

bool MEZDelegate::testMeasurement()
{
    // Old curves stop counting at once; a refused, cancelled or failed run leaves the count at 0.
    verificationChannelCount = 0;
    getAudioDeviceNames(project.device_names);
    if (measurementComponent != nullptr)
        measurementComponent->refresh();

    MeasurementSettings& m = currentProject.measurement;
    const int blockLength = sweepBlockLength(m);
    // The excitation must match the block the verification plays.
    if (!hasMeasurement() || measurementExcitation == nullptr || blockLength != mezState.buf_len)
        return false;
    if (noiseRunning)
        stopNoise(false);
    if (connectedDevice == nullptr) {
        showRestartAlert();
        return false;
    }

    VerificationMeasurementOptions options;
    int answer = kCancel;
    {
        // The inner scope destroys the dialog before the measurement starts. Its options are
        // fetched only for Measure, while it still exists.
        VerificationMeasurementDialog dialog(*this);
        AlertRequest request { juce::MessageBoxIconType::InfoIcon, "Verification Measurement", {},
                               { button("Measure", kMeasure),
                                 button("Cancel", kCancel, juce::KeyPress::escapeKey) },
                               &dialog };
        answer = Dialogs::get().alert(request);
        if (answer == kMeasure)
            dialog.getOptions(options);
    }
    MeasurementDevice device(*this, m);
    // A combo that showed no position gives -1: nothing is measured.
    const int position = options.microphonePosition;
    // The upper limit also protects the later shift by position and the use of position as an
    // index.
    if (answer != kMeasure || position < 0 || position >= std::min<int>(m.nchan_mic, kMaxMicPositions)) {
        device.leaveMeasurementMode();
        return false;
    }

    currentMixer.apply_trim = options.applyGainDelay ? 1 : 0;
    currentMixer.apply_eq = options.applyEqs ? 1 : 0;
    currentMixer.apply_bm = options.applyBmgtCrossovers ? 1 : 0;
    currentMixer.apply_tc = options.applyToneControl ? 1 : 0;
    DisplayState& display = currentProject.display;
    TimeDomainSettings& td = currentProject.timedomain;
    currentProject.overview.mic = position;
    td.mic = position;
    // Adds the position to those shown without removing others: position 3 sets bit value 8.
    display.mic_include |= 1ULL << position;
    display.apply_bm_xo = 0;
    td.large_ir_offset = 0;
    // Drops fractions toward zero: 2.7 becomes 2 and -2.7 becomes -2.
    td.ir_start_ms = std::trunc(td.ir_start_ms);
    td.ir_stop_ms = std::trunc(td.ir_stop_ms);
    td.ir_filter_Hz = std::trunc(td.ir_filter_Hz);
    td.ir_filter_oct = std::trunc(td.ir_filter_oct);
    // Both project copies must agree before the listeners hear of the change.
    std::memcpy(&project, &currentProject, sizeof project);
    callListeners(ChangeMixer);

    // The first loudspeaker is routed here, before playback; VerifyTask makes just the later
    // switches.
    device.routeTo(m.chmap_spk[0]);
    // Checked again because the dialog and the listeners have run since the first check.
    if (noiseRunning)
        stopNoise(false);

    VerificationContext vc;
    mez_state& state = *vc.state;
    mez_measurement& meas = *vc.meas;
    const mez_params params = calibrationParams(currentProject, 1, nullptr, blockLength);
    const int init = mez_init(&state, &meas, &params);
    if (init != 0) {
        std::fprintf(stderr, "%s: Could not initialize MEZ library, %d\n", "", init);
        fatalExit(init);
    }

    const int speakers = std::clamp<int>(m.nchan_spk, 1, kMaxSpeakers);
    // One mono block per loudspeaker, back to back: with blocks of 480000 frames, loudspeaker 2
    // starts at 960000. The zeros are what a skipped loudspeaker plays, so the later blocks keep
    // their place and the routing its timing.
    std::vector<float> playback((size_t)speakers * blockLength, 0.0f);
    for (int j = 0; j < speakers; ++j) {
        // Uses the mask in state, so mez_init must have run.
        if (currentMixer.apply_bm != 0 && silentUnderBassManagement(m, state.lfe_mask, j))
            continue;
        // A new state for each loudspeaker keeps the filter's decay from leaking into the next
        // block.
        ov_biquad_state section {};
        ov_iir_biquadf(&lowCutSections[j], &section, measurementExcitation, playback.data() + (size_t)j * blockLength,
                       blockLength);
    }
    guardCurveBuffers(state.num_bands, state.ir_len);

    bool made = false;
    const int frames = speakers * blockLength;
    if (setUpEngine(playback.data(), frames, state.fs, nullptr)) {
        sendProcessingSwitches(false);
        if (startEngine(m.wait, state.fs)) {
            VerifyTask task(m, blockLength);
            const bool finished = TaskRunner::get().run({ "Measuring...", true, true }, task);
            // A stream that delivered no input leaves no recording to process.
            made = stopEngine("measurement") == 0 && finished;
        }
    }

    if (made) {
        const float* recording = noiseContext.record_buffer;
        // Serves as the loudspeaker set and as the single truncation group: three loudspeakers
        // give 0b111. The lambda ignores the position, since there is one, and cuts the recording
        // at the offsets used for playback.
        const uint64_t all = firstBits(speakers);
        const responseProcessing::Status status = responseProcessing::process(
            state, meas, m, all, 1, [&](int, int j) { return recording + (size_t)j * blockLength; }, blockLength,
            kTruncateMode, &all, 1, responseProcessing::defaultThreads());
        exitOnLibraryError(status.submit, "%s: Error when submitting the responses!\n");
        exitOnLibraryError(status.truncate, "%s: Error when truncating RIRs!\n");
        // The order matters: responses are submitted, truncated and then calibrated, and the
        // smoothing is updated before the first plot is taken.
        exitOnLibraryError(mez_calibrate_delays_gains(&state, &meas, kCalibrateMode), "%s: Error when calibrating delays and gains!\n");
        const curveShaping::Smoothing smoothing = curveShaping::smoothingOf(display.smoothing);
        exitOnLibraryError(mez_updateoctavesmoothing(&state, smoothing.width, smoothing.resolution, display.f_min_Hz,
                                        display.f_max_Hz),
              "%s: Error in mez_updateoctavesmoothing (err = %d)!\n");
        float* axis = verificationAxis();
        // The axis is in kHz: 1000 Hz is stored as 1.0.
        for (int b = 0; b < std::min<int>(state.num_bands, kMaxCurveBands); ++b)
            axis[b] = state.band_freq[b] * 0.001f;

        for (int j = 0; j < speakers; ++j) {
            verificationKinds[j] = CurveMeasured;
            verificationNames[j] = m.names_spk[j];
            verificationPoints[j] = state.num_bands;
            float* spectrum = verificationSpectrum(j);
            // The window is passed as length and start: -5 to 300 ms becomes 305 and -5. Both
            // masks select one bit, loudspeaker j and the verified position.
            exitOnLibraryError(mez_freq_plot(&state, &meas, 0, 1ULL << j, 1ULL << kVerifiedPosition, -1,
                                display.ir_stop_ms - display.ir_start_ms, display.ir_start_ms, display.normalize_dB,
                                spectrum),
                  "%s: Error in mez_freq_plot!\n");
            // Converts in place; source and destination are the same buffer.
            powerToDecibels(spectrum, spectrum, state.num_bands);
        }
        verificationChannelCount = speakers;
        verificationBassManaged = currentMixer.apply_bm != 0;

        // Each mez_time_plot call overwrites points. The window is the same for all loudspeakers,
        // so the last value is used for all of them.
        int points = 0;
        for (int j = 0; j < speakers; ++j)
            exitOnLibraryError(mez_time_plot(&state, &meas, 0, 1ULL << j, kVerifiedPosition, -1, td.ir_stop_ms - td.ir_start_ms,
                                td.ir_start_ms, display.normalize_dB, (float)td.ir_filter, td.ir_filter_Hz,
                                td.ir_filter_oct, verificationTimeCurve(j), &points),
                  "%s: Error in mez_time_plot!\n");
        int reduced = points;
        // Each curve is decimated in place from the full count points, not from the already
        // reduced one.
        for (int j = 0; j < speakers; ++j)
            reduced = curveShaping::decimate(verificationTimeCurve(j), points);
        verificationTimePoints = reduced;
    }

    device.leaveMeasurementMode();
    return made;
}
