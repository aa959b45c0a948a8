// The drag writer on its own: a slow pass, many hand-overs. What is written
// is a subsequence of what was handed over, in its order, ending with the
// last; a failed pass stops the writing until finish() reports it.
#include "roomwright/controller/DragDeviceWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
DeviceWrite withGain(float dB)
{
    DeviceWrite w;
    w.mixer.gain_trim[0] = dB;
    return w;
}

// The values a pass saw, in order; the pass waits until released.
struct SlowLink
{
    int pass(DeviceWrite& w)
    {
        std::unique_lock<std::mutex> hold(lock);
        seen.push_back(w.mixer.gain_trim[0]);
        ++passes;
        seenPass.notify_all();
        released.wait(hold, [this] { return open; });
        return failWith;
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            open = true;
        }
        released.notify_all();
    }
    bool waitForPasses(int n)
    {
        std::unique_lock<std::mutex> hold(lock);
        seenPass.wait(hold, [&] { return passes >= n; });
        return true;
    }

    std::mutex lock;
    std::condition_variable released, seenPass;
    std::vector<float> seen;
    int passes = 0;
    bool open = false;
    int failWith = 0;
};
} // namespace

TEST(DragDeviceWriter, WritesTheNewestValueInOrderAndEndsWithTheLast)
{
    SlowLink link;
    DragDeviceWriter writer([&](DeviceWrite& w) { return link.pass(w); });
    writer.post(withGain(0.0f));
    // The first pass holds the link: every later hand-over but the newest is overtaken.
    ASSERT_TRUE(link.waitForPasses(1));
    for (int k = 1; k <= 20; ++k)
        writer.post(withGain((float)k));
    link.release();
    EXPECT_EQ(writer.finish(), 0);

    std::lock_guard<std::mutex> hold(link.lock);
    ASSERT_EQ(link.seen, (std::vector<float> {0.0f, 20.0f}));
}

TEST(DragDeviceWriter, ManyHandOversKeepTheirOrder)
{
    std::vector<float> seen; // the writer's thread alone writes it until finish()
    DragDeviceWriter writer([&](DeviceWrite& w) {
        seen.push_back(w.mixer.gain_trim[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        return 0;
    });
    const int steps = 500;
    for (int k = 0; k < steps; ++k)
        writer.post(withGain((float)k));
    EXPECT_EQ(writer.finish(), 0);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), (float)(steps - 1));
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_LT(seen[i - 1], seen[i]) << "pass " << i;
}

TEST(DragDeviceWriter, AFailedPassStopsTheWritesUntilItIsReported)
{
    std::atomic<int> passes {0};
    std::atomic<int> status {7};
    DragDeviceWriter writer([&](DeviceWrite&) {
        ++passes;
        return status.load();
    });
    writer.post(withGain(1.0f));
    EXPECT_EQ(writer.finish(), 7);
    EXPECT_EQ(passes.load(), 1);
    // Reported once; the next hand-over is written again.
    status = 0;
    writer.post(withGain(2.0f));
    EXPECT_EQ(writer.finish(), 0);
    EXPECT_EQ(passes.load(), 2);
    EXPECT_EQ(writer.finish(), 0);
}
