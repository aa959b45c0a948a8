// Measurement run: one sweep block per loudspeaker played through the sound
// card and the device while the task steps the device's routing from block to
// block, at each microphone position; the recordings go to the store and to
// the calibration library.
#include "roomwright/controller/MEZDelegate.h"

#include "common/calib_api.h"
#include "common/ov_biquad.h"
#include "common/ov_iir.h"
#include "common/playrec.h"
#include "common/playrec_drift.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/DeviceLink.h"
#include "roomwright/controller/FatalExit.h"
#include "roomwright/controller/MeasurementDevice.h"
#include "roomwright/controller/MeasurementSupport.h"
#include "roomwright/measurement/MeasurementComponent.h"
#include "ui/BackgroundTask.h"
#include "ui/Dialogs.h"
#include "ui/ExternalText.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using namespace measurementSupport;

constexpr int kPeakModePosition = 11;
// The accepted peak runs from -40 dB, about 0.01 of full scale, up to but not including -1 dB,
// about 0.89.
constexpr float kPeakTooHigh_dB = -1.0f;
constexpr float kPeakTooLow_dB = -40.0f;
// The routing moves on this long after a block's sweep has been recorded.
constexpr float kSwitchAfterSweep_s = 0.3f;
constexpr int kPollMs = 10;

enum Answer
{
    kCancel = 0,
    kContinue = 1,
    kRepeat = 2
};

// The loudspeakers one run plays, in block order, and the loudspeaker
// index each block belongs to; the task reads it.
struct SpeakerList
{
    // The two arrays run in parallel: outputs[i] is what the device is routed to during block i,
    // speakers[i] is the loudspeaker's index in the project. Only the first count entries are
    // valid.
    int count = 0;
    int outputs[kMaxSpeakers] {};
    int speakers[kMaxSpeakers] {};
};

juce::String deviceName(const char (&names)[kDeviceNameCount][kDeviceNameSize], int count, int index)
{
    // An unknown index gives an empty name, which sameSoundCard does not accept as a match.
    if (index < 0 || index >= count || index >= kDeviceNameCount)
        return {};
    return externalText(names[index], kDeviceNameSize);
}

// Polls the engine while it plays and records, and routes the device's
// measurement signal to the loudspeaker of each block as its turn comes.
class MeasureTask : public BackgroundTask
{
public:
    // The list is held by reference and has to outlive the task. The switch point is in samples: a
    // sweep of 1 s at 48000 Hz gives (1 + 0.3) * 48000 = 62400.
    MeasureTask(const SpeakerList& list, const MeasurementSettings& m, int blockLength, bool drift)
        : link(connectedDevice), list(list), blockLength(blockLength), drift(drift),
          firstSwitch((long)((m.sweep_len_s + kSwitchAfterSweep_s) * m.sfreq_Hz))
    {
    }

    void run(TaskContext& context) override
    {
        // Counts the switches made so far. The first block needs none, because the device is
        // already routed to outputs[0] when the engine starts.
        int i = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        while (engineRunning()) {
            // With a first switch at 62400 and blocks of 96000 samples, the routing moves on after
            // samples 62400, 158400 and so on, each time behind the sweep of the current block.
            // Offline there is no link, and the loop only reports progress.
            if (link != nullptr && (long)shared(noiseContext.record_pos) > firstSwitch + (long)i * blockLength) {
                route(nextOutput(i));
                ++i;
            }
            if (context.threadShouldExit()) {
                // A cancelled sweep may be started again without a new device.prepare(), so the
                // routing has to be back at the first loudspeaker.
                route(list.outputs[0]);
                return;
            }
            publishEngineProgress(context);
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        }
    }

private:
    int nextOutput(int i) const
    {
        // With drift correction the playback is repeated, so the list is passed through twice. For
        // three loudspeakers the switches lead to entries 1, 2, 0, 1, 2 and finally back to 0,
        // ready for the next position.
        const int blocks = drift ? 2 * list.count : list.count;
        return i < blocks - 1 ? list.outputs[(i + 1) % list.count] : list.outputs[0];
    }

    void route(int output)
    {
        if (link != nullptr && MeasurementDevice::route(*link, output) != 0) {
            // After a failed switch the following blocks would be recorded from the wrong
            // loudspeaker, so playing and recording stop.
            playrec_stop(&noiseContext);
            std::fprintf(stderr, "%s: Error when setting ZEQ measurement mode!\n", "");
        }
    }

