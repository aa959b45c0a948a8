/*
 * Sets up the calibration library for the current project, feeds it the recorded responses and
 * turns its results into mixer trims. Initialisation rebuilds the shared mezState and
 * mezMeasurement, then submits the recording room by room through a background task, which ends by
 * calibrating delays and gains. Trim estimation later reads those results from mezMeasurement, so
 * it depends on a submission having run before it. The recording and the excitation are heap
 * buffers held in shared pointers and released with std::free. A library error on this path ends
 * the program instead of being returned to the caller.
 */
#include "roomwright/controller/MEZDelegate.h"

#include "common/calib_api.h"
#include "roomwright/controller/CalibrationSetup.h"
#include "roomwright/controller/ResponseProcessing.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/FatalExit.h"
#include "roomwright/measurement/MeasurementComponent.h"
#include "ui/BackgroundTask.h"
#include "ui/Dialogs.h"
#include "ui/MenuComboBox.h"
#include "ui/ExternalText.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr int kTruncateMode = 1;   // one common shift per microphone position
constexpr int kCalibrateMode = 1;  // each position against its loudspeaker 0
constexpr int kPeakModeProcessing = 10;
constexpr float kPeakCleared_dB = 100.0f;
constexpr float kDelayTrimLimit_ms = 50.0f;
constexpr float kGainTrimLimit_dB = 12.0f;

// Layout of the position chooser shown in the "Gain/Delay" box.
constexpr int kChooserWidth = 260;
constexpr int kChooserTextHeight = 40;
constexpr int kChooserComboHeight = 24;

// Rounded to 0.1, halves away from zero.
float roundToTenth(float x)
{
    // For example, 0.25 becomes 0.3 and -0.25 becomes -0.3. Callers limit the value first, and
    // whole limits such as 12 or 50 come through the rounding unchanged.
    return std::round(x * 10.0f) * 0.1f;
}

void endWith(const char* format, int status)
{
    std::fprintf(stderr, format, "");
    fatalExit(status);
}

// The text and the position list of the "Gain/Delay" box.
class PositionChooser : public juce::Component
{
public:
    explicit PositionChooser(const MeasurementSettings& m)
    {
        text.setText("Estimate gain/delay trim\nfor microphone position:", juce::dontSendNotification);
        addAndMakeVisible(text);
        positions.setName("Measurement");
        // Item ids start at 1 because JUCE keeps id 0 for "nothing selected"; the item index k is
        // still the microphone position that estimateGainDelay uses.
        for (int k = 0; k < std::min<int>(m.nchan_mic, kMaxMicPositions); ++k)
            positions.addItem(externalText(m.names_mic[k], kNameSize), k + 1);
        positions.setSelectedItemIndex(0, juce::dontSendNotification);
        addAndMakeVisible(positions);
        // Comes last because setting the size triggers resized(), which lays out the two children.
        setSize(kChooserWidth, kChooserTextHeight + kChooserComboHeight);
    }

    void resized() override
    {
        auto area = getLocalBounds();
        text.setBounds(area.removeFromTop(kChooserTextHeight));
        positions.setBounds(area.removeFromTop(kChooserComboHeight));
    }

    juce::Label text;
    MenuComboBox positions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PositionChooser)
};
} // namespace

bool MEZDelegate::hasMeasurement() const noexcept
{
    return measurementRecording != nullptr;
}

