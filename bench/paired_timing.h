// Side-by-side timing of one of our operations and its yardstick on a loaded
// machine: each benchmark iteration is one round that times `calls` runs of
// ours and `calls` of the yardstick back to back (in alternating order), so
// that both see the same load. The counters are medians over the rounds:
// ours_us and anchor_us per call, and ratio, the median of the per-round
// ratios ours / anchor. The reported time is ours, per round.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace paired {

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

template <class F>
double seconds_of(F &&f, int calls)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        f();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the rounds of one benchmark; register it with ->UseManualTime().
template <class Ours, class Anchor>
void run(benchmark::State &state, int calls, Ours &&ours, Anchor &&anchor)
{
    std::vector<double> mine, theirs, ratio;
    bool ours_first = true;
    for (auto _ : state) {
        double a, b;
        if (ours_first) {
            a = seconds_of(ours, calls);
            b = seconds_of(anchor, calls);
        } else {
            b = seconds_of(anchor, calls);
            a = seconds_of(ours, calls);
        }
        ours_first = !ours_first;
        state.SetIterationTime(a);
        mine.push_back(a / calls);
        theirs.push_back(b / calls);
        ratio.push_back(a / b);
    }
    state.counters["ours_us"] = 1e6 * median(mine);
    state.counters["anchor_us"] = 1e6 * median(theirs);
    state.counters["ratio"] = median(ratio);
}

} // namespace paired
