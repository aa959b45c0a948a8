#include <gtest/gtest.h>

#include <vector>

#include "platform/comport/comport_ring.h"

namespace {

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
        ASSERT_EQ(comport_ring_append(&ring, pre.data(), pre.size()), c.offset);
        ASSERT_EQ(comport_ring_take(&ring, out.data(), out.size()), c.offset);

        const auto bytes = counting(c.append, 7);
        EXPECT_EQ(comport_ring_append(&ring, bytes.data(), bytes.size()), c.kept);
        EXPECT_EQ(comport_ring_available(&ring), c.kept);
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
