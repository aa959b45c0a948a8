// Feeds arbitrary bytes, in reads of arbitrary sizes, to the IMU packet parser.
#include <cstddef>
#include <cstdint>

#include "render/ht_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static uint8_t slots[HT_PACKET_TYPES][HT_PACKET_DATA];
    ht_parse_packets_clear();
    // The first byte of each chunk sets the next read's length.
    while (size > 0) {
        size_t n = data[0] + 1u;
        data++;
        size--;
        if (n > size)
            n = size;
        ht_parse_packets(slots, data, (int)n);
        data += n;
        size -= n;
    }
    return 0;
}
