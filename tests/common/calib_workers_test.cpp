#include "common/calib_curves.h"
#include "common/calib_workers.h"

#include "calib_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct counts {
    std::vector<std::atomic<int>> runs;
    explicit counts(int n) : runs(n) {}
};

void count_item(void* context, int32_t i) { ((counts*)context)->runs[i].fetch_add(1); }

// Each item runs a whole call of its own: from inside an item it runs inline.
void nested_item(void* context, int32_t)
{
    counts inner(50);
    mez_parallel_for(50, count_item, &inner);
    for (auto& r : inner.runs) ((counts*)context)->runs[0].fetch_add(r.load() == 1 ? 0 : 1);
}

}  // namespace

TEST(CalibWorkers, EveryItemRunsOnceFromAnyThread)
{
    EXPECT_GE(mez_worker_count(), 1);
    EXPECT_LE(mez_worker_count(), 8);
    const int sizes[] = {0, 1, 2, 7, 1000};
    for (int n : sizes) {
        counts c(n);
        mez_parallel_for(n, count_item, &c);
        for (int i = 0; i < n; ++i) ASSERT_EQ(c.runs[i].load(), 1) << n << " " << i;
    }
    // Callers on several threads at once: one gets the workers, the others run inline.
    std::vector<std::thread> callers;
    std::vector<std::unique_ptr<counts>> each;
    for (int t = 0; t < 4; ++t) each.push_back(std::make_unique<counts>(300));
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) mez_parallel_for(300, count_item, each[t].get());
        });
    for (auto& c : callers) c.join();
    for (auto& c : each)
        for (auto& r : c->runs) ASSERT_EQ(r.load(), 20);
    counts wrong(1);
    mez_parallel_for(8, nested_item, &wrong);
    EXPECT_EQ(wrong.runs[0].load(), 0);
}

// Curves computed on two threads at once, each spreading its positions over
// the workers, are the curves of one thread alone.
TEST(CalibWorkers, CurvesOnSeveralThreadsAtOnce)
{
    calib_pair p(calib_params(48000.0f, 6, 2));
    ASSERT_EQ(p.status, 0);
    for (int m = 0; m < 6; ++m)
        for (int s = 0; s < 2; ++s)
            for (int k = 0; k < 30; ++k) p.meas->resp[m][s][p.state->onset_pos + 13 * k + m + s] = 1.0f / (1 + k);
    const float ms = 1000.0f * (float)p.state->ir_len / p.state->fs;
    auto curve = [&](uint64_t spk) {
        std::vector<float> out(p.state->num_bands);
        EXPECT_EQ(mez_plot(p.state.get(), p.meas.get(), MEZ_PLOT_CHANNEL, spk, 0x3F, 0, -1, ms, 0.0f, 0.0f, 1,
                           out.data(), 0, 0, 0),
                  0);
        return out;
    };
    const std::vector<float> one = curve(1), both = curve(3);
    std::vector<float> a, b;
    std::thread other([&] { a = curve(1); });
    b = curve(3);
    other.join();
    EXPECT_EQ(a, one);
    EXPECT_EQ(b, both);
}
