// How long the benchmarks run. By hand (scripts/bench) as each one asks for
// its figures; with ZEQ_BENCH_ONCE set (scripts/bench --once, which CI runs)
// one iteration of each, to show that it builds and runs: the counts and
// times a benchmark sets for itself pass through here, the link's pauses
// that make a full-size upload last minutes are left out, and FFTW's plans
// are estimated instead of measured (seconds each at the largest sizes).
#pragma once

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdlib>

namespace benchruns
{
inline bool once()
{
    static const bool set = std::getenv("ZEQ_BENCH_ONCE") != nullptr;
    return set;
}

// The iterations a benchmark asks for.
inline benchmark::IterationCount iterations(benchmark::IterationCount count) { return once() ? 1 : count; }

// The least time a benchmark asks to run for, in seconds.
inline double minTime(double seconds) { return once() ? 1e-6 : seconds; }

// The scale of the link's pauses a benchmark of the device link asks for (1:
// their real length; zeq_usleep_set_scale).
inline double pauseScale(double scale) { return once() ? 0.0 : scale; }

// How FFTW plans a yardstick: measured, as the figures want.
inline unsigned fftwPlanning() { return once() ? FFTW_ESTIMATE : FFTW_MEASURE; }
} // namespace benchruns
