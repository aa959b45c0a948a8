// The owner of the open device on its own, over a record that is never
// talked to: what is written is a subsequence of what was handed over, in its
// order, ending with the last; exchanges come after what was handed over
// before them and never overlap anything; a failed write stops the writes
// after it and is told once, to whoever reports it, never to an exchange; a
// close comes after what was asked before it, and a link closed under its
// holder fails everything asked of it afterwards without reaching the device.
#include "roomwright/controller/DeviceLink.h"

#include "device/zeq_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// The values the writes saw, in order; a write waits until released.
struct SlowLink
{
    int write(float value)
    {
        std::unique_lock<std::mutex> hold(lock);
        seen.push_back(value);
        ++writes;
        seenWrite.notify_all();
        released.wait(hold, [this] { return open; });
        return failWith;
    }
    DeviceLink::Exchange writing(float value)
    {
        return [this, value](zeq_device&) { return write(value); };
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            open = true;
        }
        released.notify_all();
    }
    void waitForWrites(int n)
    {
        std::unique_lock<std::mutex> hold(lock);
        seenWrite.wait(hold, [&] { return writes >= n; });
    }
    std::vector<float> values()
    {
        std::lock_guard<std::mutex> hold(lock);
        return seen;
    }

    std::mutex lock;
    std::condition_variable released, seenWrite;
    std::vector<float> seen;
    int writes = 0;
    bool open = false;
    int failWith = 0;
};

// Counts the users of the device at once; any overlap shows in `most`.
struct UseCounter
{
    int use(int status)
    {
        const int now = ++inside;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        --inside;
        return status;
    }
    std::atomic<int> inside {0};
    std::atomic<int> most {0};
};

class DeviceLinkTest : public ::testing::Test
{
protected:
    zeq_device record {}; // no link: nothing is sent anywhere
};
} // namespace

TEST_F(DeviceLinkTest, WritesTheNewestValueInOrderAndEndsWithTheLast)
{
    SlowLink slow;
    DeviceLink link(record);
    link.post(slow.writing(0.0f));
    // The first write holds the link: every later hand-over but the newest is overtaken.
    slow.waitForWrites(1);
    for (int k = 1; k <= 20; ++k)
        link.post(slow.writing((float)k));
    slow.release();
    link.waitForWrites();
    EXPECT_EQ(link.takeFailure(), 0);
    EXPECT_EQ(slow.values(), (std::vector<float> {0.0f, 20.0f}));
}

TEST_F(DeviceLinkTest, ManyHandOversKeepTheirOrder)
{
    std::vector<float> seen; // the link's thread alone writes it until waitForWrites()
    DeviceLink link(record);
    const int steps = 500;
    for (int k = 0; k < steps; ++k)
        link.post([&seen, k](zeq_device&) {
            seen.push_back((float)k);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            return 0;
        });
    link.waitForWrites();
    ASSERT_FALSE(seen.empty());
    EXPECT_LT(seen.size(), (size_t)steps);
    EXPECT_EQ(seen.back(), (float)(steps - 1));
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_LT(seen[i - 1], seen[i]) << "write " << i;
}

TEST_F(DeviceLinkTest, AnExchangeComesAfterTheWritesHandedOverBeforeIt)
{
    SlowLink slow;
    DeviceLink link(record);
    link.post(slow.writing(1.0f));
    slow.waitForWrites(1);
    link.post(slow.writing(2.0f)); // waits behind the first
    std::thread releaser([&] { slow.release(); });
    link.exchange([&](zeq_device&) { return slow.write(3.0f); });
    releaser.join();
    link.post(slow.writing(4.0f));
    link.waitForWrites();
    EXPECT_EQ(slow.values(), (std::vector<float> {1.0f, 2.0f, 3.0f, 4.0f}));
}

TEST_F(DeviceLinkTest, NothingOverlapsOnTheDevice)
{
    UseCounter counter;
    DeviceLink link(record);
    std::vector<std::thread> callers;
    for (int t = 0; t < 3; ++t)
        callers.emplace_back([&] {
            for (int k = 0; k < 50; ++k)
                EXPECT_EQ(link.exchange([&](zeq_device&) { return counter.use(0); }), 0);
        });
    for (int k = 0; k < 200; ++k)
        link.post([&](zeq_device&) { return counter.use(0); });
    for (std::thread& t : callers)
        t.join();
    link.waitForWrites();
    EXPECT_EQ(counter.most.load(), 1);
}

