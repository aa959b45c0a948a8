/*
 * Checks a byte ring by sending recognisable patterns through it and comparing what comes out. A
 * table of cases covers filling, overflowing and crossing the end of the storage, a second test
 * limits the take by the caller's buffer, and the last runs one producer thread against one
 * consumer. Each test resets its ring before the first append.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "platform/comport/comport_ring.h"

namespace {

// The cast wraps the values at 256, so with first = 7 element 249 is 0 again.
std::vector<uint8_t> counting(size_t n, uint8_t first)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = (uint8_t)(first + i);
    return v;
}

struct RingCase {
    const char *what;
    size_t offset;    // bytes appended and taken first, to move the indexes
    size_t append;    // then appended in one go
    size_t kept;      // expected to fit (the ring holds 1999)
};

// One slot of the 2000 stays free, so 1999 is the most the ring holds.
const RingCase kCases[] = {
    {"fits", 0, 100, 100},
    {"fills exactly", 0, 1999, 1999},
    {"overflow from the start", 0, 5000, 1999},
    {"wraps the end", 1900, 300, 300},
    {"overflow across the end", 1500, 2500, 1999},
};

}  // namespace

TEST(ComportRing, KeepsWhatFitsAndDropsTheRestWithoutCorruption)
{
    for (const RingCase &c : kCases) {
        SCOPED_TRACE(c.what);
        comport_ring ring;
        comport_ring_reset(&ring);
        std::vector<uint8_t> out(4096);
        const auto pre = counting(c.offset, 0);
        // Appending and taking the same bytes leaves the ring empty but its indexes advanced. With
        // 1900 gone through, the next 300 bytes take the last 100 slots and then the first 200.
        ASSERT_EQ(comport_ring_append(&ring, pre.data(), pre.size()), c.offset);
        ASSERT_EQ(comport_ring_take(&ring, out.data(), out.size()), c.offset);

        const auto bytes = counting(c.append, 7);
        EXPECT_EQ(comport_ring_append(&ring, bytes.data(), bytes.size()), c.kept);
        EXPECT_EQ(comport_ring_available(&ring), c.kept);
        // The offset bytes fit, so they add nothing here: the last case drops 2500 - 1999 = 501.
        EXPECT_EQ(ring.dropped.load(), c.append - c.kept);
        ASSERT_EQ(comport_ring_take(&ring, out.data(), out.size()), c.kept);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + (long)c.kept, out.begin()));
        EXPECT_EQ(comport_ring_take(&ring, out.data(), out.size()), 0u);
    }
}

TEST(ComportRing, TakesNoMoreThanTheCallerHasRoomFor)
{
    comport_ring ring;
    comport_ring_reset(&ring);
    const auto bytes = counting(50, 0);
    comport_ring_append(&ring, bytes.data(), bytes.size());
    uint8_t out[20];
    ASSERT_EQ(comport_ring_take(&ring, out, sizeof out), 20u);
    EXPECT_EQ(out[19], 19);
    ASSERT_EQ(comport_ring_take(&ring, out, sizeof out), 20u);
    EXPECT_EQ(out[0], 20);
    EXPECT_EQ(comport_ring_available(&ring), 10u);
}

TEST(ComportRing, ProducerAndConsumerThreadsKeepTheSequence)
{
    // The producer offers a counting sequence in uneven chunks and offers again
    // what did not fit; the consumer must see the sequence unbroken.
    static comport_ring ring;
    comport_ring_reset(&ring);
    const size_t total = 2000000;
    std::thread producer([&] {
        uint8_t chunk[300];
        size_t next = 0;
        for (size_t k = 0; next < total; k++) {
            // Chunks run from 1 to 300 bytes (1, 38, 75 and so on), and the last is cut to what is
            // left of the total.
            const size_t n = std::min<size_t>(1 + (k * 37) % 300, total - next);
            for (size_t i = 0; i < n; i++)
                chunk[i] = (uint8_t)((next + i) % 251);
            // Only the accepted bytes advance the sequence, so the next chunk is rebuilt from the
            // first refused byte.
            next += comport_ring_append(&ring, chunk, n);
        }
    });
    std::vector<uint8_t> out(1999);
    size_t seen = 0, wrong = 0;
    while (seen < total) {
        // The request varies from 1 to 1999 bytes, which never exceeds out. An empty ring gives 0
        // and the loop simply asks again.
        const size_t n = comport_ring_take(&ring, out.data(), 1 + seen % 1999);
        for (size_t i = 0; i < n; i++)
            wrong += out[i] != (uint8_t)((seen + i) % 251);
        seen += n;
    }
    producer.join();
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(seen, total);
}
