// The IMU's packets: 11 bytes each: 0x55, a type byte 0x50..0x58, eight data
// bytes and a checksum (low byte of the sum of the first ten). Type 0x52 carries
// the angular rates x, y, z as little-endian signed 16-bit values, 2000 deg/s
// full scale; the other types are only stored.
#pragma once

#include <cstdint>

enum {
    HT_PACKET_SIZE = 11,
    HT_PACKET_HEADER = 0x55,
    HT_PACKET_FIRST_TYPE = 0x50,
    HT_PACKET_TYPES = 9,      // types 0x50 .. 0x58
    HT_PACKET_DATA = 8,       // data bytes per packet
    HT_PACKET_GYRO = 0x52,
};

// Appends count bytes to what the previous calls left unparsed and takes every
// complete packet: a packet with the right checksum and a known type stores its
// data bytes in slots[type - 0x50]; a bad one is dropped whole; bytes before a
// 0x55 are skipped one at a time. Up to 10 bytes are kept for the next call.
// Any count is accepted. Returns the number of gyroscope packets taken.
// Real-time safe; one parser per process (the module keeps its buffer).
int ht_parse_packets(uint8_t slots[HT_PACKET_TYPES][HT_PACKET_DATA], const uint8_t *bytes, int count);

// Forgets the bytes kept from earlier calls (a new connection starts clean).
void ht_parse_packets_clear(void);
