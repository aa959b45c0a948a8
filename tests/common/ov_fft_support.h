// Test helpers for the real FFT: an object that owns its tables, and signals.
#pragma once

#include "common/ov_fft.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

// An ov_fft allocated and initialised for the life of the value.
struct owned_fft {
    ov_fft fft{};
    owned_fft(int hop, int n, int frame_len, int use_window)
    {
        const ov_fft_config config{hop, n, frame_len};
        EXPECT_EQ(ov_fft_alloc(&fft, &config), 0);
        EXPECT_EQ(ov_fft_init(&fft, &config, use_window), 0);
    }
    ~owned_fft() { ov_fft_free(&fft); }
    owned_fft(const owned_fft &) = delete;
    owned_fft &operator=(const owned_fft &) = delete;
};

// n values uniform in [-1, 1), the same for the same seed.
inline std::vector<float> uniform_noise(int n, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> x(size_t(n), 0.0f);
    for (float &v : x)
        v = uniform(generator);
    return x;
}
