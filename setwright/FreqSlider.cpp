#include "setwright/FreqSlider.h"

#include <cmath>

namespace {
// Lower bound (exclusive) of a range and its step in Hz, highest first.
struct SnapStep
{
    double above;
    double step;
};
const SnapStep freqSteps[] = {
    { 5000.0, 100.0 },
    { 2000.0, 50.0 },
    { 1000.0, 20.0 },
    { 500.0, 10.0 },
    { 300.0, 5.0 },
    { 200.0, 2.0 },
};
} // namespace

double FreqSlider::snapFrequency(double f)
{
    double step = 1.0;
    for (const auto& s : freqSteps)
        if (f > s.above) {
            step = s.step;
            break;
        }
    return std::round(f / step) * step;
}

double FreqSlider::snapValue(double attemptedValue, DragMode)
{
    return snapFrequency(attemptedValue);
}
