// Feeds arbitrary bytes, in reads of arbitrary sizes, to the IMU packet parser:
// what it takes does not depend on how the bytes were split into reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/ht_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static uint8_t slots[HT_PACKET_TYPES][HT_PACKET_DATA];
    static uint8_t whole[HT_PACKET_TYPES][HT_PACKET_DATA];
    std::memset(slots, 0, sizeof slots);
    std::memset(whole, 0, sizeof whole);
    std::vector<uint8_t> stream;
    int gyro = 0;
    ht_parse_packets_clear();
    // The first byte of each chunk sets the next read's length.
    while (size > 0) {
        size_t n = data[0] + 1u;
        data++;
        size--;
        if (n > size)
            n = size;
        // An exact-size copy, so any read past the chunk's end is caught.
        const std::vector<uint8_t> chunk(data, data + n);
        gyro += ht_parse_packets(slots, chunk.data(), (int)n);
        stream.insert(stream.end(), chunk.begin(), chunk.end());
        data += n;
        size -= n;
    }
    ht_parse_packets_clear();
    const int gyroWhole = ht_parse_packets(whole, stream.data(), (int)stream.size());
    if (gyro != gyroWhole || std::memcmp(slots, whole, sizeof slots) != 0)
        std::abort();
    return 0;
}
