// Test helpers for the binaural renderer: a renderer that owns its records,
// block buffers, and readings of its filters and delays.
#pragma once

#include "render/ov_hrtf.h"

#include <gtest/gtest.h>

#include <complex>
#include <memory>
#include <vector>

// The default configuration at 48 kHz, blocks of 2048, with the given sources.
inline OvHrtfConfig hrtf_config(int sources, int flags = 0)
{
    OvHrtfConfig c;
    ov_hrtf_default_config(&c);
    c.sample_rate = 48000.0f;
    c.block_size = 2048;
    c.num_sources = sources;
    c.flags = flags;
    return c;
}

// A renderer created from a configuration for the value's life.
struct owned_hrtf {
    OvHrtfConfig config;
    std::unique_ptr<OvHrtf> hrtf{new OvHrtf()};
    std::unique_ptr<OvHrtfState> state{new OvHrtfState()};
    int status;
    explicit owned_hrtf(const OvHrtfConfig &c) : config(c)
    {
        status = ov_hrtf_create(hrtf.get(), state.get(), &config);
    }
    ~owned_hrtf() { ov_hrtf_destroy(hrtf.get(), state.get()); }
    owned_hrtf(const owned_hrtf &) = delete;
    owned_hrtf &operator=(const owned_hrtf &) = delete;
};

// count buffers of n samples with pointer arrays for the processing calls.
struct blocks {
    std::vector<std::vector<float>> data;
    std::vector<float *> ptr;
    blocks(int count, int n, float fill = 0.0f) : data(size_t(count), std::vector<float>(size_t(n), fill)) {}
    // Taken afresh, so that buffers replaced by assignment are seen.
    float **get()
    {
        ptr.clear();
        for (auto &d : data)
            ptr.push_back(d.data());
        return ptr.data();
    }
    std::vector<float> &operator[](size_t i) { return data[i]; }
};

// Response of a head-shadow filter at z = e^(i theta).
inline std::complex<double> shadow_response(const OvHrtfShadow &f, double theta)
{
    const std::complex<double> zi = std::polar(1.0, -theta);
    return (double(f.b0) + double(f.b1) * zi) / (1.0 + double(f.a1) * zi);
}

// The high-frequency (Nyquist) over the low-frequency (DC) gain: the ear gain g.
inline double shadow_ear_gain(const OvHrtfShadow &f)
{
    return std::abs(shadow_response(f, 3.14159265358979323846)) / std::abs(shadow_response(f, 0.0));
}

// A path's variable-delay target in ms.
inline double vdelay_ms(const OvHrtf &h, int path) { return double(h.vdelay[path].target) * 1000.0 / h.sample_rate; }