    // Taken on the message thread: the task never reads connectedDevice. Null offline.
    const std::shared_ptr<DeviceLink> link;
    const SpeakerList& list;
    const int blockLength;
    const bool drift;
    const long firstSwitch;
};

// What a run that does not complete puts back: both project copies byte for
// byte, and the flags that follow the store. The store itself is never
// touched before the run completes.
class RunBackup
{
public:
    // Has to be built before the run changes anything it should undo. The two buffers come from
    // the member initialisers below, so they exist when the body copies into them.
    explicit RunBackup(const MEZDelegate& delegate)
        : hasSavedProject(delegate.hasSavedProject), recordingSaved(delegate.recordingSaved),
          mixerLocked(delegate.mixerLocked)
    {
        std::memcpy(applied.get(), &currentProject, sizeof(ProjectState));
        std::memcpy(working.get(), &delegate.project, sizeof(ProjectState));
    }

    void restore(MEZDelegate& delegate) const
    {
        std::memcpy(&currentProject, applied.get(), sizeof(ProjectState));
        std::memcpy(&delegate.project, working.get(), sizeof(ProjectState));
        delegate.hasSavedProject = hasSavedProject;
        delegate.recordingSaved = recordingSaved;
        delegate.mixerLocked = mixerLocked;
    }

private:
    const std::unique_ptr<ProjectState> applied = std::make_unique<ProjectState>();
    const std::unique_ptr<ProjectState> working = std::make_unique<ProjectState>();
    const bool hasSavedProject;
    const bool recordingSaved;
    const bool mixerLocked;
};

using Store = std::unique_ptr<float, decltype(&std::free)>;

// The store a run records into: a copy of the measurement's (a room run
// keeps the other rooms' rows), or zeros when there is none.
Store runStore()
{
    const size_t total = (size_t)mezState.num_mics * mezState.num_spks * mezState.buf_len;
    // At least one element is requested, because calloc may return null for zero, and null is
    // taken here to mean that memory has run out. The memory comes from calloc as it is later
    // released with std::free.
    Store store(static_cast<float*>(std::calloc(std::max<size_t>(total, 1), sizeof(float))), &std::free);
    if (store == nullptr)
        fatalExit(MEZ_ERR_MEMORY);
    if (measurementRecording != nullptr)
        std::memcpy(store.get(), measurementRecording, total * sizeof(float));
    return store;
}

// One run of newMeasurement from its playback buffer on; every way out
// passes through finish().
class MeasurementRun
{
public:
    // m refers to the applied project's settings, not to a copy. The drift values written through
    // it therefore become part of the project, and the backup takes them out again if the run
    // fails.
    MeasurementRun(MEZDelegate& delegate, const SpeakerList& list, const RunBackup& backup)
        : delegate(delegate), m(currentProject.measurement), list(list), blockLength(mezState.buf_len),
          backup(backup), store(runStore()), device(delegate, m)
    {
    }

    void run()
    {
        if (!buildPlayback())
            return finish();
        const int frames = blockLength * list.count;
        if (playrec_setup_playback_from_buffer(&noiseContext, playback.data(), frames, 1, m.sfreq_Hz, m.gain_out_dB)
            != 0) {
            errorBox("playrec_setup_playback_from_buffer()");
            return finish();
        }
        // Two cards run on separate clocks. Recording then uses separate streams and repeated
        // playback, and MeasureTask, given the same flag, counts twice as many blocks.
        drift = !sameSoundCard();
        const int flags = drift ? PLAYREC_SEPARATE_STREAMS | PLAYREC_REPEAT_PLAYBACK : 0;
        if (playrec_setup_recording(&noiseContext, frames, 1, m.input_offset, flags, m.sfreq_Hz) != 0) {
            errorBox("playrec_setup_recording()");
            return finish();
        }
        playrec_set_callback(&noiseContext, nullptr);
        playrec_set_devices(&noiseContext, m.input_device_id, m.output_device_id);

        device.prepare(list.outputs[0]);

        // Cleared for all positions, so no drift values of an earlier measurement remain when this
        // run needs no correction.
        m.time_drift_correction = 0;
        for (int k = 0; k < kMaxMicPositions; ++k)
            m.time_drift_err[k] = m.time_drift_ppm[k] = m.time_drift_ms[k] = 0.0f;
        if (drift) {
            if (ask("Alert", "Input and output devices are different, time-drift correction will be used",
                    { button("Continue", kContinue, juce::KeyPress::returnKey),
                      button("Cancel", kCancel, juce::KeyPress::escapeKey) })
                != kContinue)
                return finish();
            m.time_drift_correction = 1;
        }

        // Must be set before finish(), which uses it to decide whether the project is put back.
        completed = measurePositions();
        if (completed)
            complete();
        finish();
    }

private:
    // The excitation through each listed loudspeaker's low-cut section, one block each.
    bool buildPlayback()
    {
        playback.assign((size_t)blockLength * (size_t)list.count, 0.0f);
        for (int j = 0; j < list.count; ++j) {
            // A fresh filter state for each block keeps the decay of one loudspeaker's filter out
            // of the next block. The section is chosen by loudspeaker index, the place in the
            // buffer by block number.
            ov_biquad_state state {};
            ov_iir_biquadf(&lowCutSections[list.speakers[j]], &state, measurementExcitation,
                           playback.data() + (size_t)j * blockLength, blockLength);
        }
        return true;
    }

