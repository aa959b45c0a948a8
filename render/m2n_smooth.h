// Smoothing helpers shared by the upmix renderer's stages: times to one-pole
// coefficients, level followers and decibel conversions.
//
// A value updated every m samples follows x as y = (1 - c) y + c x with
// c = 1 - exp(-m / (t * 0.001 * fs)).
#pragma once

// Floor of every energy before a division or a logarithm.
#define M2N_ENERGY_FLOOR 1e-20f

// Coefficient for a value updated every `samples` samples with time time_ms;
// a time of 0 ms or less gives 1 (no smoothing).
float m2n_time_coef(float samples, float time_ms, float sample_rate);

// The same, but times of 0.01 ms or less give 1.
float m2n_time_coef_above(float samples, float time_ms, float sample_rate);

// One step of a level follower towards x: c = rise when x > y, else fall, and
// the rise per step is limited: y = min(x, y * step + share * x) * c + (1 - c) y.
float m2n_follow(float y, float x, float rise, float fall, float step, float share);

// 10^(db/20) and 10^(db/10).
float m2n_db_to_gain(float db);
float m2n_db_to_power(float db);

// 10 log10 of an energy floored at M2N_ENERGY_FLOOR.
float m2n_power_to_db(float energy);

// Window of a block-peak measure: starting from block_length, halved while
// above max(1, min(round(0.001 fs window_ms), block_length)).
int m2n_peak_window(int block_length, float sample_rate, float window_ms);
