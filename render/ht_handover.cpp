#include "render/ht_handover.h"

#include <thread>

namespace {
enum { LOAD_TRIES = 4 };
}

void ht_box_store(HtQuatBox *box, Quaternion q)
{
    uint32_t s = box->seq.load(std::memory_order_relaxed);
    for (;;) {
        if ((s & 1u) != 0) {
            std::this_thread::yield();
            s = box->seq.load(std::memory_order_relaxed);
        } else if (box->seq.compare_exchange_weak(s, s + 1, std::memory_order_acquire,
                                                  std::memory_order_relaxed)) {
            break;
        }
    }
    std::atomic_thread_fence(std::memory_order_release);
    box->w.store(q.w, std::memory_order_relaxed);
    box->x.store(q.x, std::memory_order_relaxed);
    box->y.store(q.y, std::memory_order_relaxed);
    box->z.store(q.z, std::memory_order_relaxed);
    box->seq.store(s + 2, std::memory_order_release);
}

int ht_box_load(const HtQuatBox *box, Quaternion *out)
{
    for (int i = 0; i < LOAD_TRIES; i++) {
        const uint32_t before = box->seq.load(std::memory_order_acquire);
        if ((before & 1u) != 0)
            continue;
        const Quaternion q = {box->w.load(std::memory_order_relaxed), box->x.load(std::memory_order_relaxed),
                              box->y.load(std::memory_order_relaxed), box->z.load(std::memory_order_relaxed)};
        std::atomic_thread_fence(std::memory_order_acquire);
        if (box->seq.load(std::memory_order_relaxed) == before) {
            *out = q;
            return 1;
        }
    }
    return 0;
}
