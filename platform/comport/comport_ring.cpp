/*
 * Carries bytes from one thread to another through a fixed circular array without locks. Append
 * copies in at the write index and then advances it; take copies out at the read index and then
 * advances that, which frees the slots. Each of the two stores its own index and merely loads the
 * other's, while reset stores both.
 */
#include "platform/comport/comport_ring.h"

#include <cstring>

static size_t unread(uint32_t write, uint32_t read)
{
    // Adding the size first keeps the unsigned difference from wrapping below zero: write 10 and
    // read 1990 give 2010 - 1990 = 20.
    return (write + COMPORT_RING_SIZE - read) % COMPORT_RING_SIZE;
}

void comport_ring_reset(comport_ring *ring)
{
    ring->write_index.store(0, std::memory_order_relaxed);
    ring->read_index.store(0, std::memory_order_relaxed);
    ring->dropped.store(0, std::memory_order_relaxed);
}

size_t comport_ring_append(comport_ring *ring, const uint8_t *bytes, size_t n)
{
    const uint32_t w = ring->write_index.load(std::memory_order_relaxed);
    const uint32_t r = ring->read_index.load(std::memory_order_acquire);
    // One slot stays empty so that a full ring differs from an empty one.
    const size_t room = COMPORT_RING_SIZE - 1 - unread(w, r);
    const size_t take = n < room ? n : room;
    if (take == 0) {
        ring->dropped.fetch_add((uint32_t)n, std::memory_order_relaxed);
        return 0;
    }
    // Splits the copy where the array ends: 30 bytes at index 1990 go as 10 up to the end and 20
    // from slot 0.
    const size_t first = take < (size_t)(COMPORT_RING_SIZE - w) ? take : COMPORT_RING_SIZE - w;
    memcpy(ring->data + w, bytes, first);
    memcpy(ring->data, bytes + first, take - first);
    if (take < n)
        ring->dropped.fetch_add((uint32_t)(n - take), std::memory_order_relaxed);
    ring->write_index.store((uint32_t)((w + take) % COMPORT_RING_SIZE), std::memory_order_release);
    return take;
}

size_t comport_ring_take(comport_ring *ring, uint8_t *out, size_t capacity)
{
    const uint32_t r = ring->read_index.load(std::memory_order_relaxed);
    const uint32_t w = ring->write_index.load(std::memory_order_acquire);
    size_t take = unread(w, r);
    if (take > capacity)
        take = capacity;
    if (take == 0)
        return 0;
    const size_t first = take < (size_t)(COMPORT_RING_SIZE - r) ? take : COMPORT_RING_SIZE - r;
    memcpy(out, ring->data + r, first);
    memcpy(out + first, ring->data, take - first);
    // Stored after both copies, because the producer may overwrite these slots once it sees the
    // new index.
    ring->read_index.store((uint32_t)((r + take) % COMPORT_RING_SIZE), std::memory_order_release);
    return take;
}

size_t comport_ring_available(const comport_ring *ring)
{
    return unread(ring->write_index.load(std::memory_order_acquire),
                  ring->read_index.load(std::memory_order_acquire));
}
