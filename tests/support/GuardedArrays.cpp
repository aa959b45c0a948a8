// Linked into a test program, catches writes past the end of arrays made with
// new[] by code that the sanitizers do not instrument: the toolkit is compiled
// without them, and its strings are such arrays. Each array gets guard bytes
// of a known value after it, poisoned for AddressSanitizer so that
// instrumented code touching them is still reported at once; delete[] checks
// them and ends the process with a report when the toolkit wrote there.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "sanitizers.h"

#ifdef ZEQ_ASAN
#include <sanitizer/asan_interface.h>
#define ZEQ_POISON(at, size) __asan_poison_memory_region((at), (size))
#define ZEQ_UNPOISON(at, size) __asan_unpoison_memory_region((at), (size))
#else
#define ZEQ_POISON(at, size) ((void)(at), (void)(size))
#define ZEQ_UNPOISON(at, size) ((void)(at), (void)(size))
#endif

namespace
{
constexpr std::size_t kGuardBytes = 64;
constexpr unsigned char kGuardValue = 0xA5;

// Before each array; 16 bytes keep the array aligned as new[] must.
struct alignas(16) Header
{
    std::size_t size;
};

void* allocate(std::size_t size) noexcept
{
    auto* header = static_cast<Header*>(std::malloc(sizeof(Header) + size + kGuardBytes));
    if (header == nullptr)
        return nullptr;
    header->size = size;
    auto* array = reinterpret_cast<unsigned char*>(header + 1);
    std::memset(array + size, kGuardValue, kGuardBytes);
    ZEQ_POISON(array + size, kGuardBytes);
    return array;
}

void release(void* pointer) noexcept
{
    if (pointer == nullptr)
        return;
    auto* array = static_cast<unsigned char*>(pointer);
    Header* header = reinterpret_cast<Header*>(array) - 1;
    ZEQ_UNPOISON(array + header->size, kGuardBytes);
    for (std::size_t i = kGuardBytes; i-- > 0;) {
        if (array[header->size + i] != kGuardValue) {
            std::fprintf(stderr, "GuardedArrays: something wrote at least %zu bytes past the end of an array of "
                                 "%zu bytes made with new[]\n",
                         i + 1, header->size);
            std::abort();
        }
    }
    std::free(header);
}
} // namespace

void* operator new[](std::size_t size)
{
    if (void* array = allocate(size))
        return array;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }

void operator delete[](void* pointer) noexcept { release(pointer); }

void operator delete[](void* pointer, std::size_t) noexcept { release(pointer); }

void operator delete[](void* pointer, const std::nothrow_t&) noexcept { release(pointer); }
