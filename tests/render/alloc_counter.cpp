/*
 * Keeps one process-wide count of heap allocations, fed by AddressSanitizer's hooks or by
 * replacements for malloc, calloc and realloc that count and then forward to the C library. Frees
 * do not lower it, so compare two readings.
 */
#include "alloc_counter.h"

#include <atomic>
#include <cstddef>

// Atomic because any thread may allocate.
static std::atomic<long> allocations{0};

long alloc_count() { return allocations.load(); }

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ALLOC_COUNTER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(ALLOC_COUNTER_ASAN)
// AddressSanitizer owns malloc; it calls these hooks on every allocation.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, size_t), void (*free_hook)(const volatile void*));

static void on_malloc(const volatile void*, size_t) { allocations.fetch_add(1); }
static void on_free(const volatile void*) {}
// Installed during static initialisation, so allocations made before this line runs are not
// counted.
static const int hooks_installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
#else
// Without a sanitizer the C library's allocator is wrapped directly.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);

void* malloc(size_t size)
{
    allocations.fetch_add(1);
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size)
{
    allocations.fetch_add(1);
    return __libc_calloc(count, size);
}
// Counts every call, even one that shrinks or resizes in place.
void* realloc(void* block, size_t size)
{
    allocations.fetch_add(1);
    return __libc_realloc(block, size);
}
}
#endif