void MEZDelegate::initCalibrationLibrary(const float* excitation, int length, bool discard)
{
    // An excitation handed in belongs to a recording that is to be kept, so asking to discard as
    // well is a contradictory call.
    if (excitation != nullptr && discard)
        fatalExit(-1);
    if (noiseRunning)
        stopNoise(false);

    // The generation is raised along with the release because hasUnsavedChanges compares that
    // number, not the pointer, to notice that the measurement changed.
    if (discard && measurementRecording != nullptr) {
        std::free(measurementRecording);
        measurementRecording = nullptr;
        measurementLoaded = 0;
        ++measurementGeneration;
    }
    // loadMeasurement passes measurementExcitation itself, and freeing it then would leave the
    // parameters below pointing at released memory. Any other call drops the old sweep, so that
    // the copy further down replaces it.
    if (measurementExcitation != nullptr && measurementExcitation != excitation) {
        std::free(measurementExcitation);
        measurementExcitation = nullptr;
    }
    // Released every time: mez_init on a live context would leak its buffers.
    mez_free(&mezState, &mezMeasurement);

    verificationChannelCount = 0;
    mixerLocked = currentProject.display.lock != 0;
    std::memcpy(&project, &currentProject, sizeof project);
    currentProject.measurement.mic_each_position = 0;
    currentProject.measurement.spk_each_position = 1;

    const MeasurementSettings& m = currentProject.measurement;
    // Without an excitation from the caller, the block length follows from the sweep settings
    // instead of from the length argument.
    const mez_params params = calibrationParams(currentProject, m.nchan_mic, excitation,
                                                excitation != nullptr ? length : sweepBlockLength(m));
    const int status = mez_init(&mezState, &mezMeasurement, &params);
    // Curves kept so far came from the context that was just released, so they are dropped before
    // anything can use them with the new one.
    forgetKeptCurves();
    if (status != 0) {
        std::fprintf(stderr, "%s: Could not initialize MEZ library, %d\n", "", status);
        fatalExit(status);
    }

    // Reached with a null pointer unless the caller passed the buffer already held. The copy is
    // the program's own, so it outlasts the next mez_free.
    if (measurementExcitation == nullptr) {
        measurementExcitation = static_cast<float*>(std::calloc((size_t)params.buf_len, sizeof(float)));
        if (measurementExcitation == nullptr)
            fatalExit(MEZ_ERR_MEMORY);
        std::memcpy(measurementExcitation, mezMeasurement.excitation, (size_t)params.buf_len * sizeof(float));
    }

    // The onset position in samples becomes a negative start time in whole milliseconds, cut
    // towards zero: an onset at sample 480 with 48000 Hz gives -10. Both project records get the
    // same value.
    const int32_t irStart = static_cast<int32_t>(-1000.0f * mezState.onset_pos / mezState.fs);
    currentProject.irStartMin = irStart;
    project.irStartMin = irStart;

    // After a discard there is no recording, yet a submission still runs, with the excitation
    // standing in for every response. Without a discard and without a recording, nothing is
    // submitted.
    if (discard || measurementRecording != nullptr)
        resubmitMeasurement();

    recomputeOverview = recomputeWaterfall = recomputeDetail = true;
    recomputeDistortion = recomputeTimeDomain = recomputeClarity = true;
}

void MEZDelegate::resubmitMeasurement()
{
    const MeasurementSettings& m = currentProject.measurement;
    // Several rooms submit one loudspeaker mask each, at most kRooms of them; otherwise a single
    // mask covers all loudspeakers.
    if (m.nrooms > 1) {
        mezlibSubmitMeasurement(std::min<int>(m.nrooms, kRooms), m.rooms);
    } else {
        const uint64_t all = kAllBits;
        mezlibSubmitMeasurement(1, &all);
    }
}

