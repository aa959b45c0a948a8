#include "roomwright/controller/CalibrationSetup.h"

#include "roomwright/controller/ControllerGlobals.h"

#include <algorithm>
#include <cmath>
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
    params.num_eqs = project.mixer.neq + 2;
    params.miccal_count = m.mic_cal_loaded ? kMicCalPoints : 0;
    params.miccal_freq = m.mic_cal_Hz;
    params.miccal_db = m.mic_cal_dB;
    return params;
}
