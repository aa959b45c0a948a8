// Under AddressSanitizer or ThreadSanitizer the sanitizer's allocation hook
// counts (the sanitizer allocates through malloc while it starts, before any
// replacement could run); otherwise this file replaces the C allocator with
// counting wrappers around glibc's.
#include "support/alloc_count.h"
#include "support/sanitizers.h"

#include <atomic>

static std::atomic<std::size_t> g_allocs{0};

std::size_t alloc_count() { return g_allocs.load(); }

#if defined(ZEQ_ASAN) || defined(ZEQ_TSAN)
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, std::size_t), void (*free_hook)(const volatile void*));

static void on_malloc(const volatile void*, std::size_t) { g_allocs.fetch_add(1); }
static void on_free(const volatile void*) {}
static const int g_installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
#else
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);

void* malloc(std::size_t n)
{
    g_allocs.fetch_add(1);
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size)
{
    g_allocs.fetch_add(1);
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n)
{
    g_allocs.fetch_add(1);
    return __libc_realloc(p, n);
}
}
#endif
