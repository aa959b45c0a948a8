// Hands a quaternion from one thread to another without tearing: a sequence
// counter (odd while a write is under way) guards the components, so a reader
// either gets a whole value or knows it did not. Neither side blocks the
// other; concurrent writers wait only for each other.
#pragma once

#include <atomic>
#include <cstdint>

#include "render/ht_quaternion.h"

typedef struct HtQuatBox {
    std::atomic<uint32_t> seq;   // even: stable; odd: a write is under way
    std::atomic<double> w;
    std::atomic<float> x, y, z;
} HtQuatBox;

// Any thread: publishes q.
void ht_box_store(HtQuatBox *box, Quaternion q);

// Any thread, real-time safe: copies the last whole value into *out and returns
// 1; returns 0 and leaves *out alone when a write kept overlapping a few tries.
int ht_box_load(const HtQuatBox *box, Quaternion *out);
