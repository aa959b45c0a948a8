// What a number read from a file may be, and what the readers make of it.
#pragma once

#include <limits>

// The range of a number read from a file. Values above `noneAbove` stand for
// "none" and are kept as they are. Where `off` is a number, values below `lo`
// mean "off" and read as `off`.
struct ValueRange {
    double lo, hi;
    double noneAbove = std::numeric_limits<double>::infinity();
    double off = std::numeric_limits<double>::quiet_NaN();

    // The value a number read from a file becomes.
    constexpr double used(double v) const
    {
        return v > noneAbove ? v : v < lo ? (off == off ? off : lo) : v > hi ? hi : v;
    }
    // True when `v` is a value the readers leave as it is.
    constexpr bool holds(double v) const { return used(v) == v; }
};
