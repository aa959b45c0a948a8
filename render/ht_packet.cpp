/*
 * Rebuilds fixed-size packets from a byte stream cut at arbitrary points: ht_parse_packets copies
 * input in slices into a static buffer, and parse_buffer empties it after each slice, moving the
 * unfinished tail to the front. Both use buffer and fill without a lock, so calls must not
 * overlap.
 */
#include "render/ht_packet.h"

#include <cstring>

namespace {

enum { BUFFER_SIZE = HT_PACKET_SIZE - 1 + 2048 };  // the kept bytes plus one read

uint8_t buffer[BUFFER_SIZE];
int fill;

bool checksum_ok(const uint8_t *p)
{
    uint8_t sum = 0;
    for (int i = 0; i < HT_PACKET_SIZE - 1; i++)
        sum = (uint8_t)(sum + p[i]);
    return sum == p[HT_PACKET_SIZE - 1];
}

// Takes the packets in the buffer and keeps the unparsed tail at its front.
int parse_buffer(uint8_t slots[HT_PACKET_TYPES][HT_PACKET_DATA])
{
    int gyro = 0;
    int pos = 0;
    while (fill - pos > HT_PACKET_SIZE - 1) {
        const uint8_t *p = buffer + pos;
        if (p[0] != HT_PACKET_HEADER) {
            pos++;
            continue;
        }
        const int type = p[1] - HT_PACKET_FIRST_TYPE;
        if (checksum_ok(p) && type >= 0 && type < HT_PACKET_TYPES) {
            memcpy(slots[type], p + 2, HT_PACKET_DATA);
            if (p[1] == HT_PACKET_GYRO)
                gyro++;
        }
        pos += HT_PACKET_SIZE;
    }
    // The two ranges can overlap, as when pos is 1, hence memmove.
    memmove(buffer, buffer + pos, (size_t)(fill - pos));
    fill -= pos;
    return gyro;
}

}  // namespace

int ht_parse_packets(uint8_t slots[HT_PACKET_TYPES][HT_PACKET_DATA], const uint8_t *bytes, int count)
{
    int gyro = 0;
    while (count > 0) {
        // A parse leaves at most 10 bytes, so at least 2048 are free here and the loop always
        // advances.
        int take = BUFFER_SIZE - fill;
        if (take > count)
            take = count;
        memcpy(buffer + fill, bytes, (size_t)take);
        fill += take;
        bytes += take;
        count -= take;
        gyro += parse_buffer(slots);
    }
    return gyro;
}

void ht_parse_packets_clear(void)
{
    fill = 0;
}
