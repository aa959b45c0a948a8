// The smoothing choices of the display settings and the decimation of long
// time curves, shared by the analysis curves and the verification curves.
#pragma once

namespace curveShaping
{
// Time curves this long are decimated for the plot to about kDecimatedPoints.
constexpr int kDecimateFrom = 2000;
constexpr int kDecimatedPoints = 1000;

// A smoothing choice: width in 1/w octave, grid resolution in bands per octave.
struct Smoothing
{
    float width;
    float resolution;
};

// The display setting's choice 0..5; any other value counts as 0.
Smoothing smoothingOf(int choice);

// Keeps per run of g = points / kDecimatedPoints samples the one of largest
// magnitude, with its sign, in place; returns the new point count (points
// itself below kDecimateFrom).
int decimate(float* curve, int points);
} // namespace curveShaping
