// Test signals for the upmix stages: the abuse mix (noise, silence,
// full-scale squares) and a finiteness check.
#pragma once

#include <random>

// Fills count samples with signal kind % 4 of the abuse mix: 0 noise of
// amplitude 1, 1 silence, 2 a square of amplitude 1000 (the renderer's
// internal full scale) and period 2 * half_period, 3 noise of amplitude 1000.
void fill_abuse(std::mt19937& rng, int kind, int half_period, float* out, int count);

// True when every sample is finite.
bool all_finite(const float* x, int count);