    // Decides whether drift correction can be left out. Equal ids settle it, and a setup with one
    // loudspeaker is treated the same way. Otherwise the names are compared, as one card can
    // appear under different ids for input and output.
    bool sameSoundCard() const
    {
        if (m.input_device_id == m.output_device_id || m.nchan_spk == 1)
            return true;
        const DeviceNameLists& names = delegate.project.device_names;
        const juce::String in = deviceName(names.input_names, names.input_count, m.input_device_index);
        const juce::String out = deviceName(names.output_names, names.output_count, m.output_device_index);
        return in.isNotEmpty() && in == out;
    }

    // Every position in turn; false when the run ended early.
    bool measurePositions()
    {
        const int positions = std::min<int>(m.nchan_mic, kMaxMicPositions);
        bool prompt = true;
        int next = 0; // the position whose prompt comes next
        while (next < positions) {
            // position is what gets recorded now, next is how far the run has come. They differ
            // only while the previous position is being repeated: with next at 2, Repeat records
            // position 1 and then the prompt for 2 returns.
            int position = next;
            if (prompt) {
                const int answer = askForPosition(next);
                if (answer == kCancel)
                    return false;
                if (answer == kRepeat)
                    position = next - 1;
            }
            prompt = true;

            // The wait is set in seconds and passed in samples: 0.5 s at 48000 Hz is 24000.
            const int started = playrec_start(&noiseContext, 0, (int)std::lround(m.wait * m.sfreq_Hz));
            if (started != 0) {
                errorBox(juce::String("Failed to start soundcard:\n\n") + playrec_error_text(started));
                return false;
            }
            MeasureTask task(list, m, blockLength, drift);
            const bool finished = TaskRunner::get().run({ "Measuring...", true, true }, task);
            // The engine is stopped whether the task finished or not, before the recording is
            // read. A lost stream ends the whole run.
            if (stopEngine("measurement") == PLAYREC_ERR_LOST)
                return false;
            // After an interrupted sweep a room run ends, while an ordinary run goes back to the
            // prompt for the same position.
            if (!finished) {
                if (m.nrooms > 1)
                    return false;
                continue;
            }
            // Works on the engine's recording, so it has to come before keep() copies that into
            // the store.
            if (m.time_drift_correction == 1) {
                const int status = playrec_correct_drift(&noiseContext, blockLength, &m.time_drift_err[position],
                                                         &m.time_drift_ppm[position], &m.time_drift_ms[position]);
                if (status != 0) {
                    errorBox("Time-alignment failed: Error " + juce::String(status));
                    return false;
                }
            }
            // After the last position no further prompt would offer a repeat, so it is offered
            // here, before the recording is kept. Repeating skips the prompt and measures at once.
            // With a single position the question is left out.
            if (position == positions - 1 && positions > 1
                && ask("Measuring", "All measurements done.",
                       { button("Continue", kContinue, juce::KeyPress::returnKey),
                         button("Repeat Previous Measurement", kRepeat) })
                       == kRepeat) {
                prompt = false;
                next = position;
                continue;
            }
            if (!keep(position))
                return false;
            // After a repeat of the previous position next stays put, so the position that was due
            // is still measured.
            if (position == next)
                ++next;
        }
        return true;
    }

