// Test helpers for the calibration library: a context and response store
// that free themselves, and the controller's usual initialisation record.
#pragma once

#include "common/calib_api.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

// The controller's settings: sweep 20 Hz .. 24 kHz, 1/3-octave smoothing on
// 1/12-octave bands, 2 s sweep blocks with 0.5 s of silence, 500 ms responses.
inline mez_params calib_params(float fs = 48000.0f, int mics = 1, int spks = 1)
{
    mez_params p{};
    p.fs = fs;
    p.num_mics = mics;
    p.num_spks = spks;
    p.buf_len = int32_t(std::lround(2.0f * fs));
    p.wait_len = int32_t(std::lround(0.5f * fs));
    p.f_start = 20.0f;
    p.f_end = 24000.0f;
    p.ir_ms = 500.0f;
    p.smooth_width = 3.0f;
    p.smooth_spacing = 6.0f;
    p.num_eqs = 8;
    return p;
}

// A context and response store, released on destruction. The records are big
// (tens of kB), so they live on the heap.
struct calib_pair {
    std::unique_ptr<mez_state> state{new mez_state()};
    std::unique_ptr<mez_measurement> meas{new mez_measurement()};
    int status = 0;
    explicit calib_pair(const mez_params& p) { status = mez_init(state.get(), meas.get(), &p); }
    ~calib_pair() { mez_free(state.get(), meas.get()); }
    calib_pair(const calib_pair&) = delete;
    calib_pair& operator=(const calib_pair&) = delete;
    int n() const { return state->fft_buf.fft_size; }
};

// Index of the first sample of largest magnitude in x[n].
inline int argmax_abs(const float* x, int n)
{
    int best = 0;
    for (int i = 1; i < n; ++i)
        if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
    return best;
}
