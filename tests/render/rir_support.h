// Test helpers for the convolver and the binaural renderer: a convolver that
// owns its buffers, noise, and the textbook direct convolution.
#pragma once

#include "render/ov_rir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

// One convolver with its own tables and scratch, created for the value's life.
struct owned_rir {
    OvRir rir{};
    OvRirState state{};
    OvRirWork work{};
    owned_rir(int block, float rate, int length, float changeover_ms)
    {
        EXPECT_EQ(ov_rir_create(&rir, &state, &work, block, rate, length, changeover_ms), 0);
    }
    ~owned_rir() { ov_rir_destroy(&rir, &state, &work); }
    owned_rir(const owned_rir &) = delete;
    owned_rir &operator=(const owned_rir &) = delete;

    void load(const std::vector<float> &h) { ov_rir_load(&rir, &state, &work, h.data()); }
    // Convolves x block by block into a new signal of the same length.
    std::vector<float> run(const std::vector<float> &x)
    {
        std::vector<float> y(x.size());
        for (size_t at = 0; at + size_t(rir.block_size) <= x.size(); at += size_t(rir.block_size))
            ov_rir_process(&rir, &state, &work, &x[at], &y[at], 0);
        return y;
    }
};

// n values uniform in [-1, 1), the same for the same seed.
inline std::vector<float> uniform_noise(size_t n, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float &v : x)
        v = uniform(generator);
    return x;
}

// y[n] = sum_k h[k] x[n - k] in double precision, as long as x.
inline std::vector<double> direct_convolution(const std::vector<float> &x, const std::vector<float> &h)
{
    std::vector<double> y(x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n) {
        double acc = 0.0;
        const size_t kmax = std::min(h.size() - 1, n);
        for (size_t k = 0; k <= kmax; ++k)
            acc += double(h[k]) * double(x[n - k]);
        y[n] = acc;
    }
    return y;
}

// Largest difference relative to the largest value of the truth.
template <class A, class B>
double relative_error(const std::vector<A> &ours, const std::vector<B> &truth)
{
    double err = 0.0, peak = 0.0;
    for (size_t i = 0; i < truth.size(); ++i) {
        err = std::max(err, std::fabs(double(ours[i]) - double(truth[i])));
        peak = std::max(peak, std::fabs(double(truth[i])));
    }
    return peak > 0.0 ? err / peak : err;
}