    int askForPosition(int position)
    {
        const juce::String message
            = "Get ready to measure microphone position: " + juce::String(position + 1) + " ("
              + externalText(m.names_mic[position], kNameSize) + ")";
        std::vector<AlertButton> buttons { button("Continue", kContinue, juce::KeyPress::returnKey) };
        if (position > 0)
            buttons.push_back(button("Repeat Previous Measurement", kRepeat));
        buttons.push_back(button("Cancel", kCancel, juce::KeyPress::escapeKey));
        return ask("Measuring", message, std::move(buttons));
    }

    // Copies the recording into the store and checks its level; false ends the run.
    bool keep(int position)
    {
        const int speakers = std::min<int>(m.nchan_spk, kMaxSpeakers);
        // The store is ordered by microphone position, then loudspeaker, then sample.
        float* row = store.get() + (size_t)position * speakers * blockLength;
        float peak = 0.0f;
        for (int j = 0; j < list.count; ++j) {
            const float* block = noiseContext.record_buffer + (size_t)j * blockLength;
            // In a room run a block goes to the row of its loudspeaker, so the rows of other rooms
            // survive: with loudspeakers 0 and 2 listed, block 1 lands in row 2. Otherwise block
            // and loudspeaker number are the same.
            float* target = row + (size_t)(m.nrooms > 1 ? list.speakers[j] : j) * blockLength;
            for (int k = 0; k < blockLength; ++k) {
                target[k] = block[k];
                peak = std::max(peak, std::fabs(block[k]));
            }
        }

        // The tiny addend keeps the logarithm finite; complete silence reads as -400 dB and is
        // reported as too low. A rejected recording is already in the store, but the store is
        // dropped with the failed run.
        const float peak_dB = 20.0f * std::log10(peak + 1e-20f);
        if (delegate.measurementComponent != nullptr)
            delegate.measurementComponent->showPeakLevel(peak_dB, kPeakModePosition);
        if (peak_dB >= kPeakTooHigh_dB) {
            attentionBox("Microphone gain too high! Decrease microphone gain!");
            return false;
        }
        if (peak_dB < kPeakTooLow_dB) {
            attentionBox("Microphone gain too low! Increase microphone gain!");
            return false;
        }
        return true;
    }

    void complete()
    {
        // Only a completed run replaces the measurement.
        std::free(measurementRecording);
        // Ownership passes from the run to the global pointer, whose old memory was freed just
        // before.
        measurementRecording = store.release();
        measurementLoaded = 1;
        ++measurementGeneration;

        const size_t total = (size_t)mezState.num_mics * mezState.num_spks * blockLength;
        float peak = 0.0f;
        for (size_t k = 0; k < total; ++k)
            peak = std::max(peak, std::fabs(measurementRecording[k]));
        // The gain that puts the highest peak of the whole store at -3 dB: a peak of 0.5 gives
        // about 6.02 - 3 = 3.02 dB. In a room run the other rooms' rows count as well.
        currentProject.display.normalize_dB = -20.0f * std::log10(peak) - 3.0f;
        delegate.project.display.normalize_dB = currentProject.display.normalize_dB;
        delegate.recordingSaved = false;
        delegate.absentRecordings = {};

        // A room run submits only the loudspeakers in its room's mask; any other run submits the
        // whole measurement.
        if (m.nrooms > 1) {
            const uint64_t mask = m.rooms[std::clamp<int>(m.room, 0, kRooms - 1)];
            delegate.mezlibSubmitMeasurement(1, &mask);
        } else {
            delegate.resubmitMeasurement();
        }

        if (m.time_drift_correction == 1)
            showDriftSummary();
    }

    void showDriftSummary()
    {
        const int positions = std::min<int>(m.nchan_mic, kMaxMicPositions);
        // Gives the smallest and largest value over the measured positions, leaving out the unused
        // rest of the arrays.
        auto range = [&](const float* values) {
            const auto [lo, hi] = std::minmax_element(values, values + positions);
            return std::make_pair(juce::String(*lo), juce::String(*hi));
        };
        const auto ppm = range(m.time_drift_ppm);
        const auto err = range(m.time_drift_err);
        const auto ms = range(m.time_drift_ms);
        Dialogs::get().alert({ juce::MessageBoxIconType::InfoIcon, "Info",
                               "Time-Drift Data:\n    Drift: min " + ppm.first + " ppm, max " + ppm.second
                                   + " ppm\n    Error: min " + err.first + " dB , max " + err.second
                                   + " dB\n    Drift: " + ms.first + " ms , max " + ms.second + " ms",
                               { button("OK", kContinue) } });
    }

