/*
 * Turns the project's settings into the calibration library's parameter record and explains in
 * words why the library rejects one. calibrationSetupProblem builds its record through
 * calibrationParams, has the library check it, and returns an empty string when it passes.
 * Otherwise the status selects the sentence, and the ones about buffer size also say where the
 * pause length came from.
 */
#include "roomwright/controller/CalibrationSetup.h"

#include "device/zeq_ini.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/project/ProjectFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
constexpr float kSweepStart_Hz = 20.0f;
constexpr float kSweepEnd_Hz = 24000.0f;
constexpr float kSmoothWidth = 3.0f;
constexpr float kSmoothSpacing = 6.0f;
} // namespace

int sweepBlockLength(const MeasurementSettings& m)
{
    // Rounded once, on the sum: a pause of 0.5 s and a sweep of 2 s at 48000 Hz give 120000
    // samples.
    return static_cast<int>(std::lround((m.sweep_pad_s + m.sweep_len_s) * m.sfreq_Hz));
}

mez_params calibrationParams(const ProjectState& project, int positions, const float* excitation, int length)
{
    const MeasurementSettings& m = project.measurement;
    mez_params params {};
    params.fs = m.sfreq_Hz;
    params.num_mics = positions;
    params.num_spks = m.nchan_spk;
    params.lfe_mask = m.subs;
    // Held by pointer, like the calibration tables below, so the samples must outlive the record's
    // use.
    params.excitation = excitation;
    params.buf_len = length;
    params.wait_len = static_cast<int32_t>(std::lround(m.sweep_pad_s * m.sfreq_Hz));
    params.f_start = kSweepStart_Hz;
    params.f_end = kSweepEnd_Hz;
    // The response is capped at the length of the excitation: 24000 samples at 48000 Hz allow at
    // most 500 ms. A sample rate that is not positive skips the division.
    params.ir_ms = m.sfreq_Hz > 0.0f ? std::min(project.display.ir_len_max_ms, length * 1000.0f / m.sfreq_Hz)
                                     : project.display.ir_len_max_ms;
    params.smooth_width = kSmoothWidth;
    params.smooth_spacing = kSmoothSpacing;
    params.num_eqs = project.mixer.neq + kMixerLibrarySlots;
    // A count of 0 marks the calibration as absent, although the table pointers are set either
    // way.
    params.miccal_count = m.mic_cal_loaded ? kMicCalPoints : 0;
    params.miccal_freq = m.mic_cal_Hz;
    params.miccal_db = m.mic_cal_dB;
    return params;
}

namespace
{
// The pause as the words name it: the file's own text where it holds a
// number, and what was taken where it holds none.
std::string pauseWords(float pad_s, const dictionary* file)
{
    char used[32];
    std::snprintf(used, sizeof used, "%g s", (double)pad_s);
    if (file == nullptr)
        return std::string("sweep_pad_s = ") + used;
    char text[64];
    if (!iniGetName(file, "measurement", "sweep_pad_s", text, sizeof text))
        return std::string("no sweep_pad_s in the file, so ") + used;
    double v;
    // An entry "abc" with 0.5 s in use gives "sweep_pad_s = abc, no number, so 0.5 s".
    if (iniQueryDouble(file, "measurement", "sweep_pad_s", &v) != ZEQ_INI_NUMBER)
        return std::string("sweep_pad_s = ") + text + ", no number, so " + used;
    return std::string("sweep_pad_s = ") + text + " s";
}
} // namespace

std::string calibrationSetupProblem(const ProjectState& project, int length, bool fromFile, const dictionary* file)
{
    const MeasurementSettings& m = project.measurement;
    // Passes nchan_mic as the number of positions and null for the samples; only their count is
    // given.
    const mez_params params = calibrationParams(project, m.nchan_mic, nullptr, length);
    const int status = mez_check_params(&params);
    if (status == MEZ_OK)
        return {};
    // A sentence longer than 299 characters is cut by snprintf, not written past the end.
    char text[300];
    const std::string pause = pauseWords(m.sweep_pad_s, file);
    // Tested before the plain buffer-size case, since an excitation from a file is described by
    // its sample count, not by sweep_len_s.
    if (status == MEZ_ERR_BUFFER_SIZE && fromFile)
        std::snprintf(text, sizeof text,
                      "The excitation holds %d samples, too few for a sweep and the pause after it "
                      "(%s, %d samples).",
                      length, pause.c_str(), (int)params.wait_len);
    else if (status == MEZ_ERR_BUFFER_SIZE)
        std::snprintf(text, sizeof text, "A sweep of sweep_len_s = %g s with %s at %g Hz cannot be processed.",
                      (double)m.sweep_len_s, pause.c_str(), (double)m.sfreq_Hz);
    else if (status == MEZ_ERR_EQ_COUNT)
        std::snprintf(text, sizeof text, "In [mixer], neq = %d: a loudspeaker has at most %d equalisers.",
                      (int)project.mixer.neq, kMixerEqSlotsUsable);
    else
        std::snprintf(text, sizeof text,
                      "The measurement settings (sample rate, response length %g ms, microphone "
                      "calibration) cannot be processed (error %d).",
                      (double)project.display.ir_len_max_ms, status);
    return text;
}
