#include "common/large_alloc.h"

#include <stdint.h>
#include <stdlib.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// A huge page of x86-64 and arm64 Linux; smaller stores gain nothing.
static const size_t kHugePage = (size_t)2 << 20;

float* large_alloc_floats(size_t count)
{
    if (count == 0 || count > SIZE_MAX / sizeof(float))
        return NULL;
    const size_t bytes = count * sizeof(float);
#if defined(__linux__)
    if (bytes >= 4 * kHugePage && bytes <= SIZE_MAX - kHugePage) {
        const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void* p = aligned_alloc(kHugePage, rounded);
        if (p != NULL) {
            // Advice only: without huge pages the store works as any other.
            madvise(p, rounded, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
            // Its pages mapped in one call rather than one fault each; a
            // kernel that does not know the advice maps them as they are touched.
            madvise(p, rounded, MADV_POPULATE_WRITE);
#endif
            return (float*)p;
        }
    }
#endif
    return (float*)malloc(bytes);
}