void MEZDelegate::mezlibSubmitMeasurement(int count, const uint64_t* masks)
{
    // The task's own copy of the request.
    class MyTask : public BackgroundTask
    {
    public:
        MyTask(int n, const uint64_t* list) : maskList(list, list + n) {}

        void run(TaskContext& context) override
        {
            context.setProgress(-1.0);
            const MeasurementSettings& m = currentProject.measurement;
            const int length = mezState.buf_len;
            const int speakers = mezState.num_spks;
            // A single mask also selects which loudspeakers are processed. With several masks all
            // loudspeakers are selected, and the mask list carries the grouping.
            const uint64_t chosen = maskList.size() == 1 ? maskList[0] : kAllBits;
            const responseProcessing::Status status = responseProcessing::process(
                mezState, mezMeasurement, m, chosen, mezState.num_mics,
                [&](int j, int i) {
                    // The store holds one block of length samples per loudspeaker, grouped by
                    // microphone position: with 2 loudspeakers, position 1 and loudspeaker 1 is
                    // block 3. The size_t cast keeps the product from overflowing int on long
                    // recordings.
                    return measurementRecording != nullptr
                               ? measurementRecording + ((size_t)j * speakers + i) * length
                               : measurementExcitation;
                },
                length, kTruncateMode, maskList.data(), (int)maskList.size(), responseProcessing::defaultThreads());
            if (status.submit != 0)
                endWith("%s: Error when submitting the responses!\n", status.submit);
            if (status.truncate != 0)
                endWith("%s: Error when truncating RIRs!\n", status.truncate);
            // Runs only once submitting and truncating have both succeeded, since either failure
            // has ended the program by now.
            const int calibrated = mez_calibrate_delays_gains(&mezState, &mezMeasurement, kCalibrateMode);
            if (calibrated != 0)
                endWith("%s: Error when calibrating delays and gains!\n", calibrated);
        }

    private:
        std::vector<uint64_t> maskList;
    };

    // A negative count is raised to 0, because the task copies its masks from the range starting
    // at the list and count entries long.
    MyTask task(std::max(count, 0), masks);
    if (measurementComponent != nullptr)
        measurementComponent->showPeakLevel(kPeakCleared_dB, kPeakModeProcessing);
    TaskRunner::get().run({ "Processing Data...", true, false }, task);
    forgetKeptCurves();

    if (measurementRecording != nullptr && measurementComponent != nullptr) {
        const size_t total = (size_t)mezState.num_mics * mezState.num_spks * mezState.buf_len;
        float peak = 0.0f;
        for (size_t k = 0; k < total; ++k)
            peak = std::max(peak, std::fabs(measurementRecording[k]));
        // The small addend keeps the logarithm finite: an all-zero recording shows -400 dB, and a
        // peak of 1.0 shows 0 dB.
        measurementComponent->showPeakLevel(20.0f * std::log10(peak + 1e-20f), kPeakModeProcessing);
    }
}

void MEZDelegate::estimateGainDelay()
{
    // A locked mixer keeps its trims, and the calibration update at the end is skipped too.
    if (mixerLocked)
        return;
    const MeasurementSettings& m = currentProject.measurement;
    if (m.nchan_spk > 1) {
        PositionChooser chooser(m);
        AlertRequest request;
        request.icon = juce::MessageBoxIconType::InfoIcon;
        request.title = "Gain/Delay";
        request.buttons = { { "Continue", 1, juce::KeyPress(juce::KeyPress::returnKey) },
                            { "Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey) } };
        request.custom = &chooser;
        const int result = Dialogs::get().alert(request);
        const int p = chooser.positions.getSelectedItemIndex();
        // The index is -1 when nothing is selected, and the chooser was filled from the project's
        // microphone count, so it is checked against the library's own count before it indexes the
        // results.
        if (result == 1 && p >= 0 && p < std::min<int>(mezState.num_mics, kMaxMicPositions)) {
            for (int i = 0; i < std::min<int>(mezState.num_spks, kMaxSpeakers); ++i) {
                // Loudspeakers marked as subwoofers keep the trims they have.
                if ((m.subs >> i) & 1)
                    continue;
                // Loudspeakers the library found no result for keep their trims.
                const int32_t delay = mezMeasurement.delay[p][i];
                if (delay != INT32_MIN) {
                    // The trim counters the measured delay: 48 samples at 48000 Hz give -1.0 ms.
                    // The result is held within 50 ms either way.
                    const float ms = -static_cast<float>(delay) * 1000.0f / mezState.fs;
                    currentMixer.delay_trim[i] = roundToTenth(juce::jlimit(-kDelayTrimLimit_ms, kDelayTrimLimit_ms, ms));
                }
                const float gain = mezMeasurement.gain[p][i];
                if (!std::isnan(gain)) {
                    // The trim is the inverse of the gain: a gain of 2 gives about -6.02 dB,
                    // stored as -6.0. A gain of 0 would give 400 dB and is limited to 12.
                    const float dB = -20.0f * std::log10(gain + 1e-20f);
                    currentMixer.gain_trim[i] = roundToTenth(juce::jlimit(-kGainTrimLimit_dB, kGainTrimLimit_dB, dB));
                }
            }
            // The applied project takes the new trims before they are sent, so that both records
            // agree.
            std::memcpy(&project.mixer, &currentMixer, sizeof project.mixer);
            recomputeOverview = recomputeWaterfall = recomputeDetail = true;
            recomputeDistortion = recomputeTimeDomain = recomputeClarity = true;
            sendToZEQ(true);
        }
    }
    // Also reached after a cancel or with a single loudspeaker, where no trim has changed.
    if (noiseRunning)
        updateCalibrationParams(false);
}
