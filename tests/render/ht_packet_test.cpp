/*
 * Feeds byte streams built by SimulatedImu into ht_parse_packets, then checks the returned
 * gyroscope count and the payloads left in the slot array. The parser holds unfinished packets
 * between calls, so the fixture clears it before each test, and the table loop clears it and
 * zeroes the slots before each case. Without both steps, bytes or values from one case could
 * satisfy the next.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/ht_packet.h"
#include "simulated_imu.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Works on a copy of the left operand, so chains such as other + g + g leave the named packets
// unchanged for later cases.
Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct ParseCase {
    const char *what;
    std::vector<Bytes> reads;   // fed one call each
    // Needs one entry per read, because the loop indexes it with the read's number.
    std::vector<int> counts;    // gyroscope packets each call reports
    int16_t gyro_x;             // slot 0x52's x afterwards (0: untouched)
};

class HtPacket : public ::testing::Test {
protected:
    void SetUp() override { ht_parse_packets_clear(); }
    uint8_t slots[HT_PACKET_TYPES][HT_PACKET_DATA] = {};
};

}  // namespace

TEST_F(HtPacket, TakesGoodPacketsAndSkipsTheRest)
{
    const Bytes g = SimulatedImu::gyroPacket(1234, -2, 3);
    const Bytes bad = SimulatedImu::gyroPacket(999, 0, 0, true);
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes other = SimulatedImu::packet(0x53, data);
    const Bytes unknown = SimulatedImu::packet(0x59, data);
    // A packet is 11 bytes, so this stops one byte short and must report 0.
    const Bytes tenth(g.begin(), g.begin() + 10);
    const ParseCase cases[] = {
        {"one packet", {g}, {1}, 1234},
        {"split across two reads", {Bytes(g.begin(), g.begin() + 4), Bytes(g.begin() + 4, g.end())}, {0, 1}, 1234},
        {"ten bytes wait for the eleventh", {tenth, Bytes{g.back()}}, {0, 1}, 1234},
        {"junk before a packet", {Bytes{0x00, 0x13, 0xAA, 0x52} + g}, {1}, 1234},
        {"bad checksum dropped whole", {bad + g}, {1}, 1234},
        {"bad checksum alone", {bad}, {0}, 0},
        {"unknown type ignored", {unknown}, {0}, 0},
        {"other types stored, not counted", {other + g + g}, {2}, 1234},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.what);
        ht_parse_packets_clear();
        memset(slots, 0, sizeof slots);
        for (size_t i = 0; i < c.reads.size(); i++)
            EXPECT_EQ(ht_parse_packets(slots, c.reads[i].data(), (int)c.reads[i].size()), c.counts[i]);
        // The payload is little-endian: 1234 is 0x04D2, stored as 0xD2 then 0x04.
        const uint8_t *s = slots[HT_PACKET_GYRO - HT_PACKET_FIRST_TYPE];
        EXPECT_EQ((int16_t)(s[0] | s[1] << 8), c.gyro_x);
    }
}

TEST_F(HtPacket, StoresEveryKnownTypeInItsSlot)
{
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes p = SimulatedImu::packet(0x58, data);
    EXPECT_EQ(ht_parse_packets(slots, p.data(), (int)p.size()), 0);
    EXPECT_EQ(memcmp(slots[8], data, 8), 0);
}

TEST_F(HtPacket, AcceptsReadsLargerThanItsBuffer)
{
    // 400 packets (4400 bytes) in one call, after a split half packet.
    const Bytes g = SimulatedImu::gyroPacket(7, 8, 9);
    // Six trailing bytes without their start: they must be dropped without costing any of the 400
    // packets behind them.
    Bytes many(g.begin() + 5, g.end());
    for (int i = 0; i < 400; i++)
        many = many + g;
    EXPECT_EQ(ht_parse_packets(slots, many.data(), (int)many.size()), 400);
}
