// Receive ring of one serial port: one producer (the port's reader thread)
// appends, one consumer (the audio callback) takes. Lock-free; the indexes
// are published with acquire/release so the consumer never sees bytes the
// producer has not finished writing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

enum { COMPORT_RING_SIZE = 2000 };  // bytes; holds at most COMPORT_RING_SIZE - 1

typedef struct comport_ring {
    uint8_t data[COMPORT_RING_SIZE];
    std::atomic<uint32_t> write_index;  // 0 .. COMPORT_RING_SIZE-1, advanced by the producer
    std::atomic<uint32_t> read_index;   // 0 .. COMPORT_RING_SIZE-1, advanced by the consumer
    std::atomic<uint32_t> dropped;      // bytes refused since the last reset for lack of room
} comport_ring;

// Empties the ring and clears the drop count. Neither side may run meanwhile.
void comport_ring_reset(comport_ring *ring);

// Producer: appends up to n bytes; what does not fit is dropped (and counted),
// never written over unread bytes. Returns the number appended.
size_t comport_ring_append(comport_ring *ring, const uint8_t *bytes, size_t n);

// Consumer: moves up to capacity unread bytes, oldest first, into out
// (capacity bytes). Returns their number (0 when empty).
size_t comport_ring_take(comport_ring *ring, uint8_t *out, size_t capacity);

// Either side: the number of unread bytes.
size_t comport_ring_available(const comport_ring *ring);
