// Measurements on delay lines: group delay from the phase slope of an
// impulse response or transfer function, and the largest sample step.
#pragma once

#include <cmath>
#include <complex>
#include <vector>

// Delays of these tests run at 48000 Hz; the modules take milliseconds.
const float kDelayFs = 48000.0f;
inline float msOf(double samples) { return (float)(samples * 1000.0 / kDelayFs); }

// A unit impulse of n samples.
inline std::vector<float> impulse(size_t n)
{
    std::vector<float> x(n, 0.0f);
    x[0] = 1.0f;
    return x;
}

// Runs x through process(in, out) in blocks of block samples.
template <class P> std::vector<float> runBlocks(const std::vector<float>& x, int block, P process)
{
    std::vector<float> y(x.size());
    for (size_t at = 0; at + (size_t)block <= x.size(); at += (size_t)block)
        process(&x[at], &y[at]);
    return y;
}

// Frequency response of the FIR h at w (radians per sample).
inline std::complex<double> firResponse(const std::vector<float>& h, double w)
{
    std::complex<double> s = 0;
    for (size_t n = 0; n < h.size(); ++n)
        s += (double)h[n] * std::polar(1.0, -w * (double)n);
    return s;
}

// -d(phase)/dw of a response function at w, by a central difference.
template <class H> double phaseSlopeDelay(H response, double w)
{
    const double dw = 1e-4;
    return -std::arg(response(w + dw) / response(w - dw)) / (2 * dw);
}

// Group delay of an impulse response at w, in samples.
inline double groupDelay(const std::vector<float>& h, double w)
{
    return phaseSlopeDelay([&](double x) { return firResponse(h, x); }, w);
}

// Largest |x[n] - x[n-1]| from index `from` on.
inline double maxStep(const std::vector<float>& x, size_t from = 1)
{
    double m = 0;
    for (size_t n = from < 1 ? 1 : from; n < x.size(); ++n)
        m = std::fmax(m, std::fabs((double)x[n] - (double)x[n - 1]));
    return m;
}
