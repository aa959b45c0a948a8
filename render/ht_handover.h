// Hands a value from one thread to another without tearing: a sequence
// counter (odd while a write is under way) guards the value's words, so a
// reader either gets a whole value or knows it did not. Readers never block
// a writer. A box with one writer is published without any wait; a box that
// several threads write is stored by writers that wait only for each other,
// so an audio thread must be the only writer of any box it writes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "render/ht_quaternion.h"

// The value's bytes as 32-bit words, each an atomic of its own.
template <typename T>
struct HtSeqBox {
    static_assert(std::is_trivially_copyable<T>::value, "a box holds plain data");
    static_assert(sizeof(T) % 4 == 0, "a box holds whole words");
    std::atomic<uint32_t> seq;                          // even: stable; odd: a write is under way
    std::atomic<uint32_t> words[(sizeof(T) + 3) / 4];
};

typedef HtSeqBox<Quaternion> HtQuatBox;

// --- word level (any value type) -------------------------------------------------

// Writes count words from value. shared = 1: other writers may store at the
// same time (waits for them); shared = 0: the caller is the box's only writer
// and never waits.
void ht_seq_write(std::atomic<uint32_t> *seq, std::atomic<uint32_t> *words, size_t count,
                  const void *value, int shared);

// Copies count words of the last whole value into out and returns 1; returns
// 0 and leaves out alone when a write kept overlapping a few tries.
int ht_seq_read(const std::atomic<uint32_t> *seq, const std::atomic<uint32_t> *words, size_t count,
                void *out);

// --- typed -----------------------------------------------------------------------

// Any thread that is not real-time: publishes v; writers wait for each other.
template <typename T>
void ht_box_store(HtSeqBox<T> *box, const T &v)
{
    ht_seq_write(&box->seq, box->words, sizeof box->words / sizeof box->words[0], &v, 1);
}

// The box's only writer (real-time safe): publishes v without waiting.
template <typename T>
void ht_box_publish(HtSeqBox<T> *box, const T &v)
{
    ht_seq_write(&box->seq, box->words, sizeof box->words / sizeof box->words[0], &v, 0);
}

// Any thread, real-time safe: copies the last whole value into *out and returns
// 1; returns 0 and leaves *out alone when a write kept overlapping a few tries.
template <typename T>
int ht_box_load(const HtSeqBox<T> *box, T *out)
{
    unsigned char bytes[sizeof box->words];
    if (!ht_seq_read(&box->seq, box->words, sizeof box->words / sizeof box->words[0], bytes))
        return 0;
    std::memcpy(static_cast<void *>(out), bytes, sizeof(T));
    return 1;
}
