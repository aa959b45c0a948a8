#include "roomwright/controller/CalibrationSetup.h"

#include "roomwright/controller/ControllerGlobals.h"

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
    params.excitation = excitation;
    params.buf_len = length;
    params.wait_len = static_cast<int32_t>(std::lround(m.sweep_pad_s * m.sfreq_Hz));
    params.f_start = kSweepStart_Hz;
    params.f_end = kSweepEnd_Hz;
    params.ir_ms = m.sfreq_Hz > 0.0f ? std::min(project.display.ir_len_max_ms, length * 1000.0f / m.sfreq_Hz)
                                     : project.display.ir_len_max_ms;
    params.smooth_width = kSmoothWidth;
    params.smooth_spacing = kSmoothSpacing;
    params.num_eqs = project.mixer.neq + kMixerLibrarySlots;
    params.miccal_count = m.mic_cal_loaded ? kMicCalPoints : 0;
    params.miccal_freq = m.mic_cal_Hz;
    params.miccal_db = m.mic_cal_dB;
    return params;
}

std::string calibrationSetupProblem(const ProjectState& project, int length, bool fromFile)
{
    const MeasurementSettings& m = project.measurement;
    const mez_params params = calibrationParams(project, m.nchan_mic, nullptr, length);
    const int status = mez_check_params(&params);
    if (status == MEZ_OK)
        return {};
    char text[300];
    if (status == MEZ_ERR_BUFFER_SIZE && fromFile)
        std::snprintf(text, sizeof text,
                      "The excitation holds %d samples, too few for a sweep and the pause after it "
                      "(sweep_pad_s = %g s, %d samples).",
                      length, (double)m.sweep_pad_s, (int)params.wait_len);
    else if (status == MEZ_ERR_BUFFER_SIZE)
        std::snprintf(text, sizeof text,
                      "A sweep of sweep_len_s = %g s with sweep_pad_s = %g s at %g Hz cannot be processed.",
                      (double)m.sweep_len_s, (double)m.sweep_pad_s, (double)m.sfreq_Hz);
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
