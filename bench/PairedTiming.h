// Times a benchmark's subject beside its anchor in the same run, one after
// the other in every iteration, so that a loaded machine slows both alike,
// and reports as counters the medians (ms), the median of the per-iteration
// ratios subject / anchor, and the goal for that ratio. An anchor that is a
// fixed budget (one 60 Hz frame) is given as a number instead of a run.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

class PairedTiming
{
public:
    static constexpr double kFrameMs = 16.0; // one frame at 60 Hz

    template <typename F>
    static double millis(F&& f)
    {
        const auto start = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }

    // One iteration: the subject, then the anchor.
    template <typename Subject, typename Anchor>
    void run(Subject&& subject, Anchor&& anchor)
    {
        const double s = millis(subject);
        const double a = millis(anchor);
        subjectMs.push_back(s);
        anchorMs.push_back(a);
        ratios.push_back(a > 0.0 ? s / a : 0.0);
    }

    // One iteration against a fixed anchor of anchorMs milliseconds.
    template <typename Subject>
    void runAgainst(double fixedMs, Subject&& subject)
    {
        const double s = millis(subject);
        subjectMs.push_back(s);
        anchorMs.push_back(fixedMs);
        ratios.push_back(s / fixedMs);
    }

    // The counters: ms, anchor_ms, ratio, goal_ratio (and p95_ms).
    void report(benchmark::State& state, double goalRatio) const
    {
        if (subjectMs.empty())
            return;
        state.counters["ms"] = median(subjectMs);
        state.counters["p95_ms"] = percentile(subjectMs, 0.95);
        state.counters["anchor_ms"] = median(anchorMs);
        state.counters["ratio"] = median(ratios);
        state.counters["goal_ratio"] = goalRatio;
    }

    static double percentile(std::vector<double> v, double p)
    {
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, (size_t)(p * (double)(v.size() - 1) + 0.5))];
    }
    static double median(const std::vector<double>& v) { return percentile(v, 0.5); }

private:
    std::vector<double> subjectMs, anchorMs, ratios;
};
