/*
 * Fills and checks plain sample buffers; the noise kinds advance the caller's generator, so one
 * seed fixes a whole series.
 */
#include "stage_signals.h"

#include <cmath>

void fill_abuse(std::mt19937& rng, int kind, int half_period, float* out, int count)
{
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int i = 0; i < count; ++i) {
        switch (kind % 4) {
        case 0: out[i] = noise(rng); break;
        case 1: out[i] = 0.0f; break;
        // With half_period 3, samples 0 to 2 are 1000 and 3 to 5 -1000.
        case 2: out[i] = (i / half_period) % 2 ? -1000.0f : 1000.0f; break;
        default: out[i] = 1000.0f * noise(rng); break;
        }
    }
}

bool all_finite(const float* x, int count)
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(x[i])) return false;
    return true;
}
