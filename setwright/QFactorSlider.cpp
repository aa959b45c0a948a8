/*
 * Rounds Q to a grid that coarsens above 4 and again above 10: 10.3 becomes 10.5.
 */
#include "setwright/QFactorSlider.h"

#include <cmath>

double QFactorSlider::snapQ(double q)
{
    const double step = q > 10.0 ? 0.5 : q > 4.0 ? 0.2 : 0.1;
    return std::round(q / step) * step;
}

double QFactorSlider::snapValue(double attemptedValue, DragMode)
{
    return snapQ(attemptedValue);
}
