/*
 * Simulates a finished measurement by writing computed microphone signals into the controller's
 * own recording store. makeMeasurement() sets up the global project, derives the filters and
 * buffer length from it, then sends each loudspeaker's filtered excitation through record() for
 * every position. impulseResponse() uses the same record(), so a test can compare the controller's
 * results with the very path that made the recording. The data passes through globals, so the
 * order of steps in makeMeasurement() matters.
 */
#include "support/SyntheticMeasurement.h"

#include "common/calib_api.h"
#include "common/ov_iir.h"
#include "roomwright/controller/ControllerGlobals.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace synthetic
{
namespace
{
constexpr int kDefaultDelay = 100;
} // namespace

SyntheticPath pathOf(const SyntheticRoom& room, int position, int speaker)
{
    if (room.path)
        return room.path(position, speaker);
    // The other fields keep their defaults: gain 1, no bell and the 40 Hz high pass.
    SyntheticPath path;
    path.delay = kDefaultDelay;
    return path;
}

// Direct form I in double precision, so the recording carries no rounding
// of its own beyond the final float.
void filterInPlace(const ov_biquad& s, std::vector<double>& x)
{
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& v : x) {
        const double y = s.b0 * v + s.b1 * x1 + s.b2 * x2 - s.a1 * y1 - s.a2 * y2;
        // The input must be saved before v is overwritten with the output, because both share the
        // one vector.
        x2 = x1;
        x1 = v;
        y2 = y1;
        y1 = y;
        v = y;
    }
}

void record(const float* in, int count, const SyntheticPath& path, float fs, float* out)
{
    const double scale = path.inverted ? -path.gain : path.gain;
    std::vector<double> y(count, 0.0);
    // With a delay of 100, y[100] takes in[0] and the samples before it stay 0. A delay of count
    // or more leaves silence.
    for (int n = path.delay; n < count; ++n)
        y[n] = scale * in[n - path.delay];
    if (path.bell_Hz > 0.0f) {
        ov_biquad bell {};
        ov_iir_bellf(&bell, path.bell_Hz, path.bell_dB, path.bell_Q, fs);
        filterInPlace(bell, y);
    }
    if (path.rolloff_Hz > 0.0f) {
        ov_biquad rolloff {};
        ov_iir_highpassf(&rolloff, path.rolloff_Hz, fs);
        filterInPlace(rolloff, y);
    }
    for (int n = 0; n < count; ++n)
        out[n] = (float)y[n];
}

std::vector<float> impulseResponse(const SyntheticPath& path, float fs, int count)
{
    std::vector<float> delta(count, 0.0f), response(count, 0.0f);
    // A unit pulse at sample 0, so count must be at least 1.
    delta[0] = 1.0f;
    record(delta.data(), count, path, fs, response.data());
    return response;
}

std::vector<float> played(int speaker)
{
    const int length = mezState.buf_len;
    std::vector<float> out(measurementExcitation, measurementExcitation + length);
    ov_biquad_state state {};
    // Filters the copy in place from a zeroed state. The loudspeaker's section must already be up
    // to date.
    ov_iir_biquadf(&lowCutSections[speaker], &state, out.data(), out.data(), length);
    return out;
}

void makeMeasurement(MEZDelegate& delegate, const SyntheticRoom& room)
{
    MeasurementSettings& m = currentProject.measurement;
    m.nchan_spk = room.speakers;
    m.nchan_mic = room.positions;
    m.subs = room.subs;
    m.sfreq_Hz = room.fs;
    m.sweep_len_s = room.sweep_len_s;
    m.sweep_pad_s = room.sweep_pad_s;
    for (int i = 0; i < kMaxSpeakers; ++i) {
        m.low_cut_spk_Hz[i] = room.low_cut_Hz[i];
        m.chmap_spk[i] = i;
        std::snprintf(m.names_spk[i], kNameSize, "S%d", i + 1);
    }
    for (int j = 0; j < kMaxMicPositions; ++j)
        std::snprintf(m.names_mic[j], kNameSize, "M%d", j + 1);
    currentProject.display.spk_include = firstBits(room.speakers);
    currentProject.display.mic_include = firstBits(room.positions);

    // Needs the low-cut frequencies set above; played() then filters with the resulting sections.
    delegate.updateLowCutSections();
    delegate.initCalibrationLibrary(nullptr, 0, true);

    const int length = mezState.buf_len;
    // Taken from calloc because the store is released with std::free.
    float* store = static_cast<float*>(
        std::calloc((size_t)room.positions * room.speakers * length, sizeof(float)));
    for (int i = 0; i < room.speakers; ++i) {
        const std::vector<float> in = played(i);
        // Blocks are grouped by position: with 2 loudspeakers, position 1 and loudspeaker 0 start
        // at block 1 * 2 + 0 = 2.
        for (int j = 0; j < room.positions; ++j)
            record(in.data(), length, pathOf(room, j, i), room.fs,
                   store + ((size_t)j * room.speakers + i) * length);
    }
    std::free(measurementRecording);
    measurementRecording = store;
    measurementLoaded = 1;
    ++measurementGeneration;
    // A new recording, as a completed run leaves it: not saved anywhere yet.
    delegate.recordingSaved = false;
    delegate.absentRecordings = {};
    // Comes last, once the new store and its flags are in place for the processing.
    delegate.initCalibrationLibrary(measurementExcitation, length, false);
}
} // namespace synthetic
