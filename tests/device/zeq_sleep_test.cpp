// The time a polling wait has spent: whole milliseconds, rounded down, so a
// wait that stops once it reaches its time never stops before it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "device/zeq_sleep.h"

namespace {

int64_t nsOf(const timespec& t)
{
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

} // namespace

// Each row's answer is the difference in nanoseconds, worked out by hand,
// divided by 10^6 and rounded down. Before, a wait across a second boundary
// (fewer nanoseconds at its end than at its start) was rounded up to the
// next millisecond: a save lock's taker gave up as much as 1 ms early.
TEST(ElapsedMs, WholeMillisecondsRoundedDownAlsoAcrossASecondBoundary)
{
    struct Row
    {
        const char* what;
        timespec since, until;
        int64_t ms;
    };
    const Row rows[] = {
        {"nothing passed", {5, 123456789}, {5, 123456789}, 0},
        {"just under a ms, in one second", {3, 0}, {3, 999999}, 0},
        {"a ms exactly, in one second", {3, 0}, {3, 1000000}, 1},
        {"just under a ms, across a second", {7, 999999999}, {8, 999998}, 0},
        {"a ms exactly, across a second", {7, 999999999}, {8, 999999}, 1},
        {"99.5 ms across a second", {1, 999500000}, {2, 99000000}, 99},
        {"100 ms exactly across a second", {5, 900000000}, {6, 0}, 100},
        {"1 ns short of 100 ms across a second", {5, 900000001}, {6, 0}, 99},
        {"2.5 s less 1 ns over three boundaries", {100, 750000001}, {103, 250000000}, 2499},
        {"whole seconds", {10, 0}, {12, 0}, 2000},
        {"a day and 0.9 ms", {0, 999900000}, {86401, 800000}, 86400000},
        {"1 ns backwards, across a second", {2, 0}, {1, 999999999}, -1},
        {"1.5 ms backwards", {2, 500000}, {1, 999000000}, -2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(zeq_elapsed_ms(&row.since, &row.until), row.ms);
    }
}

// Starts on both sides of a second boundary and lengths around whole
// milliseconds: the answer is never above the time that passed, and never a
// whole millisecond below it.
TEST(ElapsedMs, NeverMoreThanTheTimeThatPassed)
{
    const int64_t lengths[] = {0, 1, 999999, 1000000, 1000001, 99999999, 100000000, 100999999, 1999999999};
    for (int64_t start = 999000000; start < 1001000000; start += 37777)
        for (const int64_t ns : lengths) {
            const timespec since {(time_t)(start / 1000000000), (long)(start % 1000000000)};
            const int64_t end = start + ns;
            const timespec until {(time_t)(end / 1000000000), (long)(end % 1000000000)};
            ASSERT_EQ(nsOf(until) - nsOf(since), ns);
            const int64_t ms = zeq_elapsed_ms(&since, &until);
            ASSERT_LE(ms * 1000000, ns) << "from " << start << " ns, " << ns << " ns long";
            ASSERT_GT((ms + 1) * 1000000, ns) << "from " << start << " ns, " << ns << " ns long";
        }
}
