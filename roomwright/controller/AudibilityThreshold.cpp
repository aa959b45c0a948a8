#include "roomwright/controller/AudibilityThreshold.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr int kHarmonics = AudibilityThreshold::kLastHarmonic - AudibilityThreshold::kFirstHarmonic + 1;

// End points of harmonics 2 and 7 at 20 Hz and at 12 kHz, dB.
constexpr float kLow2Db = -1.9f, kHigh2Db = -17.2f;
constexpr float kLow7Db = -10.0f, kHigh7Db = -48.2f;

struct Table
{
    std::array<float, AudibilityThreshold::kPoints> hz;
    std::array<std::array<float, AudibilityThreshold::kPoints>, kHarmonics> db;
};

// With x = i / 100 (the position in log frequency) and u = (h - 2) / 5 (the
// harmonic order), both 0..1:
//   low(h)  = -1.9 + u (-10.0 + 1.9)     level at 20 Hz
//   high(h) = -17.2 + u (-48.2 + 17.2)   level at 12 kHz
//   T(h, x) = low(h) + (high(h) - low(h)) (1.5 x - 0.5 x^2)
// The shape falls steepest at low frequencies and flattens towards 12 kHz;
// every row falls with frequency and every column with harmonic order.
Table build()
{
    Table t {};
    for (int i = 0; i < AudibilityThreshold::kPoints; ++i) {
        const double x = i / 100.0;
        t.hz[i] = (float)std::round(20.0 * std::pow(600.0, x));
        const double shape = 1.5 * x - 0.5 * x * x;
        for (int k = 0; k < kHarmonics; ++k) {
            const double u = k / (double)(kHarmonics - 1);
            const double low = kLow2Db + u * (kLow7Db - kLow2Db);
            const double high = kHigh2Db + u * (kHigh7Db - kHigh2Db);
            t.db[k][i] = (float)(low + (high - low) * shape);
        }
    }
    return t;
}

const Table& table()
{
    static const Table t = build();
    return t;
}
} // namespace

float AudibilityThreshold::frequencyHz(int i)
{
    return table().hz[std::clamp(i, 0, kPoints - 1)];
}

float AudibilityThreshold::levelDb(int harmonic, int i)
{
    const int k = std::clamp(harmonic, kFirstHarmonic, kLastHarmonic) - kFirstHarmonic;
    return table().db[k][std::clamp(i, 0, kPoints - 1)];
}

float AudibilityThreshold::levelAtDb(int harmonic, float frequency)
{
    int nearest = 0;
    if (frequency > 0.0f) {
        const float* hz = table().hz.data();
        const float* above = std::lower_bound(hz, hz + kPoints, frequency);
        nearest = (int)(above - hz);
        if (nearest >= kPoints)
            nearest = kPoints - 1;
        else if (nearest > 0 && std::log(frequency / hz[nearest - 1]) < std::log(hz[nearest] / frequency))
            --nearest;
    }
    return levelDb(harmonic, nearest);
}
