#include "render/ht_handover.h"

#include <cstring>
#include <thread>

namespace {
enum { LOAD_TRIES = 4 };
}

// Word stores are releases and word loads acquires: a reader that sees any
// word of a write also sees the counter that write made odd, so its second
// look at the counter tells it the copy is torn.
void ht_seq_write(std::atomic<uint32_t> *seq, std::atomic<uint32_t> *words, size_t count,
                  const void *value, int shared)
{
    uint32_t s = seq->load(std::memory_order_relaxed);
    if (shared) {
        for (;;) {
            if ((s & 1u) != 0) {
                std::this_thread::yield();
                s = seq->load(std::memory_order_relaxed);
            } else if (seq->compare_exchange_weak(s, s + 1, std::memory_order_acquire,
                                                  std::memory_order_relaxed)) {
                break;
            }
        }
    } else {
        seq->store(s + 1, std::memory_order_relaxed);
    }
    const unsigned char *bytes = static_cast<const unsigned char *>(value);
    for (size_t i = 0; i < count; i++) {
        uint32_t w = 0;
        std::memcpy(&w, bytes + 4 * i, 4);
        words[i].store(w, std::memory_order_release);
    }
    seq->store(s + 2, std::memory_order_release);
}

int ht_seq_read(const std::atomic<uint32_t> *seq, const std::atomic<uint32_t> *words, size_t count,
                void *out)
{
    unsigned char *bytes = static_cast<unsigned char *>(out);
    for (int t = 0; t < LOAD_TRIES; t++) {
        const uint32_t before = seq->load(std::memory_order_acquire);
        if ((before & 1u) != 0)
            continue;
        for (size_t i = 0; i < count; i++) {
            const uint32_t w = words[i].load(std::memory_order_acquire);
            std::memcpy(bytes + 4 * i, &w, 4);
        }
        if (seq->load(std::memory_order_relaxed) == before)
            return 1;
    }
    return 0;
}