    void finish()
    {
        // The device goes back first, while m still holds the settings of this run; restoring the
        // backup overwrites them.
        device.restore();
        playback = {};
        // A run that did not complete leaves the project as it was, with
        // its measurement or without one.
        if (!completed)
            backup.restore(delegate);
    }

    MEZDelegate& delegate;
    MeasurementSettings& m;
    const SpeakerList& list;
    const int blockLength;
    const RunBackup& backup;
    Store store;
    MeasurementDevice device;
    std::vector<float> playback;
    bool drift = false;
    bool completed = false;
};
} // namespace

void MEZDelegate::newMeasurement()
{
    MeasurementSettings& m = currentProject.measurement;
    SpeakerList list;
    list.count = std::clamp<int>(m.nchan_spk, 0, kMaxSpeakers);
    for (int j = 0; j < list.count; ++j) {
        list.outputs[j] = m.chmap_spk[j];
        list.speakers[j] = j;
    }

    if (noiseRunning)
        stopNoise(false);
    // The names are read again before the run, because sameSoundCard compares them. This happens
    // ahead of the backup, so the refreshed list also survives a run that is cancelled.
    getAudioDeviceNames(project.device_names);
    if (measurementComponent != nullptr)
        measurementComponent->refresh();

    // A negative id means that no device is chosen and gives null without asking PortAudio.
    const PaDeviceInfo* output = m.output_device_id >= 0 ? Pa_GetDeviceInfo(m.output_device_id) : nullptr;
    const PaDeviceInfo* input = m.input_device_id >= 0 ? Pa_GetDeviceInfo(m.input_device_id) : nullptr;
    if (output == nullptr)
        return errorBox("Audio output device error - Please choose another one.");
    if (connectedDevice == nullptr)
        return showRestartAlert();
    if (input == nullptr)
        return errorBox("Audio input device error - Please choose another one.");
    if (input->maxInputChannels < 1)
        return errorBox("Soundcard does not support the required inputs.");

    // Asked only outside room runs, since those add to the measurement and keep the rows of the
    // other rooms.
    if (hasMeasurement() && m.nrooms <= 1
        && ask("Measuring", "Are you sure you want to overwrite existing measurement?",
               { button("Continue", kContinue, juce::KeyPress::returnKey),
                 button("Cancel", kCancel, juce::KeyPress::escapeKey) })
               != kContinue)
        return;

    // Taken after the checks and questions that simply return, and before the first change that a
    // failed run has to undo.
    const RunBackup backup(*this);
    recomputeOverview = recomputeWaterfall = recomputeDetail = true;
    recomputeDistortion = recomputeTimeDomain = recomputeClarity = true;
    // The library takes the settings the run records with; the run's own
    // store becomes the measurement only when the run completes.
    if (!hasMeasurement())
        initCalibrationLibrary(nullptr, 0, false);

    guardCurveBuffers(mezState.num_bands, mezState.ir_len);

    // Working mixer changes that were not applied are dropped, so the run starts with both copies
    // equal.
    project.mixer = currentMixer;

    if (m.nrooms > 1) {
        const uint64_t mask = m.rooms[std::clamp<int>(m.room, 0, kRooms - 1)];
        int n = 0;
        // Keeps only the loudspeakers whose bit is set in the room's mask and closes the gaps. A
        // mask with bits 1 and 2 gives speakers {1, 2} and a count of 2, so the blocks of the run
        // are numbered without holes.
        for (int j = 0; j < list.count; ++j)
            if ((mask >> j) & 1) {
                list.outputs[n] = m.chmap_spk[j];
                list.speakers[n] = j;
                ++n;
            }
        list.count = n;
    }
    // Nothing to play: no block to measure, and nothing changes.
    if (list.count == 0)
        return backup.restore(*this);

    MeasurementRun run(*this, list, backup);
    run.run();
}