TEST_F(DeviceLinkTest, AFailedWriteIsToldOnceAndNeverTakenForAnExchangesFailure)
{
    std::atomic<int> told {0};
    std::atomic<int> writes {0};
    DeviceLink link(record);
    link.setFailureListener([&] { ++told; });
    SlowLink slow;
    slow.failWith = -6;
    link.post(slow.writing(1.0f));
    slow.waitForWrites(1);
    link.post([&](zeq_device&) { return ++writes, 0; }); // after the failure: dropped
    slow.release();
    link.waitForWrites();
    EXPECT_EQ(told.load(), 1); // told before the writes were over
    EXPECT_EQ(writes.load(), 0);

    // An exchange runs as it would have and returns its own status.
    bool ran = false;
    EXPECT_EQ(link.exchange([&](zeq_device&) { return ran = true, 0; }), 0);
    EXPECT_TRUE(ran);
    // The failure waits for whoever reports it, once.
    EXPECT_EQ(link.takeFailure(), -6);
    EXPECT_EQ(link.takeFailure(), 0);
    link.post([&](zeq_device&) { return ++writes, 0; });
    link.waitForWrites();
    EXPECT_EQ(writes.load(), 1);
    EXPECT_EQ(told.load(), 1);
}

TEST_F(DeviceLinkTest, TakingTheFailureLetsTheWritesAfterItThrough)
{
    DeviceLink link(record);
    SlowLink slow;
    slow.failWith = -1;
    link.post(slow.writing(1.0f));
    slow.waitForWrites(1);
    std::atomic<int> writes {0};
    link.post([&](zeq_device&) { return ++writes, 0; }); // a step of the failed drag
    slow.release();
    link.waitForWrites();
    EXPECT_EQ(link.takeFailure(), -1);
    EXPECT_EQ(link.takeFailure(), 0);
    link.post([&](zeq_device&) { return ++writes, 0; });
    link.waitForWrites();
    EXPECT_EQ(writes.load(), 1);
}

TEST_F(DeviceLinkTest, CloseComesAfterWhatWasAskedBeforeItAndNothingAfterReachesTheDevice)
{
    auto link = std::make_shared<DeviceLink>(record);
    SlowLink slow;
    link->post(slow.writing(1.0f));
    slow.waitForWrites(1);
    link->post(slow.writing(2.0f)); // its own turn, before the close
    std::thread closer([link] { link->close(); });
    slow.release();
    closer.join();
    EXPECT_TRUE(link->isClosed());
    EXPECT_EQ(slow.values(), (std::vector<float> {1.0f, 2.0f}));

    // A task still holding the link: its exchanges fail and never run.
    std::atomic<int> ran {0};
    int status = 0;
    std::thread task([held = link, &ran, &status] {
        status = held->exchange([&](zeq_device&) { return ++ran, 0; });
    });
    task.join();
    EXPECT_EQ(status, DeviceLink::kClosed);
    link->post([&](zeq_device&) { return ++ran, 0; });
    link->waitForWrites();
    EXPECT_EQ(ran.load(), 0);
    link->close(); // once only
    EXPECT_EQ(link->takeFailure(), 0);
}

TEST_F(DeviceLinkTest, CloseWaitsForAnExchangeUnderWay)
{
    auto link = std::make_shared<DeviceLink>(record);
    SlowLink slow;
    std::atomic<bool> exchangeOver {false};
    std::thread task([held = link, &slow, &exchangeOver] {
        EXPECT_EQ(held->exchange([&](zeq_device&) { return slow.write(1.0f); }), 0);
        exchangeOver = true;
        // Asked after the close: never runs.
        EXPECT_EQ(held->exchange([&](zeq_device&) { return slow.write(2.0f); }), DeviceLink::kClosed);
    });
    slow.waitForWrites(1);
    std::atomic<bool> closed {false};
    std::thread closer([&] {
        link->close();
        closed = true;
    });
    while (!link->isClosed()) // asked, and waiting for its turn
        std::this_thread::yield();
    EXPECT_FALSE(closed.load());
    slow.release();
    closer.join();
    task.join();
    EXPECT_TRUE(exchangeOver.load());
    EXPECT_EQ(slow.values(), (std::vector<float> {1.0f}));
}
